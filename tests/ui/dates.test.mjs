import assert from 'node:assert/strict';
import { test } from 'node:test';

import { dateDisplay } from '../../ui/web/js/rules/dates.js';

// "Now" is 2026-03-10 09:30 in Toronto (13:30 UTC, daylight saving time since March 8).
const now = new Date('2026-03-10T13:30:00.000Z');

test('a date shows as today with its time, yesterday, or a short date', () => {
  const cases = [
    ['2026-03-10T12:12:00.000Z', 'America/Toronto', 'Today 8:12 AM'],
    ['2026-03-10T04:05:00.000Z', 'America/Toronto', 'Today 12:05 AM'],
    // 03:59 UTC on the 10th is still the 9th in Toronto.
    ['2026-03-10T03:59:00.000Z', 'America/Toronto', 'Yesterday'],
    ['2026-03-08T23:00:00.000Z', 'America/Toronto', 'Mar 8'],
    ['2026-01-01T12:00:00.000Z', 'America/Toronto', 'Jan 1'],
    ['2025-12-31T12:00:00.000Z', 'America/Toronto', 'Dec 31, 2025'],
    // The same instant is already "today" further east.
    ['2026-03-10T03:59:00.000Z', 'Europe/Berlin', 'Today 4:59 AM'],
    ['2026-03-09T22:30:00.000Z', 'Asia/Tokyo', 'Today 7:30 AM'],
  ];
  for (const [iso, zone, expected] of cases) {
    assert.equal(dateDisplay(iso, now, zone), expected, `${iso} in ${zone}`);
  }
});

test('yesterday is the previous calendar day across a daylight saving change', () => {
  const morningAfterChange = new Date('2026-03-09T05:00:00.000Z'); // 01:00 on March 9 in Toronto
  // 01:30 on March 8, before the clocks went forward: a 23-hour day lies between.
  assert.equal(dateDisplay('2026-03-08T06:30:00.000Z', morningAfterChange, 'America/Toronto'), 'Yesterday');
  assert.equal(dateDisplay('2026-03-08T06:30:00.000Z', now, 'America/Toronto'), 'Mar 8');
});

test('a time that is not a date shows nothing', () => {
  assert.equal(dateDisplay('not a date', now, 'UTC'), '');
  assert.equal(dateDisplay('', now, 'UTC'), '');
});
