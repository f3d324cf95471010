// The two buttons of a card that waits for the user's answer. Both are disabled while the
// answer is on its way, and enabled again if it could not be delivered.

import { el } from '../dom.js';

// Each button: { label, style, focus, disabled, args: () => command arguments }.
export function answerButtons(view, context, command, ...buttons) {
  const answer = (args) => {
    view.answering = true;
    context.refresh();
    context.run(command, args).catch(() => {
      view.answering = false;
      context.refresh();
    });
  };
  return el(
    'div',
    { class: 'card-actions' },
    buttons.map(({ label, style, focus, disabled, args }) =>
      el(
        'button',
        {
          type: 'button',
          class: `button ${style ?? ''}`.trim(),
          'data-focus': focus,
          disabled: view.answering || disabled,
          onclick: () => answer(args()),
        },
        label,
      ),
    ),
  );
}
