// E-mail text and model output reach the page only as text. This keeps every way of turning a
// string into markup or code out of the page's source.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

const webRoot = new URL('../../ui/web/', import.meta.url).pathname;
const forbidden = [/\binnerHTML\b/, /\bouterHTML\b/, /\binsertAdjacentHTML\b/, /\bdocument\.write(ln)?\b/, /\beval\s*\(/, /\bnew\s+Function\b/, /\bsetTimeout\s*\(\s*['"`]/];

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(js|mjs|html)$/.test(entry.name) ? [path] : [];
  });
}

test('the page never parses a string as markup or code', () => {
  const files = sourceFiles(webRoot);
  assert.ok(files.length > 10, `page sources found in ${webRoot}`);
  const hits = [];
  for (const file of files) {
    readFileSync(file, 'utf8')
      .split('\n')
      .forEach((line, index) => {
        for (const pattern of forbidden) if (pattern.test(line)) hits.push(`${file}:${index + 1}: ${line.trim()}`);
      });
  }
  assert.deepEqual(hits, []);
});

test('the page has no inline script or style for the security policy to refuse', () => {
  const html = readFileSync(join(webRoot, 'index.html'), 'utf8');
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/);
  assert.doesNotMatch(html, /<style\b|\sstyle=|\son[a-z]+=/i);
});
