import { el } from '../dom.js';
import { icon } from '../icons.js';

export function undoItem(item, view, context) {
  if (item.status === 'used') {
    return el('div', { class: 'item item-undo' }, el('p', { class: 'note' }, 'Undone.'));
  }
  if (item.status !== 'available') return el('div', { class: 'item item-undo', hidden: true });
  return el(
    'div',
    { class: 'item item-undo' },
    el(
      'button',
      {
        type: 'button',
        class: 'button button-quiet',
        'data-focus': 'undo',
        onclick: () => context.run('undo', {}),
      },
      icon('undo'),
      el('span', {}, item.description),
    ),
  );
}
