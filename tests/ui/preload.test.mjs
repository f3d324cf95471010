// The page starts by fetching every module in parallel; a module missing from the preload
// list is fetched only when its importer has arrived, one round trip later per level.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { test } from 'node:test';

const webRoot = new URL('../../ui/web/', import.meta.url).pathname;

function modules(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return modules(path);
    return entry.name.endsWith('.js') ? [relative(webRoot, path)] : [];
  });
}

test('index.html preloads exactly the modules the page has', () => {
  const html = readFileSync(join(webRoot, 'index.html'), 'utf8');
  const preloaded = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((match) => match[1]);
  const entry = html.match(/<script type="module" src="([^"]+)">/)[1];
  assert.deepEqual([entry, ...preloaded].sort(), modules(join(webRoot, 'js')).sort());
});
