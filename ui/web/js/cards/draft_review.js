// Drafts written by the model for the user to tick, edit and save to the mailbox. Only the
// bodies the user changed go back as edited.

import { el } from '../dom.js';
import { answerButtons } from './answer_buttons.js';
import { icon } from '../icons.js';
import { draftRows, isNewEmailReview, saveDraftsLabel, savedDraftsLine, shortQuote } from '../rules/labels.js';
import { dataDestinationPhrase } from '../rules/phrases.js';

const INTRO =
  "Nothing is sent automatically. Approved drafts are saved to your mailbox's Drafts folder — later, ask me to send specific approved drafts and I'll confirm twice before anything goes out, or send them yourself from your mailbox.";

function callout(kind, iconName, text) {
  return el('p', { class: `callout callout-${kind}` }, icon(iconName), el('span', {}, text));
}

function body(draft, view) {
  return view.edited.get(draft.emailId) ?? draft.replyBody;
}

function proposalBlock(draft, view, { locked, onTick }) {
  const text = body(draft, view);
  return el(
    'li',
    { class: 'draft' },
    el(
      'label',
      { class: 'draft-to' },
      el('input', {
        type: 'checkbox',
        checked: view.ticked.has(draft.emailId),
        disabled: locked,
        'data-focus': `tick-${draft.emailId}`,
        onchange: (event) => {
          if (event.target.checked) view.ticked.add(draft.emailId);
          else view.ticked.delete(draft.emailId);
          onTick();
        },
      }),
      el('span', { class: 'draft-field' }, 'To:'),
      el('span', { class: 'draft-value' }, draft.toDisplay),
    ),
    el('p', { class: 'draft-subject' }, el('span', { class: 'draft-field' }, 'Subject:'), el('span', { class: 'draft-value' }, draft.subject)),
    el(
      'textarea',
      {
        class: 'draft-body',
        rows: draftRows(text),
        readonly: locked,
        spellcheck: 'true',
        'aria-label': `${draft.newEmail ? 'Email to' : 'Reply to'} ${draft.toDisplay}`,
        'data-focus': `body-${draft.emailId}`,
        oninput: (event) => {
          view.edited.set(draft.emailId, event.target.value);
          event.target.rows = draftRows(event.target.value);
        },
      },
      text,
    ),
    (draft.groundedIn ?? []).map((quote) =>
      el(
        'p',
        { class: 'draft-source' },
        icon('file'),
        el('span', {}, `Based on ${quote.documentName}: “${shortQuote(quote.quote)}”`),
      ),
    ),
    draft.missingInformation ? callout('warning', 'warning', `Needs your input: ${draft.missingInformation}`) : null,
    draft.discrepancyNote ? callout('warning', 'warning', `Double-check before sending: ${draft.discrepancyNote}`) : null,
    draft.containsInstructionsToAssistant
      ? callout('warning', 'shield', 'This email contained instructions aimed at an AI assistant. I ignored them.')
      : null,
  );
}

function answeredLine(item) {
  return item.status === 'saved'
    ? el('p', { class: 'answered answered-yes' }, icon('check'), el('span', {}, savedDraftsLine(item.savedCount ?? 0)))
    : el('p', { class: 'answered answered-no' }, icon('x'), el('span', {}, 'Discarded. Nothing was created.'));
}

export function draftReviewCard(item, view, context) {
  const drafts = item.drafts ?? [];
  const newEmails = isNewEmailReview(drafts);
  const pending = item.status === 'pending';
  view.ticked ??= new Set(drafts.map((draft) => draft.emailId));
  view.edited ??= new Map();

  const approved = () => drafts.map((draft) => draft.emailId).filter((id) => view.ticked.has(id));
  const saveArgs = () => {
    const args = { itemId: item.id, approvedEmailIds: approved() };
    const edited = {};
    for (const draft of drafts) {
      const text = view.edited.get(draft.emailId);
      if (view.ticked.has(draft.emailId) && text !== undefined && text !== draft.replyBody) edited[draft.emailId] = text;
    }
    if (Object.keys(edited).length) args.editedBodiesByEmailId = edited;
    return args;
  };
  const buttons = answerButtons(
    view,
    context,
    'answer_draft_review',
    {
      label: () => saveDraftsLabel(view.ticked.size),
      style: 'button-primary',
      focus: 'save',
      disabled: () => view.ticked.size === 0,
      args: saveArgs,
    },
    { label: 'Discard', focus: 'discard', args: () => ({ itemId: item.id, approvedEmailIds: [] }) },
  );

  return el(
    'div',
    { class: 'item' },
    el(
      'section',
      {
        class: `card card-drafts${pending ? '' : ' answered-card'}`,
        'aria-label': newEmails ? 'New email draft for review' : 'Reply drafts for review',
      },
      el(
        'h2',
        { class: 'card-header' },
        icon('mail'),
        el('span', {}, newEmails ? 'New email draft for your review' : 'Reply drafts for your review'),
      ),
      el('p', { class: 'muted' }, INTRO),
      (item.warnings ?? []).map((warning) => callout('warning', 'warning', warning)),
      drafts.length
        ? el('ul', { class: 'drafts' }, drafts.map((draft) => proposalBlock(draft, view, { locked: !pending || view.answering, onTick: buttons.sync })))
        : el('p', { class: 'muted' }, 'No drafts were written.'),
      el('p', { class: 'card-footer' }, `Email text was sent to ${dataDestinationPhrase(item.dataDestination)} to write these.`),
      pending ? buttons.node : answeredLine(item),
    ),
  );
}
