// Starts the page: one store fed by the bridge's events, and the window drawn from it.

import { invoke, onEvent, onLinkChange } from './bridge.js';
import { mountShell } from './shell.js';
import { createStore } from './store.js';

const store = createStore();
mountShell({ store, bridge: { invoke, onLinkChange } });
onEvent(store.apply);
