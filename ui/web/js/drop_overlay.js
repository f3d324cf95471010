// Files dragged over the window: an overlay while they hover, and add_documents on drop.

import { el } from './dom.js';
import { icon } from './icons.js';
import { addFiles } from './files.js';

function carriesFiles(event) {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

export function installDropOverlay(target, actions) {
  const overlay = el(
    'div',
    { class: 'drop-overlay', hidden: true },
    el('div', { class: 'drop-panel' }, icon('paperclip'), el('p', {}, 'Drop documents to add them (PDF, Word, text, CSV)')),
  );
  const show = (shown) => {
    overlay.hidden = !shown;
  };

  target.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    show(true);
  });
  target.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    show(true);
  });
  target.addEventListener('dragleave', (event) => {
    // Only leaving the window itself counts, not moving between its children.
    if (event.relatedTarget === null || !target.contains(event.relatedTarget)) show(false);
  });
  target.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    show(false);
    addFiles(event.dataTransfer.files, actions).catch((error) => actions.report(error));
  });
  return overlay;
}
