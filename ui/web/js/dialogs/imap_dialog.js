// The "Connect another account" dialog: any mailbox with IMAP and SMTP over TLS. The servers of
// well-known providers come from C++ by the address's domain; connecting logs in first and
// stores nothing when that fails, and the password goes only to the system's credential store.

import { el, setChildren } from '../dom.js';
import { icon } from '../icons.js';
import { choice, labelled, secretInput, textInput } from './fields.js';
import { showDialog } from './show_dialog.js';

const TLS_MODES = [
  ['implicit', 'TLS'],
  ['startTls', 'STARTTLS'],
];
const EMPTY = {
  address: '',
  imapHost: '',
  imapPort: '993',
  imapTls: 'implicit',
  smtpHost: '',
  smtpPort: '465',
  smtpTls: 'implicit',
  user: '',
  password: '',
};
const SERVER_FIELDS = ['imapHost', 'imapPort', 'imapTls', 'smtpHost', 'smtpPort', 'smtpTls'];

function portInput(value, oninput) {
  const input = textInput('', value, oninput);
  input.setAttribute('inputmode', 'numeric');
  return input;
}

// Not a whole number: 0, which C++ refuses with its sentence about ports.
function portNumber(text) {
  const port = Number(String(text).trim());
  return Number.isInteger(port) ? port : 0;
}

export function createImapDialog({ actions }) {
  const dialog = el('dialog', { class: 'dialog imap-dialog', 'aria-labelledby': 'imap-title' });
  // Pressing on the backdrop or Escape closes it, except while the log-in runs.
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog && !connecting) dialog.close();
  });
  dialog.addEventListener('cancel', (event) => {
    if (connecting) event.preventDefault();
  });
  // Enter in a text field connects, as the button would.
  dialog.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && event.target instanceof HTMLInputElement && !connectButton.disabled) {
      event.preventDefault();
      connect();
    }
  });

  let fields = { ...EMPTY };
  let filled = { ...EMPTY }; // the servers as the provider table last filled them in
  let connecting = false;
  let presetRequest = 0;

  const controls = {};
  const set = (name) => (value) => {
    fields[name] = value;
    update();
  };
  controls.address = textInput('name@example.com', '', (value) => {
    // The user name follows the address until the person types one of their own.
    if (fields.user === '' || fields.user === fields.address.trim()) {
      fields.user = value.trim();
      controls.user.value = fields.user;
    }
    fields.address = value;
    update();
  });
  controls.address.type = 'email';
  controls.address.setAttribute('autocomplete', 'email');
  controls.address.addEventListener('change', fillServers);
  controls.imapHost = textInput('imap.example.com', '', set('imapHost'));
  controls.imapPort = portInput(EMPTY.imapPort, set('imapPort'));
  controls.imapTls = choice(TLS_MODES, EMPTY.imapTls, set('imapTls'));
  controls.smtpHost = textInput('smtp.example.com', '', set('smtpHost'));
  controls.smtpPort = portInput(EMPTY.smtpPort, set('smtpPort'));
  controls.smtpTls = choice(TLS_MODES, EMPTY.smtpTls, set('smtpTls'));
  controls.user = textInput('', '', set('user'));
  controls.user.setAttribute('autocomplete', 'username');
  controls.password = secretInput('', '', set('password'));
  controls.password.setAttribute('autocomplete', 'current-password');

  const presetNote = el('p', { class: 'field-note', role: 'status' });
  const passwordNote = el('p', { class: 'field-note' });
  const errorPart = el('div');
  const connectButton = el('button', { type: 'button', class: 'button button-primary', onclick: connect }, 'Connect');
  const cancelButton = el('button', { type: 'button', class: 'button', onclick: () => dialog.close() }, 'Cancel');

  function serverGroup(label, host, port, tls) {
    return el(
      'fieldset',
      { class: 'server-group' },
      el('legend', { class: 'field-label' }, label),
      el('div', { class: 'server-row' }, labelled('Server', host), labelled('Port', port), labelled('Security', tls)),
    );
  }

  dialog.append(
    el('h2', { class: 'dialog-title', id: 'imap-title' }, 'Connect another account'),
    el(
      'div',
      { class: 'dialog-body' },
      el('p', { class: 'field-note' }, 'Any mailbox that offers IMAP and SMTP. Velmora always connects with TLS, and every change still asks first.'),
      labelled('Email address', controls.address, presetNote),
      serverGroup('Incoming mail (IMAP)', controls.imapHost, controls.imapPort, controls.imapTls),
      serverGroup('Outgoing mail (SMTP)', controls.smtpHost, controls.smtpPort, controls.smtpTls),
      labelled('User name', controls.user),
      labelled('Password', controls.password, passwordNote),
      errorPart,
    ),
    el('div', { class: 'dialog-actions' }, cancelButton, connectButton),
  );

  const complete = () => Object.values(fields).every((value) => String(value).trim() !== '');

  function update() {
    connectButton.disabled = connecting || !complete();
    connectButton.textContent = connecting ? 'Connecting…' : 'Connect';
    cancelButton.disabled = connecting;
    for (const control of Object.values(controls)) control.disabled = connecting;
    dialog.setAttribute('aria-busy', String(connecting));
  }

  function showError(text) {
    setChildren(errorPart, text ? el('p', { class: 'callout callout-warning', role: 'alert' }, icon('warning'), el('span', {}, text)) : null);
  }

  function setServers(servers) {
    for (const name of SERVER_FIELDS) {
      fields[name] = servers[name];
      controls[name].value = servers[name];
    }
    filled = { ...servers };
  }

  // The servers the table knows for the domain, unless the person typed their own; a domain it
  // does not know takes back what it filled in for an earlier one.
  async function fillServers() {
    const request = ++presetRequest;
    let preset = null;
    let note = null; // what C++ says about the provider: a sign-in of its own, say
    try {
      ({ preset, note } = await actions.invoke('imap_presets', { address: fields.address.trim() }));
    } catch {
      return;
    }
    const untouched = SERVER_FIELDS.every((name) => fields[name] === filled[name]);
    if (request !== presetRequest || !untouched) return;
    setServers(preset ? Object.fromEntries(SERVER_FIELDS.map((name) => [name, String(preset[name])])) : EMPTY);
    presetNote.textContent = note ?? (preset ? `Servers filled in for ${preset.provider}.` : '');
    update();
  }

  async function connect() {
    if (connecting || !complete()) return;
    // Disabled while the log-in runs, the focused field loses the focus; it gets it back after.
    const focused = document.activeElement;
    connecting = true;
    showError('');
    update();
    try {
      await actions.invoke('imap_connect', {
        ...fields,
        address: fields.address.trim(),
        imapPort: portNumber(fields.imapPort),
        smtpPort: portNumber(fields.smtpPort),
      });
      dialog.close();
    } catch (error) {
      showError(error?.message || `Could not connect the account: ${String(error)}`);
    } finally {
      connecting = false;
      update();
      if (dialog.open && dialog.contains(focused)) focused.focus();
    }
  }

  async function open() {
    let info;
    try {
      info = await actions.invoke('get_settings', {});
    } catch (error) {
      actions.report(error);
      return;
    }
    fields = { ...EMPTY };
    filled = { ...EMPTY };
    for (const [name, control] of Object.entries(controls)) control.value = fields[name];
    presetNote.textContent = '';
    passwordNote.textContent = `Use an app password where your provider offers them. Kept in ${info.credentialStore}; it is never shown again or included in exports.`;
    showError('');
    update();
    showDialog(dialog);
  }

  return { open };
}
