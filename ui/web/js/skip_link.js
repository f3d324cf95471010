// The keyboard's first stop: past the sidebar's controls, straight to the conversation (the
// suggestions, or the items near the view). Shown only while it has the focus.

import { el } from './dom.js';

export function createSkipLink(target) {
  return el(
    'a',
    {
      class: 'skip-link',
      href: `#${target.id}`,
      // The focus moves without a new entry in the history or a changed address.
      onclick: (event) => {
        event.preventDefault();
        target.focus();
      },
    },
    'Skip to the conversation',
  );
}
