// A long conversation draws only the items near the view. Two spacers stand for the rest at
// their remembered heights (measured when last drawn, else the average of their kind), so the
// scrollbar stays right while the work of a pushed change does not grow with the conversation.
// (`content-visibility` would do this in Chromium, but WebKitGTK leaves such items unpainted.)
// An ordinary conversation is drawn whole: the window holds dozens of items beyond the view, so
// find-in-page and a screen reader's reading reach well past what is on screen.

import { el } from './dom.js';

// Drawn beyond the view on each side: this many items, and at least a screen.
const ITEMS_AROUND = 30;
const MIN_MARGIN_PX = 600;
const FIRST_GUESS_PX = 120;

const sum = (heights, from, to) => heights.slice(from, to).reduce((total, height) => total + height, 0);

// `entries`: item id -> { item, view, node, height }; `items()`: the items in order; `draw(entry)`
// sets entry.node; `moveScroll(top)`: the page's own scrolling, so it is not taken for the person's.
export function createItemWindow({ root, scroller, entries, items, draw, moveScroll }) {
  const topSpacer = el('div', { class: 'transcript-spacer', 'aria-hidden': 'true' });
  const bottomSpacer = el('div', { class: 'transcript-spacer', 'aria-hidden': 'true' });
  root.append(topSpacer, bottomSpacer);
  const kinds = new Map(); // kind -> { total, count } of first measurements

  const laidOut = () => root.isConnected && root.getClientRects().length > 0;
  const entryOf = (node) => entries.get(Number(node.dataset.itemId));

  function drawnEntries() {
    const drawn = [];
    for (let node = topSpacer.nextElementSibling; node && node !== bottomSpacer; node = node.nextElementSibling) {
      drawn.push(entryOf(node));
    }
    return drawn;
  }

  function heightOf(entry) {
    if (entry.height !== undefined) return entry.height;
    const kind = kinds.get(entry.item.kind);
    return kind ? kind.total / kind.count : FIRST_GUESS_PX;
  }

  function measure(entry) {
    const height = entry.node.getBoundingClientRect().height;
    if (entry.height === undefined) {
      const kind = kinds.get(entry.item.kind) ?? { total: 0, count: 0 };
      kind.total += height;
      kind.count += 1;
      kinds.set(entry.item.kind, kind);
    }
    entry.height = height;
  }

  function undraw(entry) {
    const { node } = entry;
    entry.node = null;
    if (!node) return;
    // Focus must not vanish with its item: it stays in the conversation, whose next Tab goes to
    // the first control near the view.
    if (node.contains(document.activeElement)) {
      root.tabIndex = -1;
      root.focus({ preventScroll: true });
    }
    node.remove();
  }

  // The items from the first whose bottom is below `top` to the last whose top is above `bottom`.
  function rangeBetween(heights, top, bottom) {
    let from = heights.length;
    let to = heights.length;
    let y = 0;
    for (let index = 0; index < heights.length; index += 1) {
      if (y >= bottom) {
        to = index;
        break;
      }
      y += heights[index];
      if (from === heights.length && y > top) from = index;
    }
    // Scrolled past every estimate: the last item at least, never an empty window.
    return [Math.min(from, Math.max(0, to - 1)), to];
  }

  // The items in view, widened by a screen and by `ITEMS_AROUND` items on each side.
  function windowAround(heights, viewTop, viewHeight) {
    const [first, end] = rangeBetween(heights, viewTop, viewTop + viewHeight);
    const margin = Math.max(MIN_MARGIN_PX, viewHeight);
    const [from, to] = rangeBetween(heights, viewTop - margin, viewTop + viewHeight + margin);
    return [Math.max(0, Math.min(from, first - ITEMS_AROUND)), Math.min(heights.length, Math.max(to, end + ITEMS_AROUND))];
  }

  // The first drawn item reaching into the view, and where it is: what the person looks at
  // stays where it is while items above it are drawn or put away.
  function anchor() {
    const viewTop = scroller.getBoundingClientRect().top;
    for (let node = topSpacer.nextElementSibling; node && node !== bottomSpacer; node = node.nextElementSibling) {
      const { top, bottom } = node.getBoundingClientRect();
      if (bottom > viewTop) return { node, top };
    }
    return null;
  }

  function place(wanted) {
    const keep = new Set(wanted);
    let changed = false;
    for (const entry of drawnEntries()) {
      if (!keep.has(entry)) {
        undraw(entry);
        changed = true;
      }
    }
    let before = topSpacer;
    for (const entry of wanted) {
      if (!entry.node) {
        // Drawn again, not new: the conversation's live region does not read it out.
        draw(entry).setAttribute('aria-live', 'off');
        changed = true;
      }
      if (before.nextElementSibling !== entry.node) before.after(entry.node);
      before = entry.node;
    }
    return changed;
  }

  function setHeight(spacer, height) {
    const text = `${Math.round(height)}px`;
    if (spacer.style.height === text) return false;
    spacer.style.height = text;
    return true;
  }

  // Draws the items around the current scroll position, or around the end of the conversation
  // where the view is about to go, and puts the others away. True when the drawn items or the
  // spacers changed.
  function update({ atEnd = false } = {}) {
    if (!laidOut()) return false;
    for (const entry of drawnEntries()) measure(entry);
    const list = items().map((item) => entries.get(item.id));
    const heights = list.map(heightOf);
    const viewHeight = scroller.clientHeight;
    const viewTop = atEnd ? sum(heights, 0, heights.length) - viewHeight : scroller.scrollTop - topSpacer.offsetTop;
    const [from, to] = windowAround(heights, viewTop, viewHeight);
    const held = atEnd ? null : anchor();
    const placed = place(list.slice(from, to));
    const above = setHeight(topSpacer, sum(heights, 0, from));
    const below = setHeight(bottomSpacer, sum(heights, to, heights.length));
    if (held?.node.isConnected) {
      const shift = held.node.getBoundingClientRect().top - held.top;
      if (Math.abs(shift) >= 0.5) moveScroll(scroller.scrollTop + shift);
    }
    return placed || above || below;
  }

  return {
    update,

    // A new item next to the drawn ones is drawn at once; one further away waits for the view.
    added(entry, index) {
      const list = items();
      const previous = entries.get(list[index - 1]?.id);
      const next = entries.get(list[index + 1]?.id);
      const empty = topSpacer.nextElementSibling === bottomSpacer;
      if (!empty && !previous?.node && !next?.node) return;
      draw(entry);
      if (next?.node) next.node.before(entry.node);
      else if (previous?.node) previous.node.after(entry.node);
      else bottomSpacer.before(entry.node);
    },

    removed: undraw,

    // Where an item's top is in the scroller's content, drawn or not.
    topOf(entry) {
      if (entry.node?.isConnected) {
        return entry.node.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      }
      let y = topSpacer.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      for (const item of items()) {
        if (item.id === entry.item.id) return y;
        const each = entries.get(item.id);
        y += each.node?.isConnected ? each.node.getBoundingClientRect().height : heightOf(each);
      }
      return y;
    },
  };
}
