// The "Mailbox" section: the demo mailbox or the connected account (Gmail, Outlook, or another over
// IMAP), connecting and disconnecting, starting over, and the way into the activity log.

import { el, setChildren } from '../dom.js';
import { icon } from '../icons.js';

// The two sign-ins in the browser: their commands and the app state's members for each.
const SIGN_INS = {
  gmail: { label: 'Gmail', connect: 'gmail_connect', disconnect: 'gmail_disconnect', connecting: 'connecting' },
  outlook: { label: 'Outlook', connect: 'outlook_connect', disconnect: 'outlook_disconnect', connecting: 'outlookConnecting' },
};

function errorText(error, label) {
  const message = error?.message ?? '';
  return message || `Could not connect ${label}: ${String(error)}`;
}

export function createMailboxSection({ actions, onOpenActivityLog, onConnectAccount }) {
  const body = el('div', { class: 'mailbox-body' });
  const node = el(
    'section',
    { class: 'sidebar-section', 'aria-labelledby': 'mailbox-heading' },
    el('h2', { class: 'sidebar-heading', id: 'mailbox-heading' }, 'Mailbox'),
    body,
  );
  // The sign-in's progress and failure belong to this window, and so does what disconnecting
  // said; the account comes with the app state.
  let connecting = ''; // 'gmail' or 'outlook' while this window runs a sign-in
  let lastError = '';
  let lastNote = '';
  let app = {};
  const mailbox = () => app.mailbox ?? {};

  const startOver = () =>
    el('button', { type: 'button', class: 'link-button', onclick: () => actions.run('start_over', {}).catch(() => {}) }, 'Start over');

  async function connect(kind) {
    lastError = '';
    lastNote = '';
    connecting = kind;
    render();
    try {
      await actions.invoke(SIGN_INS[kind].connect, {});
    } catch (error) {
      lastError = errorText(error, SIGN_INS[kind].label);
    } finally {
      connecting = '';
      render();
    }
  }

  // Outlook's sign-in cannot be revoked from here; the answer says where to remove the access.
  async function disconnect() {
    const kind = mailbox().kind;
    const command = kind === 'imap' ? 'imap_disconnect' : SIGN_INS[kind]?.disconnect ?? 'gmail_disconnect';
    try {
      const answer = await actions.run(command, {});
      lastNote = answer?.note ?? '';
      render();
    } catch {
      // Reported above the composer.
    }
  }

  const running = (kind) => connecting === kind || Boolean(mailbox()[SIGN_INS[kind].connecting]);
  const busy = () => running('gmail') || running('outlook');

  function connectButton(kind) {
    const { label } = SIGN_INS[kind];
    return el('button', { type: 'button', class: 'button connect-button', disabled: busy(), onclick: () => connect(kind) }, icon('mail'), running(kind) ? ' Connecting…' : ` Connect ${label}`);
  }

  // While the browser is open, what went wrong the last time, and what disconnecting said.
  function signInNotes() {
    return [
      busy() ? el('p', { class: 'sidebar-text', role: 'status' }, icon('mail'), ' Finish signing in in your browser, then switch back to this app.') : null,
      lastError ? el('p', { class: 'callout callout-warning', role: 'alert' }, icon('warning'), el('span', {}, lastError)) : null,
      // A callout's text wraps anywhere: the note carries a long address.
      lastNote ? el('p', { class: 'callout sidebar-text', role: 'status' }, el('span', {}, lastNote)) : null,
    ];
  }

  function connectedView() {
    // A sign-in the service refused: the account stays, with the sentence that says how to sign in again.
    const problem = mailbox().problem;
    const again = SIGN_INS[mailbox().kind] ? mailbox().kind : 'gmail';
    return [
      el('p', { class: 'mailbox-account', role: 'status' }, el('span', { class: 'status-dot', 'data-state': problem ? 'warning' : 'ok', 'aria-hidden': 'true' }), el('strong', {}, mailbox().account)),
      problem
        ? el('p', { class: 'callout callout-warning', role: 'alert' }, icon('warning'), el('span', {}, problem))
        : el('p', { class: 'sidebar-text' }, 'Real email. Every change still asks first, and "delete" only ever means Trash.'),
      problem ? el('div', { class: 'connect-buttons' }, connectButton(again)) : null,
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
        connectButton('gmail'),
        connectButton('outlook'),
        el('button', { type: 'button', class: 'button connect-button', disabled: busy(), onclick: onConnectAccount }, 'Connect another account'),
      ),
      ...signInNotes(),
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
