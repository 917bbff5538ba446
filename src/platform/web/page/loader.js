// The page carries its scripts and its program gzipped: this inflates them,
// compiles the program once for every file to be opened, and runs the
// scripts.
'use strict';

(() => {
  function bytesOf(id) {
    const base64 = document.getElementById(id).textContent.trim();
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let index = 0; index < text.length; ++index) bytes[index] = text.charCodeAt(index);
    return bytes;
  }

  function inflated(id) {
    return new Blob([bytesOf(id)]).stream().pipeThrough(new DecompressionStream('gzip'));
  }

  function refuse(failure) {
    const status = document.getElementById('status');
    status.textContent = 'This browser cannot run the editor: ' +
                         (failure && failure.message || failure) + '.';
    status.classList.add('failure');
  }

  try {
    new Response(inflated('scripts-data')).blob().then(scripts => {
      const script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([scripts], {type: 'text/javascript'}));
      script.onerror = () => refuse('its scripts did not load');
      document.body.append(script);
    }).catch(refuse);
    const program = new Response(inflated('program-data'),
                                 {headers: {'Content-Type': 'application/wasm'}});
    window.vurerozProgram = WebAssembly.compileStreaming(program);
    window.vurerozProgram.catch(refuse);
  } catch (failure) {
    refuse(failure);
  }
})();
