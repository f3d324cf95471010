// A line above the composer for what went wrong between the page and Velmora itself (a
// refused command, a lost connection). Everything about the user's requests is in the
// conversation.

import { el } from './dom.js';
import { icon } from './icons.js';

const LINK_LOST = 'The connection to Velmora was lost. Reconnecting…';

export function createNotice() {
  const text = el('span', { class: 'notice-text' });
  const dismiss = el('button', { type: 'button', class: 'icon-button', 'aria-label': 'Dismiss', title: 'Dismiss' }, icon('x'));
  const root = el('div', { class: 'notice', role: 'alert', hidden: true }, icon('warning'), text, dismiss);
  let linkLost = false;

  function show(message) {
    text.textContent = message;
    root.hidden = false;
  }
  function hide() {
    root.hidden = true;
    text.textContent = '';
  }
  dismiss.addEventListener('click', hide);

  return {
    node: root,
    report(error) {
      show(error?.message || String(error));
    },
    setLink(up) {
      if (!up && !linkLost) show(LINK_LOST);
      if (up && linkLost && text.textContent === LINK_LOST) hide();
      linkLost = !up;
    },
  };
}
