// Model-written text as paragraphs and bullet lists. Pure: the summary card draws the blocks.

const bulletLine = /^[-*•●▪–]\s+/u;

// Splits text into blocks: {type: 'paragraph', text} or {type: 'bullets', items: [text...]}.
export function textBlocks(text) {
  const lines = String(text ?? '')
    .replace(/\r/g, '')
    // An inline bullet character after other text starts a line of its own.
    .replace(/(\S)[ \t]+(?=[•●▪])/gu, '$1\n')
    .replace(/(\S)[ \t]*\n[ \t]*/gu, '$1\n')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
  const blocks = [];
  for (const line of lines) {
    const last = blocks[blocks.length - 1];
    const bullet = line.match(bulletLine);
    if (bullet) {
      const item = line.slice(bullet[0].length);
      if (last?.type === 'bullets') last.items.push(item);
      else blocks.push({ type: 'bullets', items: [item] });
    } else if (last?.type === 'paragraph') {
      last.text += ` ${line}`;
    } else {
      blocks.push({ type: 'paragraph', text: line });
    }
  }
  return blocks;
}

// Sentences of a text whose white space is collapsed: a break follows ".", "!" or "?" and white
// space, and comes before something that opens a sentence.
export function sentences(text) {
  const collapsed = String(text ?? '').replace(/\s+/gu, ' ').trim();
  if (collapsed === '') return [];
  return collapsed.split(/(?<=[.!?])\s+(?=[\p{Lu}\d"“‘(\[])/u);
}

// The overall summary as it is drawn: when bullets were asked for and the text has none, each
// of at least two sentences becomes a bullet line.
export function summaryText(text, asBullets) {
  if (!asBullets) return text;
  if (textBlocks(text).some((block) => block.type === 'bullets')) return text;
  const parts = sentences(text);
  if (parts.length < 2) return text;
  return parts.map((sentence) => `- ${sentence}`).join('\n');
}
