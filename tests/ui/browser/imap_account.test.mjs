// Connecting another account (IMAP) from the page against a real Dovecot holding the demo
// mailbox's messages: the dialog, a refused log-in, the stored account, a conversation on it and
// disconnecting. Runs in a throwaway keyring session (tests/host/with-keyring).
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { ask, idle, listedIds, plan, search, startProgram, startVelmora, stop, storedSecret } from './harness.mjs';

const ADDRESS = 'alex.morgan@example.com';
const SCRIPT = { chat: [{ ...plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)), repeat: true }] };

const velmora = {};
let dovecot;
let imap = {};

// The harness prints NAME=value lines; the last one is the password.
before(async () => {
  const harness = startProgram(process.env.DOVECOT_HARNESS, [], {}, /^IMAP_PASSWORD=.*$/);
  dovecot = harness.child;
  await harness.found;
  const lines = harness.output.text.split('\n').filter((line) => /^[A-Z_]+=/.test(line));
  imap = Object.fromEntries(lines.map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
  Object.assign(velmora, await startVelmora(SCRIPT, { env: { VELMORA_IMAP_CERTIFICATE: imap.IMAP_CERTIFICATE } }));
});

after(async () => {
  await velmora.close?.();
  if (dovecot) await stop(dovecot);
});

const mailbox = () => velmora.page.getByRole('region', { name: 'Mailbox' });
const dialog = () => velmora.page.getByRole('dialog', { name: 'Connect another account' });

const storedPassword = () => storedSecret('imap.password');

function storedPreferences() {
  const file = join(velmora.folder, 'config', 'com.tessaly.desktop', 'preferences.json');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

// The whole page in each theme, wide and at 800 pixels, where the sidebar is a drawer (opened
// for `drawer` shots), when VELMORA_SCREENSHOT_DIR names a folder.
async function screenshots(name, { drawer = false } = {}) {
  const folder = process.env.VELMORA_SCREENSHOT_DIR;
  if (!folder) return;
  const { page } = velmora;
  const resize = async (width) => {
    await page.setViewportSize({ width, height: 900 });
    await page.waitForFunction((layout) => document.querySelector('.app').dataset.layout === layout, width > 860 ? 'wide' : 'narrow');
  };
  for (const width of [1280, 800]) {
    await resize(width);
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      if (drawer && width === 800) await page.getByRole('button', { name: 'Show sidebar' }).click();
      await page.screenshot({ path: join(folder, `${name}-${width}-${scheme}.png`), animations: 'disabled' });
      if (drawer && width === 800) await page.getByRole('button', { name: 'Close sidebar' }).click();
    }
  }
  await resize(1280);
  await page.emulateMedia({ colorScheme: 'light' });
}

// The harness's account, its IMAP server reached through `imapTls` ('implicit' or 'startTls').
async function fillAccount(password, imapTls) {
  const form = dialog();
  await form.getByLabel('Email address').fill(ADDRESS);
  await form.getByLabel('Email address').blur();
  const imapServer = form.getByRole('group', { name: 'Incoming mail (IMAP)' });
  await imapServer.getByLabel('Server').fill('127.0.0.1');
  await imapServer.getByLabel('Port').fill(imapTls === 'startTls' ? imap.IMAP_STARTTLS_PORT : imap.IMAP_PORT);
  await imapServer.getByLabel('Security').selectOption(imapTls);
  const smtpServer = form.getByRole('group', { name: 'Outgoing mail (SMTP)' });
  await smtpServer.getByLabel('Server').fill('127.0.0.1');
  await smtpServer.getByLabel('Port').fill(imap.SMTP_PORT);
  await form.getByLabel('User name').fill(imap.IMAP_USER);
  await form.getByLabel('Password').fill(password);
}

test('the dialog fills in a known provider\'s servers, keeps what the person typed, and connects only when every field is filled', async () => {
  const { page } = velmora;
  await mailbox().getByRole('button', { name: 'Connect another account' }).click();
  const form = dialog();
  await form.waitFor();
  const address = form.getByLabel('Email address');
  assert.ok(await address.evaluate((node) => node === document.activeElement), 'the address has the focus');
  const connect = form.getByRole('button', { name: 'Connect' });
  assert.equal(await connect.isDisabled(), true);
  await screenshots('imap-dialog-empty');

  await address.fill('someone@FastMail.com');
  await address.press('Tab');
  await form.getByText('Servers filled in for Fastmail.').waitFor();
  const imapServer = form.getByRole('group', { name: 'Incoming mail (IMAP)' });
  const smtpServer = form.getByRole('group', { name: 'Outgoing mail (SMTP)' });
  const shown = async () => [
    await imapServer.getByLabel('Server').inputValue(),
    await imapServer.getByLabel('Port').inputValue(),
    await imapServer.getByLabel('Security').inputValue(),
    await smtpServer.getByLabel('Server').inputValue(),
    await smtpServer.getByLabel('Port').inputValue(),
    await smtpServer.getByLabel('Security').inputValue(),
  ];
  assert.deepEqual(await shown(), ['imap.fastmail.com', '993', 'implicit', 'smtp.fastmail.com', '465', 'implicit']);
  assert.deepEqual(await imapServer.getByLabel('Security').locator('option').allTextContents(), ['TLS', 'STARTTLS']);
  assert.equal(await form.getByLabel('User name').inputValue(), 'someone@FastMail.com');
  assert.equal(await form.getByLabel('Password').getAttribute('type'), 'password');

  // A domain the table does not know takes its servers back; one typed by the person stays.
  await address.fill('someone@example.org');
  await address.press('Tab');
  await page.waitForFunction(() => document.querySelector('.imap-dialog [role="status"]').textContent === '');
  assert.deepEqual(await shown(), ['', '993', 'implicit', '', '465', 'implicit']);
  await imapServer.getByLabel('Server').fill('mail.example.org');
  const answered = page.waitForResponse((response) => response.url().endsWith('/api/command/imap_presets'));
  await address.fill('someone@icloud.com');
  await address.press('Tab');
  await answered;
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
  assert.deepEqual(await shown(), ['mail.example.org', '993', 'implicit', '', '465', 'implicit']);
  assert.equal(await form.getByLabel('User name').inputValue(), 'someone@icloud.com');

  await smtpServer.getByLabel('Server').fill('smtp.example.org');
  assert.equal(await connect.isDisabled(), true, 'no password yet');
  await form.getByLabel('Password').fill('secret');
  assert.equal(await connect.isDisabled(), false);
  await screenshots('imap-dialog-filled');
  await page.keyboard.press('Escape');
  await form.waitFor({ state: 'hidden' });
  assert.equal(await mailbox().getByRole('button', { name: 'Connect another account' }).evaluate((node) => node === document.activeElement), true, 'the focus is back on the button');
});

test('a refused log-in shows the server\'s sentence in the dialog and stores nothing', async () => {
  await mailbox().getByRole('button', { name: 'Connect another account' }).click();
  await fillAccount('wrong-password', 'implicit');
  await dialog().getByRole('button', { name: 'Connect' }).click();
  await dialog()
    .getByRole('alert')
    .filter({ hasText: `The mail server 127.0.0.1 refused the log-in for ${imap.IMAP_USER}; check the user name and the (app) password.` })
    .waitFor();
  const connect = dialog().getByRole('button', { name: 'Connect' });
  assert.equal(await connect.isDisabled(), false, 'ready for another try');
  assert.equal(await connect.evaluate((node) => node === document.activeElement), true, 'the focus is back where it was');
  await screenshots('imap-dialog-refused');
  assert.equal(storedPassword(), '');
  assert.doesNotMatch(storedPreferences(), /tessaly\.imap\.v1/);
  await dialog().getByRole('button', { name: 'Cancel' }).click();
  await mailbox().getByText('Demo mailbox', { exact: true }).waitFor();
});

test('connecting stores the account, shows its address, and the conversation lists its mail', async () => {
  const { page } = velmora;
  await mailbox().getByRole('button', { name: 'Connect another account' }).click();
  await fillAccount(imap.IMAP_PASSWORD, 'startTls');
  await dialog().getByLabel('Password').press('Enter');
  await mailbox().getByText(ADDRESS, { exact: true }).waitFor();
  await dialog().waitFor({ state: 'hidden' });
  await mailbox().getByText('Real email. Every change still asks first, and "delete" only ever means Trash.').waitFor();
  await mailbox().getByRole('button', { name: 'Disconnect' }).waitFor();
  await screenshots('imap-connected', { drawer: true });

  assert.equal(storedPassword(), imap.IMAP_PASSWORD);
  const record = JSON.parse(JSON.parse(storedPreferences())['tessaly.imap.v1']);
  assert.deepEqual(
    [record.address, record.imapHost, record.imapPort, record.imapTls, record.smtpPort, record.smtpTls, record.user],
    [ADDRESS, '127.0.0.1', Number(imap.IMAP_STARTTLS_PORT), 'startTls', Number(imap.SMTP_PORT), 'implicit', imap.IMAP_USER],
  );
  assert.doesNotMatch(storedPreferences(), new RegExp(imap.IMAP_PASSWORD));

  await ask(page, 'show me the last 5 emails');
  const ids = await listedIds(page);
  assert.equal(ids.length, 5);
  assert.ok(ids.every((id) => /^row-\d+@INBOX$/.test(id)), ids.join(', '));
  await idle(page);
});

test('disconnecting forgets the account and brings back the demo mailbox', async () => {
  const { page } = velmora;
  await mailbox().getByRole('button', { name: 'Disconnect' }).click();
  await mailbox().getByText('Demo mailbox', { exact: true }).waitFor();
  assert.equal(storedPassword(), '');
  assert.doesNotMatch(storedPreferences(), /tessaly\.imap\.v1/);
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  await ask(page, 'show me the last 5 emails');
  const ids = await listedIds(page);
  assert.ok(ids.every((id) => !id.includes('@INBOX')), ids.join(', '));
  await idle(page);
  assert.deepEqual(velmora.pageErrors, []);
});
