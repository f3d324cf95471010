// Stop ends a running request: the model call that hangs, or the card that waits.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, idle, plan, velmoraFor } from './harness.mjs';

const TRASH = plan('trash the 3 newest', "I'll move them to Trash.", {
  type: 'trash_emails',
  stepId: 's1',
  target: { kind: 'query', query: { limit: 3 } },
});
const SCRIPT = { chat: [{ ...TRASH, match: 'hang', stallMidReply: true }, TRASH] };

const velmora = velmoraFor(SCRIPT);

test('Stop takes the place of Send while a request runs and ends it without a change', async () => {
  const { page } = velmora;
  const stop = page.getByRole('button', { name: 'Stop' });
  assert.equal(await stop.isVisible(), false);
  await ask(page, 'hang, then trash the 3 newest');
  await stop.click();
  await page.getByText('Stopped. Nothing was changed.').waitFor();
  await idle(page);
  assert.equal(await stop.isVisible(), false);
  assert.equal(await page.getByRole('button', { name: 'Send' }).isVisible(), true);

  await ask(page, 'trash the 3 newest');
  await page.locator('[data-kind="confirmation"]').waitFor();
  await stop.click();
  await idle(page);
  assert.equal(await page.getByText('Stopped. Nothing was changed.').count(), 2);
  assert.deepEqual(velmora.pageErrors, []);
});
