// Long lists show twelve rows until asked; only the latest list offers a summary, and a
// summary asked for as bullets is drawn as a list.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, earlier, idle, plan, recordCommands, search, velmoraFor } from './harness.mjs';

const OVERALL = 'John proposes a new Project D. The office is closed over the holidays. Invoice 1043 has arrived.';
const SCRIPT = {
  chat: [
    plan('show me the last 30 emails', 'Here are your 30 latest emails.', search(30)),
    plan('last 3 emails from john', "Here are John's latest emails.", search(3, { fromContains: 'John' })),
    plan('summarize those', "I'll summarize them.", {
      type: 'summarize_emails',
      stepId: 's1',
      target: earlier('t2-s1'),
      instruction: 'as bullet points',
    }),
    { match: 'Project D', content: { overallSummary: OVERALL, emails: [] } },
  ],
};

const velmora = velmoraFor(SCRIPT);

test('a list of 30 shows 12 rows, then all of them; a row opens its preview once', async () => {
  const { page } = velmora;
  const sent = recordCommands(page);
  await ask(page, 'Show me the last 30 emails');
  const list = page.getByRole('region', { name: '30 emails' });
  await list.waitFor();
  await idle(page);
  assert.equal(await list.locator('.email-row').count(), 12);
  await list.getByRole('button', { name: 'Show 18 more' }).click();
  assert.equal(await list.locator('.email-row').count(), 30);
  assert.equal(await list.getByRole('button', { name: /^Show \d+ more$/ }).count(), 0);

  const row = list.locator('.email-row-button').nth(13);
  assert.match(await row.textContent(), /^Number 14/);
  await row.click();
  const pane = list.locator('.preview');
  await pane.getByText(/^From /).waitFor();
  await row.click();
  assert.equal(await list.locator('.preview').count(), 0);
  await row.click();
  await pane.getByText(/^From /).waitFor();
  assert.equal(sent.filter((command) => command.name === 'preview').length, 1, 'the preview loads once');
});

test('only the latest list offers a summary, and bullets are drawn as a list', async () => {
  const { page } = velmora;
  await ask(page, 'Show me the last 3 emails from John');
  const latest = page.getByRole('region', { name: '3 emails' });
  await latest.waitFor();
  assert.equal(await page.getByRole('button', { name: 'Summarize these' }).count(), 1);
  assert.equal(await page.getByRole('region', { name: '30 emails' }).getByRole('button', { name: 'Summarize these' }).count(), 0);

  await latest.getByRole('button', { name: 'Summarize these' }).click();
  await page.locator('.bubble-user', { hasText: /^Summarize those$/ }).waitFor();
  const summary = page.getByRole('region', { name: 'Summary' });
  await summary.waitFor();
  const bullets = summary.locator('.summary-overall li');
  assert.deepEqual(await bullets.allTextContents(), [
    'John proposes a new Project D.',
    'The office is closed over the holidays.',
    'Invoice 1043 has arrived.',
  ]);
  assert.equal(await summary.locator('.summary-entry').count(), 3);
  await summary.getByText('Email text was sent to your own AI server to write this.').waitFor();
  assert.deepEqual(velmora.pageErrors, []);
});
