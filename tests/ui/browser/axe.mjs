// axe-core on the page as it is, at 1280, 800 and 390 pixels in both themes.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

import { SIZES, resize } from './geometry.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
// Moderate findings the page once had: no level-one heading once the conversation began, the
// composer outside every landmark, and the skipped heading level a page heading can bring.
const WATCHED_MODERATE = new Set(['page-has-heading-one', 'region', 'heading-order']);

// The serious and critical violations on the page as it is now, and the watched moderate ones,
// one line each.
async function violations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(AXE); // gone after a reload
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical' || WATCHED_MODERATE.has(v.id))
    .map((v) => `${v.id}: ${v.nodes.map((n) => `${n.target.join(' ')} (${n.any[0]?.message ?? n.all[0]?.message ?? ''})`).slice(0, 3).join(', ')}`);
}

// Each theme is checked on a freshly loaded page (the conversation comes back from the
// program); `reopen` brings back what a reload closes, such as a dialog. Returns one line per
// violation, naming the state, size and theme.
export async function checkEverySize(page, state, reopen = async () => {}) {
  const found = [];
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
    await page.setViewportSize(SIZES[0]);
    await page.reload();
    await page.locator('.app[data-busy]').waitFor();
    await reopen();
    await page.waitForTimeout(300); // long lists render in pieces after the first frame
    for (const size of SIZES) {
      await resize(page, size);
      for (const line of await violations(page)) found.push(`${state} ${size.width}px ${colorScheme}: ${line}`);
    }
  }
  await page.setViewportSize(SIZES[0]);
  return found;
}
