// The message field and its buttons. Enter sends, Shift+Enter starts a new line.

import { el } from './dom.js';
import { icon } from './icons.js';

const MAX_FIELD_HEIGHT_PX = 200;

export function createComposer({ actions, chooser }) {
  const field = el('textarea', {
    class: 'composer-field',
    rows: 1,
    'aria-label': 'Message',
    placeholder: 'Ask about your email, e.g. “show me the last 5 emails”',
  });
  const sendButton = el('button', { type: 'submit', class: 'send-button', 'aria-label': 'Send', title: 'Send' }, icon('send'));
  const attach = el(
    'button',
    { type: 'button', class: 'icon-button', 'aria-label': 'Add a document', title: 'Add a document (PDF, Word, text, CSV)', onclick: chooser.open },
    icon('paperclip'),
  );
  // While a request runs, Stop takes Send's place: it ends the model call and declines any card.
  const stopButton = el(
    'button',
    { type: 'button', class: 'send-button', 'aria-label': 'Stop', title: 'Stop this request', hidden: true, onclick: stop },
    icon('stop'),
  );
  const form = el('form', { class: 'composer' }, attach, field, sendButton, stopButton);
  let busy = false;

  function grow() {
    field.style.height = 'auto';
    field.style.height = `${Math.min(field.scrollHeight, MAX_FIELD_HEIGHT_PX)}px`;
  }
  function refreshButton() {
    sendButton.disabled = busy || field.value.trim() === '';
    sendButton.hidden = busy;
    stopButton.hidden = !busy;
  }
  function stop() {
    actions.run('cancel', {}).catch(() => {});
  }
  function submit() {
    const text = field.value;
    if (busy || text.trim() === '') return;
    field.value = '';
    grow();
    refreshButton();
    actions.run('send', { text }).catch(() => {});
  }

  // An empty field is as tall as its hint, which wraps in a narrow window; a new width or text
  // size can change that. Measured at once and again a frame later: under an open dialog,
  // Chromium can still report the old size's styles while the resize is being observed.
  let measuredFor = '';
  const fit = () => {
    const shape = `${field.clientWidth} ${getComputedStyle(field).fontSize}`;
    if (shape === measuredFor) return;
    measuredFor = shape;
    grow();
  };
  new ResizeObserver(() => {
    fit();
    requestAnimationFrame(fit);
  }).observe(field);

  field.addEventListener('input', () => {
    grow();
    refreshButton();
  });
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      submit();
    }
  });
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    submit();
  });
  refreshButton();

  return {
    node: form,
    field,
    setBusy(next) {
      const finished = busy && !next;
      busy = next;
      refreshButton();
      if (finished) field.focus({ preventScroll: true });
    },
  };
}
