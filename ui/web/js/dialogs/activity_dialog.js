// The "Activity log" dialog: every change made to the real mailbox and every undo, newest
// first, with copying and downloading as CSV and clearing. C++ keeps the log and writes the CSV.

import { el, setChildren } from '../dom.js';
import { showDialog } from './show_dialog.js';

const INTRO =
  'Every change the assistant made to your real mailbox, and every undo, kept on this device only. It holds email subjects, so treat an export like the email itself.';
const SHOWN_SUBJECTS = 4;

function countLine(entry) {
  const failed = entry.failedCount > 0 ? `, ${entry.failedCount} failed` : '';
  return `${entry.succeededCount} changed${failed} · ${entry.mailbox}`;
}

function subjectsLine(entry) {
  const subjects = (entry.emailSubjects ?? []).filter((subject) => subject !== '');
  if (subjects.length === 0) return null;
  const more = subjects.length > SHOWN_SUBJECTS ? ` · and ${subjects.length - SHOWN_SUBJECTS} more` : '';
  return el('p', { class: 'activity-subjects' }, subjects.slice(0, SHOWN_SUBJECTS).join(' · ') + more);
}

function entryNode(entry) {
  return el(
    'li',
    { class: 'activity-entry' },
    el(
      'p',
      { class: 'activity-head' },
      el('strong', {}, entry.label ?? entry.action),
      ' ',
      el('time', { datetime: entry.occurredAt, class: 'muted' }, new Date(entry.occurredAt).toLocaleString()),
    ),
    el('p', { class: 'field-note' }, countLine(entry)),
    entry.note ? el('p', {}, entry.note) : null,
    subjectsLine(entry),
  );
}

export function createActivityDialog({ actions }) {
  const dialog = el('dialog', { class: 'dialog activity-dialog', 'aria-labelledby': 'activity-title' });
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) dialog.close();
  });
  const list = el('div', { class: 'activity-list' });
  const status = el('p', { class: 'field-note', role: 'status' });
  const copyButton = el('button', { type: 'button', class: 'button', onclick: copyCsv }, 'Copy for a spreadsheet');
  const downloadButton = el('button', { type: 'button', class: 'button', onclick: downloadCsv }, 'Download CSV');
  const clearButton = el('button', { type: 'button', class: 'button', onclick: askToClear }, 'Clear log');
  const confirmClear = el('div', { class: 'dialog-row activity-clear', hidden: true });
  dialog.append(
    el('h2', { class: 'dialog-title', id: 'activity-title' }, 'Activity log'),
    el('div', { class: 'dialog-body' }, el('p', { class: 'field-note' }, INTRO), list, confirmClear, status),
    el(
      'div',
      { class: 'dialog-actions' },
      copyButton,
      downloadButton,
      clearButton,
      el('button', { type: 'button', class: 'button', onclick: () => dialog.close() }, 'Close'),
    ),
  );

  function show(entries) {
    const empty = entries.length === 0;
    setChildren(
      list,
      empty
        ? el('p', { class: 'muted' }, 'Nothing yet. Changes appear here after you approve them.')
        : el('ul', { class: 'activity-entries' }, [...entries].reverse().map(entryNode)),
    );
    for (const button of [copyButton, downloadButton, clearButton]) button.disabled = empty;
  }

  async function load() {
    try {
      const { entries } = await actions.invoke('activity_log', {});
      show(entries ?? []);
    } catch (error) {
      show([]);
      status.textContent = error.message;
    }
  }

  async function copyCsv() {
    try {
      const { csv } = await actions.invoke('activity_csv', {});
      await navigator.clipboard.writeText(csv);
      status.textContent = 'Copied. Paste it into a spreadsheet.';
    } catch {
      status.textContent = 'Could not copy from this screen.';
    }
  }

  async function downloadCsv() {
    try {
      const { csv } = await actions.invoke('activity_csv', {});
      const day = new Date().toISOString().slice(0, 10);
      const address = URL.createObjectURL(new Blob([csv], { type: 'text/csv;charset=utf-8' }));
      el('a', { href: address, download: `velmora-activity-${day}.csv` }).click();
      setTimeout(() => URL.revokeObjectURL(address), 0);
    } catch (error) {
      status.textContent = error.message;
    }
  }

  function askToClear() {
    confirmClear.hidden = false;
    setChildren(
      confirmClear,
      el('span', {}, 'Clear the whole log?'),
      el(
        'button',
        {
          type: 'button',
          class: 'button button-danger',
          onclick: async () => {
            confirmClear.hidden = true;
            await actions.run('clear_activity_log', {}).catch(() => {});
            await load();
          },
        },
        'Yes, clear it',
      ),
      el('button', { type: 'button', class: 'button', onclick: () => (confirmClear.hidden = true) }, 'Keep it'),
    );
  }

  async function open() {
    status.textContent = '';
    confirmClear.hidden = true;
    await load();
    showDialog(dialog);
  }

  return { open };
}
