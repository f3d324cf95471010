// The "AI" section: the connection, the back end in use, where email text goes, and the way
// into the AI settings.

import { el, setChildren } from '../dom.js';
import { icon } from '../icons.js';
import { dataDestinationPhrase } from '../rules/phrases.js';

const STATE_TEXT = { ok: 'Connected', checking: 'Connecting…', error: 'Not connected' };

function backEndName(settings) {
  if (settings?.aiProvider === 'managed') return 'Velmora AI service';
  if (settings?.aiProvider === 'openai') return `OpenAI · ${settings.openaiModel}`;
  return settings?.model ?? '';
}

export function createAiSection({ onOpenSettings }) {
  const dot = el('span', { class: 'status-dot', 'aria-hidden': 'true' });
  const stateText = el('span', { class: 'ai-state' });
  const backEnd = el('p', { class: 'ai-back-end' });
  const detail = el('p', { class: 'sidebar-text ai-detail' });
  const destination = el('p', { class: 'sidebar-text ai-destination' });
  const node = el(
    'section',
    { class: 'sidebar-section', 'aria-labelledby': 'ai-heading' },
    el('h2', { class: 'sidebar-heading', id: 'ai-heading' }, 'AI'),
    el('p', { class: 'ai-status', role: 'status' }, dot, stateText),
    backEnd,
    detail,
    el('div', { class: 'ai-destination-line' }, icon('shield'), destination),
    el('button', { type: 'button', class: 'link-button', onclick: onOpenSettings }, icon('gear'), ' AI settings'),
  );

  function update(state) {
    const connection = state.connection ?? {};
    dot.dataset.state = connection.state ?? 'checking';
    stateText.textContent = STATE_TEXT[connection.state] ?? STATE_TEXT.checking;
    backEnd.textContent = backEndName(state.app?.settings);
    detail.textContent = connection.detail ?? '';
    detail.hidden = !connection.detail;
    setChildren(
      destination,
      'When I read your email, the text goes to ',
      el('strong', {}, dataDestinationPhrase(state.dataDestination || state.app?.dataDestination)),
      '.',
    );
  }

  return { node, update };
}
