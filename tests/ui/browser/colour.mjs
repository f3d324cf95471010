// Colours as WCAG measures them, from computed styles.

// A computed colour's red, green and blue from 0 to 255: rgb() gives them so, color(srgb)
// (what color-mix() computes to) from 0 to 1.
function channels(colour) {
  const numbers = colour.match(/[\d.]+/g).slice(0, 3).map(Number);
  return colour.startsWith('color(') ? numbers.map((part) => part * 255) : numbers;
}

// Relative luminance, from 0 (black) to 1 (white).
export function luminance(colour) {
  const [r, g, b] = channels(colour).map((part) => {
    const c = part / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The contrast ratio of two colours, from 1 to 21.
export const contrast = (a, b) =>
  (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);
