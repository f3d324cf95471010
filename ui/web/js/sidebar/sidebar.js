// The sidebar: a fixed column in a wide window, a drawer over the content in a narrow one.

import { el } from '../dom.js';
import { icon } from '../icons.js';
import { brand } from '../top_bar.js';
import { createAiSection } from './ai_section.js';
import { createDocumentsSection } from './documents_section.js';
import { createMailboxSection } from './mailbox_section.js';
import { createSidebarFooter } from './sidebar_footer.js';

export function createSidebar({ actions, chooser, onClose, onOpenAiSettings, onContactSupport, onOpenActivityLog, onConnectAccount }) {
  const mailbox = createMailboxSection({ actions, onOpenActivityLog, onConnectAccount });
  const documents = createDocumentsSection({ actions, chooser });
  const ai = createAiSection({ onOpenSettings: onOpenAiSettings });
  const closeButton = el(
    'button',
    { type: 'button', class: 'icon-button drawer-close', 'aria-label': 'Close sidebar', title: 'Close sidebar', onclick: onClose },
    icon('x'),
  );
  const node = el(
    'aside',
    { class: 'sidebar', id: 'sidebar', 'aria-label': 'Setup' },
    el('div', { class: 'sidebar-header' }, brand(), closeButton),
    el(
      'div',
      { class: 'sidebar-body' },
      mailbox.node,
      ai.node,
      documents.node,
    ),
    createSidebarFooter({ actions, onContactSupport }).node,
  );
  return {
    node,
    closeButton,
    updateDocuments: documents.update,
    updateAi: ai.update,
    updateMailbox: mailbox.update,
  };
}
