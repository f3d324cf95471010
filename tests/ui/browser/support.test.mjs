// The "Contact support" dialog: the redacted log, the report as a mail link and on the
// clipboard, and what the dialog says; with the demo mailbox there is nothing to send from.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, idle, plan, search, velmoraFor } from './harness.mjs';

const REQUEST =
  'Show me the last 5 emails from anna.berg@example.com about order 12345678, key sk-abcdefgh12345678, call +1 555-123-4567';
const SCRIPT = {
  chat: [{ ...plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)), repeat: true }],
};

const velmora = velmoraFor(SCRIPT);

async function openDialog(page) {
  await page.getByRole('button', { name: 'Contact support' }).click();
  const dialog = page.getByRole('dialog', { name: 'Contact support' });
  await dialog.waitFor();
  return dialog;
}

// Following a link leaves the page in a browser; the test keeps the address instead.
async function keepOpenedLinks(page) {
  await page.evaluate(() => {
    window.openedLinks = [];
    HTMLAnchorElement.prototype.click = function click() {
      window.openedLinks.push(this.href);
    };
  });
}

const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

test('the log in the dialog has keys, addresses, phone numbers and long numbers removed', async () => {
  const { page, context } = velmora;
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await ask(page, REQUEST);
  await page.getByRole('region', { name: '5 emails' }).waitFor();
  await idle(page);

  const dialog = await openDialog(page);
  await dialog.getByText(/^Report a problem or ask a question\. It goes to \S+@\S+\.$/).waitFor();
  const log = dialog.getByLabel('Troubleshooting log', { exact: true });
  assert.equal(await log.isVisible(), false);
  await dialog.getByRole('button', { name: 'Show it' }).click();
  const text = await log.textContent();
  for (const removed of ['[email removed]', '[number removed]', '[key removed]', '[phone removed]']) {
    assert.ok(text.includes(removed), `${removed} is missing from ${text}`);
  }
  for (const kept of ['anna.berg@example.com', '12345678', 'sk-abcdefgh12345678', '555-123-4567']) {
    assert.ok(!text.includes(kept), `${kept} is still in the log`);
  }
  assert.match(text, /\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z/);
  await dialog.getByRole('button', { name: 'Hide it' }).click();
  assert.equal(await log.isVisible(), false);

  assert.equal(await dialog.getByRole('button', { name: 'Send from my Gmail' }).count(), 0);
  assert.equal(await dialog.getByRole('button', { name: 'Open in my email app' }).isDisabled(), true);
  await dialog.getByRole('button', { name: 'Copy report' }).click();
  await dialog.getByText('Copied.').waitFor();
  const copied = await clipboard(page);
  assert.match(copied, /^To: \S+@\S+\nSubject: Velmora support: a problem to report\n\n\(no description\)\n\n---\nApp: Velmora 0\.1\.0 on Linux; AI: own Ollama \(gpt-oss:20b\)\n\nTroubleshooting log/);
  assert.ok(!copied.includes('anna.berg@example.com'));
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'hidden' });
});

test('a report too long for a link keeps the message in the link and puts the whole on the clipboard', async () => {
  const { page } = velmora;
  await keepOpenedLinks(page);
  for (let turn = 0; turn < 4; turn += 1) {
    await ask(page, `Show me the last 5 emails, please, turn ${turn} ${'and be quick '.repeat(20)}`);
    await idle(page);
  }
  const dialog = await openDialog(page);
  await dialog.getByLabel('What happened?').fill('Drafts went missing.\nSecond line');
  await dialog.getByRole('button', { name: 'Open in my email app' }).click();
  await dialog.getByText('Your email app should open. The full report is on your clipboard: paste it into the message.').waitFor();
  const [link] = await page.evaluate(() => window.openedLinks);
  assert.match(link, /^mailto:\S+@\S+\?subject=Velmora%20support%3A%20Drafts%20went%20missing\.&body=Drafts%20went%20missing\.%0ASecond%20line%0A%0A%0A\(The%20troubleshooting%20log%20was%20too%20long/);
  const copied = await clipboard(page);
  assert.match(copied, /^Drafts went missing\.\nSecond line\n\n---\nApp: Velmora/);
  assert.ok(copied.includes('Troubleshooting log (no email text; personal details removed):'));

  await dialog.getByRole('checkbox', { name: /Include a troubleshooting log/ }).uncheck();
  await dialog.getByRole('button', { name: 'Open in my email app' }).click();
  await dialog.getByText('Your email app should open with the message filled in.').waitFor();
  const links = await page.evaluate(() => window.openedLinks);
  assert.equal(links.length, 2);
  const body = new URL(links[1]).searchParams.get('body');
  assert.ok(!body.includes('Troubleshooting log'), body);
  assert.match(body, /^Drafts went missing\.\nSecond line\n\n---\nApp: Velmora 0\.1\.0 on Linux; AI: own Ollama/);
  assert.equal(await page.getByText(/Windows/).count(), 0);
  await page.mouse.click(5, 5); // the backdrop
  await dialog.waitFor({ state: 'hidden' });
  assert.deepEqual(velmora.pageErrors, []);
});
