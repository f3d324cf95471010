// The person's browser in a sign-in test: the desktop's default browser of the test's session,
// and what a browser does with the authorization address it is given.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The desktop's default browser in this session only: it writes down each address it is given.
export function browserHandler() {
  const folder = mkdtempSync(join(tmpdir(), 'velmora-desktop-'));
  const opened = join(folder, 'opened.txt');
  const handler = join(folder, 'browser.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(handler, 0o755);
  mkdirSync(join(folder, 'data', 'applications'), { recursive: true });
  mkdirSync(join(folder, 'config'));
  writeFileSync(
    join(folder, 'data', 'applications', 'velmora-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(folder, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=velmora-test-browser.desktop\nx-scheme-handler/https=velmora-test-browser.desktop\n',
  );
  return {
    // Only the session's own folders count, never the machine's installed browsers.
    env: { XDG_DATA_DIRS: join(folder, 'data'), XDG_CONFIG_DIRS: join(folder, 'config') },
    openedAddresses: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
    close: () => rmSync(folder, { recursive: true, force: true }),
  };
}

// What a browser does with the authorization address: follow the service's redirect (if it
// gives one) to the loopback listener. Returns the status of the authorization page.
export async function followAuthorization(address) {
  const page = await fetch(address, { redirect: 'manual' });
  const location = page.headers.get('location');
  if (page.status >= 300 && page.status < 400 && location) {
    const landing = await fetch(location);
    await landing.text();
  } else {
    await page.text();
  }
  return page.status;
}
