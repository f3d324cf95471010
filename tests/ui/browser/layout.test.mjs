// The window's layout and its remembered preferences: the drawer in a narrow window, the
// stored theme against the system's preference, and the sidebar choice across a reload (which
// also shows that a reload of the tab keeps its access after the token has left the address).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { velmoraFor } from './harness.mjs';

const velmora = velmoraFor({ chat: [] });

const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const isDark = (rgb) => rgb.match(/\d+/g).slice(0, 3).reduce((sum, part) => sum + Number(part), 0) < 3 * 80;

async function sidebarVisible(page) {
  return page.getByRole('complementary', { name: 'Setup' }).isVisible();
}

test('the token leaves the address as soon as the page has read it', async () => {
  const { page } = velmora;
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  // Replaced in place: no entry of the history keeps it either.
  assert.equal(new URL(page.url()).hash, '');
});

test('the theme follows the system until one is stored, and a stored dark theme survives a reload', async () => {
  const { page } = velmora;
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  assert.equal(isDark(await background(page)), false);
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.getByRole('button', { name: 'Switch to light mode' }).waitFor();
  assert.equal(isDark(await background(page)), true, 'the system preference is followed live');
  await page.emulateMedia({ colorScheme: 'light' });

  await page.getByRole('button', { name: 'Switch to dark mode' }).click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await page.reload();
  await page.getByRole('button', { name: 'Switch to light mode' }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  assert.equal(isDark(await background(page)), true, 'dark while the system prefers light');

  await page.getByRole('button', { name: 'Switch to light mode' }).click();
  await page.reload();
  await page.getByRole('button', { name: 'Switch to dark mode' }).waitFor();
  assert.equal(isDark(await background(page)), false);
});

test('a hidden sidebar stays hidden after a reload in a wide window', async () => {
  const { page } = velmora;
  assert.equal(await sidebarVisible(page), true);
  assert.equal(await page.locator('.top-bar .brand').isVisible(), false, 'the brand is in the sidebar');
  await page.getByRole('button', { name: 'Hide sidebar' }).click();
  assert.equal(await sidebarVisible(page), false);
  assert.equal(await page.locator('.top-bar .brand').isVisible(), true);
  await page.reload();
  await page.getByRole('button', { name: 'Show sidebar' }).waitFor();
  assert.equal(await sidebarVisible(page), false);
  await page.getByRole('button', { name: 'Show sidebar' }).click();
  await page.reload();
  await page.getByRole('button', { name: 'Hide sidebar' }).waitFor();
  assert.equal(await sidebarVisible(page), true);
});

test('at 800 pixels the sidebar is a drawer that starts closed', async () => {
  const { page } = velmora;
  await page.setViewportSize({ width: 800, height: 700 });
  await page.reload();
  const toggle = page.getByRole('button', { name: 'Show sidebar' });
  await toggle.waitFor();
  assert.equal(await sidebarVisible(page), false, 'closed although the stored choice is open');
  assert.equal(await page.locator('.top-bar .brand').isVisible(), true);

  await toggle.click();
  const close = page.getByRole('button', { name: 'Close sidebar' });
  await close.waitFor();
  assert.equal(await sidebarVisible(page), true);
  assert.ok(await close.evaluate((node) => node === document.activeElement), 'focus moves into the drawer');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.querySelector('.app').dataset.sidebar === 'closed');

  await toggle.click();
  await page.mouse.click(790, 350); // the dimmed backdrop beside the drawer
  await page.waitForFunction(() => document.querySelector('.app').dataset.sidebar === 'closed');

  await toggle.click();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.getByRole('button', { name: 'Hide sidebar' }).waitFor();
  await page.setViewportSize({ width: 800, height: 700 });
  await page.getByRole('button', { name: 'Show sidebar' }).waitFor();
  await page.getByRole('complementary', { name: 'Setup' }).waitFor({ state: 'hidden' }); // a change of layout closes the drawer
  assert.deepEqual(velmora.pageErrors, []);
});
