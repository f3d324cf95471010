// Light or dark: the stored choice, else the system's preference, followed live.

export function effectiveTheme(stored, systemPrefersDark) {
  if (stored === 'light' || stored === 'dark') return stored;
  return systemPrefersDark ? 'dark' : 'light';
}

// Puts a stored theme on the document root; without one the palette follows the system.
export function applyStoredTheme(stored) {
  const root = document.documentElement;
  if (stored === 'light' || stored === 'dark') root.dataset.theme = stored;
  else delete root.dataset.theme;
}
