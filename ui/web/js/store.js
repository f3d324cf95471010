// The page's copy of what C++ sent: the controller's snapshot and the app state, kept up to
// date by pushed events. Listeners learn what changed, so each part redraws only its own.

function insertionIndex(items, item) {
  // The working line stays at the bottom: anything but a new request goes in above it.
  const last = items.length - 1;
  if (item.kind !== 'user' && last >= 0 && items[last].kind === 'working') return last;
  return items.length;
}

export function createStore() {
  const state = {
    ready: false,
    items: [],
    busy: false,
    documents: [],
    connection: { state: 'checking', detail: '' },
    dataDestination: '',
    app: {},
  };
  const listeners = new Set();
  // Where each item sits in state.items; items only come and go near the end, so keeping it
  // costs O(1) per event.
  let positions = new Map();

  function reindex() {
    positions = new Map(state.items.map((item, index) => [item.id, index]));
  }

  function notify(change) {
    for (const listener of listeners) listener(change, state);
  }

  function applySnapshot(controller, app) {
    state.ready = true;
    state.items = Array.isArray(controller?.items) ? [...controller.items] : [];
    state.busy = Boolean(controller?.busy);
    state.documents = controller?.documents ?? [];
    state.connection = controller?.connection ?? state.connection;
    state.dataDestination = controller?.dataDestination ?? '';
    state.app = app ?? {};
    reindex();
    notify({ type: 'snapshot' });
  }

  function applyItem(change, item) {
    if (!item || typeof item.id !== 'number') return;
    const index = positions.get(item.id);
    if (change === 'removed') {
      if (index === undefined) return;
      state.items.splice(index, 1);
      if (index === state.items.length) positions.delete(item.id);
      else reindex();
    } else if (index !== undefined) {
      state.items[index] = item;
      change = 'changed';
    } else {
      const at = insertionIndex(state.items, item);
      state.items.splice(at, 0, item);
      if (at < state.items.length - 1) positions.set(state.items[at + 1].id, at + 1);
      positions.set(item.id, at);
      change = 'added';
    }
    notify({ type: 'item', change, item });
  }

  function apply(event) {
    if (!event || typeof event !== 'object') return;
    if (event.event === 'snapshot') {
      applySnapshot(event.controller, event.app);
      return;
    }
    if (!state.ready) return; // changes before the first snapshot are in it already
    switch (event.event) {
      case 'item':
        applyItem(event.change, event.item);
        break;
      case 'busy':
        state.busy = Boolean(event.busy);
        notify({ type: 'busy' });
        break;
      case 'documents':
        state.documents = Array.isArray(event.documents) ? event.documents : [];
        notify({ type: 'documents' });
        break;
      case 'connection':
        state.connection = { state: event.state, detail: event.detail ?? '' };
        notify({ type: 'connection' });
        break;
      case 'app':
        state.app = event.app ?? {};
        notify({ type: 'app' });
        break;
      default:
        break; // a newer event kind this page does not know
    }
  }

  return {
    state,
    apply,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
