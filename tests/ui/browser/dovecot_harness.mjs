// The Dovecot harness (DOVECOT_HARNESS, set by ctest) with a pipe to its standard input, for the
// tests that give it commands ("end-sessions") and read its NAME=value settings.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

const START_TIMEOUT_MS = 60000;

export function startDovecotHarness(args) {
  const program = process.env.DOVECOT_HARNESS;
  if (!program) throw new Error('DOVECOT_HARNESS must name the built program');
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  const settings = {};
  let started;
  const ready = new Promise((resolve, reject) => {
    started = resolve;
    setTimeout(() => reject(new Error('dovecot-harness did not start')), START_TIMEOUT_MS).unref();
    child.on('exit', (code) => reject(new Error(`dovecot-harness ended (${code})`)));
  });
  lines.on('line', (line) => {
    const at = line.indexOf('=');
    if (!('IMAP_PASSWORD' in settings) && at > 0) {
      settings[line.slice(0, at)] = line.slice(at + 1);
      if ('IMAP_PASSWORD' in settings) started(settings);
    } else {
      waiting.shift()?.(line);
    }
  });
  return {
    ready,
    // Resolves once the harness has carried the command out.
    command: (line) =>
      new Promise((resolve, reject) => {
        waiting.push((answer) => (answer === 'done' ? resolve() : reject(new Error(`${line}: ${answer}`))));
        child.stdin.write(`${line}\n`);
      }),
    // Closing its input ends it; it stops its servers and removes their folders.
    close: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', resolve);
        child.stdin.end();
      }),
  };
}
