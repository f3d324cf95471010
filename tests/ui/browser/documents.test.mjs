// The welcome screen's suggestions, and documents added by the file chooser and by dropping
// them onto the window.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { plan, search, velmoraFor } from './harness.mjs';

const SCRIPT = { chat: [plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5))] };
const PRICES = 'Standard crate: 40 EUR.\nExpress delivery: 15 EUR.\n';

const velmora = velmoraFor(SCRIPT);

const suggestions = (page) => page.getByRole('group', { name: 'Suggestions' }).getByRole('button');

test('documents come and go by file chooser and by drop, and the suggestions follow', async () => {
  const { page } = velmora;
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  assert.equal(await suggestions(page).count(), 6);
  await page.getByText('Add a price list, policy or FAQ and I can base replies on it.').waitFor();

  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Add a document' }).click();
  await (await chooser).setFiles({ name: 'prices.txt', mimeType: 'text/plain', buffer: Buffer.from(PRICES) });
  const remove = page.getByRole('button', { name: 'Remove prices.txt' });
  await remove.waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.suggestion').length === 7);
  assert.equal(await suggestions(page).last().textContent(), "Reply to John's budget question using the price list");

  await remove.click();
  await remove.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.querySelectorAll('.suggestion').length === 6);

  // Drop a file onto the window, as a file manager would.
  const transfer = await page.evaluateHandle(() => {
    const data = new DataTransfer();
    data.items.add(new File(['Refunds within 30 days.'], 'refund-policy.md', { type: 'text/markdown' }));
    return data;
  });
  await page.dispatchEvent('.scroller', 'dragenter', { dataTransfer: transfer });
  const overlay = page.getByText('Drop documents to add them (PDF, Word, text, CSV)');
  assert.equal(await overlay.isVisible(), true);
  await page.dispatchEvent('.scroller', 'drop', { dataTransfer: transfer });
  assert.equal(await overlay.isVisible(), false);
  await page.getByRole('button', { name: 'Remove refund-policy.md' }).waitFor();
  await page.locator('.bubble-assistant', { hasText: 'Added "refund-policy.md"' }).waitFor();
});

test('the troubleshooting log is copied to the clipboard', async () => {
  const { page, context } = velmora;
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.getByRole('button', { name: 'Copy troubleshooting log' }).click();
  await page.getByText('Copied to clipboard').waitFor();
  const text = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(text, /^\{\n {2}"/, 'indented JSON text');
  assert.equal(JSON.parse(text).app, 'Velmora');
  await page.getByText('Copied to clipboard').waitFor({ state: 'detached', timeout: 5000 });
});

test('a suggestion is sent at once', async () => {
  const { page } = velmora;
  await page.getByRole('button', { name: 'Start over' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.suggestion').length === 6);
  await suggestions(page).first().click();
  await page.locator('.bubble-user', { hasText: 'Show me the last 5 emails' }).waitFor();
  await page.getByRole('region', { name: '5 emails' }).waitFor();
  assert.deepEqual(velmora.pageErrors, []);
});
