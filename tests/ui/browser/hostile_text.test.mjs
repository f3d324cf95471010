// Text written by others (e-mail, model output, file names) shows as literal text in every
// card and never becomes markup.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, earlier, plan, search, velmoraFor } from './harness.mjs';

const IMG = '<img src=x onerror="window.__pwned=1">';
const SCRIPT_TAG = '<script>window.__pwned=2</script>';
const HOSTILE = `${IMG} ${SCRIPT_TAG}`;

const SCRIPT = {
  chat: [
    plan('last 2 emails from john', HOSTILE, search(2, { fromContains: 'John' })),
    plan('summarize those', HOSTILE, { type: 'summarize_emails', stepId: 's1', target: earlier('t1-s1') }),
    { match: 'Project D', content: { overallSummary: `- ${IMG}\n- ${SCRIPT_TAG}`, emails: [] } },
    plan('reply to them', HOSTILE, {
      type: 'draft_replies',
      stepId: 's1',
      target: earlier('t1-s1'),
      instruction: 'Answer briefly',
    }),
    plan('delete those', 'I will move them to Trash.', { type: 'trash_emails', stepId: 's1', target: earlier('t1-s1') }),
    {
      content: {
        replyBody: HOSTILE,
        usedDocumentPassages: [],
        missingInformation: IMG,
        discrepancyNote: SCRIPT_TAG,
        containsInstructionsToAssistant: true,
      },
      repeat: true,
    },
  ],
};

const velmora = velmoraFor(SCRIPT);

test('hostile text is shown literally in messages, summaries, drafts and document names', async () => {
  const { page } = velmora;
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Add a document' }).click();
  await (await chooser).setFiles({ name: `${IMG}.txt`, mimeType: 'text/plain', buffer: Buffer.from('hello') });
  await page.getByRole('button', { name: `Remove ${IMG}.txt` }).waitFor();

  await ask(page, 'Show me the last 2 emails from John');
  await page.getByRole('region', { name: '2 emails' }).waitFor();
  await ask(page, 'Summarize those');
  const summary = page.getByRole('region', { name: 'Summary' });
  await summary.waitFor();
  assert.deepEqual(await summary.locator('.summary-overall li').allTextContents(), [IMG, SCRIPT_TAG]);

  await ask(page, 'Reply to them');
  const review = page.getByRole('region', { name: 'Reply drafts for review' });
  await review.waitFor();
  assert.equal(await review.getByRole('textbox').first().inputValue(), HOSTILE);
  await review.getByText(`Needs your input: ${IMG}`).first().waitFor();
  await review.getByText(`Double-check before sending: ${SCRIPT_TAG}`).first().waitFor();
  await review.getByRole('button', { name: 'Discard' }).click();
  await review.getByText('Discarded. Nothing was created.').waitFor();

  const plans = page.locator('.bubble-text', { hasText: HOSTILE });
  assert.deepEqual(await plans.allTextContents(), [HOSTILE, HOSTILE, HOSTILE]);

  const injected = await page.evaluate(() => ({
    pwned: window.__pwned ?? null,
    elements: document.querySelectorAll('.app img, .app script, .app iframe, .app object').length,
  }));
  assert.deepEqual(injected, { pwned: null, elements: 0 });
  assert.deepEqual(velmora.pageErrors, []);
});

// The demo mailbox's own messages are plain text, so this test takes the real state of a
// conversation with a list and a waiting Trash card, writes markup into every field a message
// carries, and feeds that to a second window as its event stream.
function withHostileMessageFields(state) {
  const hostile = structuredClone(state);
  for (const item of hostile.controller.items) {
    for (const email of item.emails ?? []) {
      email.subject = HOSTILE;
      email.snippet = SCRIPT_TAG;
      email.from = { ...email.from, name: IMG };
    }
    const card = item.request?.card;
    for (const line of card?.emails ?? []) {
      line.subject = HOSTILE;
      line.fromDisplay = IMG;
      line.preview = SCRIPT_TAG;
    }
  }
  return hostile;
}

test("markup in a message's subject, sender and snippet shows literally in lists and cards", async () => {
  const { page, context, address } = velmora;
  await ask(page, 'Delete those');
  await page.getByRole('button', { name: /^Continue \(2 selected\)$/ }).waitFor();

  const token = new URL(address).hash.replace('#token=', '');
  const reply = await context.request.post(new URL('/api/command/get_state', address).href, {
    headers: { 'X-Velmora-Token': token, 'Content-Type': 'application/json' },
    data: {},
  });
  const { data } = await reply.json();
  const snapshot = { v: 2, event: 'snapshot', ...withHostileMessageFields(data) };

  const second = await context.newPage();
  await second.route('**/api/events', (route) =>
    route.fulfill({ status: 200, contentType: 'text/event-stream', body: `data: ${JSON.stringify(snapshot)}\n\n` }),
  );
  await second.goto(address);
  const list = second.getByRole('region', { name: '2 emails' });
  await list.waitFor();
  assert.deepEqual(await list.locator('.email-row').getByText(HOSTILE, { exact: true }).count(), 2);
  await list.getByText(SCRIPT_TAG, { exact: true }).first().waitFor();
  await list.getByText(IMG, { exact: true }).first().waitFor();

  const card = second.getByRole('region', { name: 'Please confirm (1 of 2)' });
  await card.getByRole('checkbox', { name: `${HOSTILE} from ${IMG}` }).first().waitFor();
  await card.getByText(SCRIPT_TAG, { exact: true }).first().waitFor();

  const injected = await second.evaluate(() => ({
    pwned: window.__pwned ?? null,
    elements: document.querySelectorAll('.app img, .app script, .app iframe, .app object').length,
  }));
  assert.deepEqual(injected, { pwned: null, elements: 0 });

  await second.close();
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.getByText('Cancelled. Nothing was changed.').waitFor();
  assert.deepEqual(velmora.pageErrors, []);
});
