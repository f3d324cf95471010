// The sidebar's AI connection follows what the requests find: a model server that fails a
// request shows as not connected, and the next answer shows it connected again.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, idle, plan, search, velmoraFor } from './harness.mjs';

const SCRIPT = {
  chat: [
    { match: 'first', status: 503, body: '{"error":"the model server is busy"}' },
    plan('second', 'Here are your 5 latest emails.', search(5)),
  ],
};

const velmora = velmoraFor(SCRIPT);

test('a failed request marks the connection and the next answer restores it', async () => {
  const { page } = velmora;
  const state = page.locator('.ai-status');
  await page.getByText('Connected', { exact: true }).waitFor();

  await ask(page, 'first request');
  await idle(page);
  await page.locator('.ai-state', { hasText: 'Not connected' }).waitFor();
  assert.match(await page.locator('.ai-detail').textContent(), /\S/);
  await page.reload();
  await page.locator('.ai-state', { hasText: 'Not connected' }).waitFor();

  await ask(page, 'second request');
  await page.getByRole('region', { name: '5 emails' }).waitFor();
  await idle(page);
  assert.equal(await state.textContent(), 'Connected');
});
