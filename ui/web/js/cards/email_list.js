// The list of e-mails a search or show step found: twelve rows until asked for the rest, each
// row opening a preview loaded once, and "Summarize these" on the latest list.

import { el, screenReaderText } from '../dom.js';
import { icon } from '../icons.js';
import { dateDisplay } from '../rules/dates.js';
import { LIST_PAGE_SIZE, showMoreLabel, summarizeLabel } from '../rules/labels.js';
import { addressDisplay, countPhrase, senderName } from '../rules/phrases.js';

const PREVIEW_FAILED = 'I could not open this email.';

// Loads a preview once; when it arrives, an open pane is filled in place, since redrawing the
// list under the pointer could swallow a click on another row.
function loadPreview(email, view, context, paneId) {
  view.previews.set(email.id, { status: 'loading' });
  context
    .invoke('preview', { emailId: email.id })
    .then(
      (data) => view.previews.set(email.id, { status: 'ok', data }),
      () => view.previews.set(email.id, { status: 'error' }),
    )
    .finally(() => document.getElementById(paneId)?.replaceWith(previewPane(email, view.previews.get(email.id), paneId)));
}

function previewPane(email, preview, paneId) {
  let content;
  if (!preview || preview.status === 'loading') {
    content = el('p', { class: 'muted' }, 'Loading…');
  } else if (preview.status === 'error') {
    content = el('p', { class: 'warning-text' }, PREVIEW_FAILED);
  } else {
    const text = preview.data?.text ?? '';
    const attachments = preview.data?.attachmentNames ?? [];
    content = [
      el('p', { class: 'preview-from' }, `From ${addressDisplay(email.from)}`),
      text.trim() === ''
        ? el('p', { class: 'muted' }, '(This email has no text.)')
        : el('div', { class: 'preview-body' }, text),
      attachments.length
        ? el('p', { class: 'preview-attachments' }, icon('paperclip'), el('span', {}, attachments.join(', ')))
        : null,
    ];
  }
  return el('div', { class: 'preview', id: paneId }, content);
}

function row(email, position, view, context) {
  const open = view.open.has(email.id);
  const paneId = `preview-${context.itemId}-${position}`;
  const importance = email.importance ?? { important: false, reasons: [] };
  const toggle = () => {
    if (open) {
      view.open.delete(email.id);
    } else {
      view.open.add(email.id);
      if (!view.previews.has(email.id)) loadPreview(email, view, context, paneId);
    }
    context.refresh();
  };
  return el(
    'li',
    { class: `email-row${email.isUnread ? ' unread' : ''}${open ? ' open' : ''}` },
    el(
      'button',
      {
        type: 'button',
        class: 'email-row-button',
        'aria-expanded': open ? 'true' : 'false',
        'aria-controls': open ? paneId : null,
        'data-focus': `row-${email.id}`,
        onclick: toggle,
      },
      el('span', { class: 'email-position' }, screenReaderText(`Number ${position}`), el('span', { 'aria-hidden': 'true' }, String(position))),
      el('span', { class: 'unread-dot' }, screenReaderText(email.isUnread ? 'Unread' : 'Read')),
      el(
        'span',
        { class: 'email-main' },
        el(
          'span',
          { class: 'email-top' },
          el('span', { class: 'email-sender' }, senderName(email.from)),
          importance.important
            ? el('span', { class: 'badge badge-important', title: importance.reasons.join(', ') }, 'Important')
            : null,
          el('span', { class: 'email-date' }, dateDisplay(email.receivedAt, context.now())),
        ),
        el('span', { class: 'email-subject' }, email.subject),
        el('span', { class: 'email-snippet' }, email.snippet),
      ),
      icon('chevron', 'email-chevron'),
    ),
    open ? previewPane(email, view.previews.get(email.id), paneId) : null,
  );
}

// "Summarize these" on the latest list; disabled while the assistant is busy.
function summarizeButton(emailCount, context) {
  const button = el(
    'button',
    {
      type: 'button',
      class: 'button button-quiet',
      'data-focus': 'summarize',
      disabled: context.busy,
      onclick: () => context.run('send', { text: 'Summarize those' }).catch(() => {}),
    },
    icon('file'),
    el('span', {}, summarizeLabel(emailCount)),
  );
  context.onBusyChange((busy) => {
    button.disabled = busy;
  });
  return button;
}

export function emailListCard(item, view, context) {
  const emails = item.emails ?? [];
  if (emails.length === 0) {
    return el('div', { class: 'item item-note' }, el('p', { class: 'note' }, 'No emails found.'));
  }
  view.open ??= new Set();
  view.previews ??= new Map();
  const shown = view.showAll ? emails : emails.slice(0, LIST_PAGE_SIZE);
  const hidden = emails.length - shown.length;
  return el(
    'div',
    { class: 'item' },
    el(
      'section',
      { class: 'card card-emails', 'aria-label': countPhrase(emails.length) },
      el('h2', { class: 'card-header' }, icon('mail'), el('span', {}, countPhrase(emails.length))),
      el('ol', { class: 'email-list' }, shown.map((email, index) => row(email, index + 1, view, context))),
      hidden > 0 || context.isLatestList
        ? el(
            'div',
            { class: 'card-actions' },
            hidden > 0
              ? el(
                  'button',
                  {
                    type: 'button',
                    class: 'link-button',
                    'data-focus': 'more',
                    onclick: () => {
                      view.showAll = true;
                      context.refresh();
                    },
                  },
                  showMoreLabel(hidden),
                )
              : null,
            context.isLatestList ? summarizeButton(emails.length, context) : null,
          )
        : null,
    ),
  );
}
