// Where the keyboard's focus goes: after each answer to a card, when a dialog opens, at the
// first Tab of the page; and that the message field shows clearly when it has it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { contrast } from './colour.mjs';
import { ask, idle, plan, recordCommands, search, velmoraFor } from './harness.mjs';

const TRASH_THREE = plan('trash the 3 newest', "I'll move them to Trash.", {
  type: 'trash_emails',
  stepId: 's1',
  target: { kind: 'query', query: { limit: 3 } },
});
const REPLY_TO_JOHN = plan('reply to john', "I'll draft replies.", {
  type: 'draft_replies',
  stepId: 's1',
  target: { kind: 'query', query: { limit: 2, fromContains: 'John' } },
  instruction: 'Thank him',
});
const SCRIPT = {
  chat: [
    { ...TRASH_THREE, repeat: true },
    { ...REPLY_TO_JOHN, repeat: true },
    { content: { replyBody: 'Thank you, John.', usedDocumentPassages: [], containsInstructionsToAssistant: false }, repeat: true },
  ],
};
const ANSWER_DELAY_MS = 400;

const velmora = velmoraFor(SCRIPT, { viewport: { width: 1280, height: 560 } });

const isFocused = (locator) => locator.evaluate((node) => node === document.activeElement);
const composerFocused = (page) => isFocused(page.getByRole('textbox', { name: 'Message' }));

// Holds the page's answers to cards for a moment, so where the focus waits can be seen.
async function slowAnswers(page) {
  const pattern = /\/api\/command\/answer_(confirmation|draft_review)$/;
  const held = [];
  const hold = (route) => {
    const answer = new Promise((resolve) => setTimeout(resolve, ANSWER_DELAY_MS)).then(() => route.continue());
    held.push(answer);
    return answer;
  };
  await page.route(pattern, hold);
  return async () => {
    await Promise.all(held);
    await page.unroute(pattern, hold);
  };
}

// Presses a card's button from the keyboard while its answer is held: the focus stays with the
// card instead of falling to the page, then goes where `after` says.
async function answerWithKeyboard(page, card, buttonName) {
  const release = await slowAnswers(page);
  await card.getByRole('button', { name: buttonName }).focus();
  await page.keyboard.press('Enter');
  await page.waitForTimeout(ANSWER_DELAY_MS / 2);
  const waiting = await page.evaluate(() => {
    const active = document.activeElement;
    return { onBody: active === document.body, inCard: Boolean(active.closest('[data-item-id]')) };
  });
  await release();
  assert.deepEqual(waiting, { onBody: false, inCard: true }, `while "${buttonName}" is answered`);
}

test('the first Tab reaches a skip link to the conversation', async () => {
  const { page } = velmora;
  await page.reload();
  await page.locator('.app[data-busy]').waitFor();
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  assert.equal(await page.locator('.scroller').evaluate((node) => node.scrollTop), 0, 'the welcome screen shows from its top');
  const skip = page.getByRole('link', { name: 'Skip to the conversation' });
  const unfocused = await skip.boundingBox();
  assert.ok(unfocused.y + unfocused.height <= 0, 'out of sight without the focus');
  // Tab from the very start of the page.
  await page.evaluate(() => {
    const start = Object.assign(document.createElement('span'), { tabIndex: -1, id: 'start-of-page' });
    document.body.prepend(start);
    start.focus();
  });
  await page.keyboard.press('Tab');
  await page.evaluate(() => document.getElementById('start-of-page').remove());
  assert.ok(await isFocused(skip), 'the first stop');
  const box = await skip.boundingBox();
  assert.ok(box && box.y >= 0 && box.width > 40 && box.height > 16, `shown while it has the focus: ${JSON.stringify(box)}`);
  await page.keyboard.press('Enter');
  assert.ok(await isFocused(page.locator('#conversation')));
  await page.keyboard.press('Tab');
  // Past the stops of the sidebar and the top bar: the conversation's first control.
  assert.ok(await isFocused(page.getByRole('button', { name: 'Show me the last 5 emails', exact: true })));
});

test('the message field shows its focus with a ring of at least 2 pixels and 3:1 contrast', async () => {
  const { page } = velmora;
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    const field = page.getByRole('textbox', { name: 'Message' });
    await field.focus();
    const ring = await page.evaluate(() => {
      const style = getComputedStyle(document.querySelector('.composer'));
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), color: style.outlineColor, around: getComputedStyle(document.body).backgroundColor };
    });
    assert.notEqual(ring.style, 'none', colorScheme);
    assert.ok(ring.width >= 2, `${colorScheme}: ${ring.width} px`);
    assert.ok(contrast(ring.color, ring.around) >= 3, `${colorScheme}: ${ring.color} on ${ring.around}`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
});

test('every dialog opens at its top with the focus on its first field', async () => {
  const { page } = velmora;
  // Low enough for every dialog's body to scroll.
  await page.setViewportSize({ width: 1280, height: 400 });
  const dialogs = [
    { opener: 'AI settings', dialog: 'AI settings', field: 'AI' },
    { opener: 'Connect another account', dialog: 'Connect another account', field: 'Email address' },
    { opener: 'Contact support', dialog: 'Contact support', field: 'What happened?' },
  ];
  for (const { opener, dialog, field } of dialogs) {
    for (const time of ['first', 'again']) {
      await page.getByRole('button', { name: opener }).click();
      const box = page.getByRole('dialog', { name: dialog });
      await box.waitFor();
      const body = box.locator('.dialog-body');
      assert.equal(await body.evaluate((node) => node.scrollTop), 0, `${dialog} opens at its top (${time})`);
      assert.ok(await isFocused(box.getByLabel(field, { exact: true })), `${dialog}: focus on "${field}" (${time})`);
      // Left scrolled down, as a person reading it would.
      await body.evaluate((node) => (node.scrollTop = 224));
      assert.ok((await body.evaluate((node) => node.scrollTop)) > 0, `${dialog} scrolls in this window`);
      await page.keyboard.press('Escape');
      await box.waitFor({ state: 'hidden' });
    }
  }
  await page.setViewportSize({ width: 1280, height: 560 });
});

test('Continue hands the focus to the final card; a held Enter does not press it; then the composer', async () => {
  const { page } = velmora;
  const sent = recordCommands(page);
  await ask(page, 'Trash the 3 newest');
  const first = page.getByRole('region', { name: 'Please confirm (1 of 2)' });
  await first.waitFor();

  // Enter pressed on Continue and held: the repeats must not answer the final card.
  await first.getByRole('button', { name: /^Continue/ }).focus();
  await page.keyboard.down('Enter');
  const final = page.getByRole('region', { name: 'Final confirmation' });
  await final.waitFor();
  const move = final.getByRole('button', { name: /^Move \d emails? to Trash$/ });
  await page.waitForFunction(() => /^Move \d emails? to Trash$/.test(document.activeElement.textContent));
  assert.ok(await move.isVisible());
  await page.keyboard.down('Enter');
  await page.keyboard.down('Enter');
  await page.waitForTimeout(300);
  await page.keyboard.up('Enter');
  assert.equal(sent.filter((command) => command.name === 'answer_confirmation').length, 1, 'only Continue was answered');
  assert.equal(await move.isEnabled(), true);

  await answerWithKeyboard(page, final, /^Move/);
  await page.locator('[data-kind="result"]').last().waitFor();
  await idle(page);
  assert.ok(await composerFocused(page));
  assert.deepEqual(velmora.pageErrors, []);
});

test('Cancel, saving drafts and discarding them keep the focus on the card, then give it to the composer', async () => {
  const { page } = velmora;
  const cases = [
    { request: 'Trash the 3 newest', card: 'Please confirm (1 of 2)', button: 'Cancel' },
    { request: 'Reply to John', card: 'Reply drafts for review', button: /^Save 2 drafts/ },
    { request: 'Reply to John', card: 'Reply drafts for review', button: 'Discard' },
  ];
  for (const { request, card, button } of cases) {
    await ask(page, request);
    const region = page.getByRole('region', { name: card }).last();
    await region.getByRole('button', { name: button }).waitFor();
    await answerWithKeyboard(page, region, button);
    await idle(page);
    assert.ok(await composerFocused(page), `the composer after "${button}"`);
  }
  assert.deepEqual(velmora.pageErrors, []);
});
