// The "AI settings" dialog: the back end, its key or access code, consent, the model, the
// thinking effort, a connection test and saving. Every check that needs a rule (the access
// code, plain-http addresses, whether saving is allowed) and every request to a model server is
// a C++ command; saved keys and codes never come to the page, the commands use them in place.

import { el, setChildren } from '../dom.js';
import { icon } from '../icons.js';
import { checkbox, choice, labelled, secretInput, textInput } from './fields.js';
import { showDialog } from './show_dialog.js';

const MODEL_LIST_DELAY_MS = 400;

const PROVIDERS = [
  ['ollama', 'My own Ollama server (stays on my network)'],
  ['openai', 'OpenAI, with my own key (cloud)'],
  ['managed', 'Velmora AI service (cloud, access code)'],
];
const THINKING = [
  ['off', 'Model default'],
  ['low', 'Low (fastest)'],
  ['medium', 'Medium'],
  ['high', 'High (slowest)'],
];
const WAIT_MINUTES = [2, 5, 10, 20, 30, 60];
const WAIT_NOTE =
  'On a computer without a large graphics card a local model can need minutes to read a request before it starts to answer. I wait this long for it to begin; once it is writing, I wait as long as it keeps going.';
const DRAFT_AND_SEND =
  'Allow "draft and send" in one message. Normally sending an already-drafted reply always needs a separate later message ("send the ones I approved"), after you have reviewed the draft. Turning this on lets a single message like "reply to John and send it" go through the draft review and the usual two-step send confirmation in one go instead. You still see and can edit every draft, and still confirm twice before anything sends — this only removes the requirement that reviewing and sending happen in separate messages.';

export function createAiSettingsDialog({ actions }) {
  const dialog = el('dialog', { class: 'dialog ai-settings', 'aria-labelledby': 'ai-settings-title' });
  // Pressing on the backdrop is pressing on the dialog element itself.
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) dialog.close();
  });
  dialog.addEventListener('close', () => {
    clearTimeout(modelTimer);
    modelLoad += 1;
  });

  let info = null; // get_settings: saved flags, defaults, addresses
  let draft = null;
  let typedKey = '';
  let typedCode = '';
  let check = { accessCode: null, insecureAddress: false, canSave: false };
  let checkSequence = 0;
  let models = { state: 'loading' };
  let modelTimer = null;
  let modelLoad = 0;
  let test = null; // null, 'testing' or {ok, detail}
  let saving = false;
  let saveError = '';

  const providerPart = el('div');
  const backEndPart = el('div', { class: 'dialog-part' });
  const insecurePart = el('div');
  const modelPart = el('div');
  const thinkingPart = el('div');
  const waitPart = el('div');
  const consentPart = el('div');
  const draftAndSendPart = el('div', { class: 'field' });
  const testPart = el('div', { class: 'test-result', role: 'status' });
  const saveHint = el('p', { class: 'field-note' });
  const errorPart = el('div');
  const saveButton = el('button', { type: 'button', class: 'button button-primary', onclick: save }, 'Save');
  const testButton = el('button', { type: 'button', class: 'button', onclick: runTest }, 'Test connection');

  dialog.append(
    el('h2', { class: 'dialog-title', id: 'ai-settings-title' }, 'AI settings'),
    el(
      'div',
      { class: 'dialog-body' },
      providerPart,
      backEndPart,
      insecurePart,
      modelPart,
      thinkingPart,
      waitPart,
      consentPart,
      draftAndSendPart,
      el('div', { class: 'dialog-row' }, testButton, el('button', { type: 'button', class: 'link-button', onclick: resetToDefaults }, 'Reset to defaults')),
      testPart,
      saveHint,
      errorPart,
    ),
    el(
      'div',
      { class: 'dialog-actions' },
      el('button', { type: 'button', class: 'button', onclick: () => dialog.close() }, 'Cancel'),
      saveButton,
    ),
  );

  const provider = () => draft.aiProvider;
  const modelField = () => (provider() === 'openai' ? 'openaiModel' : 'model');

  // The draft as the C++ commands take it: typed secrets only for the back end that uses them.
  function draftArguments() {
    const args = { settings: draft };
    if (provider() === 'openai' && typedKey.trim()) args.openaiApiKey = typedKey.trim();
    if (provider() === 'managed' && typedCode.trim()) args.accessCode = typedCode.trim();
    return args;
  }

  function update(changes, { reloadModels = false, redraw = false } = {}) {
    Object.assign(draft, changes);
    test = null;
    if (redraw) renderAll();
    else renderDerived();
    refreshCheck();
    if (reloadModels) scheduleModels();
  }

  async function refreshCheck() {
    const sequence = ++checkSequence;
    try {
      const result = await actions.invoke('check_settings', draftArguments());
      if (sequence !== checkSequence) return;
      check = result;
    } catch {
      if (sequence !== checkSequence) return;
      check = { accessCode: null, insecureAddress: false, canSave: false };
    }
    renderDerived();
  }

  function scheduleModels() {
    clearTimeout(modelTimer);
    const load = ++modelLoad;
    models = { state: 'loading' };
    renderModel();
    modelTimer = setTimeout(async () => {
      let result;
      try {
        result = await actions.invoke('list_models', draftArguments());
      } catch (error) {
        result = { ok: false, detail: error.message };
      }
      if (load !== modelLoad) return; // a later change started another load
      models = result.ok ? { state: 'ok', names: result.models ?? [] } : { state: 'error', detail: result.detail };
      renderModel();
    }, MODEL_LIST_DELAY_MS);
  }

  function renderProvider() {
    setChildren(
      providerPart,
      labelled('AI', choice(PROVIDERS, provider(), (value) => update({ aiProvider: value }, { reloadModels: true, redraw: true }))),
    );
  }

  function credentialNote(extra, saved, removeText, credential) {
    return el(
      'p',
      { class: 'field-note' },
      `Kept in ${info.credentialStore}.`,
      extra,
      saved ? ' ' : null,
      saved ? el('button', { type: 'button', class: 'link-button', onclick: () => removeSaved(credential) }, removeText) : null,
    );
  }

  function renderBackEnd() {
    const addresses = info.addresses;
    if (provider() === 'managed') {
      const placeholder = info.accessCodeSaved
        ? 'An access code is saved on this device. Paste a new one to replace it.'
        : `${addresses.accessCodePrefix}…@…`;
      setChildren(
        backEndPart,
        el('div', { class: 'callout callout-warning' }, icon('shield'), el('span', {}, ' With the Velmora AI service, the text of the emails I read or reply to is sent to our service, which passes it to OpenAI to write the result and does not keep it. Your Gmail sign-in never leaves this device.')),
        labelled(
          'Access code',
          secretInput(placeholder, typedCode, (value) => {
            typedCode = value;
            update({});
          }),
          credentialNote(' You were given this code by us. It is never shown again or included in exports.', info.accessCodeSaved, 'Remove the saved code', 'accessCode'),
          el('div', { class: 'code-status' }),
        ),
      );
    } else if (provider() === 'openai') {
      const placeholder = info.apiKeySaved ? 'A key is saved on this device. Paste a new one to replace it.' : 'sk-…';
      setChildren(
        backEndPart,
        el('div', { class: 'callout callout-warning' }, icon('shield'), el('span', {}, ` With OpenAI, the text of the emails I read or reply to is sent to OpenAI to write the result. It is billed to your OpenAI API account. A ChatGPT subscription does not include API access: create an API key at ${addresses.openaiPlatform} and add a little credit.`)),
        labelled(
          'OpenAI API key',
          secretInput(placeholder, typedKey, (value) => {
            typedKey = value;
            update({}, { reloadModels: true });
          }),
          credentialNote(' It is never shown again or included in exports.', info.apiKeySaved, 'Remove the saved key', 'apiKey'),
        ),
        labelled(
          'Server address',
          textInput(info.defaults.openaiBaseUrl, draft.openaiBaseUrl, (value) => update({ openaiBaseUrl: value }, { reloadModels: true })),
          el('p', { class: 'field-note' }, 'Leave as is for OpenAI. Another service with the same interface (for example a company gateway) can go here.'),
        ),
      );
    } else {
      setChildren(
        backEndPart,
        el('p', { class: 'field-note' }, 'Use your own Ollama server. Email text is sent only to the address below.'),
        labelled(
          'Ollama server address',
          textInput('http://192.168.1.20:11434', draft.ollamaBaseUrl, (value) => update({ ollamaBaseUrl: value }, { reloadModels: true })),
          el('p', { class: 'field-note' }, `For Ollama on this computer use ${addresses.defaultOllama}.`),
        ),
      );
    }
  }

  function renderModel() {
    if (provider() === 'managed') {
      setChildren(modelPart);
      return;
    }
    const current = draft[modelField()];
    const choose = (value) => update({ [modelField()]: value });
    let control;
    if (models.state === 'ok' && models.names.length > 0) {
      const options = models.names.map((name) => [name, name]);
      if (!models.names.includes(current)) {
        options.unshift([current, `${current || '(none chosen)'} — not available from this server`]);
      }
      control = choice(options, current, choose);
    } else {
      control = textInput(provider() === 'openai' ? 'gpt-4o-mini' : 'gpt-oss:20b', current, choose);
    }
    let noteText;
    if (models.state === 'loading') noteText = 'Loading the available models…';
    else if (models.state === 'error') noteText = `Could not load the model list (${models.detail}) — type the model name instead.`;
    else if (models.names.length > 0) noteText = `${models.names.length} available from this server.`;
    else noteText = 'The server lists no models. Type a name to use.';
    const refresh = el('button', { type: 'button', class: 'link-button', onclick: () => scheduleModels() }, 'Refresh');
    setChildren(modelPart, labelled('Model', control, el('p', { class: 'field-note model-note' }, noteText, ' ', refresh)));
  }

  function renderThinking() {
    setChildren(
      thinkingPart,
      provider() === 'ollama' ? labelled('Thinking effort (gpt-oss models)', choice(THINKING, draft.thinking, (value) => update({ thinking: value }))) : null,
    );
  }

  // The stored value stays selectable even when it is not one of the usual choices.
  function renderWait() {
    const minutes = WAIT_MINUTES.includes(draft.modelWaitMinutes) ? WAIT_MINUTES : [...WAIT_MINUTES, draft.modelWaitMinutes].sort((a, b) => a - b);
    const options = minutes.map((value) => [String(value), value === 1 ? '1 minute' : `${value} minutes`]);
    setChildren(
      waitPart,
      provider() === 'managed'
        ? null
        : labelled('Slow computer: wait up to', choice(options, String(draft.modelWaitMinutes), (value) => update({ modelWaitMinutes: Number(value) })), el('p', { class: 'field-note' }, WAIT_NOTE)),
    );
  }

  function renderConsent() {
    let box = null;
    if (provider() === 'managed') {
      box = checkbox(draft.managedConsent, (value) => update({ managedConsent: value }), 'I understand that the text of emails I ask the assistant to read or reply to is sent through the Velmora AI service to OpenAI to write the result, and that it is not kept by the service.');
    } else if (provider() === 'openai') {
      box = checkbox(draft.openaiConsent, (value) => update({ openaiConsent: value }), "I understand that the text of emails I ask the assistant to read or reply to is sent to OpenAI, and that OpenAI's terms and data policy apply to it.");
    }
    setChildren(consentPart, box);
    setChildren(draftAndSendPart, checkbox(draft.allowSameTurnDraftAndSend, (value) => update({ allowSameTurnDraftAndSend: value }), DRAFT_AND_SEND));
  }

  // Everything that follows from the draft and the last check, without touching the fields.
  function renderDerived() {
    const codeStatus = backEndPart.querySelector('.code-status');
    if (codeStatus) {
      const code = check.accessCode;
      if (code?.host) setChildren(codeStatus, el('p', { class: 'field-note' }, 'Service address: ', el('strong', {}, code.host)));
      else if (code?.error) setChildren(codeStatus, el('p', { class: 'callout callout-warning', role: 'alert' }, code.error));
      else setChildren(codeStatus);
    }
    setChildren(
      insecurePart,
      provider() !== 'managed' && check.insecureAddress
        ? el('div', { class: 'callout callout-warning' }, icon('warning'), el('span', {}, ' This address uses plain http outside your local network, so anyone on the way could read your email text. Use https.'))
        : null,
    );
    testButton.disabled = test === 'testing';
    if (test === 'testing') setChildren(testPart, el('p', { class: 'field-note' }, 'Testing…'));
    else if (test) setChildren(testPart, el('div', { class: `callout ${test.ok ? 'callout-success' : 'callout-warning'}` }, icon(test.ok ? 'check' : 'warning'), el('span', {}, test.detail)));
    else setChildren(testPart);
    let hint = '';
    if (!check.canSave && provider() === 'openai') hint = 'To save, paste your API key and tick the box above.';
    if (!check.canSave && provider() === 'managed') hint = 'To save, paste your access code and tick the box above.';
    saveHint.textContent = hint;
    saveHint.hidden = !hint;
    setChildren(errorPart, saveError ? el('div', { class: 'callout callout-warning', role: 'alert' }, icon('warning'), el('span', {}, ` Could not save: ${saveError}`)) : null);
    saveButton.disabled = saving || !check.canSave;
  }

  function renderAll() {
    renderProvider();
    renderBackEnd();
    renderModel();
    renderThinking();
    renderWait();
    renderConsent();
    renderDerived();
  }

  async function runTest() {
    test = 'testing';
    renderDerived();
    try {
      test = await actions.invoke('test_connection', draftArguments());
    } catch (error) {
      test = { ok: false, detail: error.message };
    }
    renderDerived();
  }

  function resetToDefaults() {
    draft = structuredClone(info.defaults);
    test = null;
    renderAll();
    refreshCheck();
    scheduleModels();
  }

  async function removeSaved(credential) {
    try {
      await actions.invoke('remove_credential', { credential });
    } catch (error) {
      actions.report(error);
      return;
    }
    if (credential === 'apiKey') info.apiKeySaved = false;
    else info.accessCodeSaved = false;
    renderBackEnd();
    update({}, { reloadModels: true });
  }

  async function save() {
    saving = true;
    saveError = '';
    renderDerived();
    try {
      await actions.invoke('save_settings', draftArguments());
      dialog.close();
    } catch (error) {
      saveError = error.message;
    } finally {
      saving = false;
      if (dialog.open) renderDerived();
    }
  }

  async function open() {
    try {
      info = await actions.invoke('get_settings', {});
    } catch (error) {
      actions.report(error);
      return;
    }
    draft = structuredClone(info.settings);
    typedKey = '';
    typedCode = '';
    test = null;
    saving = false;
    saveError = '';
    check = { accessCode: null, insecureAddress: false, canSave: provider() === 'ollama' };
    renderAll();
    showDialog(dialog);
    refreshCheck();
    scheduleModels();
  }

  return { open };
}
