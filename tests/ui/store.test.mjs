import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createStore } from '../../ui/web/js/store.js';

const snapshot = (items, busy = false) => ({
  v: 2,
  event: 'snapshot',
  controller: { items, busy, documents: [], connection: { state: 'ok', detail: '' }, dataDestination: 'user-own-server' },
  app: { theme: null },
});
const itemEvent = (change, item) => ({ v: 2, event: 'item', change, item });
const ids = (store) => store.state.items.map((item) => item.id);

test('items keep the controller order: the working line stays last except under a new request', () => {
  const store = createStore();
  store.apply(snapshot([{ id: 1, kind: 'user', text: 'hi' }, { id: 2, kind: 'working', text: 'Working on it…' }]));
  store.apply(itemEvent('added', { id: 3, kind: 'assistant', text: 'plan' }));
  store.apply(itemEvent('added', { id: 4, kind: 'emails', emails: [] }));
  assert.deepEqual(ids(store), [1, 3, 4, 2]);
  store.apply(itemEvent('added', { id: 5, kind: 'working', text: 'Applying the change…' }));
  store.apply(itemEvent('removed', { id: 2, kind: 'working' }));
  assert.deepEqual(ids(store), [1, 3, 4, 5]);
  store.apply(itemEvent('removed', { id: 5, kind: 'working' }));
  store.apply(itemEvent('added', { id: 6, kind: 'user', text: 'next' }));
  store.apply(itemEvent('added', { id: 7, kind: 'working', text: 'Understanding your request…' }));
  store.apply(itemEvent('added', { id: 8, kind: 'count', count: 3 }));
  assert.deepEqual(ids(store), [1, 3, 4, 6, 8, 7]);
  store.apply(itemEvent('changed', { id: 3, kind: 'assistant', text: 'changed plan' }));
  assert.equal(store.state.items[1].text, 'changed plan');
  assert.deepEqual(ids(store), [1, 3, 4, 6, 8, 7]);
});

test('listeners learn what changed, and nothing counts before the first snapshot', () => {
  const store = createStore();
  const seen = [];
  store.subscribe((change) => seen.push(change.type === 'item' ? `item:${change.change}:${change.item.id}` : change.type));
  store.apply(itemEvent('added', { id: 9, kind: 'note', text: 'early' }));
  store.apply({ v: 2, event: 'busy', busy: true });
  assert.deepEqual(seen, []);
  store.apply(snapshot([]));
  store.apply(itemEvent('added', { id: 1, kind: 'note', text: 'a' }));
  store.apply(itemEvent('added', { id: 1, kind: 'note', text: 'a again' }));
  store.apply(itemEvent('removed', { id: 42, kind: 'note' }));
  store.apply({ v: 2, event: 'busy', busy: true });
  store.apply({ v: 2, event: 'documents', documents: ['prices.txt'] });
  store.apply({ v: 2, event: 'connection', state: 'error', detail: 'down' });
  store.apply({ v: 2, event: 'app', app: { theme: 'dark' } });
  store.apply({ v: 2, event: 'from-the-future' });
  store.apply(null);
  assert.deepEqual(seen, ['snapshot', 'item:added:1', 'item:changed:1', 'busy', 'documents', 'connection', 'app']);
  assert.deepEqual(
    [store.state.busy, store.state.documents, store.state.connection.state, store.state.app.theme],
    [true, ['prices.txt'], 'error', 'dark'],
  );
});
