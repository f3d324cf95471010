// Model-written text drawn as paragraphs and bullet lists.

import { el } from '../dom.js';
import { textBlocks } from '../rules/text_blocks.js';

export function textBlock(text, className = 'text-block') {
  return el(
    'div',
    { class: className },
    textBlocks(text).map((block) =>
      block.type === 'bullets'
        ? el('ul', {}, block.items.map((entry) => el('li', {}, entry)))
        : el('p', {}, block.text),
    ),
  );
}
