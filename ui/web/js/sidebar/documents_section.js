// The "Documents" section: the reference documents drafts can be based on.

import { el, setChildren } from '../dom.js';
import { icon } from '../icons.js';

export function createDocumentsSection({ actions, chooser }) {
  const list = el('div', { class: 'documents' });
  const node = el(
    'section',
    { class: 'sidebar-section', 'aria-labelledby': 'documents-heading' },
    el('h2', { class: 'sidebar-heading', id: 'documents-heading' }, 'Documents'),
    list,
    el('button', { type: 'button', class: 'button button-quiet button-small', onclick: chooser.open }, icon('paperclip'), el('span', {}, 'Add document')),
  );

  return {
    node,
    update(documents) {
      if (documents.length === 0) {
        setChildren(list, el('p', { class: 'sidebar-text' }, 'Add a price list, policy or FAQ and I can base replies on it.'));
        return;
      }
      setChildren(
        list,
        el(
          'ul',
          { class: 'document-list' },
          documents.map((name) =>
            el(
              'li',
              { class: 'document' },
              icon('file'),
              el('span', { class: 'document-name', title: name }, name),
              el(
                'button',
                {
                  type: 'button',
                  class: 'icon-button icon-button-small',
                  'aria-label': `Remove ${name}`,
                  title: `Remove ${name}`,
                  onclick: () => actions.run('remove_document', { name }).catch(() => {}),
                },
                icon('x'),
              ),
            ),
          ),
        ),
      );
    },
  };
}
