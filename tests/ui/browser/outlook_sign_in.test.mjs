// Connecting Outlook from the page to a listed mailbox: the Dovecot harness with --oauth stands in
// for Outlook (a fake identity server in Microsoft's shape, Dovecot and the SMTP sink checking
// its tokens), the authorization address reaches the desktop's browser (a handler of this
// test's), a headless HTTP client follows it to the identity server's page and on to the loopback
// listener, and the sign-in lands in the real Secret Service. Runs in a throwaway keyring session
// (tests/host/with-keyring).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { browserHandler, followAuthorization } from './desktop_browser.mjs';
import { startDovecotHarness } from './dovecot_harness.mjs';
import { ask, idle, listedIds, plan, search, startVelmora, storedSecret } from './harness.mjs';

const SCRIPT = { chat: [{ ...plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)), repeat: true }] };
const SIGN_IN_AGAIN = (address) => `Microsoft no longer accepts Velmora's sign-in to ${address}: it expired or was revoked. Sign in to Outlook again: `;

const velmora = {};
let harness;
let outlook = {};
let desktop;

before(async () => {
  harness = startDovecotHarness(['--oauth']);
  outlook = await harness.ready;
  desktop = browserHandler();
  const env = {
    VELMORA_MICROSOFT_CLIENT_ID: outlook.IDENTITY_CLIENT_ID,
    VELMORA_MICROSOFT_AUTHORITY: outlook.IDENTITY_AUTHORITY,
    VELMORA_OUTLOOK_IMAP_HOST: '127.0.0.1',
    VELMORA_OUTLOOK_IMAP_PORT: outlook.IMAP_RELAY_PORT,
    VELMORA_OUTLOOK_SMTP_HOST: '127.0.0.1',
    VELMORA_OUTLOOK_SMTP_PORT: outlook.SMTP_STARTTLS_PORT,
    VELMORA_OUTLOOK_CERTIFICATE: outlook.IMAP_CERTIFICATE,
  };
  Object.assign(velmora, await startVelmora(SCRIPT, { env: { ...env, ...desktop.env } }));
});

after(async () => {
  await velmora.close?.();
  await harness?.close();
  desktop?.close();
});

const mailbox = () => velmora.page.getByRole('region', { name: 'Mailbox' });
const storedSignIn = () => storedSecret('outlook.auth');
const identity = (route, body) =>
  fetch(`${outlook.IDENTITY_AUTHORITY.replace(/\/common$/, '')}/fake/${route}`, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) }).then((answer) => answer.json());

async function screenshot(name) {
  if (process.env.VELMORA_SCREENSHOT_DIR) await mailbox().screenshot({ path: join(process.env.VELMORA_SCREENSHOT_DIR, `${name}.png`) });
}

// Presses "Connect Outlook" and returns the authorization address the browser was given.
async function pressConnect() {
  const before = desktop.openedAddresses().length;
  await mailbox().getByRole('button', { name: 'Connect Outlook' }).click();
  await mailbox().getByRole('button', { name: 'Connecting…' }).waitFor();
  await mailbox().getByText('Finish signing in in your browser, then switch back to this app.').waitFor();
  for (const other of await mailbox().getByRole('button', { name: /^Connect (Gmail|another account)$/ }).all()) {
    assert.equal(await other.isDisabled(), true, 'one sign-in at a time');
  }
  await screenshot('outlook-connecting');
  for (let i = 0; i < 1200 && desktop.openedAddresses().length === before; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  const address = desktop.openedAddresses()[before];
  assert.ok(address?.startsWith(`${outlook.IDENTITY_AUTHORITY}/oauth2/v2.0/authorize?client_id=${outlook.IDENTITY_CLIENT_ID}&`), address);
  return address;
}

test('the demo mailbox offers Connect Outlook, and another account with an Outlook address is sent there', async () => {
  const { page } = velmora;
  await mailbox().getByRole('button', { name: 'Connect Outlook' }).waitFor();
  assert.equal(await mailbox().getByText('Outlook is coming next.').count(), 0);
  await screenshot('outlook-demo');
  await mailbox().getByRole('button', { name: 'Connect another account' }).click();
  const dialog = page.getByRole('dialog', { name: 'Connect another account' });
  await dialog.getByLabel('Email address').fill('someone@hotmail.com');
  await dialog.getByLabel('Email address').press('Tab');
  await dialog.getByText('Outlook.com accounts sign in with Microsoft and refuse passwords: press Connect Outlook in the sidebar, or run velmora-cli outlook connect in a terminal.').waitFor();
  assert.equal(await dialog.getByRole('group', { name: 'Incoming mail (IMAP)' }).getByLabel('Server').inputValue(), '');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'hidden' });
});

test('declining at Microsoft says so and stores nothing', async () => {
  await identity('authorization', { answer: 'deny' });
  assert.equal(await followAuthorization(await pressConnect()), 302);
  await mailbox().getByRole('alert').filter({ hasText: 'You declined access, so Outlook was not connected.' }).waitFor();
  await mailbox().getByRole('button', { name: 'Connect Outlook' }).waitFor();
  assert.equal(storedSignIn(), '');
});

test('connecting keeps the sign-in in the keyring, shows the account and lists its mail', async () => {
  const { page } = velmora;
  await identity('authorization', { answer: 'approve' });
  assert.equal(await followAuthorization(await pressConnect()), 302);
  await mailbox().getByText(outlook.IDENTITY_ADDRESS, { exact: true }).waitFor();
  await mailbox().getByText('Real email. Every change still asks first, and "delete" only ever means Trash.').waitFor();
  assert.equal(await mailbox().getByRole('alert').count(), 0, 'the earlier failure is gone');
  await screenshot('outlook-connected');

  const stored = JSON.parse(storedSignIn());
  assert.equal(stored.emailAddress, outlook.IDENTITY_ADDRESS);
  const status = execFileSync(process.env.VELMORA_CLI, ['outlook', 'status'], { encoding: 'utf8' });
  assert.equal(status, `Connected to Outlook as ${outlook.IDENTITY_ADDRESS}.\n`);

  await ask(page, 'show me the last 5 emails');
  const ids = await listedIds(page);
  assert.equal(ids.length, 5);
  assert.ok(ids.every((id) => /^row-\d+@INBOX$/.test(id)), ids.join(', '));
  await idle(page);
});

test('a revoked sign-in is shown with how to sign in again, and signing in again mends it', async () => {
  const { page } = velmora;
  await identity('revoke', {});
  await harness.command('end-sessions');
  await ask(page, 'show me the last 5 emails');
  await page.locator('[data-kind="result"][data-status="failed"]').last().waitFor();
  await idle(page);
  const sentence = SIGN_IN_AGAIN(outlook.IDENTITY_ADDRESS);
  await mailbox().getByRole('alert').filter({ hasText: `${sentence}press Connect Outlook.` }).waitFor();
  await screenshot('outlook-sign-in-refused');
  assert.equal(JSON.parse(storedSignIn()).needsSignIn, true, 'kept and marked, not forgotten');

  assert.equal(await followAuthorization(await pressConnect()), 302);
  await mailbox().getByText('Real email. Every change still asks first, and "delete" only ever means Trash.').waitFor();
  assert.equal(JSON.parse(storedSignIn()).needsSignIn, undefined);
  await ask(page, 'show me the last 5 emails');
  assert.equal((await listedIds(page)).length, 5);
  await idle(page);
});

test('disconnecting forgets the sign-in, says where to remove the access, and no token shows anywhere', async () => {
  const { page, serveOutput } = velmora;
  await mailbox().getByRole('button', { name: 'Disconnect' }).click();
  await mailbox().getByText('Demo mailbox', { exact: true }).waitFor();
  await mailbox().getByText(/^Microsoft offers no way for Velmora to revoke its sign-in, so it was forgotten on this computer only\./).waitFor();
  await screenshot('outlook-disconnected');
  assert.equal(storedSignIn(), '');

  const { accessTokens, refreshTokens } = await identity('tokens');
  const pageText = await page.evaluate(() => document.documentElement.outerHTML);
  for (const token of [...accessTokens, ...refreshTokens]) {
    for (const [where, text] of [['the page', pageText], ["serve's output", serveOutput.text]]) {
      assert.equal(text.includes(token.slice(0, 40)), false, `a token is in ${where}`);
    }
  }
  assert.deepEqual(velmora.pageErrors, []);
});
