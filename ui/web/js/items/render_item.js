// One renderer per item kind: a function from the item, its view state and the transcript's
// context to a DOM node.

import { confirmationCard } from '../cards/confirmation_card.js';
import { draftReviewCard } from '../cards/draft_review.js';
import { emailListCard } from '../cards/email_list.js';
import { summaryCard } from '../cards/summary_card.js';
import { el } from '../dom.js';
import { countItem } from './count.js';
import { assistantItem, noteItem, userItem } from './messages.js';
import { resultItem } from './result.js';
import { undoItem } from './undo.js';
import { workingItem } from './working.js';

const renderers = {
  user: userItem,
  assistant: assistantItem,
  working: workingItem,
  emails: emailListCard,
  count: countItem,
  summary: summaryCard,
  note: noteItem,
  result: resultItem,
  confirmation: confirmationCard,
  drafts: draftReviewCard,
  undo: undoItem,
};

export function renderItem(item, view, context) {
  const render = renderers[item.kind];
  // A kind this page does not know yet keeps its place but shows nothing.
  const node = render ? render(item, view, context) : el('div', { class: 'item', hidden: true });
  node.dataset.itemId = String(item.id);
  node.dataset.kind = item.kind;
  return node;
}
