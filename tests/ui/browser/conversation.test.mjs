// A conversation that lists e-mails, moves some to Trash through both confirmations after the
// user unticks one line, and undoes it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, earlier, plan, recordCommands, search, velmoraFor } from './harness.mjs';

const SCRIPT = {
  chat: [
    plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)),
    plan('delete those', "I'll move them to Trash.", { type: 'trash_emails', stepId: 's1', target: earlier('t1-s1') }),
  ],
};

const velmora = velmoraFor(SCRIPT);

test('trash asks twice, keeps the unticked line out, and can be undone', async () => {
  const { page } = velmora;
  const sent = recordCommands(page);
  await ask(page, 'Show me the last 5 emails');
  const list = page.getByRole('region', { name: '5 emails' });
  await list.waitFor();
  const ids = await list.locator('.email-row').count();
  assert.equal(ids, 5);

  await ask(page, 'Delete those');
  const first = page.getByRole('region', { name: 'Please confirm (1 of 2)' });
  await first.waitFor();
  const boxes = first.getByRole('checkbox');
  assert.equal(await boxes.count(), 5);
  const ticked = await first.locator('input:checked').count();
  // Important e-mails start unticked; the rest start ticked.
  assert.equal(ticked, 5 - (await first.locator('.confirm-line.important').count()));
  const leftOut = await first.locator('input:checked').first().getAttribute('aria-label');
  await first.getByRole('checkbox', { name: leftOut }).uncheck();
  const chosen = ticked - 1;
  await first.getByRole('button', { name: `Continue (${chosen} selected)` }).click();
  await first.getByText('Approved').waitFor();
  assert.equal(await first.getByRole('checkbox').count(), 0, 'an answered card has no tick boxes');
  assert.match(await first.getAttribute('class'), /answered-card/);

  const final = page.getByRole('region', { name: 'Final confirmation' });
  await final.waitFor();
  const finalBoxes = final.getByRole('checkbox');
  assert.equal(await finalBoxes.count(), chosen);
  for (const box of await finalBoxes.all()) {
    assert.ok((await box.isChecked()) && (await box.isDisabled()), 'final ticks are locked as sent');
  }
  assert.equal(await final.getByRole('checkbox', { name: leftOut }).count(), 0, 'the unticked line is gone');
  const move = final.getByRole('button', { name: `Move ${chosen} emails to Trash` });
  assert.match(await move.getAttribute('class'), /button-danger/);
  await move.click();

  const result = page.locator('[data-kind="result"][data-status="completed"]');
  await result.waitFor();
  assert.match(await result.textContent(), /Trash/);
  const answers = sent.filter((command) => command.name === 'answer_confirmation');
  assert.equal(answers[0].args.includedEmailIds.length, chosen);
  assert.deepEqual(Object.keys(answers[1].args).sort(), ['approved', 'includedEmailIds', 'itemId']);

  await page.getByRole('button', { name: 'Undo this change' }).click();
  await page.getByText('Undone.').waitFor();
  await page.getByText(`Done. Restore ${chosen} emails from Trash (${chosen} of ${chosen}).`).waitFor();
  assert.deepEqual(velmora.pageErrors, []);
});
