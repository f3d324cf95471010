// The conversation: one node per item, found by id. A pushed change redraws only its own item,
// keeping that item's view state (ticks, edits, open previews) and the keyboard focus inside it.

import { el } from './dom.js';
import { renderItem } from './items/render_item.js';

// How long after scrolling to the end a finished scroll is corrected to the real end.
const SETTLE_MS = 1500;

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
  const target = (saved.key && node.querySelector(`[data-focus="${CSS.escape(saved.key)}"]`)) || node;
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

// `scroller` is the element that scrolls the conversation; `actions` runs commands.
export function createTranscript({ store, scroller, actions, reducedMotion }) {
  const root = el('div', { class: 'transcript', role: 'log', 'aria-live': 'polite', 'aria-label': 'Conversation' });
  const entries = new Map(); // item id -> { item, view, node }
  let latestListId = null;
  let shape = { count: 0, lastKind: null };
  let settleUntil = 0;
  // A press must end where it began: the view never moves under a held pointer, or the
  // release lands on another element and the click is lost.
  let pointerHeld = false;
  scroller.addEventListener('pointerdown', () => (pointerHeld = true));
  for (const type of ['pointerup', 'pointercancel']) window.addEventListener(type, () => (pointerHeld = false));
  const scrollToEnd = (behavior) => {
    if (!pointerHeld) scroller.scrollTo({ top: scroller.scrollHeight, behavior });
  };
  const settle = () => {
    if (performance.now() < settleUntil) scrollToEnd('auto');
  };
  // Items change their height on the way into view; WebKit has no `scrollend`, so a change of
  // the conversation's own height brings the end back as well.
  scroller.addEventListener('scrollend', settle);
  new ResizeObserver(settle).observe(root);

  function context(entry) {
    return {
      itemId: entry.item.id,
      busy: store.state.busy,
      isLatestList: entry.item.id === latestListId,
      now: () => new Date(),
      invoke: actions.invoke,
      run: actions.run,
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

  function scrollToEndWhenShapeChanges() {
    const items = store.state.items;
    const next = { count: items.length, lastKind: items[items.length - 1]?.kind ?? null };
    if (next.count === shape.count && next.lastKind === shape.lastKind) return;
    shape = next;
    // After layout, so the new item's height counts; and once more where the scroll ended,
    // since items coming into view can change their height on the way.
    requestAnimationFrame(() => {
      settleUntil = performance.now() + SETTLE_MS;
      scrollToEnd(reducedMotion.matches ? 'auto' : 'smooth');
    });
  }

  function rebuild() {
    // A reconnection sends the same items again: identical items keep their nodes and view state.
    const previous = entries;
    const kept = new Map();
    latestListId = findLatestList();
    const nodes = store.state.items.map((item) => {
      const old = previous.get(item.id);
      if (old?.node && JSON.stringify(old.item) === JSON.stringify(item)) {
        kept.set(item.id, old);
        // Whether a list is the latest, and the busy flag, may have changed for it.
        return item.kind === 'emails' ? draw(old) : old.node;
      }
      const entry = { item, view: {} };
      kept.set(item.id, entry);
      return draw(entry);
    });
    entries.clear();
    for (const [id, entry] of kept) entries.set(id, entry);
    root.replaceChildren(...nodes);
  }

  function onItem(change, item) {
    if (change === 'removed') {
      entries.get(item.id)?.node.remove();
      entries.delete(item.id);
      return;
    }
    let entry = entries.get(item.id);
    if (change === 'changed' && entry) {
      entry.item = item;
      redraw(item.id);
    } else {
      entry = { item, view: {} };
      entries.set(item.id, entry);
      const items = store.state.items;
      const index = items.findLastIndex((each) => each.id === item.id);
      const next = entries.get(items[index + 1]?.id)?.node ?? null;
      root.insertBefore(draw(entry), next);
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
        if (latestListId !== null) entries.get(latestListId)?.onBusyChange?.(store.state.busy);
        return;
      default:
        return;
    }
    scrollToEndWhenShapeChanges();
  });

  return root;
}
