import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sentences, summaryText, textBlocks } from '../../ui/web/js/rules/text_blocks.js';

const paragraph = (text) => ({ type: 'paragraph', text });
const bullets = (...items) => ({ type: 'bullets', items });

test('text becomes paragraphs and bullet lists', () => {
  const cases = [
    ['Intro • first point • second point', [paragraph('Intro'), bullets('first point', 'second point')]],
    ['One line\nand its continuation\n\n- a\n* b\n– c\nafter', [paragraph('One line and its continuation'), bullets('a', 'b', 'c'), paragraph('after')]],
    ['Windows\r\nline\r\n● x  ▪ y', [paragraph('Windows line'), bullets('x', 'y')]],
    ['   \n\n  ', []],
    // A hyphen without a space after it is text, not a bullet.
    ['-5 degrees\n-not a bullet', [paragraph('-5 degrees -not a bullet')]],
    ['•first', [paragraph('•first')]],
  ];
  for (const [text, expected] of cases) {
    assert.deepEqual(textBlocks(text), expected, JSON.stringify(text));
  }
});

test('sentences split before a capital, digit, quote or bracket', () => {
  const cases = [
    ['One.  Two!\nThree? four.', ['One.', 'Two!', 'Three? four.']],
    ['Paid 5.00 today. 3 left. "Quoted" next. “Curly” too. (Aside) end.', ['Paid 5.00 today.', '3 left.', '"Quoted" next.', '“Curly” too.', '(Aside) end.']],
    ['e.g. this stays', ['e.g. this stays']],
    ['', []],
  ];
  for (const [text, expected] of cases) assert.deepEqual(sentences(text), expected, text);
});

test('a summary asked for as bullets shows one bullet per sentence', () => {
  const three = 'John approved the budget. The bank flagged a payment! Sarah waits for a quote.';
  assert.deepEqual(textBlocks(summaryText(three, true)), [
    bullets('John approved the budget.', 'The bank flagged a payment!', 'Sarah waits for a quote.'),
  ]);
  assert.deepEqual(textBlocks(summaryText('Only one sentence here.', true)), [paragraph('Only one sentence here.')]);
  assert.deepEqual(textBlocks(summaryText(three, false)), [paragraph(three)]);
  // Text that already has bullets keeps them as they are.
  assert.equal(summaryText('Two things. First one.\n- a\n- b', true), 'Two things. First one.\n- a\n- b');
});
