import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  confirmationHeading,
  confirmButtonLabel,
  draftRows,
  failureSuffix,
  isNewEmailReview,
  resultTone,
  saveDraftsLabel,
  savedDraftsLine,
  shortQuote,
  showMoreLabel,
  summarizeLabel,
} from '../../ui/web/js/rules/labels.js';
import { addressDisplay, countPhrase, dataDestinationPhrase, matchPhrase } from '../../ui/web/js/rules/phrases.js';

const lines = (n) => Array.from({ length: n }, (_, i) => ({ id: `m${i}` }));
const card = (action, requiredConfirmations, lineCount) => ({ action, requiredConfirmations, emails: lines(lineCount) });

test('count and destination phrases', () => {
  assert.deepEqual([0, 1, 2, 12345].map(countPhrase), ['0 emails', '1 email', '2 emails', '12345 emails']);
  assert.deepEqual([0, 1, 7].map(matchPhrase), ['emails match', 'email matches', 'emails match']);
  assert.deepEqual(
    ['user-own-server', 'openai', 'managed-service', 'other', 'unheard-of'].map(dataDestinationPhrase),
    [
      'your own AI server',
      'OpenAI',
      'the Velmora AI service, which passes it to OpenAI and keeps nothing',
      'a custom AI endpoint',
      'a custom AI endpoint',
    ],
  );
  assert.equal(addressDisplay({ name: 'John Whitfield', address: 'john@x.example' }), 'John Whitfield <john@x.example>');
  assert.equal(addressDisplay({ address: 'john@x.example' }), 'john@x.example');
});

test('confirmation headings and button labels follow the action, the round and the ticks', () => {
  const cases = [
    [card('trash_emails', 2, 5), 1, 4, 'Please confirm (1 of 2)', 'Continue (4 selected)'],
    [card('trash_emails', 2, 4), 2, 4, 'Final confirmation', 'Move 4 emails to Trash'],
    [card('trash_emails', 2, 1), 2, 1, 'Final confirmation', 'Move 1 email to Trash'],
    [card('send_drafts', 2, 3), 1, 2, 'Please confirm (1 of 2)', 'Continue (2 selected)'],
    [card('send_drafts', 2, 2), 2, 2, 'Final confirmation', 'Send 2 emails'],
    [card('archive_emails', 1, 3), 1, 3, 'Please confirm', 'Confirm (3 selected)'],
    [card('create_label', 1, 0), 1, 0, 'Please confirm', 'Confirm'],
  ];
  for (const [request, round, ticked, heading, label] of cases) {
    assert.equal(confirmationHeading(request, round), heading, `${request.action} round ${round}`);
    assert.equal(confirmButtonLabel(request, round, ticked), label, `${request.action} round ${round}`);
  }
});

test('list and draft labels', () => {
  assert.equal(showMoreLabel(18), 'Show 18 more');
  assert.deepEqual([1, 2].map(summarizeLabel), ['Summarize this email', 'Summarize these']);
  assert.deepEqual([0, 1, 2].map(saveDraftsLabel), [
    'Save 0 drafts to my mailbox',
    'Save 1 draft to my mailbox',
    'Save 2 drafts to my mailbox',
  ]);
  assert.equal(savedDraftsLine(1), "Saved 1 draft. Nothing was sent yet — ask me to send them when you're ready.");
  assert.equal(savedDraftsLine(0), 'No drafts were saved.');
  assert.equal(isNewEmailReview([{ newEmail: { to: ['a'] } }, { newEmail: { to: ['b'] } }]), true);
  assert.equal(isNewEmailReview([{ newEmail: { to: ['a'] } }, {}]), false);
  assert.equal(isNewEmailReview([]), false);
});

test('a draft area has one row more than its lines, between 4 and 14', () => {
  const body = (n) => Array.from({ length: n }, () => 'line').join('\n');
  assert.deepEqual([1, 3, 4, 13, 20].map((n) => draftRows(body(n))), [4, 4, 5, 14, 14]);
  assert.equal(draftRows(''), 4);
});

test('a cited passage is collapsed and cut to 160 characters', () => {
  assert.equal(shortQuote('  Standard crate:\n\n 40 EUR.  '), 'Standard crate: 40 EUR.');
  const long = 'é'.repeat(200);
  assert.equal(shortQuote(long), `${'é'.repeat(160)}…`);
  assert.equal(shortQuote('😀'.repeat(160)), '😀'.repeat(160), 'characters, not UTF-16 units');
});

test('result lines are success, neutral or problem, with their failures counted', () => {
  const tones = ['completed', 'declined', 'nothing_to_do', 'skipped', 'failed'].map(resultTone);
  assert.deepEqual(tones, ['success', 'neutral', 'neutral', 'problem', 'problem']);
  assert.equal(failureSuffix({ failures: [{}, {}] }), ' (2 emails could not be changed)');
  assert.equal(failureSuffix({ failures: [{}] }), ' (1 email could not be changed)');
  assert.equal(failureSuffix({}), '');
});
