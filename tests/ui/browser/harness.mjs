// Starts the scripted model server, `velmora-cli serve` against it with a throwaway
// configuration folder, and Debian's Chromium through playwright-core.
//   VELMORA_CLI, FAKE_MODEL_SERVER: the built programs (set by ctest).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

const START_TIMEOUT_MS = 30000;
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name the built program`);
  return value;
}

// Starts a program and resolves with the first line of its output that matches.
export function startProgram(command, args, options, pattern) {
  const child = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  // Everything the program printed, for tests that check what it never prints.
  const output = { text: '' };
  child.stdout.on('data', (chunk) => {
    output.text += chunk;
  });
  child.stderr.on('data', (chunk) => {
    errors += chunk;
    output.text += chunk;
  });
  const found = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command} printed no address; stderr: ${errors}`)), START_TIMEOUT_MS);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const match = line.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match[0]);
      }
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`${command} ended (${code}): ${errors}`)));
  });
  return { child, found, output };
}

export function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(force);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

// A plan the scripted model answers when the request contains `match`.
export function plan(match, summary, ...steps) {
  return { match, content: { summaryForUser: summary, steps } };
}

export function search(limit, query = {}) {
  return { type: 'search_emails', stepId: 's1', query: { ...query, limit } };
}

// The emails a step of an earlier turn listed ("t<turn>-<stepId>").
export function earlier(key) {
  return { kind: 'resultOfStep', stepId: key };
}

// Everything one browser test needs: `page` shows Velmora, `close()` ends it all.
// `env` adds to serve's environment (the Google settings of a fake, a link handler of the test's).
export async function startVelmora(script, { viewport = { width: 1280, height: 900 }, colorScheme = 'light', env = {} } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'velmora-ui-'));
  const scriptPath = join(folder, 'script.json');
  writeFileSync(scriptPath, JSON.stringify({ models: ['gpt-oss:20b'], ...script }));
  const children = [];
  const browserHolder = {};
  const close = async () => {
    await browserHolder.browser?.close();
    await Promise.all(children.map(stop));
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    const model = startProgram(requiredEnv('FAKE_MODEL_SERVER'), ['--script', scriptPath], {}, /^http:\/\/\S+/);
    children.push(model.child);
    const modelUrl = await model.found;
    const serve = startProgram(
      requiredEnv('VELMORA_CLI'),
      ['serve', '--port', '0', '--ollama-url', modelUrl, '--time-zone', 'UTC'],
      { env: { ...process.env, XDG_CONFIG_HOME: join(folder, 'config'), XDG_DATA_HOME: join(folder, 'data'), ...env } },
      /http:\/\/127\.0\.0\.1:\d+\/#token=\S+/,
    );
    children.push(serve.child);
    const address = await serve.found;
    browserHolder.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
    const context = await browserHolder.browser.newContext({ viewport, colorScheme, timezoneId: 'UTC', locale: 'en-US' });
    const page = await context.newPage();
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('dialog', (dialog) => {
      pageErrors.push(`a dialog opened: ${dialog.message()}`);
      dialog.dismiss();
    });
    await page.goto(address);
    return { page, context, address, modelUrl, serveOutput: serve.output, pageErrors, folder, close };
  } catch (error) {
    await close();
    throw error;
  }
}

// Starts Velmora before the file's tests and ends it after them; the returned object gets the
// members of startVelmora's result.
export function velmoraFor(script, options) {
  const velmora = {};
  before(async () => {
    Object.assign(velmora, await startVelmora(script, options));
  });
  after(() => velmora.close?.());
  return velmora;
}

// The commands the page sent, with their arguments, in order.
export function recordCommands(page) {
  const sent = [];
  page.on('request', (request) => {
    const match = new URL(request.url()).pathname.match(/^\/api\/command\/(.+)$/);
    if (match) sent.push({ name: match[1], args: JSON.parse(request.postData() || '{}') });
  });
  return sent;
}

// What the keyring session holds for Velmora under `account`, or '' when it holds nothing.
export function storedSecret(account) {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', 'com.tessaly.desktop', 'account', account], { encoding: 'utf8' });
  } catch {
    return ''; // secret-tool fails when nothing is stored
  }
}

// Types a request into the composer and sends it with Enter.
export async function ask(page, text) {
  const field = page.getByRole('textbox', { name: 'Message' });
  await field.fill(text);
  await field.press('Enter');
}

// Waits until the assistant has finished the current turn.
export function idle(page) {
  return page.waitForFunction(() => document.querySelector('.app')?.dataset.busy === 'false');
}

// The ids the mailbox gave the rows of the latest list of five.
export async function listedIds(page) {
  const list = page.getByRole('region', { name: '5 emails' }).last();
  await list.waitFor();
  return list.locator('.email-row-button').evaluateAll((rows) => rows.map((row) => row.dataset.focus));
}
