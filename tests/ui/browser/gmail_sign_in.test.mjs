// Connecting Gmail from the page against the standalone fake Google server: the authorization
// address reaches the desktop's browser (a handler of this test's), a headless HTTP client
// follows it to the fake's authorization page and on to the loopback listener, and the sign-in
// lands in the real Secret Service. Runs in a throwaway keyring session (tests/host/with-keyring).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { browserHandler, followAuthorization } from './desktop_browser.mjs';
import { startFakeGoogle } from './fake_google.mjs';
import { ask, idle, plan, search, startVelmora, storedSecret } from './harness.mjs';

// Long enough to follow an address on a busy machine, short enough to wait out once.
const SIGN_IN_TIMEOUT_SECONDS = 8;
const SCRIPT = {
  chat: [
    { ...plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)), repeat: true },
    plan('archive the newest email', "I'll archive it.", {
      type: 'archive_emails',
      stepId: 's1',
      target: { kind: 'query', query: { limit: 1 } },
    }),
  ],
};

const velmora = {};
let google;
let desktop;

before(async () => {
  google = await startFakeGoogle(20);
  desktop = browserHandler();
  Object.assign(
    velmora,
    await startVelmora(SCRIPT, {
      env: { ...google.env, ...desktop.env, VELMORA_GOOGLE_SIGN_IN_TIMEOUT_SECONDS: String(SIGN_IN_TIMEOUT_SECONDS) },
    }),
  );
});

after(async () => {
  await velmora.close?.();
  await google?.close();
  desktop?.close();
});

const mailbox = () => velmora.page.getByRole('region', { name: 'Mailbox' });

const storedSignIn = () => storedSecret('gmail.auth');

// Presses "Connect Gmail" and returns the authorization address the browser was given.
async function pressConnect() {
  const before = desktop.openedAddresses().length;
  await mailbox().getByRole('button', { name: 'Connect Gmail' }).click();
  await mailbox().getByRole('button', { name: 'Connecting…' }).waitFor();
  await mailbox().getByText('Finish signing in in your browser, then switch back to this app.').waitFor();
  for (let i = 0; i < 1200 && desktop.openedAddresses().length === before; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  const address = desktop.openedAddresses()[before];
  assert.ok(address, 'the browser was given no address');
  assert.ok(address.startsWith(`${google.url}/o/oauth2/v2/auth?client_id=fake-client.apps.example&redirect_uri=http%3A%2F%2F127.0.0.1%3A`), address);
  return address;
}

async function subjectsShown(page) {
  const list = page.getByRole('region', { name: '5 emails' }).last();
  await list.waitFor();
  return list.locator('.email-row .email-subject').allTextContents();
}

test('declining at Google says so and stores nothing', async () => {
  await google.answerSignInsWith('deny');
  const address = await pressConnect();
  assert.equal(await followAuthorization(address), 302);
  await mailbox().getByRole('alert').filter({ hasText: 'You declined access, so Gmail was not connected.' }).waitFor();
  await mailbox().getByRole('button', { name: 'Connect Gmail' }).waitFor();
  assert.equal(storedSignIn(), '');
});

test('a sign-in nobody finishes times out with its text', async () => {
  await google.answerSignInsWith('ignore');
  const address = await pressConnect();
  assert.equal(await followAuthorization(address), 200);
  await mailbox().getByRole('alert').filter({ hasText: 'Sign-in timed out. Please try again.' }).waitFor({ timeout: (SIGN_IN_TIMEOUT_SECONDS + 20) * 1000 });
  assert.equal(storedSignIn(), '');
});

test('connecting stores the sign-in in the keyring, shows the account and lists its mail', async () => {
  const { page } = velmora;
  await google.answerSignInsWith('approve');
  const address = await pressConnect();
  assert.equal(await followAuthorization(address), 302);
  await mailbox().getByText('owner@example.com', { exact: true }).waitFor();
  await mailbox().getByText('Real email. Every change still asks first, and "delete" only ever means Trash.').waitFor();
  assert.equal(await mailbox().getByRole('alert').count(), 0, 'the earlier failure is gone');
  if (process.env.VELMORA_SCREENSHOT_DIR) {
    await mailbox().screenshot({ path: join(process.env.VELMORA_SCREENSHOT_DIR, 'mailbox-connected.png') });
  }

  const stored = JSON.parse(storedSignIn());
  assert.deepEqual(stored, {
    refreshToken: 'fake-refresh-token',
    emailAddress: 'owner@example.com',
    scope: 'https://www.googleapis.com/auth/gmail.modify',
  });
  const status = execFileSync(process.env.VELMORA_CLI, ['gmail', 'status'], { encoding: 'utf8' });
  assert.equal(status, 'Connected to Gmail as owner@example.com.\n');

  await ask(page, 'show me the last 5 emails');
  assert.deepEqual(await subjectsShown(page), ['Message 1', 'Message 2', 'Message 3', 'Message 4', 'Message 5']);
  await idle(page);
});

test('a change on the account is in the activity log, which downloads as CSV and clears', async () => {
  const { page } = velmora;
  await ask(page, 'archive the newest email');
  const card = page.getByRole('region', { name: /^Please confirm/ });
  await card.getByRole('button', { name: 'Confirm (1 selected)' }).click();
  await page.locator('[data-kind="result"][data-status="completed"]').last().waitFor();
  await idle(page);
  const archived = (await google.state()).messages.find((message) => message.id === 'm1');
  assert.deepEqual(archived.labelIds, []);

  await mailbox().getByRole('button', { name: 'Activity log' }).click();
  const dialog = page.getByRole('dialog', { name: 'Activity log' });
  await dialog.waitFor();
  const entry = dialog.locator('.activity-entry');
  assert.equal(await entry.count(), 1);
  await entry.getByText('Archived').waitFor();
  await entry.getByText('1 changed · owner@example.com').waitFor();
  await entry.getByText('Message 1').waitFor();

  const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download CSV' }).click()]);
  assert.match(download.suggestedFilename(), /^velmora-activity-\d{4}-\d{2}-\d{2}\.csv$/);
  const csv = readFileSync(await download.path(), 'utf8');
  assert.match(csv, /^When,Mailbox,Action,Changed,Failed,Emails,Note\r?\n.*,owner@example\.com,Archived,1,0,Message 1,/);

  await dialog.getByRole('button', { name: 'Clear log' }).click();
  await dialog.getByRole('button', { name: 'Yes, clear it' }).click();
  await dialog.getByText('Nothing yet. Changes appear here after you approve them.').waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Download CSV' }).isDisabled(), true);
  await dialog.getByRole('button', { name: 'Close' }).click();
});

test('a sign-in Google refuses is shown with how to sign in again, and signing in again mends it', async () => {
  const { page } = velmora;
  await google.removeAccess();
  await ask(page, 'show me the last 5 emails');
  await page.locator('[data-kind="result"][data-status="failed"]').last().waitFor();
  await idle(page);
  const refused = mailbox().getByRole('alert');
  await refused.filter({ hasText: "Google no longer accepts Velmora's sign-in to owner@example.com: it expired or was revoked. Sign in to Gmail again: press Connect Gmail." }).waitFor();
  await mailbox().getByText('owner@example.com', { exact: true }).waitFor();
  if (process.env.VELMORA_SCREENSHOT_DIR) {
    await mailbox().screenshot({ path: join(process.env.VELMORA_SCREENSHOT_DIR, 'mailbox-sign-in-refused.png') });
  }
  assert.equal(JSON.parse(storedSignIn()).needsSignIn, true, 'kept and marked, not forgotten');

  await google.answerSignInsWith('approve');
  assert.equal(await followAuthorization(await pressConnect()), 302);
  await mailbox().getByText('Real email. Every change still asks first, and "delete" only ever means Trash.').waitFor();
  assert.equal(await mailbox().getByRole('alert').count(), 0);
  assert.equal(JSON.parse(storedSignIn()).needsSignIn, undefined);
  await ask(page, 'show me the last 5 emails');
  assert.equal((await subjectsShown(page)).length, 5);
  await idle(page);
});

test('disconnecting revokes the token, forgets the sign-in and brings back the demo mailbox', async () => {
  const { page } = velmora;
  await mailbox().getByRole('button', { name: 'Disconnect' }).click();
  await mailbox().getByText('Demo mailbox', { exact: true }).waitFor();
  await mailbox().getByRole('button', { name: 'Connect Gmail' }).waitFor();
  assert.deepEqual((await google.state()).revokedTokens, ['fake-refresh-token']);
  assert.equal(storedSignIn(), '');

  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  await ask(page, 'show me the last 5 emails');
  const subjects = await subjectsShown(page);
  assert.equal(subjects.length, 5);
  assert.ok(subjects.every((subject) => !subject.startsWith('Message ')), subjects.join(', '));
  await idle(page);
  assert.deepEqual(velmora.pageErrors, []);
});
