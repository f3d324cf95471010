// A summary of one or more e-mails: the overall text, one entry per e-mail, and where the text
// was sent to write it.

import { el } from '../dom.js';
import { icon } from '../icons.js';
import { dateDisplay } from '../rules/dates.js';
import { dataDestinationPhrase } from '../rules/phrases.js';
import { summaryText } from '../rules/text_blocks.js';
import { textBlock } from './text_block.js';

function entry(summaryItem, now) {
  const attachments = summaryItem.attachmentNames ?? [];
  return el(
    'li',
    { class: 'summary-entry' },
    el(
      'p',
      { class: 'summary-entry-head' },
      `${summaryItem.fromDisplay} · ${summaryItem.subject} · ${dateDisplay(summaryItem.receivedAt, now)}`,
    ),
    textBlock(summaryItem.summary),
    summaryItem.actionNeeded || attachments.length
      ? el(
          'p',
          { class: 'chips' },
          summaryItem.actionNeeded ? el('span', { class: 'chip chip-todo' }, `To do: ${summaryItem.actionNeeded}`) : null,
          attachments.length
            ? el('span', { class: 'chip' }, icon('paperclip'), el('span', {}, attachments.join(', ')))
            : null,
        )
      : null,
    summaryItem.containsInstructionsToAssistant
      ? el(
          'p',
          { class: 'callout callout-warning' },
          icon('shield'),
          el('span', {}, 'This email contains instructions aimed at an AI assistant. I ignored them.'),
        )
      : null,
  );
}

export function summaryCard(item, view, context) {
  const result = item.result ?? { overallSummary: '', items: [], skippedCount: 0 };
  const items = result.items ?? [];
  const now = context.now();
  return el(
    'div',
    { class: 'item' },
    el(
      'section',
      { class: 'card card-summary', 'aria-label': 'Summary' },
      el('h2', { class: 'card-header' }, icon('file'), el('span', {}, 'Summary')),
      textBlock(summaryText(result.overallSummary, result.asBullets), 'text-block summary-overall'),
      items.length ? el('ul', { class: 'summary-entries' }, items.map((each) => entry(each, now))) : null,
      result.skippedCount > 0
        ? el('p', { class: 'muted' }, `${result.skippedCount} more emails were not included. Ask again for the rest.`)
        : null,
      el('p', { class: 'card-footer' }, `Email text was sent to ${dataDestinationPhrase(item.dataDestination)} to write this.`),
    ),
  );
}
