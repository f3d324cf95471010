// Documents chosen or dropped by the user: the page reads the bytes, C++ does the rest.

export const DOCUMENT_TYPES = '.txt,.md,.csv,.docx,.pdf';

function readBase64(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(new Error(`I could not read "${file.name}".`));
    reader.readAsDataURL(file);
  });
}

// Passes the files, in order, to add_documents; resolves when C++ has taken them.
export async function addFiles(fileList, actions) {
  const files = Array.from(fileList ?? []);
  if (files.length === 0) return;
  const payload = [];
  for (const file of files) payload.push({ name: file.name, dataBase64: await readBase64(file) });
  await actions.run('add_documents', { files: payload });
}

// One hidden file chooser shared by the sidebar and the composer.
export function createFileChooser(actions) {
  const input = document.createElement('input');
  input.type = 'file';
  input.multiple = true;
  input.accept = DOCUMENT_TYPES;
  input.hidden = true;
  input.addEventListener('change', () => {
    const chosen = Array.from(input.files ?? []);
    input.value = ''; // choosing the same file again must fire again
    addFiles(chosen, actions).catch((error) => actions.report(error));
  });
  document.body.appendChild(input);
  return { open: () => input.click() };
}
