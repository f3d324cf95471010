// The window: sidebar, top bar, the welcome screen or the conversation, the composer and the
// drop overlay; and the two remembered preferences, theme and sidebar.

import { createComposer } from './composer.js';
import { createActivityDialog } from './dialogs/activity_dialog.js';
import { createAiSettingsDialog } from './dialogs/ai_settings_dialog.js';
import { createImapDialog } from './dialogs/imap_dialog.js';
import { createSupportDialog } from './dialogs/support_dialog.js';
import { el } from './dom.js';
import { installDropOverlay } from './drop_overlay.js';
import { createFileChooser } from './files.js';
import { createNotice } from './notice.js';
import { createSidebar } from './sidebar/sidebar.js';
import { createSkipLink } from './skip_link.js';
import { applyStoredTheme, effectiveTheme } from './theme.js';
import { createTopBar } from './top_bar.js';
import { createTranscript } from './transcript.js';
import { createWelcome } from './welcome.js';

export function mountShell({ store, bridge }) {
  const wide = matchMedia('(min-width: 861px)');
  const systemDark = matchMedia('(prefers-color-scheme: dark)');
  const notice = createNotice();
  const actions = {
    invoke: bridge.invoke,
    report: notice.report,
    // Runs a command and shows its failure above the composer; the promise still rejects.
    run(name, args) {
      return bridge.invoke(name, args).catch((error) => {
        notice.report(error);
        throw error;
      });
    },
  };

  // Presentation state that lives only in the page.
  const view = {
    drawerOpen: false,
    // A choice made here shows at once; the stored value arrives with the next app event.
    theme: undefined,
    sidebar: undefined,
  };
  const storedTheme = () => (view.theme !== undefined ? view.theme : store.state.app.theme ?? null);
  const storedSidebar = () => (view.sidebar !== undefined ? view.sidebar : store.state.app.sidebar ?? 'open');

  const chooser = createFileChooser(actions);
  const aiSettings = createAiSettingsDialog({ actions });
  const activity = createActivityDialog({ actions });
  const imapAccount = createImapDialog({ actions });
  const support = createSupportDialog({ actions, gmailConnected: () => store.state.app.mailbox?.kind === 'gmail' });
  const sidebar = createSidebar({
    actions,
    chooser,
    onClose: () => setDrawer(false),
    onOpenAiSettings: aiSettings.open,
    onContactSupport: support.open,
    onOpenActivityLog: activity.open,
    onConnectAccount: imapAccount.open,
  });
  const topBar = createTopBar({ onToggleSidebar: toggleSidebar, onToggleTheme: toggleTheme });
  const welcome = createWelcome({ actions });
  const scroller = el('div', { class: 'scroller', id: 'conversation', tabindex: '-1' });
  const newReplySlot = el('div', { class: 'new-reply-slot' });
  const transcript = createTranscript({ store, scroller, actions, newReplySlot });
  // The welcome screen has a heading of its own; once the conversation has begun, this one
  // names the page.
  const conversationHeading = el('h1', { class: 'sr-only', hidden: true }, 'Conversation');
  const column = el('div', { class: 'column' }, conversationHeading, welcome.node, transcript);
  scroller.appendChild(column);
  const composer = createComposer({ actions, chooser });
  const backdrop = el('div', { class: 'drawer-backdrop', onclick: () => setDrawer(false) });
  // The conversation and the composer are the page's main content. The composer's dock keeps a
  // scrollbar's room as the conversation does, so the two line up.
  const mainColumn = el(
    'div',
    { class: 'main-column' },
    topBar.node,
    el(
      'main',
      { class: 'main' },
      scroller,
      newReplySlot,
      el('div', { class: 'composer-dock' }, el('div', { class: 'composer-area' }, notice.node, composer.node)),
    ),
  );
  const skipLink = createSkipLink(scroller);
  const app = el('div', { class: 'app', 'data-ready': 'false' }, skipLink, sidebar.node, backdrop, mainColumn);
  app.appendChild(installDropOverlay(document.documentElement, actions));
  document.body.appendChild(app);

  function layout() {
    const isWide = wide.matches;
    const sidebarShown = isWide ? storedSidebar() !== 'closed' : view.drawerOpen;
    app.dataset.layout = isWide ? 'wide' : 'narrow';
    app.dataset.sidebar = sidebarShown ? 'open' : 'closed';
    sidebar.closeButton.hidden = isWide;
    // An open drawer is modal: the content behind it cannot be reached.
    mainColumn.inert = !isWide && view.drawerOpen;
    skipLink.inert = mainColumn.inert;
    sidebar.node.inert = !sidebarShown;
    applyStoredTheme(storedTheme());
    topBar.update({
      sidebarShown,
      showBrand: !isWide || !sidebarShown,
      theme: effectiveTheme(storedTheme(), systemDark.matches),
    });
  }

  function setDrawer(open) {
    if (view.drawerOpen === open) return;
    view.drawerOpen = open;
    layout();
    if (open) sidebar.closeButton.focus();
    else if (!wide.matches) topBar.node.querySelector('[aria-controls="sidebar"]').focus();
  }

  function toggleSidebar() {
    if (!wide.matches) {
      setDrawer(!view.drawerOpen);
      return;
    }
    view.sidebar = storedSidebar() === 'closed' ? 'open' : 'closed';
    layout();
    actions.run('set_sidebar', { sidebar: view.sidebar }).catch(() => {});
  }

  function toggleTheme() {
    view.theme = effectiveTheme(storedTheme(), systemDark.matches) === 'dark' ? 'light' : 'dark';
    layout();
    actions.run('set_theme', { theme: view.theme }).catch(() => {});
  }

  // The welcome screen stays until the first request, so documents added before it show
  // their suggestion; messages about them appear below it.
  function showConversationOrWelcome() {
    const { items } = store.state;
    const started = items.some((item) => item.kind === 'user');
    welcome.node.hidden = started;
    conversationHeading.hidden = !started;
    transcript.hidden = items.length === 0;
    if (!started) welcome.update(store.state);
  }

  wide.addEventListener('change', () => {
    view.drawerOpen = false;
    layout();
  });
  systemDark.addEventListener('change', layout);
  // Escape in a dialog over the drawer is the dialog's.
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !wide.matches && view.drawerOpen && !event.target.closest?.('dialog')) setDrawer(false);
  });

  store.subscribe((change, state) => {
    switch (change.type) {
      case 'snapshot':
        view.theme = undefined;
        view.sidebar = undefined;
        layout();
        sidebar.updateDocuments(state.documents);
        sidebar.updateAi(state);
        sidebar.updateMailbox(state.app);
        app.dataset.busy = String(state.busy);
        composer.setBusy(state.busy);
        showConversationOrWelcome();
        if (app.dataset.ready === 'false') {
          app.dataset.ready = 'true';
          composer.field.focus({ preventScroll: true });
        }
        break;
      case 'app':
        view.theme = undefined;
        view.sidebar = undefined;
        layout();
        sidebar.updateAi(state);
        sidebar.updateMailbox(state.app);
        break;
      case 'connection':
        sidebar.updateAi(state);
        break;
      case 'documents':
        sidebar.updateDocuments(state.documents);
        showConversationOrWelcome();
        break;
      case 'busy':
        app.dataset.busy = String(state.busy);
        composer.setBusy(state.busy);
        if (!welcome.node.hidden) welcome.update(state);
        break;
      case 'item':
        if (!welcome.node.hidden || state.items.length <= 1) showConversationOrWelcome();
        break;
      default:
        break;
    }
  });
  bridge.onLinkChange(notice.setLink);
  layout();
}
