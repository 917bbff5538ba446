// The files of the page: the one the player opens, and every file the
// program writes, kept until it is written back to the player's file (where
// the browser gave the page one to write) or downloaded.
'use strict';

const vurerozFiles = (() => {
  const input = document.getElementById('file-input');
  const openButton = document.getElementById('open');
  const downloads = document.getElementById('downloads');
  const canPick = typeof window.showOpenFilePicker === 'function';
  const canPickSave = typeof window.showSaveFilePicker === 'function';

  // name -> {bytes, handle, unsaved, button}
  let entries = new Map();
  // Files the player opened through a picker get their changes written back,
  // and a file saved under another name gets a picker of its own.
  let writesBack = false;
  let opened = () => {};

  function named(name, bytes, handle) {
    return {name, bytes, handle};
  }

  async function openFromPicker() {
    let handle;
    try {
      [handle] = await window.showOpenFilePicker({multiple: false});
    } catch (cancelled) {
      return;
    }
    const file = await handle.getFile();
    opened(named(file.name, new Uint8Array(await file.arrayBuffer()), handle));
  }

  async function openFromFile(file, handle) {
    opened(named(file.name, new Uint8Array(await file.arrayBuffer()), handle || null));
  }

  openButton.addEventListener('click', () => {
    if (canPick) {
      openFromPicker();
    } else {
      input.click();
    }
  });
  input.addEventListener('change', () => {
    if (input.files.length) openFromFile(input.files[0]);
    input.value = '';
  });

  document.addEventListener('dragover', event => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', event => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const item = [...event.dataTransfer.items].find(each => each.kind === 'file');
    if (!item) return;
    const file = item.getAsFile();
    // The handle is to be had only during the drop event itself.
    const handlePromise = typeof item.getAsFileSystemHandle === 'function'
      ? item.getAsFileSystemHandle().catch(() => null) : Promise.resolve(null);
    handlePromise.then(handle => openFromFile(file, handle && handle.kind === 'file' ? handle : null));
  });

  window.addEventListener('beforeunload', event => {
    if (![...entries.values()].some(entry => entry.unsaved)) return;
    event.preventDefault();
    event.returnValue = '';
  });

  function download(entry) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([entry.bytes], {type: 'application/octet-stream'}));
    link.download = entry.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    entry.unsaved = false;
  }

  function showDownloadButton(entry) {
    if (entry.button) return;
    entry.button = document.createElement('button');
    entry.button.type = 'button';
    entry.button.className = 'download';
    entry.button.textContent = 'Download ' + entry.name;
    entry.button.addEventListener('click', () => {
      download(entry);
      vurerozTerminal.focus();
    });
    downloads.append(entry.button);
  }

  async function writeBack(entry) {
    if (await entry.handle.queryPermission({mode: 'readwrite'}) !== 'granted' &&
        await entry.handle.requestPermission({mode: 'readwrite'}) !== 'granted') {
      throw new Error('the browser did not allow writing the file');
    }
    const writable = await entry.handle.createWritable();
    await writable.write(entry.bytes);
    await writable.close();
  }

  // A file the program made under a name of the player's: a picker offers
  // that name; without one it stays for a download.
  async function pickNewFile(name) {
    if (!writesBack || !canPickSave) return null;
    try {
      return await window.showSaveFilePicker({suggestedName: name});
    } catch (cancelled) {
      return null;
    }
  }

  return {
    // Calls `callback` with {name, bytes, handle} for every file opened.
    onOpen(callback) { opened = callback; },

    // The file the program starts with; the files of the one before are
    // left behind.
    begin(file) {
      for (const entry of entries.values()) entry.button && entry.button.remove();
      entries = new Map([[file.name, {name: file.name, bytes: file.bytes, handle: file.handle,
                                      unsaved: false, button: null}]]);
      writesBack = Boolean(file.handle);
    },

    // The program's durable point: the whole file as it is now. Resolves to
    // the reason it could not be written back, or null.
    async keep(name, bytes) {
      let entry = entries.get(name);
      if (!entry) {
        entry = {name, bytes, handle: await pickNewFile(name), unsaved: false, button: null};
        entries.set(name, entry);
      }
      entry.bytes = bytes;
      entry.unsaved = true;
      showDownloadButton(entry);
      if (!entry.handle) return null;
      try {
        await writeBack(entry);
        entry.unsaved = false;
        return null;
      } catch (failure) {
        return 'the file could not be written back: ' + (failure.message || failure.name);
      }
    },

    // The end of the program: what is not written back yet is downloaded.
    finish() {
      for (const entry of entries.values()) if (entry.unsaved) download(entry);
    },

    unsavedNames() {
      return [...entries.values()].filter(entry => entry.unsaved).map(entry => entry.name);
    },
  };
})();
