// The progress line. After 12 seconds on the same line it adds a word of reassurance, since a
// local model's first answer can take a while.

import { el } from '../dom.js';

const REASSURE_AFTER_MS = 12000;
const REASSURANCE = ' Still working: your AI server can take a little while, especially the first time.';

export function workingItem(item, view) {
  view.startedAt ??= Date.now();
  const reassurance = el('span', { class: 'reassurance' });
  const line = el(
    'div',
    { class: 'item item-working' },
    el('p', { class: 'working-line' }, el('span', { class: 'spinner', 'aria-hidden': 'true' }), el('span', {}, item.text), reassurance),
  );
  const reassure = () => reassurance.replaceChildren(document.createTextNode(REASSURANCE));
  const remaining = view.startedAt + REASSURE_AFTER_MS - Date.now();
  if (remaining <= 0) reassure();
  else setTimeout(() => line.isConnected && reassure(), remaining);
  return line;
}
