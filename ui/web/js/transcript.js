// The conversation: one node per item, found by id. A pushed change redraws only its own item,
// keeping that item's view state (ticks, edits, open previews) and the keyboard focus inside it.
// Only the items near the view are drawn (transcript_window.js); where the view goes as items
// come is transcript_follow.js's. After an answer to a card, the focus stays on it until the next
// card takes it (its first action), or the composer does when the request is done.

import { el } from './dom.js';
import { renderItem } from './items/render_item.js';
import { createFollower } from './transcript_follow.js';
import { createItemWindow } from './transcript_window.js';

const CARD_KINDS = new Set(['confirmation', 'drafts']);
// Neither is the start of a reply: the person's own request and the progress line.
const NOT_REPLIES = new Set(['user', 'working']);

function hasEmails(item) {
  return item?.kind === 'emails' && (item.emails?.length ?? 0) > 0;
}

function focusState(node) {
  const active = document.activeElement;
  if (!active || !node.contains(active)) return null;
  const holder = active.closest('[data-focus]');
  return {
    key: holder && node.contains(holder) ? holder.dataset.focus : null,
    selection: 'selectionStart' in active ? [active.selectionStart, active.selectionEnd] : null,
  };
}

function restoreFocus(node, saved) {
  let target = (saved.key && node.querySelector(`[data-focus="${CSS.escape(saved.key)}"]`)) || node;
  // A button disabled while its answer is on the way cannot hold the focus: its item does.
  if (target.disabled) target = node;
  if (target === node) node.tabIndex = -1;
  target.focus({ preventScroll: true });
  if (saved.selection && 'setSelectionRange' in target) {
    try {
      target.setSelectionRange(...saved.selection);
    } catch {
      // inputs such as checkboxes have no selection
    }
  }
}

// `scroller` is the element that scrolls the conversation; `actions` runs commands; the button to
// a reply that came while the person read elsewhere goes into `newReplySlot`.
export function createTranscript({ store, scroller, actions, newReplySlot }) {
  const root = el('div', { class: 'transcript', role: 'log', 'aria-live': 'polite', 'aria-label': 'Conversation' });
  const entries = new Map(); // item id -> { item, view, node, height }
  const newReply = el(
    'button',
    { type: 'button', class: 'button button-primary button-small new-reply', hidden: true, onclick: goToNewReply },
    el('span', { 'aria-hidden': 'true' }, '↓ '),
    'New reply',
  );
  newReplySlot.append(newReply);
  const follower = createFollower({
    scroller,
    entries,
    itemWindow: () => itemWindow,
    hasItems: () => store.state.items.length > 0,
    afterFrame: focusNextCard,
    onUnseenReply: (shown) => (newReply.hidden = !shown),
  });
  const itemWindow = createItemWindow({ root, scroller, entries, items: () => store.state.items, draw, moveScroll: follower.moveScroll });
  new ResizeObserver(() => follower.changed({ resized: true })).observe(root);
  let latestListId = null;
  // A card answered on this page, and the next card, which takes the focus from it.
  let answered = null;
  let focusNext = null;

  // Whether the focus is still where answering a card left it: on that card, or nowhere.
  function focusLeftWith(entry) {
    const active = document.activeElement;
    if (!active || active === document.body || active === root || active === scroller) return true;
    return Boolean(entry?.node?.contains(active));
  }

  function focusNextCard() {
    if (!focusNext) return;
    const action = focusNext.node?.querySelector('.card-actions button:not(:disabled)');
    if (action && focusLeftWith(answered)) {
      action.focus({ preventScroll: true });
      follower.revealIfFollowing();
    }
    focusNext = null;
    answered = null;
  }

  // The reply opens at its start and takes the focus, which would otherwise go with the button.
  function goToNewReply() {
    const entry = follower.goToUnseenReply();
    if (!entry?.node) return scroller.focus({ preventScroll: true });
    entry.node.tabIndex = -1;
    entry.node.focus({ preventScroll: true });
  }

  function context(entry) {
    return {
      itemId: entry.item.id,
      busy: store.state.busy,
      isLatestList: entry.item.id === latestListId,
      now: () => new Date(),
      invoke: actions.invoke,
      run: (command, args) => {
        follower.personActed();
        return actions.run(command, args);
      },
      answer: (command, args) => {
        follower.personActed();
        answered = entry;
        return actions.run(command, args);
      },
      refresh: () => redraw(entry.item.id),
      // What depends on the busy flag is updated in place: a redraw under the pointer could
      // swallow a click.
      onBusyChange: (update) => {
        entry.onBusyChange = update;
      },
    };
  }

  function draw(entry) {
    entry.onBusyChange = null;
    entry.node = renderItem(entry.item, entry.view, context(entry));
    return entry.node;
  }

  function redraw(id) {
    const entry = entries.get(id);
    if (!entry || !entry.node) return;
    const old = entry.node;
    const saved = focusState(old);
    const fresh = draw(entry);
    if (fresh === old) return; // the item updated its own node in place
    old.replaceWith(fresh);
    if (saved) restoreFocus(entry.node, saved);
  }

  function findLatestList() {
    const items = store.state.items;
    for (let index = items.length - 1; index >= 0; index -= 1) {
      if (hasEmails(items[index])) return items[index].id;
    }
    return null;
  }

  function setLatestList(id) {
    if (id === latestListId) return;
    const previous = latestListId;
    latestListId = id;
    if (previous !== null) redraw(previous);
    if (id !== null) redraw(id);
  }

  function rebuild() {
    // A reconnection sends the same items again: identical items keep their entries, with their
    // nodes and view state.
    const previous = new Map(entries);
    entries.clear();
    latestListId = findLatestList();
    for (const item of store.state.items) {
      const old = previous.get(item.id);
      previous.delete(item.id);
      if (old && JSON.stringify(old.item) === JSON.stringify(item)) {
        old.item = item;
        entries.set(item.id, old);
        // Whether a list is the latest, and the busy flag, may have changed for it.
        if (item.kind === 'emails') redraw(item.id);
      } else {
        if (old) itemWindow.removed(old);
        entries.set(item.id, { item, view: {} });
      }
    }
    for (const gone of previous.values()) itemWindow.removed(gone);
    follower.itemsGone();
    follower.changed();
  }

  function arrived(entry) {
    const { item } = entry;
    if (item.kind === 'user') follower.personActed();
    follower.arrived(item, !NOT_REPLIES.has(item.kind));
    if (answered && CARD_KINDS.has(item.kind) && item.status === 'pending' && focusLeftWith(answered)) focusNext = entry;
    follower.changed();
  }

  function onItem(change, item) {
    if (change === 'removed') {
      const entry = entries.get(item.id);
      if (entry) itemWindow.removed(entry);
      entries.delete(item.id);
      follower.itemsGone();
      follower.changed();
      return;
    }
    let entry = entries.get(item.id);
    if (change === 'changed' && entry) {
      entry.item = item;
      redraw(item.id);
    } else {
      entry = { item, view: {} };
      entries.set(item.id, entry);
      itemWindow.added(entry, store.state.items.findLastIndex((each) => each.id === item.id));
      arrived(entry);
    }
    if (hasEmails(item)) setLatestList(findLatestList());
  }

  store.subscribe((change) => {
    switch (change.type) {
      case 'snapshot':
        rebuild();
        break;
      case 'item':
        onItem(change.change, change.item);
        break;
      case 'busy':
        if (!store.state.busy) answered = null;
        if (latestListId !== null) entries.get(latestListId)?.onBusyChange?.(store.state.busy);
        break;
      default:
        break;
    }
  });

  return root;
}
