// The "Mailbox" section: the demo mailbox or the connected account (Gmail or another over IMAP),
// connecting and disconnecting, starting over, and the way into the activity log.

import { el, setChildren } from '../dom.js';
import { icon } from '../icons.js';

function errorText(error) {
  const message = error?.message ?? '';
  return message || `Could not connect Gmail: ${String(error)}`;
}

export function createMailboxSection({ actions, onOpenActivityLog, onConnectAccount }) {
  const body = el('div', { class: 'mailbox-body' });
  const node = el(
    'section',
    { class: 'sidebar-section', 'aria-labelledby': 'mailbox-heading' },
    el('h2', { class: 'sidebar-heading', id: 'mailbox-heading' }, 'Mailbox'),
    body,
  );
  // The sign-in's progress and failure belong to this window; the account comes with the app state.
  let connecting = false;
  let lastError = '';
  let app = {};
  const mailbox = () => app.mailbox ?? {};

  const startOver = () =>
    el('button', { type: 'button', class: 'link-button', onclick: () => actions.run('start_over', {}).catch(() => {}) }, 'Start over');

  async function connect() {
    lastError = '';
    connecting = true;
    render();
    try {
      await actions.invoke('gmail_connect', {});
    } catch (error) {
      lastError = errorText(error);
    } finally {
      connecting = false;
      render();
    }
  }

  function disconnect() {
    actions.run(mailbox().kind === 'imap' ? 'imap_disconnect' : 'gmail_disconnect', {}).catch(() => {});
  }

  const busy = () => connecting || Boolean(mailbox().connecting);

  function connectGmailButton() {
    return el('button', { type: 'button', class: 'button connect-button', disabled: busy(), onclick: connect }, icon('mail'), busy() ? ' Connecting…' : ' Connect Gmail');
  }

  // While the browser is open, and what went wrong the last time.
  function signInNotes() {
    return [
      busy() ? el('p', { class: 'sidebar-text', role: 'status' }, icon('mail'), ' Finish signing in in your browser, then switch back to this app.') : null,
      lastError ? el('p', { class: 'callout callout-warning', role: 'alert' }, icon('warning'), el('span', {}, lastError)) : null,
    ];
  }

  function connectedView() {
    // A sign-in Google refused: the account stays, with the sentence that says how to sign in again.
    const problem = mailbox().problem;
    return [
      el('p', { class: 'mailbox-account', role: 'status' }, el('span', { class: 'status-dot', 'data-state': problem ? 'warning' : 'ok', 'aria-hidden': 'true' }), el('strong', {}, mailbox().account)),
      problem
        ? el('p', { class: 'callout callout-warning', role: 'alert' }, icon('warning'), el('span', {}, problem))
        : el('p', { class: 'sidebar-text' }, 'Real email. Every change still asks first, and "delete" only ever means Trash.'),
      problem ? el('div', { class: 'connect-buttons' }, connectGmailButton()) : null,
      ...(problem ? signInNotes() : []),
      el(
        'p',
        { class: 'mailbox-links' },
        el('button', { type: 'button', class: 'link-button', onclick: onOpenActivityLog }, 'Activity log'),
        startOver(),
        el('button', { type: 'button', class: 'link-button', onclick: disconnect }, 'Disconnect'),
      ),
    ];
  }

  function demoView() {
    return [
      el(
        'div',
        { class: 'mailbox-card' },
        el('p', { class: 'mailbox-name' }, 'Demo mailbox'),
        el('p', { class: 'sidebar-text' }, 'Fictional sample email. Nothing here is real, so feel free to try anything.'),
        startOver(),
      ),
      el(
        'div',
        { class: 'connect-buttons' },
        connectGmailButton(),
        el('button', { type: 'button', class: 'button connect-button', disabled: busy(), onclick: onConnectAccount }, 'Connect another account'),
      ),
      ...signInNotes(),
      el('p', { class: 'sidebar-text' }, 'Outlook is coming next.'),
    ];
  }

  function render() {
    setChildren(body, mailbox().kind !== 'demo' && mailbox().account ? connectedView() : demoView());
  }

  function update(nextApp) {
    app = nextApp ?? {};
    render();
  }

  render();
  return { node, update };
}
