// How a message time is shown: "Today 8:12 AM", "Yesterday", "Mar 5" or "Mar 5, 2025", in the
// reader's own time zone. `timeZone` is left out in the page (the browser's zone) and pinned in
// tests.

function calendarDay(date, timeZone) {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone,
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
  }).formatToParts(date);
  const part = (type) => Number(parts.find((p) => p.type === type).value);
  return { year: part('year'), month: part('month'), day: part('day') };
}

// Whole days between two calendar days, counted as UTC dates so daylight saving cannot shift it.
function daysBetween(earlier, later) {
  const utc = ({ year, month, day }) => Date.UTC(year, month - 1, day);
  return Math.round((utc(later) - utc(earlier)) / 86400000);
}

export function dateDisplay(iso, now = new Date(), timeZone = undefined) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  const day = calendarDay(date, timeZone);
  const today = calendarDay(now, timeZone);
  const distance = daysBetween(day, today);
  if (distance === 0) {
    const time = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hour: 'numeric',
      minute: '2-digit',
    }).format(date);
    return `Today ${time}`;
  }
  if (distance === 1) return 'Yesterday';
  const options = { timeZone, month: 'short', day: 'numeric' };
  if (day.year !== today.year) options.year = 'numeric';
  return new Intl.DateTimeFormat('en-US', options).format(date);
}
