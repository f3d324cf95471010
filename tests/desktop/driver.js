// Runs in the real window when the window test starts velmora with VELMORA_TEST_DRIVER: it
// uses the page as a person would (typing, Enter, clicks) and reports through the bridge's
// test-only command test_finish, which ends the program.
(() => {
  const bridge = window.webkit.messageHandlers.velmora;
  const TIMEOUT_MS = 30000;

  function finish(ok, message) {
    bridge.postMessage({ name: 'test_finish', args: { ok, message } });
  }

  function waitFor(what, find) {
    return new Promise((resolve, reject) => {
      const started = Date.now();
      const look = () => {
        const found = find();
        if (found) return resolve(found);
        if (Date.now() - started > TIMEOUT_MS) return reject(new Error(`timed out waiting for ${what}`));
        setTimeout(look, 50);
      };
      look();
    });
  }

  // A region by its accessible name: aria-label, or the text of what aria-labelledby names.
  const region = (name) => () =>
    [...document.querySelectorAll('section, [role="region"]')].find((node) => {
      const label = node.getAttribute('aria-label') ??
        (node.getAttribute('aria-labelledby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent.trim() ?? '').join(' ');
      return label.trim() === name;
    });
  const button = (scope, prefix) =>
    [...scope.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(prefix) && !b.disabled);

  async function ask(text) {
    const field = await waitFor('the message field', () => document.querySelector('textarea[aria-label="Message"]'));
    field.focus();
    field.value = text;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  }

  async function run() {
    await waitFor('the welcome screen', () => document.querySelector('.welcome'));
    const checks = [];

    // Gmail, signed in through the desktop's browser (the test's handler follows Google's
    // redirect); the conversation below then runs on the account.
    const mailbox = await waitFor('the Mailbox section', region('Mailbox'));
    (await waitFor('Connect Gmail', () => button(mailbox, 'Connect Gmail'))).click();
    const account = await waitFor('the connected account', () => mailbox.querySelector('.mailbox-account'));
    if (!account.textContent.includes('@')) throw new Error(`the account reads ${account.textContent}`);
    checks.push('gmail');

    const reply = await bridge.postMessage({ name: 'get_settings', args: {} });
    if (!reply?.ok || typeof reply.data?.settings?.ollamaBaseUrl !== 'string') {
      throw new Error(`get_settings did not round-trip: ${JSON.stringify(reply)}`);
    }
    const refused = await bridge.postMessage({ name: 'no_such_command', args: {} });
    if (refused?.ok !== false || typeof refused.error !== 'string') {
      throw new Error(`an unknown command was not refused: ${JSON.stringify(refused)}`);
    }
    // Secrets and the sign-in listener are the program's own: a script in the page gets none.
    for (const name of ['secret_read', 'secret_store', 'secret_delete', 'oauth_listener_start',
      'oauth_listener_wait', 'platform_health_check']) {
      const answer = await bridge.postMessage({ name, args: { name: 'imap.password', value: 'x' } });
      if (answer?.ok !== false || answer.error !== `unknown command "${name}"`) {
        throw new Error(`the page reached ${name}: ${JSON.stringify(answer)}`);
      }
    }
    checks.push('bridge');

    await ask('Show me the last 5 emails');
    const list = await waitFor('the list of 5 emails', region('5 emails'));
    const rows = list.querySelectorAll('.email-row').length;
    if (rows !== 5) throw new Error(`the list shows ${rows} rows`);
    checks.push('events');

    await waitFor('the end of the turn', () => document.querySelector('.app')?.dataset.busy === 'false');
    await ask('Delete those');
    const first = await waitFor('the first confirmation', region('Please confirm (1 of 2)'));
    (await waitFor('Continue', () => button(first, 'Continue'))).click();
    const final = await waitFor('the final confirmation', region('Final confirmation'));
    (await waitFor('the Trash button', () => button(final, 'Move'))).click();
    const result = await waitFor('the result', () => document.querySelector('[data-kind="result"][data-status="completed"]'));
    if (!/Trash/.test(result.textContent)) throw new Error(`unexpected result: ${result.textContent}`);
    checks.push('confirmation');

    // Outside links, as e-mail text or a future page part could hold them. (A script's click
    // on a target=_blank link is stopped by the popup blocker before the host sees it.)
    const link = document.createElement('a');
    link.href = 'https://example.com/velmora-window-test?a=1&b=2';
    link.textContent = 'outside';
    document.body.append(link);
    link.click();
    link.remove();
    const inPlace = document.createElement('a');
    inPlace.href = 'mailto:someone@example.com';
    document.body.append(inPlace);
    inPlace.click();
    inPlace.remove();
    if (location.href !== 'velmora://app/index.html') throw new Error(`the page left for ${location.href}`);
    checks.push('links');

    // A link meant for a new window, pressed for real (a script's click on it is stopped by
    // the popup blocker): it covers the whole page, and the X server presses its middle.
    const blank = document.createElement('a');
    blank.href = 'https://example.com/velmora-window-test-blank';
    blank.target = '_blank';
    blank.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:block';
    document.body.append(blank);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const clicked = await bridge.postMessage({ name: 'test_click', args: { x: 550, y: 380 } });
    if (!clicked?.ok) throw new Error(`test_click failed: ${JSON.stringify(clicked)}`);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    blank.remove();
    if (location.href !== 'velmora://app/index.html') throw new Error(`the page left for ${location.href}`);

    // Data the page makes (the activity log as CSV) is saved as a file, not shown.
    const csv = URL.createObjectURL(new Blob(['When,Mailbox\r\n'], { type: 'text/csv;charset=utf-8' }));
    const download = document.createElement('a');
    download.href = csv;
    download.download = 'velmora-activity-test.csv';
    document.body.append(download);
    download.click();
    download.remove();
    for (const started = Date.now(); ; ) {
      const reply = await bridge.postMessage({ name: 'test_downloads', args: {} });
      if (reply?.data?.ended >= 1) break;
      if (Date.now() - started > TIMEOUT_MS) throw new Error('the download did not end');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    if (location.href !== 'velmora://app/index.html') throw new Error(`the page left for ${location.href}`);

    await waitFor('the end of the turn', () => document.querySelector('.app')?.dataset.busy === 'false');
    const scroller = document.querySelector('.scroller');
    await waitFor('the conversation to scroll to its end', () =>
      scroller.scrollHeight > scroller.clientHeight && scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 2);
    checks.push('scrolled');
    return checks.join(' ');
  }

  run().then(
    (checks) => finish(true, checks),
    (error) => finish(false, String(error?.message ?? error)),
  );
})();
