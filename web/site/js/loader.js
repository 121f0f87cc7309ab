// Opening a file: from the file picker, or dropped anywhere on the page.
// The file is read whole into an ArrayBuffer.

// Calls onFile(name, buffer) for each file chosen; onStart(name) as soon
// as one is chosen, before it is read (the page's timing starts there);
// onError(message) if it cannot be read.
// Only the file chosen last is handed on, should an earlier one finish
// reading after it.
export function watchForFiles(input, { onStart, onFile, onError }) {
  let latest = 0;
  const open = async (file) => {
    if (!file) {
      return;
    }
    const mine = ++latest;
    onStart(file.name);
    try {
      const buffer = await file.arrayBuffer();
      if (mine === latest) {
        onFile(file.name, buffer);
      }
    } catch (error) {
      if (mine === latest) {
        onError(`cannot read ${file.name}: ${error?.message ?? error}`);
      }
    }
  };
  input.addEventListener('change', () => {
    open(input.files[0]);
    input.value = '';
  });
  const body = document.body;
  body.addEventListener('dragover', (event) => {
    event.preventDefault();
    body.classList.add('dragging');
  });
  body.addEventListener('dragleave', (event) => {
    if (event.target === body || !body.contains(event.relatedTarget)) {
      body.classList.remove('dragging');
    }
  });
  body.addEventListener('drop', (event) => {
    event.preventDefault();
    body.classList.remove('dragging');
    open(event.dataTransfer?.files?.[0]);
  });
}
