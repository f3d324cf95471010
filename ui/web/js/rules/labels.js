// Labels and lines of the result cards that depend on counts and state.

import { countPhrase } from './phrases.js';

export const LIST_PAGE_SIZE = 12;

export function showMoreLabel(hiddenCount) {
  return `Show ${hiddenCount} more`;
}

export function summarizeLabel(emailCount) {
  return emailCount === 1 ? 'Summarize this email' : 'Summarize these';
}

// The confirmation card's heading above the headline.
export function confirmationHeading(card, round) {
  if (card.requiredConfirmations !== 2) return 'Please confirm';
  return round === 2 ? 'Final confirmation' : 'Please confirm (1 of 2)';
}

export function isFinalRound(card, round) {
  return card.requiredConfirmations === 2 && round === 2;
}

export function confirmButtonLabel(card, round, tickedCount) {
  if (card.emails.length === 0) return 'Confirm';
  const twoRounds = card.action === 'trash_emails' || card.action === 'send_drafts';
  if (!twoRounds) return `Confirm (${tickedCount} selected)`;
  if (round !== 2) return `Continue (${tickedCount} selected)`;
  return card.action === 'trash_emails'
    ? `Move ${countPhrase(tickedCount)} to Trash`
    : `Send ${countPhrase(tickedCount)}`;
}

function draftsPhrase(n) {
  return n === 1 ? '1 draft' : `${n} drafts`;
}

export function saveDraftsLabel(tickedCount) {
  return `Save ${draftsPhrase(tickedCount)} to my mailbox`;
}

export function savedDraftsLine(savedCount) {
  if (savedCount === 0) return 'No drafts were saved.';
  return `Saved ${draftsPhrase(savedCount)}. Nothing was sent yet — ask me to send them when you're ready.`;
}

// A review of new e-mails only (no replies) is headed differently.
export function isNewEmailReview(drafts) {
  return drafts.length > 0 && drafts.every((draft) => draft.newEmail);
}

// Rows of a draft's text area: one more than its lines, between 4 and 14.
export function draftRows(body) {
  const lines = String(body ?? '').split('\n').length;
  return Math.min(14, Math.max(4, lines + 1));
}

const QUOTE_LIMIT = 160;

// A document passage as a draft cites it: white space collapsed, at most 160 characters.
export function shortQuote(quote) {
  const collapsed = String(quote ?? '').replace(/\s+/gu, ' ').trim();
  const characters = Array.from(collapsed);
  if (characters.length <= QUOTE_LIMIT) return collapsed;
  return `${characters.slice(0, QUOTE_LIMIT).join('')}…`;
}

// How a step result line is drawn: success, neutral or problem.
export function resultTone(status) {
  if (status === 'completed') return 'success';
  if (status === 'declined' || status === 'nothing_to_do') return 'neutral';
  return 'problem';
}

export function failureSuffix(report) {
  const failed = report.failures?.length ?? 0;
  return failed > 0 ? ` (${countPhrase(failed)} could not be changed)` : '';
}
