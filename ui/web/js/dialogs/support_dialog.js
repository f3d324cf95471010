// The "Contact support" dialog: a message to the support mailbox with the troubleshooting log,
// personal details removed. Redaction and the report's subject, body and mail link are composed
// in C++; the page sends, opens or copies what it is given.

import { el, setChildren } from '../dom.js';
import { icon } from '../icons.js';
import { showDialog } from './show_dialog.js';

const PLACEHOLDER = 'For example: I asked to reply to three emails and only one draft appeared.';
const INCLUDE_LOG =
  'Include a troubleshooting log. It holds your recent requests to the assistant and what it planned, with email addresses, phone numbers, long numbers and keys removed. It never holds the text of your emails.';

function withoutFinalStop(text) {
  return String(text).replace(/\.\s*$/, '');
}

// `gmailConnected()` tells whether the report can be sent from the connected account.
export function createSupportDialog({ actions, gmailConnected }) {
  const dialog = el('dialog', { class: 'dialog support-dialog', 'aria-labelledby': 'support-title' });
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) dialog.close();
  });

  let supportAddress = '';
  let log = '';
  let logShown = false;
  let includeLog = true;
  let status = { kind: 'idle', text: '' };

  const intro = el('p', { class: 'field-note' });
  const message = el('textarea', {
    class: 'input',
    id: 'support-message',
    rows: 4,
    placeholder: PLACEHOLDER,
    oninput: () => renderButtons(),
  });
  const includeBox = el('input', {
    type: 'checkbox',
    onchange: (event) => {
      includeLog = event.target.checked;
    },
  });
  const toggleLog = el('button', { type: 'button', class: 'link-button', onclick: () => showLog(!logShown) });
  const logBox = el('pre', { class: 'support-log', tabindex: 0, 'aria-label': 'Troubleshooting log' });
  const statusLine = el('p', { class: 'support-status', role: 'status' });
  const sendButton = el(
    'button',
    { type: 'button', class: 'button button-primary', onclick: sendFromGmail },
    icon('mail'),
    el('span', {}, 'Send from my Gmail'),
  );
  const openButton = el('button', { type: 'button', class: 'button', onclick: openInEmailApp }, 'Open in my email app');
  const copyButton = el('button', { type: 'button', class: 'link-button', onclick: copyReport }, 'Copy report');
  const closeButton = el('button', { type: 'button', class: 'button', onclick: () => dialog.close() });

  dialog.append(
    el('h2', { class: 'dialog-title', id: 'support-title' }, 'Contact support'),
    el(
      'div',
      { class: 'dialog-body' },
      intro,
      el('div', { class: 'field' }, el('label', { for: 'support-message', class: 'field-label' }, 'What happened?'), message),
      el('div', { class: 'field' }, el('label', { class: 'check-field' }, includeBox, el('span', {}, INCLUDE_LOG)), el('p', {}, toggleLog)),
      logBox,
      statusLine,
    ),
    el('div', { class: 'dialog-actions support-actions' }, copyButton, closeButton, openButton, sendButton),
  );

  const blank = () => message.value.trim() === '';
  const reportArguments = () => (includeLog ? { message: message.value, log } : { message: message.value });

  function showLog(shown) {
    logShown = shown;
    toggleLog.textContent = shown ? 'Hide it' : 'Show it';
    logBox.hidden = !shown;
  }

  function setStatus(kind, text = '') {
    status = { kind, text };
    statusLine.hidden = kind === 'idle';
    statusLine.className = `support-status${kind === 'error' ? ' callout callout-warning' : ''}`;
    setChildren(statusLine, kind === 'error' ? icon('warning') : null, el('span', {}, kind === 'sending' ? 'Sending…' : text));
    renderButtons();
  }

  function renderButtons() {
    const sent = status.kind === 'sent';
    sendButton.hidden = !gmailConnected() || sent;
    sendButton.disabled = status.kind === 'sending' || blank();
    openButton.disabled = blank();
    closeButton.textContent = sent ? 'Close' : 'Cancel';
  }

  async function sendFromGmail() {
    setStatus('sending');
    try {
      await actions.invoke('send_problem_report', reportArguments());
      setStatus('sent', "Sent. Thank you! We'll reply to this Gmail address.");
    } catch (error) {
      setStatus('error', `Could not send: ${withoutFinalStop(error.message)}. Try "Open in my email app" instead.`);
    }
  }

  async function openInEmailApp() {
    try {
      const report = await actions.invoke('compose_problem_report', reportArguments());
      if (report.logLeftOut) {
        await navigator.clipboard.writeText(report.body).catch(() => {});
      }
      const link = el('a', { href: report.mailLink });
      link.click();
      setStatus(
        'info',
        report.logLeftOut
          ? 'Your email app should open. The full report is on your clipboard: paste it into the message.'
          : 'Your email app should open with the message filled in.',
      );
    } catch {
      setStatus('error', `Could not open an email app. Write to ${supportAddress}; use "Copy report" to paste the details.`);
    }
  }

  async function copyReport() {
    try {
      const report = await actions.invoke('compose_problem_report', reportArguments());
      await navigator.clipboard.writeText(report.text);
      setStatus('info', 'Copied.');
    } catch {
      setStatus('error', 'Could not copy.');
    }
  }

  async function open() {
    let context;
    try {
      context = await actions.invoke('problem_report_context', {});
    } catch (error) {
      actions.report(error);
      return;
    }
    supportAddress = context.supportAddress;
    log = context.log;
    intro.textContent = `Report a problem or ask a question. It goes to ${supportAddress}.`;
    logBox.textContent = log;
    message.value = '';
    includeLog = true;
    includeBox.checked = true;
    showLog(false);
    setStatus('idle');
    showDialog(dialog);
  }

  return { open };
}
