// The progress line, with what the model is doing while a call runs (composed in C++). After 12
// seconds on the same line it adds a word of reassurance, since a local model's first answer
// can take a while.
//
// The progress counts up every second. The line keeps its node and only the progress text
// changes, in a part the conversation's live region does not announce, so a screen reader
// reads the line once and not once a second.

import { el } from '../dom.js';

const REASSURE_AFTER_MS = 12000;
const REASSURANCE = ' Still working: your AI server can take a little while, especially the first time.';

export function workingItem(item, view) {
  if (view.node && view.text === item.text) {
    showProgress(view, item.progress);
    return view.node;
  }
  view.startedAt ??= Date.now();
  const reassurance = el('span', { class: 'reassurance' });
  view.progress = el('p', { class: 'working-progress', 'aria-live': 'off' });
  const line = el(
    'div',
    { class: 'item item-working' },
    el('p', { class: 'working-line' }, el('span', { class: 'spinner', 'aria-hidden': 'true' }), el('span', {}, item.text), reassurance),
    view.progress,
  );
  view.node = line;
  view.text = item.text;
  showProgress(view, item.progress);
  const reassure = () => reassurance.replaceChildren(document.createTextNode(REASSURANCE));
  const remaining = view.startedAt + REASSURE_AFTER_MS - Date.now();
  if (remaining <= 0) reassure();
  else setTimeout(() => line.isConnected && reassure(), remaining);
  return line;
}

function showProgress(view, progress) {
  view.progress.textContent = progress ?? '';
  view.progress.hidden = !progress;
}
