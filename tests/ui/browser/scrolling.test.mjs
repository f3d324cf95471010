// Where the conversation's view goes: a reply taller than the view opens at its start, a short
// one at the end, the person's own scrolling always wins, and a long conversation draws only
// what is near the view without the view jumping or an item losing its state.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ask, idle, plan, search, velmoraFor } from './harness.mjs';

// Long enough to be taller than the view: one paragraph a line.
const LONG_SUMMARY = Array.from({ length: 24 }, (_, index) => `Point ${index + 1} of the summary, about Project D and what follows from it.`).join('\n\n');
const SCRIPT = {
  chat: [
    plan('show me the last 30 emails', 'Here are your 30 latest emails.', search(30)),
    plan('summarize john', "I'll summarize them.", {
      type: 'summarize_emails',
      stepId: 's1',
      target: { kind: 'query', query: { limit: 3, fromContains: 'John' } },
      instruction: 'as bullet points',
    }),
    { match: 'Project D', content: { overallSummary: LONG_SUMMARY, emails: [] } },
    { ...plan('how many unread', 'Counting your unread emails.', { type: 'count_emails', stepId: 's1', query: { isUnread: true } }), repeat: true },
    { ...plan('slowly show me the last 3', 'Here are your 3 latest emails.', search(3)), delayMs: 1500, repeat: true },
    { ...plan('show me the last 5 emails', 'Here are your 5 latest emails.', search(5)), repeat: true },
  ],
};
// Longer than the page once waited after a reply before taking the view back to the end.
const OLD_SETTLE_MS = 1800;

const velmora = velmoraFor(SCRIPT, { viewport: { width: 1280, height: 700 } });

const frames = (page, count = 3) =>
  page.evaluate((n) => new Promise((resolve) => {
    const next = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1)));
    next(n);
  }), count);

const view = (page) =>
  page.evaluate(() => {
    const scroller = document.querySelector('.scroller');
    return { top: scroller.scrollTop, fromEnd: scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop };
  });

// Where an element is against the conversation's view: above it, in it, or below it.
const placeInView = (locator) =>
  locator.evaluate((node) => {
    const box = node.getBoundingClientRect();
    const scroller = node.closest('.scroller').getBoundingClientRect();
    if (box.top < scroller.top) return 'above';
    return box.bottom <= scroller.bottom ? 'in' : 'below';
  });

async function wheel(page, deltaY) {
  const box = await page.locator('.scroller').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, deltaY);
  await page.waitForTimeout(400); // the wheel's own smooth scroll
}

test('a reply taller than the view opens at its start, a short one at the end', async () => {
  const { page } = velmora;
  const replies = [
    { request: 'Show me the last 30 emails', card: '30 emails', start: 'Here are your 30 latest emails.' },
    { request: "Summarize John's last 3 emails", card: 'Summary', start: "I'll summarize them." },
  ];
  for (const { request, card, start } of replies) {
    await ask(page, request);
    const region = page.getByRole('region', { name: card }).last();
    await region.waitFor();
    await idle(page);
    await frames(page);
    const height = await region.evaluate((node) => node.getBoundingClientRect().height);
    assert.ok(height > (await page.locator('.scroller').evaluate((node) => node.clientHeight)), `${card} is taller than the view`);
    assert.equal(await placeInView(page.getByText(start).last()), 'in', `${request}: the reply's first line`);
    assert.equal(await placeInView(region.locator('.card-header')), 'in', `${request}: the card's heading`);
  }
  await ask(page, 'How many unread emails do I have?');
  await page.getByRole('region', { name: 'Count' }).last().waitFor();
  await idle(page);
  await frames(page);
  assert.ok((await view(page)).fromEnd <= 2, 'a short reply shows at the end');
});

test('scrolling up while a reply comes in, or right after, keeps the view where the person put it', async () => {
  const { page } = velmora;
  // Up while the model is still at work: the reply arrives below, out of view.
  await ask(page, 'Slowly show me the last 3');
  await page.locator('[data-kind="working"]').waitFor();
  await wheel(page, -600);
  const whileWaiting = await view(page);
  assert.ok(whileWaiting.fromEnd > 100, 'scrolled away from the end');
  await page.getByRole('region', { name: '3 emails' }).last().waitFor();
  await idle(page);
  await page.waitForTimeout(OLD_SETTLE_MS);
  assert.ok(Math.abs((await view(page)).top - whileWaiting.top) <= 2, 'the reply did not take the view');

  // The reply below is announced by a button that takes the view and the focus to its start.
  const newReply = page.getByRole('button', { name: 'New reply' });
  await newReply.waitFor();
  const replyStart = page.getByText('Here are your 3 latest emails.').last();
  assert.equal(await placeInView(replyStart), 'below');
  await newReply.click();
  await frames(page);
  assert.equal(await placeInView(replyStart), 'in', "the reply's first line");
  assert.ok(await replyStart.evaluate((node) => node.closest('[data-item-id]').contains(document.activeElement)), 'the focus is on the reply');
  assert.equal(await newReply.count(), 0, 'the button is gone');

  // Up right after a reply arrived.
  await ask(page, 'Show me the last 5 emails');
  await page.getByRole('region', { name: '5 emails' }).last().waitFor();
  await idle(page);
  await wheel(page, -500);
  const afterReply = await view(page);
  await page.waitForTimeout(OLD_SETTLE_MS);
  assert.ok(Math.abs((await view(page)).top - afterReply.top) <= 2, 'the view was not taken back to the end');
  assert.deepEqual(velmora.pageErrors, []);
});

test('a long conversation draws what is near the view, keeps the view still and each item its state', async () => {
  const { page } = velmora;
  const lastDrawn = () => page.evaluate(() => Number([...document.querySelectorAll('.transcript > [data-item-id]')].pop().dataset.itemId));
  for (let turn = 0; turn < 30; turn += 1) {
    const before = await lastDrawn();
    await ask(page, 'Show me the last 5 emails');
    await page.waitForFunction((id) => {
      const last = [...document.querySelectorAll('.transcript > [data-item-id]')].pop();
      return Number(last.dataset.itemId) > id && last.dataset.kind === 'emails';
    }, before);
    await idle(page);
  }
  const drawn = () => page.locator('.transcript > [data-item-id]').count();
  const spacers = () => page.locator('.transcript-spacer').evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect().height));
  await frames(page);
  assert.ok((await drawn()) < 80, `only part drawn: ${await drawn()}`);
  assert.ok((await spacers())[0] > 2000, 'the rest held by the spacer above');

  // An open preview, with the focus on its row, in the latest list.
  const latestId = await page.getByRole('region', { name: '5 emails' }).last().evaluate((node) => node.closest('[data-item-id]').dataset.itemId);
  const latest = page.locator(`[data-item-id="${latestId}"]`);
  const row = latest.locator('.email-row-button').first();
  await row.click();
  await latest.locator('.preview').getByText(/^From /).waitFor();

  // Reading back: items above are drawn as the view nears them, and what is in view stays put.
  for (let step = 0; step < 6; step += 1) await wheel(page, -700);
  await frames(page);
  const inView = await page.evaluate(() => {
    const top = document.querySelector('.scroller').getBoundingClientRect().top;
    const node = [...document.querySelectorAll('.transcript > [data-item-id]')].find((each) => each.getBoundingClientRect().bottom > top + 40);
    return { id: node.dataset.itemId, top: node.getBoundingClientRect().top };
  });
  await frames(page, 6);
  const later = await page.locator(`[data-item-id="${inView.id}"]`).evaluate((node) => node.getBoundingClientRect().top);
  assert.ok(Math.abs(later - inView.top) <= 1, `the item in view stayed put (${inView.top} → ${later})`);

  // At the very top: the first request, drawn where it belongs; the focused row is put away and
  // the focus stays in the conversation.
  await page.locator('.scroller').evaluate((node) => (node.scrollTop = 0));
  await frames(page, 6);
  const first = page.locator('.transcript > [data-item-id]').first();
  assert.equal(await first.getAttribute('data-kind'), 'user');
  assert.equal(await placeInView(first), 'in');
  assert.equal(await row.count(), 0, 'the latest list is put away');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'log');

  // Back at the end: the latest list is drawn again with its preview open.
  for (let round = 0; round < 4 && (await view(page)).fromEnd > 2; round += 1) {
    await page.locator('.scroller').evaluate((node) => (node.scrollTop = node.scrollHeight));
    await frames(page, 3);
  }
  assert.equal(await latest.locator('.email-row-button').first().getAttribute('aria-expanded'), 'true');

  // A reload opens the long conversation at its end.
  await page.reload();
  await page.locator('.app[data-busy]').waitFor();
  await frames(page, 4);
  assert.ok((await view(page)).fromEnd <= 2, 'at the end after a reload');
  assert.deepEqual(velmora.pageErrors, []);
});
