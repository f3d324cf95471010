// The plain conversation lines: the user's request, the assistant's reply and a muted note.

import { el } from '../dom.js';
import { icon } from '../icons.js';

export function userItem(item) {
  return el('div', { class: 'item item-user' }, el('div', { class: 'bubble bubble-user' }, item.text));
}

export function assistantItem(item) {
  const tone = item.tone === 'error' || item.tone === 'warning' ? item.tone : 'info';
  const details = item.details?.length
    ? el(
        'details',
        { class: 'details' },
        el('summary', {}, 'Details'),
        el('ul', {}, item.details.map((detail) => el('li', {}, detail))),
      )
    : null;
  return el(
    'div',
    { class: `item item-assistant tone-${tone}` },
    el('div', { class: 'avatar' }, icon('mail')),
    el('div', { class: 'bubble bubble-assistant' }, el('p', { class: 'bubble-text' }, item.text), details),
  );
}

export function noteItem(item) {
  return el('div', { class: 'item item-note' }, el('p', { class: 'note' }, item.text));
}
