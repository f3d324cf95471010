// axe-core on the page's states at 1280, 800 and 390 pixels, light and dark: no serious or
// critical violation anywhere.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { ask, earlier, idle, plan, search, velmoraFor } from './harness.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const SCRIPT = {
  chat: [
    plan('show me the last 30 emails', 'Here are your 30 latest emails.', search(30)),
    plan('delete the first 5', "I'll move them to Trash.", {
      type: 'trash_emails', stepId: 's1', target: earlier('t1-s1', { positions: [1, 2, 3, 4, 5] }),
    }),
    { match: 'broken', status: 503, body: '{"error":"busy"}' },
  ],
};
const SIZES = [
  { width: 1280, height: 800 },
  { width: 800, height: 700 },
  { width: 390, height: 844 },
];

const velmora = velmoraFor(SCRIPT);

// The serious and critical violations on the page as it is now, one line each.
async function violations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(AXE);  // gone after a reload
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => `${n.target.join(' ')} (${n.any[0]?.message ?? ''})`).slice(0, 3).join(', ')}`);
}

// Each theme is checked on a freshly loaded page (the conversation comes back from the
// program); `reopen` brings back what a reload closes, such as a dialog.
async function checkEverySize(page, state, reopen = async () => {}) {
  const found = [];
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
    await page.setViewportSize(SIZES[0]);
    await page.reload();
    await page.locator('.app[data-busy]').waitFor();
    await reopen();
    await page.waitForTimeout(300); // long lists render in pieces after the first frame
    for (const size of SIZES) {
      await page.setViewportSize(size);
      // Laid out and painted in the new size before axe reads colours.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      for (const line of await violations(page)) found.push(`${state} ${size.width}px ${colorScheme}: ${line}`);
    }
  }
  await page.setViewportSize(SIZES[0]);
  return found;
}

test('no serious or critical violation in any state, size or theme', async () => {
  const { page } = velmora;
  const found = [];
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  found.push(...(await checkEverySize(page, 'welcome')));

  await ask(page, 'Show me the last 30 emails');
  await page.getByRole('region', { name: '30 emails' }).waitFor();
  await idle(page);
  found.push(...(await checkEverySize(page, 'list')));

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

  await ask(page, 'broken request');
  await idle(page);
  found.push(...(await checkEverySize(page, 'error')));

  const openSettings = async () => {
    await page.getByRole('button', { name: 'AI settings' }).click();
    await page.getByRole('dialog', { name: 'AI settings' }).waitFor();
  };
  found.push(...(await checkEverySize(page, 'AI settings', openSettings)));

  assert.deepEqual(found, []);
});
