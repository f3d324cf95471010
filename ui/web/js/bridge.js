// The page's only line to Velmora's logic. In the desktop window calls go through WebKit's
// script message handler and the host pushes events by calling window.__velmoraPush; under
// `velmora-cli serve` calls are POSTs and events a server-sent stream, both carrying the
// per-run token from the address's fragment.

const RECONNECT_DELAY_MS = 1000;

const eventHandlers = new Set();
const linkHandlers = new Set();
let transport = null;

function emit(event) {
  for (const handler of eventHandlers) handler(event);
}

function setLink(up) {
  for (const handler of linkHandlers) handler(up);
}

function unwrap(reply) {
  if (reply && reply.ok) return reply.data;
  throw new Error(reply && typeof reply.error === 'string' ? reply.error : 'Velmora gave no answer.');
}

function windowTransport(handler) {
  return {
    async invoke(name, args) {
      return unwrap(await handler.postMessage({ name, args }));
    },
    start() {
      window.__velmoraPush = emit;
      // The host pushes changes only; the whole state is fetched once here.
      this.invoke('get_state', {}).then(
        (state) => emit({ v: 2, event: 'snapshot', ...state }),
        () => setLink(false),
      );
    },
  };
}

const TOKEN_KEY = 'velmora.token';

// The token comes in the address's fragment. It is taken out of the address at once, so it
// stays out of the history and of a copied address, and kept for reloads of this tab only.
function takeToken() {
  const fromAddress = new URLSearchParams(location.hash.slice(1)).get('token');
  if (fromAddress) {
    history.replaceState(history.state, '', location.pathname + location.search);
    try {
      sessionStorage.setItem(TOKEN_KEY, fromAddress);
    } catch {
      // storage refused: this load still has the token, a reload will not
    }
    return fromAddress;
  }
  try {
    return sessionStorage.getItem(TOKEN_KEY) ?? '';
  } catch {
    return '';
  }
}

// Splits a server-sent event stream into events; calls back with each `data:` payload.
function eventStreamParser(onData) {
  let buffer = '';
  return (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf('\n\n')) !== -1) {
      const block = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      const data = block
        .split('\n')
        .filter((line) => line.startsWith('data:'))
        .map((line) => line.slice(5).replace(/^ /, ''))
        .join('\n');
      if (data !== '') onData(data);
    }
  };
}

function httpTransport() {
  const token = takeToken();
  const headers = { 'X-Velmora-Token': token };

  async function readEvents() {
    const response = await fetch('/api/events', { headers, cache: 'no-store' });
    if (!response.ok || !response.body) throw new Error(`events: HTTP ${response.status}`);
    setLink(true);
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    const feed = eventStreamParser((data) => {
      let event;
      try {
        event = JSON.parse(data);
      } catch {
        return; // a damaged event is skipped; the next snapshot brings the state back
      }
      emit(event);
    });
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      feed(value);
    }
  }

  return {
    async invoke(name, args) {
      let response;
      try {
        response = await fetch(`/api/command/${encodeURIComponent(name)}`, {
          method: 'POST',
          headers: { ...headers, 'Content-Type': 'application/json' },
          body: JSON.stringify(args ?? {}),
        });
      } catch {
        throw new Error('Velmora is not reachable. Is it still running?');
      }
      let reply = null;
      try {
        reply = await response.json();
      } catch {
        // answered without JSON: refused before any command ran
      }
      if (!reply) throw new Error(`Velmora refused the request (HTTP ${response.status}).`);
      return unwrap(reply);
    },
    start() {
      const loop = async () => {
        try {
          await readEvents();
        } catch {
          // the stream broke or was refused: say so and try again shortly
        }
        setLink(false);
        setTimeout(loop, RECONNECT_DELAY_MS);
      };
      loop();
    },
  };
}

function activeTransport() {
  if (!transport) {
    const handler = window.webkit?.messageHandlers?.velmora;
    transport = handler ? windowTransport(handler) : httpTransport();
    transport.start();
  }
  return transport;
}

// Runs a command by name; resolves to its data or rejects with its error text.
export function invoke(name, args = {}) {
  return activeTransport().invoke(name, args);
}

// Calls the handler with every pushed event; returns the function that stops it.
export function onEvent(handler) {
  eventHandlers.add(handler);
  activeTransport();
  return () => eventHandlers.delete(handler);
}

// Calls the handler with true when the event stream is up and false when it is lost.
export function onLinkChange(handler) {
  linkHandlers.add(handler);
  return () => linkHandlers.delete(handler);
}
