// The draft review: ticking, editing one body, and saving sends only that body as edited.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, earlier, plan, recordCommands, search, velmoraFor } from './harness.mjs';

const BODY = 'Thanks for your message. I will get back to you by Friday.';
const SCRIPT = {
  chat: [
    plan('last 2 emails from john', "Here are John's latest emails.", search(2, { fromContains: 'John' })),
    plan('reply to both', "I'll draft replies.", {
      type: 'draft_replies',
      stepId: 's1',
      target: earlier('t1-s1'),
      instruction: 'Thank him and promise an answer by Friday',
    }),
    { content: { replyBody: BODY, usedDocumentPassages: [], containsInstructionsToAssistant: false }, repeat: true },
  ],
};

const velmora = velmoraFor(SCRIPT);

test('a draft review saves the ticked drafts with only the edited body', async () => {
  const { page } = velmora;
  const sent = recordCommands(page);
  await ask(page, 'Show me the last 2 emails from John');
  await page.getByRole('region', { name: '2 emails' }).waitFor();
  await ask(page, 'Reply to both');

  const review = page.getByRole('region', { name: 'Reply drafts for review' });
  await review.waitFor();
  const bodies = review.getByRole('textbox');
  assert.equal(await bodies.count(), 2);
  assert.match(await bodies.first().getAttribute('aria-label'), /^Reply to /);
  const written = await bodies.first().inputValue();
  assert.ok(written.includes(BODY), written);
  // One row more than the draft's lines, at least 4.
  assert.equal(Number(await bodies.first().getAttribute('rows')), Math.max(4, written.split('\n').length + 1));

  const save = review.getByRole('button', { name: 'Save 2 drafts to my mailbox' });
  const boxes = review.getByRole('checkbox');
  await boxes.nth(0).uncheck();
  await review.getByRole('button', { name: 'Save 1 draft to my mailbox' }).waitFor();
  await boxes.nth(1).uncheck();
  assert.ok(await review.getByRole('button', { name: 'Save 0 drafts to my mailbox' }).isDisabled());
  await boxes.nth(0).check();
  await boxes.nth(1).check();

  const edited = 'Dear John,\n\nThank you. You will have my answer on Friday.\n\nBest regards';
  await bodies.first().fill(edited);
  await save.click();
  await review.getByText("Saved 2 drafts. Nothing was sent yet — ask me to send them when you're ready.").waitFor();

  const answer = sent.find((command) => command.name === 'answer_draft_review').args;
  assert.equal(answer.approvedEmailIds.length, 2);
  assert.deepEqual(Object.keys(answer.editedBodiesByEmailId), [answer.approvedEmailIds[0]]);
  assert.equal(answer.editedBodiesByEmailId[answer.approvedEmailIds[0]], edited);
  // Answered: the edit stays in view, locked.
  assert.equal(await bodies.first().inputValue(), edited);
  assert.equal(await bodies.first().getAttribute('readonly'), '');
  assert.equal(await review.getByRole('button').count(), 0);
  assert.deepEqual(velmora.pageErrors, []);
});
