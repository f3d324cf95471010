// The activity log dialog, which only a connected account has: at every size its buttons stay
// inside it on one line, and axe finds nothing serious in either theme. Gmail is the standalone
// fake Google server, signed in through a sign-in already in the keyring; runs in a throwaway
// keyring session (tests/host/with-keyring).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { checkEverySize } from './axe.mjs';
import { startFakeGoogle } from './fake_google.mjs';
import { SIZES, dialogButtonFaults, resize } from './geometry.mjs';
import { ask, idle, plan, startVelmora } from './harness.mjs';

const SIGN_IN = { refreshToken: 'fake-refresh-token', emailAddress: 'owner@example.com', scope: 'https://www.googleapis.com/auth/gmail.modify' };
const SCRIPT = {
  chat: [plan('archive the newest 3', "I'll archive them.", { type: 'archive_emails', stepId: 's1', target: { kind: 'query', query: { limit: 3 } } })],
};

const velmora = {};
let google;

before(async () => {
  google = await startFakeGoogle(20);
  execFileSync('secret-tool', ['store', '--label=Velmora Gmail sign-in', 'service', 'com.tessaly.desktop', 'account', 'gmail.auth'], {
    input: JSON.stringify(SIGN_IN),
  });
  Object.assign(velmora, await startVelmora(SCRIPT, { env: google.env }));
});

after(async () => {
  await velmora.close?.();
  await google?.close();
});

async function openActivityLog(page) {
  await page.getByRole('region', { name: 'Mailbox' }).getByRole('button', { name: 'Activity log' }).click();
  const dialog = page.getByRole('dialog', { name: 'Activity log' });
  await dialog.locator('.activity-entry').first().waitFor();
  return dialog;
}

test('the activity log keeps its buttons inside it on one line, and axe finds nothing serious', async () => {
  const { page } = velmora;
  await page.getByRole('region', { name: 'Mailbox' }).getByText(SIGN_IN.emailAddress, { exact: true }).waitFor();
  await ask(page, 'archive the newest 3');
  await page.getByRole('region', { name: /^Please confirm/ }).getByRole('button', { name: /^Confirm/ }).click();
  await idle(page);

  const dialog = await openActivityLog(page);
  const faults = [];
  for (const size of SIZES) {
    await resize(page, size);
    faults.push(...(await dialogButtonFaults(dialog)).map((fault) => `${size.width} px: ${fault}`));
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(await checkEverySize(page, 'activity log', () => openActivityLog(page)), []);
  assert.deepEqual(velmora.pageErrors, []);
});
