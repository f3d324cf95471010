// The dialogs' form fields: a label tied to its control, and the controls themselves.

import { el } from '../dom.js';

let nextFieldId = 1;
function fieldId() {
  return `dialog-field-${nextFieldId++}`;
}

export function labelled(label, control, ...after) {
  const id = control.id || fieldId();
  control.id = id;
  return el('div', { class: 'field' }, el('label', { for: id, class: 'field-label' }, label), control, ...after);
}

export function checkbox(checked, onchange, text) {
  const box = el('input', { type: 'checkbox', checked, onchange: (event) => onchange(event.target.checked) });
  return el('label', { class: 'check-field' }, box, el('span', {}, text));
}

export function choice(options, value, onchange) {
  const select = el('select', { class: 'input', onchange: (event) => onchange(event.target.value) });
  for (const [optionValue, text] of options) {
    select.append(el('option', { value: optionValue, selected: optionValue === value }, text));
  }
  return select;
}

export function secretInput(placeholder, value, oninput) {
  return el('input', {
    class: 'input',
    type: 'password',
    autocomplete: 'off',
    spellcheck: 'false',
    autocapitalize: 'off',
    placeholder,
    value,
    oninput: (event) => oninput(event.target.value),
  });
}

export function textInput(placeholder, value, oninput) {
  return el('input', { class: 'input', type: 'text', spellcheck: 'false', placeholder, value, oninput: (event) => oninput(event.target.value) });
}
