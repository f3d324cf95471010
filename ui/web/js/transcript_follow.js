// Where the conversation's view goes as it grows: it follows new items while the person is at
// the end, stops at the top of a reply taller than the view, and stays wherever the person
// scrolled to. A scroll of the person's own (wheel, keys, scrollbar, find-in-page) ends the
// following until they are back at the end or act again (a request, an answer). A reply that
// comes while the person reads elsewhere is announced (`onUnseenReply`) until they go to it.

// Space kept above a reply that opens at its start, and below a control it shows.
const REPLY_GAP_PX = 8;
const AT_END_PX = 2;
// Drawing the items at the target can move the target; a few rounds settle it.
const REVEAL_ROUNDS = 4;

// `itemWindow()` gives the drawn window (created after this, since it scrolls through
// `moveScroll`); `entries`: item id -> entry; `hasItems()`: whether there is a conversation.
// `afterFrame()` runs after each frame's drawing and scrolling; `onUnseenReply(shown)` when a reply
// the person has not seen begins or stops being so.
export function createFollower({ scroller, entries, itemWindow, hasItems, afterFrame, onUnseenReply }) {
  let following = true;
  // The first item of a reply that came while the person was not following.
  let unseenReplyId = null;
  // The first item of the reply to the person's last action: following stops at its top.
  let replyStartId = null;
  // New items came and no key, press or wheel since: heights that still change keep the view.
  let settling = false;
  // The scroll position last seen or set here; any other is the person's (or their browser's).
  let lastTop = 0;
  // A press must end where it began: the view never moves under a held pointer, or the release
  // lands on another element and the click is lost.
  let pointerHeld = false;
  let revealWanted = false;
  let frameRequested = false;

  const atEnd = () => scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop <= AT_END_PX;

  function setFollowing(next) {
    following = next;
    if (following && unseenReplyId !== null) {
      unseenReplyId = null;
      onUnseenReply(false);
    }
  }

  function moveScroll(top) {
    scroller.scrollTop = top;
    lastTop = scroller.scrollTop;
  }

  // Where following puts the view: the end, but not past the top of the reply, and low enough
  // to show a control of the reply that has the focus.
  function target() {
    let top = scroller.scrollHeight - scroller.clientHeight;
    const start = entries.get(replyStartId);
    if (!start) return top;
    top = Math.min(top, itemWindow().topOf(start) - REPLY_GAP_PX);
    const active = document.activeElement;
    if (active !== start.node && start.node?.contains(active)) {
      const bottom = active.getBoundingClientRect().bottom - scroller.getBoundingClientRect().top + scroller.scrollTop;
      top = Math.max(top, bottom + REPLY_GAP_PX - scroller.clientHeight);
    }
    return top;
  }

  function reveal() {
    // An empty conversation leaves the view to the welcome screen.
    if (!hasItems() || pointerHeld) return;
    itemWindow().update({ atEnd: true });
    for (let round = 0; round < REVEAL_ROUNDS; round += 1) {
      moveScroll(target());
      if (!itemWindow().update()) return;
    }
  }

  function frame() {
    if (revealWanted && following && !pointerHeld) {
      revealWanted = false;
      reveal();
    } else {
      itemWindow().update();
    }
    afterFrame();
  }

  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(() => {
      frameRequested = false;
      frame();
    });
  }

  scroller.addEventListener(
    'scroll',
    () => {
      const top = scroller.scrollTop;
      // The browser pulling the view back to a nearer end is not the person's doing.
      const pulledBack = top < lastTop && atEnd();
      if (Math.abs(top - lastTop) > 1 && !pulledBack) {
        setFollowing(atEnd());
        replyStartId = null;
        settling = false;
        revealWanted = false;
      }
      lastTop = top;
      requestFrame();
    },
    { passive: true },
  );
  for (const type of ['pointerdown', 'keydown', 'wheel', 'touchstart']) {
    document.addEventListener(type, () => (settling = false), { capture: true, passive: true });
  }
  scroller.addEventListener('pointerdown', () => (pointerHeld = true));
  for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, () => {
      pointerHeld = false;
      requestFrame();
    });
  }
  new ResizeObserver(requestFrame).observe(scroller);

  return {
    moveScroll,

    // Brings the view to where following puts it now, if the person is following.
    revealIfFollowing() {
      if (following) reveal();
    },

    // A request or an answer of the person's: the view follows again, to a new reply.
    personActed() {
      setFollowing(true);
      replyStartId = null;
    },

    // A new item: the first part of a reply since the person acted is where the reply starts.
    arrived(item, isReply) {
      if (isReply && replyStartId === null) replyStartId = item.id;
      if (isReply && !following && unseenReplyId === null) {
        unseenReplyId = item.id;
        onUnseenReply(true);
      }
    },

    // Items went (a new conversation, a reconnection): a reply no longer there is not announced.
    itemsGone() {
      if (unseenReplyId === null || entries.has(unseenReplyId)) return;
      unseenReplyId = null;
      onUnseenReply(false);
    },

    // Takes the view to the start of the reply the person has not seen; gives its entry.
    goToUnseenReply() {
      const entry = entries.get(unseenReplyId);
      replyStartId = unseenReplyId;
      setFollowing(true);
      reveal();
      return entry;
    },

    // Items came or went, or the conversation's height changed by itself.
    changed({ resized = false } = {}) {
      if (following && (!resized || settling)) {
        revealWanted = true;
        if (!resized) settling = true;
      }
      requestFrame();
    },
  };
}
