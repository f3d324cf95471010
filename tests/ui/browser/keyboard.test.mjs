// The composer and the cards work from the keyboard alone.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { earlier, idle, plan, search, velmoraFor } from './harness.mjs';

const SCRIPT = {
  chat: [
    plan('show me the last 3 emails', 'Here are your 3 latest emails.', search(3)),
    plan('delete those', "I'll move them to Trash.", { type: 'trash_emails', stepId: 's1', target: earlier('t1-s1') }),
  ],
};

const velmora = velmoraFor(SCRIPT);

const focusedName = (page) =>
  page.evaluate(() => {
    const node = document.activeElement;
    return node.getAttribute('aria-label') || node.textContent.trim();
  });

test('requests, previews and both confirmations from the keyboard', async () => {
  const { page } = velmora;
  const field = page.getByRole('textbox', { name: 'Message' });
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  assert.ok(await field.evaluate((node) => node === document.activeElement), 'the composer has the focus');

  await page.keyboard.type('first line');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('second line');
  assert.equal(await field.inputValue(), 'first line\nsecond line');
  await page.keyboard.press('ControlOrMeta+A');
  await page.keyboard.type('Show me the last 3 emails');
  await page.keyboard.press('Enter');
  assert.equal(await field.inputValue(), '');
  const list = page.getByRole('region', { name: '3 emails' });
  await list.waitFor();
  await idle(page);

  // Back from the composer: the paperclip, then the list's last control.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedName(page), 'Add a document');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedName(page), 'Summarize these');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await list.locator('.preview').getByText(/^From /).waitFor();
  assert.equal(await list.locator('[aria-expanded="true"]').count(), 1);
  assert.ok(await list.locator('[aria-expanded="true"]').evaluate((node) => node === document.activeElement), 'focus stays on the row');

  await field.focus();
  await page.keyboard.type('Delete those');
  await page.keyboard.press('Enter');
  const first = page.getByRole('region', { name: 'Please confirm (1 of 2)' });
  await first.waitFor();
  await page.keyboard.press('Shift+Tab'); // paperclip
  await page.keyboard.press('Shift+Tab'); // Cancel
  assert.equal(await focusedName(page), 'Cancel');
  await page.keyboard.press('Shift+Tab'); // Continue
  await page.keyboard.press('Shift+Tab'); // the last line's tick box
  const lastBox = first.getByRole('checkbox').last();
  assert.ok(await lastBox.evaluate((node) => node === document.activeElement));
  const before = await first.locator('input:checked').count();
  await page.keyboard.press('Space');
  assert.ok(await lastBox.evaluate((node) => node === document.activeElement), 'focus stays on the tick box');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(page), `Continue (${before - 1} selected)`);
  await page.keyboard.press('Enter');

  const final = page.getByRole('region', { name: 'Final confirmation' });
  await final.waitFor();
  // The final card's first action takes the focus.
  await page.waitForFunction(() => /^Move \d emails? to Trash$/.test(document.activeElement.textContent));
  await page.keyboard.press('Enter');
  await page.locator('[data-kind="result"]').waitFor();
  await idle(page);
  assert.ok(await field.evaluate((node) => node === document.activeElement), 'the composer has the focus again');

  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedName(page), 'Undo this change');
  await page.keyboard.press('Enter');
  await page.getByText('Undone.').waitFor();
  assert.deepEqual(velmora.pageErrors, []);
});
