import { el } from '../dom.js';
import { matchPhrase } from '../rules/phrases.js';

export function countItem(item) {
  return el(
    'div',
    { class: 'item' },
    el(
      'section',
      { class: 'card card-count', 'aria-label': 'Count' },
      el('h2', { class: 'card-kicker' }, 'Count'),
      el('p', { class: 'count-number' }, String(item.count)),
      el('p', { class: 'count-label' }, matchPhrase(item.count)),
    ),
  );
}
