// A change waiting for the user's approval: which e-mails (or drafts) it touches, tick boxes to
// leave some out, and one or two rounds of approval. The final round keeps the ticks the
// executor sent.

import { el } from '../dom.js';
import { answerButtons } from './answer_buttons.js';
import { icon } from '../icons.js';
import { dateDisplay } from '../rules/dates.js';
import { confirmButtonLabel, confirmationHeading, isFinalRound } from '../rules/labels.js';

function headerIcon(action) {
  if (action === 'trash_emails') return icon('trash');
  if (action === 'send_drafts') return icon('send');
  return icon('shield');
}

function lineText(email, now) {
  const reasons = email.importanceReasons ?? [];
  return el(
    'span',
    { class: 'confirm-line-text' },
    el('span', { class: 'confirm-subject' }, email.subject),
    el('span', { class: 'confirm-meta' }, `${email.fromDisplay} · ${dateDisplay(email.receivedAt, now)}`),
    email.isImportant
      ? el(
          'span',
          { class: 'confirm-importance' },
          el('span', { class: 'badge badge-important' }, 'Important'),
          reasons.length ? el('span', {}, reasons.join(', ')) : null,
        )
      : null,
    email.preview ? el('span', { class: 'confirm-preview' }, email.preview) : null,
  );
}

// A line while the card waits: a tick box (locked in the final round) and the e-mail.
function tickableLine(email, view, { locked, now, onTick }) {
  return el(
    'li',
    { class: `confirm-line${email.isImportant ? ' important' : ''}` },
    el(
      'label',
      { class: 'confirm-line-label' },
      el('input', {
        type: 'checkbox',
        checked: view.ticked.has(email.id),
        disabled: locked,
        'aria-label': `${email.subject} from ${email.fromDisplay}`,
        'data-focus': `tick-${email.id}`,
        onchange: (event) => {
          if (event.target.checked) view.ticked.add(email.id);
          else view.ticked.delete(email.id);
          onTick();
        },
      }),
      lineText(email, now),
    ),
  );
}

// A line once answered: no tick box; a line the user left out is drawn struck through.
function answeredLineOf(email, view, now) {
  const leftOut = !view.ticked.has(email.id);
  return el(
    'li',
    { class: `confirm-line${email.isImportant ? ' important' : ''}${leftOut ? ' left-out' : ''}` },
    el('div', { class: 'confirm-line-label' }, lineText(email, now)),
  );
}

// A list taller than its box scrolls on its own: then it takes the keyboard's focus, so its lines
// can be scrolled without a mouse; a list that fits stays out of the tab order.
function focusableWhileScrolling(list) {
  if (!list || typeof ResizeObserver === 'undefined') return list;
  const follow = () => {
    if (list.scrollHeight > list.clientHeight) list.tabIndex = 0;
    else list.removeAttribute('tabindex');
  };
  new ResizeObserver(follow).observe(list);
  return list;
}

function answeredLine(item) {
  return item.status === 'approved'
    ? el('p', { class: 'answered answered-yes' }, icon('check'), el('span', {}, 'Approved'))
    : el('p', { class: 'answered answered-no' }, icon('x'), el('span', {}, 'Cancelled. Nothing was changed.'));
}

export function confirmationCard(item, view, context) {
  const card = item.request?.card ?? { emails: [], warnings: [], requiredConfirmations: 1 };
  const round = item.request?.round ?? 1;
  const lines = card.emails ?? [];
  const final = isFinalRound(card, round);
  const pending = item.status === 'pending';
  view.ticked ??= new Set(lines.filter((each) => each.includedByDefault).map((each) => each.id));
  const now = context.now();

  const ticked = () => lines.map((each) => each.id).filter((id) => view.ticked.has(id));
  const buttons = answerButtons(
    view,
    context,
    'answer_confirmation',
    {
      label: () => confirmButtonLabel(card, round, view.ticked.size),
      style: final ? 'button-danger' : 'button-primary',
      focus: 'confirm',
      disabled: () => lines.length > 0 && view.ticked.size === 0,
      args: () => (lines.length ? { itemId: item.id, approved: true, includedEmailIds: ticked() } : { itemId: item.id, approved: true }),
    },
    { label: 'Cancel', focus: 'cancel', args: () => ({ itemId: item.id, approved: false }) },
  );

  return el(
    'div',
    { class: 'item' },
    el(
      'section',
      {
        class: `card card-confirm${final ? ' final' : ''}${pending ? '' : ' answered-card'}`,
        'aria-label': confirmationHeading(card, round),
      },
      el('h2', { class: 'card-header' }, headerIcon(card.action), el('span', {}, confirmationHeading(card, round))),
      el('p', { class: 'card-title' }, card.headline),
      card.explanation ? el('p', { class: 'muted' }, card.explanation) : null,
      (card.warnings ?? []).map((warning) => el('p', { class: 'callout callout-warning' }, icon('warning'), el('span', {}, warning))),
      lines.length
        ? focusableWhileScrolling(el(
            'ul',
            { class: 'confirm-lines', 'aria-label': `Emails in this change (${lines.length})` },
            lines.map((each) =>
              pending
                ? tickableLine(each, view, { locked: final || view.answering, now, onTick: buttons.sync })
                : answeredLineOf(each, view, now),
            ),
          ))
        : null,
      pending ? buttons.node : answeredLine(item),
    ),
  );
}
