// Opening a file: from the file picker, or dropped anywhere on the page.
// The file is read whole into an ArrayBuffer.

// Calls onFile(name, buffer) for each file chosen; onStart(name) as soon
// as one is chosen, before it is read (the page's timing starts there);
// onError(message) if it cannot be read.
export function watchForFiles(input, { onStart, onFile, onError }) {
  const open = async (file) => {
    if (!file) {
      return;
    }
    onStart(file.name);
    try {
      onFile(file.name, await file.arrayBuffer());
    } catch (error) {
      onError(`cannot read ${file.name}: ${error?.message ?? error}`);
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
