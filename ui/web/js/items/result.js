// One finished change: its message with a success, neutral or problem mark, and what failed.

import { el } from '../dom.js';
import { icon } from '../icons.js';
import { failureSuffix, resultTone } from '../rules/labels.js';

const iconByTone = { success: 'check', neutral: 'x', problem: 'warning' };

export function resultItem(item) {
  const report = item.report ?? { status: 'failed', message: '' };
  const tone = resultTone(report.status);
  const failures = report.failures ?? [];
  return el(
    'div',
    { class: `item item-result result-${tone}`, 'data-status': report.status },
    el(
      'p',
      { class: 'result-line' },
      icon(iconByTone[tone]),
      el('span', {}, report.message + failureSuffix(report)),
    ),
    failures.length
      ? el(
          'details',
          { class: 'details' },
          el('summary', {}, 'What went wrong'),
          el('ul', {}, failures.map((failure) => el('li', {}, failure.errorMessage || 'Unknown error'))),
        )
      : null,
  );
}
