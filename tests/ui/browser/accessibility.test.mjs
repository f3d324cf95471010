// axe-core on the page's states at 1280, 800 and 390 pixels, light and dark: no serious or
// critical violation anywhere, and none of the moderate ones the page once had. The activity
// log, which needs a connected account, is checked in activity_log.test.mjs.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { checkEverySize } from './axe.mjs';
import { ask, earlier, idle, plan, search, velmoraFor } from './harness.mjs';

const picked = (key, positions) => ({ ...earlier(key), pick: { positions } });
const SCRIPT = {
  chat: [
    plan('show me the last 30 emails', 'Here are your 30 latest emails.', search(30)),
    plan('summarize the first 3', "I'll summarize them.", { type: 'summarize_emails', stepId: 's1', target: picked('t1-s1', [1, 2, 3]) }),
    { match: 'Anniversary cake order', content: { overallSummary: 'An interview invitation, a cake order and a request to verify the mailbox.', emails: [] } },
    plan('delete the first 5', "I'll move them to Trash.", { type: 'trash_emails', stepId: 's1', target: picked('t1-s1', [1, 2, 3, 4, 5]) }),
    plan('reply to numbers 6 and 7', "I'll draft replies.", {
      type: 'draft_replies',
      stepId: 's1',
      target: picked('t1-s1', [6, 7]),
      instruction: 'Thank them',
    }),
    { match: 'broken', status: 503, body: '{"error":"busy"}' },
    { content: { replyBody: 'Thank you for your message.', usedDocumentPassages: [], containsInstructionsToAssistant: false }, repeat: true },
  ],
};

const velmora = velmoraFor(SCRIPT);

function opener(page, button, dialog) {
  return async () => {
    await page.getByRole('button', { name: button }).click();
    await page.getByRole('dialog', { name: dialog }).waitFor();
  };
}

test('no serious or critical violation, nor a watched moderate one, in any state, size or theme', async () => {
  const { page } = velmora;
  const found = [];
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  found.push(...(await checkEverySize(page, 'welcome')));

  await ask(page, 'Show me the last 30 emails');
  await page.getByRole('region', { name: '30 emails' }).waitFor();
  await idle(page);
  found.push(...(await checkEverySize(page, 'list')));

  await ask(page, 'Summarize the first 3');
  await page.getByRole('region', { name: 'Summary' }).waitFor();
  await idle(page);
  found.push(...(await checkEverySize(page, 'summary')));

  await ask(page, 'Delete the first 5');
  const first = page.getByRole('region', { name: 'Please confirm (1 of 2)' });
  await first.waitFor();
  found.push(...(await checkEverySize(page, 'trash 1')));
  await first.getByRole('button', { name: /^Continue/ }).click();
  const final = page.getByRole('region', { name: 'Final confirmation' });
  await final.waitFor();
  found.push(...(await checkEverySize(page, 'trash 2')));
  await final.getByRole('button', { name: /^Move/ }).click();
  await idle(page);
  found.push(...(await checkEverySize(page, 'answered')));

  await ask(page, 'Reply to numbers 6 and 7');
  const review = page.getByRole('region', { name: 'Reply drafts for review' });
  await review.waitFor();
  found.push(...(await checkEverySize(page, 'draft review')));
  await review.getByRole('button', { name: 'Discard' }).click();
  await idle(page);

  await ask(page, 'broken request');
  await idle(page);
  found.push(...(await checkEverySize(page, 'error')));

  for (const [button, dialog] of [
    ['AI settings', 'AI settings'],
    ['Contact support', 'Contact support'],
    ['Connect another account', 'Connect another account'],
  ]) {
    found.push(...(await checkEverySize(page, dialog, opener(page, button, dialog))));
  }

  assert.deepEqual(found, []);
  assert.deepEqual(velmora.pageErrors, []);
});
