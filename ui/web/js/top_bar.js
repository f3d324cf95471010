// The bar above the conversation: the sidebar toggle, the brand when the sidebar is out of
// sight, and the theme toggle.

import { el, setChildren } from './dom.js';
import { icon } from './icons.js';

export function brand() {
  return el('span', { class: 'brand' }, el('span', { class: 'brand-mark' }, icon('mail')), el('span', { class: 'brand-name' }, 'Velmora'));
}

export function createTopBar({ onToggleSidebar, onToggleTheme }) {
  const sidebarToggle = el('button', { type: 'button', class: 'icon-button', 'aria-controls': 'sidebar', onclick: onToggleSidebar }, icon('menu'));
  const themeToggle = el('button', { type: 'button', class: 'icon-button', onclick: onToggleTheme });
  const brandSlot = el('span', { class: 'top-bar-brand' }, brand());
  const node = el('header', { class: 'top-bar' }, sidebarToggle, brandSlot, el('span', { class: 'spacer' }), themeToggle);

  return {
    node,
    // sidebarShown: whether the sidebar (column or drawer) is visible; showBrand: whether the
    // top bar carries the brand itself.
    update({ sidebarShown, showBrand, theme }) {
      const sidebarLabel = sidebarShown ? 'Hide sidebar' : 'Show sidebar';
      sidebarToggle.setAttribute('aria-label', sidebarLabel);
      sidebarToggle.title = sidebarLabel;
      sidebarToggle.setAttribute('aria-expanded', sidebarShown ? 'true' : 'false');
      brandSlot.hidden = !showBrand;
      const themeLabel = theme === 'dark' ? 'Switch to light mode' : 'Switch to dark mode';
      themeToggle.setAttribute('aria-label', themeLabel);
      themeToggle.title = themeLabel;
      setChildren(themeToggle, icon(theme === 'dark' ? 'sun' : 'moon'));
    },
  };
}
