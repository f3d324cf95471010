// Page benchmark: how much main-thread work Chromium spends on the page's events, and how soon
// `velmora-cli serve` shows a welcome screen.
//   node bench/page_render.mjs [path/to/velmora-cli]
// The render figures come from a small server here that serves ui/web and pushes synthetic
// events; the start-up figure (only with a velmora-cli) from the real program.
// Goal: one changed item at 2,000 items within 16 ms, a frame's budget.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { extname, join, normalize } from 'node:path';
import { createInterface } from 'node:readline';

const require = createRequire(new URL('../tests/ui/', import.meta.url));
const { chromium } = require('playwright-core');

const webRoot = new URL('../ui/web/', import.meta.url).pathname;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const ROUNDS = 15;
const CHANGED_ITEM_GOAL_MS = 16;

function email(index) {
  return {
    id: `demo-${index}`,
    threadId: `thread-${index}`,
    from: { name: `Sender ${index}`, address: `sender${index}@example.com` },
    to: [],
    subject: `Subject of message ${index}`,
    snippet: 'A line of the message as it starts, long enough to be cut with an ellipsis in a row.',
    receivedAt: new Date(Date.now() - index * 3600e3).toISOString(),
    isUnread: index % 3 === 0,
    labels: ['INBOX'],
    importance: { important: index % 7 === 0, reasons: index % 7 === 0 ? ['Marked important'] : [] },
  };
}

// A transcript of `count` items cycling through the common kinds.
function transcript(count) {
  const makers = [
    (id) => ({ id, kind: 'user', text: `Request number ${id}` }),
    (id) => ({ id, kind: 'assistant', text: `Here is what I found for request ${id}.` }),
    (id) => ({ id, kind: 'emails', emails: [1, 2, 3, 4, 5].map((n) => email(id * 10 + n)) }),
    (id) => ({ id, kind: 'result', report: { stepId: 's1', stepType: 'archive_emails', status: 'completed', message: 'Archived 5 emails.' } }),
  ];
  return Array.from({ length: count }, (_, index) => makers[index % makers.length](index + 1));
}

function confirmation(id, status) {
  return {
    id,
    kind: 'confirmation',
    status,
    request: {
      round: 1,
      card: {
        stepId: 's1',
        action: 'archive_emails',
        requiredConfirmations: 1,
        headline: 'Archive 5 emails',
        explanation: 'They leave the inbox and stay in All Mail.',
        warnings: [],
        emails: [1, 2, 3, 4, 5].map((n) => {
          const each = email(n);
          return { id: each.id, fromDisplay: each.from.name, subject: each.subject, receivedAt: each.receivedAt, isImportant: false, importanceReasons: [], includedByDefault: true };
        }),
      },
    },
  };
}

function startPageServer() {
  const streams = new Set();
  let connected;
  const streamOpen = new Promise((resolve) => (connected = resolve));
  const server = http.createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    if (path === '/api/events') {
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      streams.add(response);
      request.on('close', () => streams.delete(response));
      connected();
      return;
    }
    if (path.startsWith('/api/')) {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end('{"ok":true,"data":{}}');
      return;
    }
    const file = join(webRoot, normalize(path === '/' ? '/index.html' : path));
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/#token=bench`,
        // Events pushed before the page reads its stream would be lost.
        streamOpen,
        push: (event) => {
          for (const stream of streams) stream.write(`data: ${JSON.stringify({ v: 2, ...event })}\n\n`);
        },
        close: () => {
          for (const stream of streams) stream.end();
          server.close();
        },
      }),
    ),
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Arms a wait in the page before anything is pushed: until the item with `id` is drawn and laid
// out, then two frames more, so whatever the page does in the frame after a change is counted
// too. Without an id, two frames from when the wait is taken. Returns the wait.
async function armSettled(page, id) {
  const twoFrames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
  if (!id) return () => page.evaluate(twoFrames);
  await page.evaluate((itemId) => {
    window.benchSettled = new Promise((resolve) => {
      const observer = new MutationObserver((records) => {
        const arrived = records.some((record) => [...record.addedNodes].some((node) => node.dataset?.itemId === String(itemId)));
        if (!arrived) return;
        observer.disconnect();
        void document.querySelector('.scroller').scrollHeight; // force style and layout
        requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
      });
      observer.observe(document.querySelector('.transcript'), { childList: true });
    });
  }, id);
  return () => page.evaluate(() => window.benchSettled);
}

// Main-thread time Chromium spent on the page from before `act` until the item with `id` is
// drawn and laid out (or, without an id, until two frames later): every task of the renderer's
// main thread (`TaskDuration`: script, style, layout, paint, collecting garbage), and the script,
// style and layout part alone.
async function measure(page, cdp, id, act) {
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const value = (name) => metrics.find((each) => each.name === name).value;
    return { task: value('TaskDuration'), parts: value('ScriptDuration') + value('RecalcStyleDuration') + value('LayoutDuration') };
  };
  const settled = await armSettled(page, id);
  const before = await metric();
  await act();
  await settled();
  const after = await metric();
  return { task: after.task - before.task, parts: after.parts - before.parts };
}

const scrollByScreens = (page, screens) =>
  page.evaluate((count) => {
    const scroller = document.querySelector('.scroller');
    scroller.scrollTop += count * scroller.clientHeight;
  }, screens);

async function renderFigures(browser) {
  const server = await startPageServer();
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(server.url);
  await server.streamOpen;
  const rows = [];
  for (const size of [100, 500, 2000]) {
    const items = transcript(size);
    const pending = size + 1;
    const snapshot = await measure(page, cdp, pending, () =>
      server.push({ event: 'snapshot', controller: { items: [...items, confirmation(pending, 'pending')], busy: true, documents: [], connection: { state: 'ok', detail: '' }, dataDestination: 'user-own-server' }, app: {} }),
    );
    const changed = [];
    const added = [];
    const scrolled = [];
    const idle = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      // The same wait with nothing pushed: what the measuring itself costs.
      idle.push(await measure(page, cdp, null, () => {}));
      const status = round % 2 === 0 ? 'approved' : 'pending';
      changed.push(await measure(page, cdp, pending, () => server.push({ event: 'item', change: 'changed', item: confirmation(pending, status) })));
      const id = size + 2 + round;
      added.push(await measure(page, cdp, id, () => server.push({ event: 'item', change: 'added', item: { id, kind: 'assistant', text: `Added ${id}` } })));
      // A screen up and back down: the person reading back.
      scrolled.push(await measure(page, cdp, null, () => scrollByScreens(page, -1)));
      await measure(page, cdp, null, () => scrollByScreens(page, 1));
    }
    const middle = (values, part) => median(values.map((each) => each[part]));
    rows.push({
      size,
      snapshot,
      changed: { task: middle(changed, 'task'), parts: middle(changed, 'parts') },
      added: { task: middle(added, 'task'), parts: middle(added, 'parts') },
      scrolled: { task: middle(scrolled, 'task'), parts: middle(scrolled, 'parts') },
      idle: { task: middle(idle, 'task'), parts: middle(idle, 'parts') },
    });
  }
  await page.close();
  server.close();
  return rows;
}

// Notes the wall-clock time of the first frame that shows the welcome heading, from inside the
// page, so the figure holds no time of the test driver's own queries.
function noteWelcomeShown() {
  new MutationObserver((changes, observer) => {
    if (!document.getElementById('welcome-heading')) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => { window.__welcomeShownAt = Date.now(); }));
  }).observe(document, { childList: true, subtree: true });
}

async function startupFigure(browser, cli) {
  const page = await browser.newPage();
  await page.addInitScript(noteWelcomeShown);
  const times = [];
  for (let round = 0; round < 7; round += 1) {
    const start = Date.now();
    const child = spawn(cli, ['serve', '--port', '0', '--ollama-url', 'http://127.0.0.1:9'], { stdio: ['ignore', 'pipe', 'ignore'] });
    const address = await new Promise((resolve, reject) => {
      createInterface({ input: child.stdout }).on('line', (line) => {
        const match = line.match(/http:\/\/127\.0\.0\.1:\d+\/#token=\S+/);
        if (match) resolve(match[0]);
      });
      child.on('exit', () => reject(new Error('velmora-cli serve ended')));
    });
    await page.goto(address, { waitUntil: 'commit' });
    const shownAt = await (await page.waitForFunction(() => window.__welcomeShownAt, null, { polling: 50 })).jsonValue();
    await expectWelcome(page);
    times.push(shownAt - start);
    child.kill('SIGTERM');
    await new Promise((resolve) => child.once('exit', resolve));
    await page.goto('about:blank');
  }
  await page.close();
  return median(times);
}

// The heading alone could be a page that failed after drawing it; the composer must be there.
async function expectWelcome(page) {
  await page.getByRole('heading', { name: 'What would you like to do with your email?' }).waitFor();
  await page.getByRole('textbox').first().waitFor();
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  console.log(`main-thread work per event in ms: all tasks (script + style + layout), median of ${ROUNDS}`);
  console.log('items            snapshot         one changed           one added     a screen up     nothing pushed');
  const rows = await renderFigures(browser);
  for (const row of rows) {
    const ms = ({ task, parts }) => `${(task * 1000).toFixed(1)} (${(parts * 1000).toFixed(1)})`.padStart(20);
    console.log(`${String(row.size).padStart(5)}${ms(row.snapshot)}${ms(row.changed)}${ms(row.added)}${ms(row.scrolled)}${ms(row.idle)}`);
  }
  // The change's own work: its tasks beyond those of the same wait with nothing pushed.
  const largest = rows[rows.length - 1];
  const changedMs = (largest.changed.task - largest.idle.task) * 1000;
  const verdict = changedMs <= CHANGED_ITEM_GOAL_MS ? 'met' : 'missed';
  console.log(`one changed item at ${largest.size} items: ${changedMs.toFixed(1)} ms beyond the wait itself, goal ${CHANGED_ITEM_GOAL_MS} ms ${verdict}`);
  const cli = process.argv[2];
  if (cli) console.log(`serve start to a rendered welcome screen: ${(await startupFigure(browser, cli)).toFixed(0)} ms (median of 7)`);
} finally {
  await browser.close();
}
