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
