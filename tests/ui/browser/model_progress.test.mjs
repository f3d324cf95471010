// What the model is doing shows under the working line, from a model server as slow as a
// laptop's (the fake's realistic mode, its time 20 times faster), and the line keeps its node
// while the seconds and tokens count up, so the live region does not announce it again.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, plan, search, velmoraFor } from './harness.mjs';

const LONG_SUMMARY = 'Here are your 5 latest emails. '.repeat(40);
const SCRIPT = {
  realistic: { preset: 'cpu', timeScale: 20 },
  chat: [plan('show me the last 5 emails', LONG_SUMMARY, search(5))],
};

const velmora = velmoraFor(SCRIPT);

test('the working line says what the model is doing, in place', async () => {
  const { page } = velmora;
  await ask(page, 'Show me the last 5 emails');
  const working = page.locator('[data-kind="working"]');
  const progress = working.locator('.working-progress');
  await progress.getByText(/^Your AI is reading the request/).waitFor();
  assert.equal(await progress.getAttribute('aria-live'), 'off');
  await working.evaluate((node) => {
    window.__workingNode = node;
  });
  await progress.getByText(/^Your AI is writing the answer \(\d+ tokens?\)$/).waitFor({ timeout: 60000 });
  // A person can look at this moment: VELMORA_SCREENSHOT=progress.png.
  if (process.env.VELMORA_SCREENSHOT) await page.screenshot({ path: process.env.VELMORA_SCREENSHOT });
  assert.ok(await working.evaluate((node) => node === window.__workingNode), 'the line was drawn anew');
  await page.getByRole('region', { name: '5 emails' }).waitFor({ timeout: 60000 });
  await working.waitFor({ state: 'detached' });
  assert.deepEqual(velmora.pageErrors, []);
});

test('AI settings offer how long a slow computer may take', async () => {
  const { page } = velmora;
  await page.getByRole('button', { name: 'AI settings' }).click();
  const wait = page.getByLabel('Slow computer: wait up to');
  await wait.waitFor();
  assert.equal(await wait.inputValue(), '10');
  await page.keyboard.press('Escape');
});
