// Every dialog opens the same way: at its top, with the focus on its first field. Left alone,
// a dialog keeps the scroll position it was closed with, and the browser may give the first
// focus to its scrolling body.

const FIELDS = 'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])';

export function showDialog(dialog) {
  if (!dialog.isConnected) document.body.append(dialog);
  dialog.showModal();
  for (const body of dialog.querySelectorAll('.dialog-body')) body.scrollTop = 0;
  dialog.querySelector(FIELDS)?.focus();
}
