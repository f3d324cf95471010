// What an empty conversation shows: what Velmora does, suggestions to start with, and its
// promises.

import { el, setChildren } from './dom.js';
import { icon } from './icons.js';

const SUGGESTIONS = [
  'Show me the last 5 emails',
  'Summarize my unread emails',
  'Show me all mails regarding interview requests',
  'Show me the last 5 emails from John',
  'Move all mails from John to a label called John',
  'How many unread emails do I have?',
];
const DOCUMENT_SUGGESTION = "Reply to John's budget question using the price list";

export function createWelcome({ actions }) {
  const suggestions = el('div', { class: 'suggestions', role: 'group', 'aria-label': 'Suggestions' });
  const node = el(
    'section',
    { class: 'welcome', 'aria-labelledby': 'welcome-heading' },
    el('h1', { id: 'welcome-heading' }, 'What would you like to do with your email?'),
    el(
      'p',
      { class: 'welcome-lead' },
      'Ask in plain language, then keep going: “show me the last 5 emails”, then “delete those”. I understand what we were just talking about.',
    ),
    suggestions,
    el(
      'ul',
      { class: 'guarantees' },
      el('li', {}, icon('shield'), el('span', {}, 'Every change shows exactly what will happen, and you approve it.')),
      el('li', {}, icon('trash'), el('span', {}, 'Nothing is ever permanently deleted: “delete” means Trash, and you can undo it.')),
      el('li', {}, icon('mail'), el('span', {}, 'Nothing is ever sent. Replies are saved as drafts for you to review.')),
    ),
  );

  return {
    node,
    update({ documents, busy }) {
      const texts = documents.length ? [...SUGGESTIONS, DOCUMENT_SUGGESTION] : SUGGESTIONS;
      setChildren(
        suggestions,
        texts.map((text) =>
          el('button', { type: 'button', class: 'suggestion', disabled: busy, onclick: () => actions.run('send', { text }).catch(() => {}) }, text),
        ),
      );
    },
  };
}
