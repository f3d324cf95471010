// The progress line adds its reassurance only when the same line has shown for 12 seconds.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, plan, search, velmoraFor } from './harness.mjs';

const slow = (reply, delayMs) => ({ ...reply, delayMs });
const SCRIPT = { chat: [slow(plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)), 4000)] };
const REASSURANCE = 'Still working: your AI server can take a little while, especially the first time.';

const velmora = velmoraFor(SCRIPT);

test('a slow answer gets a word of reassurance after 12 seconds', async () => {
  const { page } = velmora;
  await page.clock.install();
  await page.reload();
  await ask(page, 'Show me the last 5 emails');
  const working = page.locator('[data-kind="working"]');
  await working.getByText('Understanding your request…').waitFor();
  await page.clock.fastForward(11000);
  assert.equal(await working.getByText(REASSURANCE).count(), 0);
  await page.clock.fastForward(1500);
  await working.getByText(REASSURANCE).waitFor();
  await page.getByRole('region', { name: '5 emails' }).waitFor();
  await working.waitFor({ state: 'detached' });
  assert.deepEqual(velmora.pageErrors, []);
});
