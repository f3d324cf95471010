// The "Mailbox" section: which mailbox the assistant works on, and starting over.

import { el } from '../dom.js';

export function createMailboxSection({ actions }) {
  const startOver = el(
    'button',
    { type: 'button', class: 'link-button', onclick: () => actions.run('start_over', {}).catch(() => {}) },
    'Start over',
  );
  const node = el(
    'section',
    { class: 'sidebar-section', 'aria-labelledby': 'mailbox-heading' },
    el('h2', { class: 'sidebar-heading', id: 'mailbox-heading' }, 'Mailbox'),
    el(
      'div',
      { class: 'mailbox-card' },
      el('p', { class: 'mailbox-name' }, 'Demo mailbox'),
      el('p', { class: 'sidebar-text' }, 'Fictional sample email. Nothing here is real, so feel free to try anything.'),
      startOver,
    ),
  );
  return { node };
}
