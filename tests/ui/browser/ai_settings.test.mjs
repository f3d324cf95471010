// The "AI" section and the "AI settings" dialog: model lists, warnings, consent, saving keys
// and codes, and that a saved key never leaves C++. Runs in a throwaway keyring session
// (tests/host/with-keyring), so the key is stored for real.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, idle, plan, search, velmoraFor } from './harness.mjs';

const KEY = 'sk-test-velmora-0123456789abcdefghijklmnop';
const SCRIPT = {
  models: ['gpt-4o-mini', 'llama3.1:8b'],
  chat: [{ ...plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)), repeat: true }],
};

const velmora = velmoraFor(SCRIPT);

async function openDialog(page) {
  await page.getByRole('button', { name: 'AI settings' }).click();
  const dialog = page.getByRole('dialog', { name: 'AI settings' });
  await dialog.waitFor();
  return dialog;
}

const save = (dialog) => dialog.getByRole('button', { name: 'Save', exact: true });

test('OpenAI without a saved key asks for one before listing, and Save waits for key and consent', async () => {
  const { page, modelUrl } = velmora;
  const dialog = await openDialog(page);
  await dialog.getByLabel('AI', { exact: true }).selectOption('openai');
  await dialog.getByText('Loading the available models…').waitFor();
  await dialog.getByLabel('Server address').fill(`${modelUrl}/v1`);
  await dialog.getByText('Could not load the model list (paste your API key first) — type the model name instead.').waitFor();
  assert.equal(await save(dialog).isDisabled(), true);
  await dialog.getByText('To save, paste your API key and tick the box above.').waitFor();
  assert.equal(await dialog.getByText(/Kept in the system keyring\./).count(), 1);
  assert.equal(await dialog.getByText(/Windows/).count(), 0);

  await dialog.getByLabel('OpenAI API key').fill(KEY);
  await dialog.getByText('2 available from this server.').waitFor();
  assert.equal(await save(dialog).isDisabled(), true);
  await dialog.getByRole('checkbox', { name: /sent to OpenAI, and that OpenAI's terms/ }).check();
  await page.waitForFunction(() => !document.querySelector('dialog[open] .button-primary').disabled);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'hidden' });
});

test('a public plain-http address warns, a 192.168 one does not', async () => {
  const { page } = velmora;
  const dialog = await openDialog(page);
  await dialog.getByLabel('AI', { exact: true }).selectOption('openai');
  const warning = dialog.getByText('This address uses plain http outside your local network, so anyone on the way could read your email text. Use https.');
  await dialog.getByLabel('Server address').fill('http://models.example.com/v1');
  await warning.waitFor();
  await dialog.getByLabel('Server address').fill('http://192.168.1.20:8000/v1');
  await warning.waitFor({ state: 'detached' });
  await dialog.getByLabel('AI', { exact: true }).selectOption('ollama');
  await dialog.getByLabel('Ollama server address').fill('http://gpu.example.org:11434');
  await warning.waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
});

test('a saved model the server does not offer is listed first and marked', async () => {
  const { page } = velmora;
  const dialog = await openDialog(page);
  await dialog.getByText('2 available from this server.').waitFor();
  const options = await dialog.getByLabel('Model', { exact: true }).locator('option').allTextContents();
  assert.deepEqual(options, ['gpt-oss:20b — not available from this server', 'gpt-4o-mini', 'llama3.1:8b']);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
});

test('a malformed access code shows its error and keeps Save disabled', async () => {
  const { page } = velmora;
  const dialog = await openDialog(page);
  await dialog.getByLabel('AI', { exact: true }).selectOption('managed');
  await dialog.getByLabel('Access code').fill('hello@service.example');
  await dialog.getByRole('alert').filter({ hasText: 'The first part of the access code is not valid. Check that it was copied completely.' }).waitFor();
  await dialog.getByRole('checkbox', { name: /sent through the Velmora AI service/ }).check();
  await page.waitForTimeout(300);
  assert.equal(await save(dialog).isDisabled(), true);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
});

test('saving a typed key stores it, starts a new conversation, and the key appears nowhere', async () => {
  const { page, context, modelUrl, serveOutput } = velmora;
  await ask(page, 'show me the last 5 emails');
  await page.getByText('Here are your 5 latest emails.').waitFor();
  await idle(page);

  const dialog = await openDialog(page);
  await dialog.getByLabel('AI', { exact: true }).selectOption('openai');
  await dialog.getByLabel('OpenAI API key').fill(`  ${KEY}  `);
  await dialog.getByLabel('Server address').fill(`${modelUrl}/v1`);
  await dialog.getByRole('checkbox', { name: /sent to OpenAI, and that OpenAI's terms/ }).check();
  await dialog.getByText('2 available from this server.').waitFor();
  await dialog.getByRole('button', { name: 'Test connection' }).click();
  await dialog.getByText('Connected. Model "gpt-4o-mini" is available.').waitFor();
  await save(dialog).click();
  await dialog.waitFor({ state: 'hidden' });

  // A new conversation on the new back end.
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  await page.locator('.ai-back-end', { hasText: 'OpenAI · gpt-4o-mini' }).waitFor();
  await page.locator('.ai-state', { hasText: /^Connected$/ }).waitFor();

  // "Reset to defaults" keeps the saved key.
  const again = await openDialog(page);
  await again.getByRole('button', { name: 'Reset to defaults' }).click();
  assert.equal(await again.getByLabel('AI', { exact: true }).inputValue(), 'ollama');
  await again.getByLabel('AI', { exact: true }).selectOption('openai');
  assert.equal(await again.getByLabel('OpenAI API key').getAttribute('placeholder'), 'A key is saved on this device. Paste a new one to replace it.');
  await again.getByRole('button', { name: 'Remove the saved key' }).waitFor();
  await again.getByRole('button', { name: 'Cancel' }).click();

  await ask(page, 'show me the last 5 emails');
  await page.getByText('Here are your 5 latest emails.').waitFor();
  await idle(page);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.getByRole('button', { name: 'Copy troubleshooting log' }).click();
  await page.getByText('Copied to clipboard').waitFor();
  const log = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(log, /openai/);

  const pageText = await page.evaluate(() => document.documentElement.outerHTML);
  for (const [where, text] of [['the log', log], ['the page', pageText], ["serve's output", serveOutput.text]]) {
    assert.equal(text.includes(KEY), false, `the key is in ${where}`);
    assert.equal(text.includes(KEY.slice(8, 30)), false, `part of the key is in ${where}`);
  }
});
