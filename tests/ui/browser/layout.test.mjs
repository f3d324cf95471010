// The window's layout and its remembered preferences: the drawer in a narrow window, the
// stored theme against the system's preference, and the sidebar choice across a reload (which
// also shows that a reload of the tab keeps its access after the token has left the address);
// and the geometry at every size: what lines up, what stays inside its box and on one line.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { contrast, luminance } from './colour.mjs';
import { SIZES, box, dialogButtonFaults, resize, visibleCharacters } from './geometry.mjs';
import { ask, earlier, idle, plan, search, velmoraFor } from './harness.mjs';

const velmora = velmoraFor({
  chat: [
    plan('show me the last 30 emails', 'Here are your 30 latest emails.', search(30)),
    plan('reply to numbers 6 and 7', "I'll draft replies.", {
      type: 'draft_replies',
      stepId: 's1',
      target: { ...earlier('t1-s1'), pick: { positions: [6, 7] } },
      instruction: 'Thank them',
    }),
    { content: { replyBody: 'Thank you for your message.', usedDocumentPassages: [], containsInstructionsToAssistant: false }, repeat: true },
  ],
});

const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const isDark = (colour) => luminance(colour) < 0.2;

// Every element's colours, by its place in the page, once the controls' colour transitions
// have ended.
async function colours(page) {
  await page.waitForFunction(() => document.getAnimations().length === 0);
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('body *')].map((node) => {
        let place = '';
        for (let at = node; at.parentElement; at = at.parentElement) place = `${at.tagName}${[...at.parentElement.children].indexOf(at)}/${place}`;
        const style = getComputedStyle(node);
        return [place, `${style.color} ${style.backgroundColor} ${style.borderTopColor} ${style.outlineColor}`];
      }),
    ),
  );
}

// The places whose colours differ between two readings of the same page.
function colourChanges(before, after) {
  return Object.keys(before).filter((place) => place in after && before[place] !== after[place]).map((place) => `${place}: ${before[place]} / ${after[place]}`);
}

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
  const switched = await colours(page);
  await page.reload();
  await page.getByRole('button', { name: 'Switch to light mode' }).waitFor();
  assert.deepEqual(colourChanges(switched, await colours(page)), [], 'everything switched, as after a fresh start');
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

test('the conversation and the composer line up at every size', async () => {
  const { page } = velmora;
  for (const size of SIZES) {
    await resize(page, size);
    const column = await page.locator('.column').evaluate(box);
    const composer = await page.locator('.composer-area').evaluate(box);
    assert.ok(Math.abs(column.left - composer.left) <= 0.5 && Math.abs(column.right - composer.right) <= 0.5,
      `${size.width} px: conversation ${column.left}-${column.right}, composer ${composer.left}-${composer.right}`);
  }
});

test('the sidebar scrolls as a whole: no section is cut off under its footer', async () => {
  const { page } = velmora;
  await resize(page, SIZES[0]);
  await page.getByRole('button', { name: 'Hide sidebar' }).waitFor();
  const footer = await page.locator('.sidebar-footer').evaluate(box);
  for (const section of await page.locator('.sidebar-section').all()) {
    const { bottom } = await section.evaluate(box);
    assert.ok(bottom <= footer.top + 0.5, `${await section.getByRole('heading').textContent()} ends at ${bottom}, the footer begins at ${footer.top}`);
  }
});

test('in light, an icon button under the pointer stands out from what it sits on', async () => {
  const { page } = velmora;
  await page.emulateMedia({ colorScheme: 'light', reducedMotion: 'reduce' });
  for (const button of await page.locator('.icon-button:visible').all()) {
    await button.hover();
    const [hovered, behind] = await button.evaluate((node) => {
      let under = node.parentElement;
      while (getComputedStyle(under).backgroundColor === 'rgba(0, 0, 0, 0)') under = under.parentElement;
      return [getComputedStyle(node).backgroundColor, getComputedStyle(under).backgroundColor];
    });
    const label = await button.getAttribute('aria-label');
    assert.ok(contrast(hovered, behind) >= 1.2, `${label}: ${hovered} on ${behind}`);
  }
  await page.mouse.move(0, 0);
});

test('every dialog keeps its buttons inside its edges, each label on one line, at every size', async () => {
  const { page } = velmora;
  const faults = [];
  for (const name of ['AI settings', 'Contact support', 'Connect another account']) {
    await resize(page, SIZES[0]);
    await page.getByRole('button', { name }).click();
    const dialog = page.getByRole('dialog', { name });
    await dialog.waitFor();
    for (const size of SIZES) {
      await resize(page, size);
      faults.push(...(await dialogButtonFaults(dialog)).map((fault) => `${name} at ${size.width} px: ${fault}`));
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
  }
  assert.deepEqual(faults, []);
});

test('at 390 pixels the composer shows its whole hint', async () => {
  const { page } = velmora;
  await resize(page, SIZES[2]);
  const field = page.getByRole('textbox', { name: 'Message' });
  await field.fill('');
  // The hint set as the field sets it: its font, its wrapping, its width; then compared with the
  // room the field gives it.
  const { overflowsWidth, overflowsHeight } = await field.evaluate((node) => {
    const style = getComputedStyle(node);
    const padding = (side) => parseFloat(style[`padding${side}`]);
    const copy = document.createElement('div');
    Object.assign(copy.style, {
      position: 'absolute',
      visibility: 'hidden',
      font: style.font,
      lineHeight: style.lineHeight,
      whiteSpace: getComputedStyle(node, '::placeholder').whiteSpace,
      width: `${node.clientWidth - padding('Left') - padding('Right')}px`,
    });
    copy.textContent = node.placeholder;
    document.body.append(copy);
    const result = {
      overflowsWidth: copy.scrollWidth > copy.clientWidth,
      overflowsHeight: copy.scrollHeight > node.clientHeight - padding('Top') - padding('Bottom') + 0.5,
    };
    copy.remove();
    return result;
  });
  assert.equal(overflowsWidth, false, 'the hint is cut at the side');
  assert.equal(overflowsHeight, false, 'the hint is cut at the bottom');
});

test('at 390 pixels an e-mail row shows most of its subject, and "To:" and "Subject:" stay whole', async () => {
  const { page } = velmora;
  await resize(page, SIZES[2]);
  await ask(page, 'Show me the last 30 emails');
  const list = page.getByRole('region', { name: '30 emails' });
  await list.waitFor();
  await idle(page);
  const SHOWN = 32; // characters; beside the number, dot and chevron a subject kept some 25
  for (const subject of await list.locator('.email-subject').all()) {
    const text = await subject.textContent();
    assert.ok((await subject.evaluate(visibleCharacters)) >= Math.min(text.length, SHOWN), `"${text}" shows too little`);
  }

  await ask(page, 'Reply to numbers 6 and 7');
  const review = page.getByRole('region', { name: 'Reply drafts for review' });
  await review.waitFor();
  for (const name of await review.locator('.draft-field').all()) {
    assert.equal((await name.evaluate(box)).lines, 1, `"${await name.textContent()}" breaks`);
  }
  await review.getByRole('button', { name: 'Discard' }).click();
  await idle(page);
  assert.deepEqual(velmora.pageErrors, []);
});
