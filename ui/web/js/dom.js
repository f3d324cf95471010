// The one way the page builds elements. Outside text (e-mail, model output) only ever becomes a
// text node or an attribute value, so nothing it carries can turn into markup.

function append(parent, child) {
  if (child === null || child === undefined || child === false) return;
  if (Array.isArray(child)) {
    for (const each of child) append(parent, each);
  } else if (child instanceof Node) {
    parent.appendChild(child);
  } else {
    parent.appendChild(document.createTextNode(String(child)));
  }
}

// el('button', {class: 'primary', onclick: fn, disabled: true}, 'Save')
// Attributes: `on<event>` adds a listener, `class` and `text` are shorthands, true sets an empty
// attribute, false/null/undefined leaves it out, anything else is set as its text.
export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === null || value === undefined || value === false) continue;
    if (name.startsWith('on') && typeof value === 'function') {
      node.addEventListener(name.slice(2), value);
    } else if (name === 'text') {
      node.textContent = String(value);
    } else if (value === true) {
      node.setAttribute(name, '');
    } else {
      node.setAttribute(name, String(value));
    }
  }
  append(node, children);
  return node;
}

// Replaces the children of a node.
export function setChildren(node, ...children) {
  node.replaceChildren();
  append(node, children);
}

// Text for screen readers only (e.g. "Number 3" beside a bare "3").
export function screenReaderText(text) {
  return el('span', { class: 'sr-only' }, text);
}
