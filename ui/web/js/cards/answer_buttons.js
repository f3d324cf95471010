// The two buttons of a card that waits for the user's answer. Both are disabled while the
// answer is on its way, and enabled again if it could not be delivered.

import { el } from '../dom.js';

const valueOf = (value) => (typeof value === 'function' ? value() : value);

// A key held down repeats: after an answer the focus moves to the next card's first action,
// which the repeat would press. Only a fresh press answers.
function ignoreHeldKeys(event) {
  if (event.repeat && (event.key === 'Enter' || event.key === ' ')) event.preventDefault();
}

// Each button: { label, style, focus, disabled, args: () => command arguments }; label and
// disabled may be functions of the card's view state, read again by `sync()` when ticks change,
// so a tick updates the buttons in place instead of redrawing the card.
export function answerButtons(view, context, command, ...buttons) {
  const answer = (args) => {
    view.answering = true;
    context.refresh();
    context.answer(command, args).catch(() => {
      view.answering = false;
      context.refresh();
    });
  };
  const nodes = buttons.map(({ style, focus, args }) =>
    el('button', { type: 'button', class: `button ${style ?? ''}`.trim(), 'data-focus': focus, onclick: () => answer(args()) }),
  );
  const sync = () =>
    buttons.forEach(({ label, disabled }, index) => {
      nodes[index].textContent = valueOf(label);
      nodes[index].disabled = Boolean(view.answering || valueOf(disabled));
    });
  sync();
  return { node: el('div', { class: 'card-actions', onkeydown: ignoreHeldKeys }, nodes), sync };
}
