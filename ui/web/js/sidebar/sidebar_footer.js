// The sidebar's footer: the promise about changes, contacting support and the troubleshooting log.

import { el } from '../dom.js';
import { icon } from '../icons.js';

const FEEDBACK_MS = 2500;

export function createSidebarFooter({ actions, onContactSupport }) {
  const feedback = el('span', { class: 'copy-feedback', role: 'status' });
  let clearFeedback = null;

  async function copyLog() {
    let copied = false;
    try {
      const { log } = await actions.invoke('export_log', {});
      // The log is JSON; it may come as its text or as the parsed document.
      await navigator.clipboard.writeText(typeof log === 'string' ? log : JSON.stringify(log, null, 2));
      copied = true;
    } catch {
      copied = false;
    }
    feedback.textContent = copied ? 'Copied to clipboard' : 'Could not copy';
    clearTimeout(clearFeedback);
    clearFeedback = setTimeout(() => {
      feedback.textContent = '';
    }, FEEDBACK_MS);
  }

  const node = el(
    'footer',
    { class: 'sidebar-footer' },
    el('p', { class: 'sidebar-text' }, 'Trash only, never permanent. Nothing is sent without you.'),
    el(
      'p',
      {},
      el('button', { type: 'button', class: 'link-button', onclick: onContactSupport }, icon('mail'), ' Contact support'),
    ),
    el(
      'p',
      {},
      el(
        'button',
        {
          type: 'button',
          class: 'link-button',
          title: 'Copies what I understood on each turn (your messages and my plans, no email text) so a problem can be reproduced',
          onclick: copyLog,
        },
        'Copy troubleshooting log',
      ),
      ' ',
      feedback,
    ),
  );
  return { node };
}
