// Measures of what a person sees. `box` and `visibleCharacters` run in the page through
// `locator.evaluate`, so each carries everything it needs.

// The window sizes the page is looked at in: wide, the drawer's, and a phone's.
export const SIZES = [
  { width: 1280, height: 800 },
  { width: 800, height: 700 },
  { width: 390, height: 844 },
];

// A new window size, laid out and painted before anything is measured: under an open dialog
// Chromium can report the old size's styles for a moment.
export async function resize(page, size) {
  await page.setViewportSize(size);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Where a node is, and how many lines its longest text takes; with `selector`, also where each
// visible node inside it that matches is, measured in the same moment.
export function box(node, selector) {
  const measure = (each) => {
    let lines = 0;
    const walker = document.createTreeWalker(each, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(text);
      lines = Math.max(lines, [...range.getClientRects()].filter((rect) => rect.width > 0).length);
    }
    const { left, right, top, bottom } = each.getBoundingClientRect();
    return { label: each.textContent.trim(), left, right, top, bottom, lines };
  };
  const parts = selector ? [...node.querySelectorAll(selector)].filter((each) => each.checkVisibility()).map(measure) : [];
  return { ...measure(node), parts };
}

// How many characters of a one-line text cut with an ellipsis are in view.
export function visibleCharacters(node) {
  const text = node.firstChild;
  const right = node.getBoundingClientRect().right + 0.5;
  const range = document.createRange();
  range.setStart(text, 0);
  let shown = 0;
  while (shown < text.length) {
    range.setEnd(text, shown + 1);
    if (range.getBoundingClientRect().right > right) break;
    shown += 1;
  }
  return shown;
}

// The buttons of an open dialog that reach past its edges or break their label over two lines.
export async function dialogButtonFaults(dialog) {
  const edges = await dialog.evaluate(box, 'button');
  return edges.parts.flatMap((button) => [
    ...(button.left < edges.left - 0.5 || button.right > edges.right + 0.5
      ? [`"${button.label}" at ${button.left}-${button.right} reaches past the dialog's edges at ${edges.left}-${edges.right}`]
      : []),
    ...(button.lines > 1 ? [`"${button.label}" takes ${button.lines} lines`] : []),
  ]);
}
