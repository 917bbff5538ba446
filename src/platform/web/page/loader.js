// The page carries its scripts and its program gzipped: this inflates them,
// compiles the program once for every file to be opened, runs the scripts,
// and has the program's start compiled ahead in a worker.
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

  // Written straight into the inflater: a Blob around the bytes would copy
  // them first.
  function inflated(id) {
    const inflater = new DecompressionStream('gzip');
    const writer = inflater.writable.getWriter();
    writer.write(bytesOf(id)).catch(() => {});
    writer.close().catch(() => {});
    return inflater.readable;
  }

  function refuse(failure) {
    const status = document.getElementById('status');
    status.textContent = 'This browser cannot run the editor: ' +
                         (failure && failure.message || failure) + '.';
    status.classList.add('failure');
  }

  // Runs in the worker, after the program's script: the program's start to
  // its menu once, on an instance of its own and a file of zeros. Every
  // call the program makes to its page comes to nothing: the worker has no
  // terminal, no keys, no files, and says only how it went: 'warm' once the
  // program waits for its first key, 'failed' if it ended or failed before.
  function warmUp() {
    const scratchFileSize = 400;
    const never = () => new Promise(() => {});
    let told = false;
    const tell = word => {
      if (!told) self.postMessage(word);
      told = true;
    };
    const failed = () => tell('failed');
    const inertPage = {
      writeTerminal: () => {},
      takeTyped: () => null,
      typing: never,
      sleep: never,
      keepFile: never,
      writeStandard: () => {},
      programEnded: failed,
    };
    self.onmessage = ({data: compiled}) => {
      createVureroz({
        vurerozPage: inertPage,
        print: () => {},
        printErr: () => {},
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(compiled, imports).then(receive, failed);
          return {};
        },
        onAbort: failed,
      }).then(module => {
        const name = module.ccall('vureroz_web_program_name', 'string', ['string'],
                                  ['WARM.VOQ']);
        const bytes = module._malloc(scratchFileSize);
        module.HEAPU8.fill(0, bytes, bytes + scratchFileSize);
        module.ccall('vureroz_web_add_file', null, ['string', 'number', 'number'],
                     [name, bytes, scratchFileSize]);
        module._free(bytes);
        module.callMain(['--no-backup', '--', name]);
        tell('warm');
      }).catch(failed);
    };
  }

  // The browser compiles each of the program's functions on its first call,
  // which made the first run some 20 ms slower to its menu than later ones;
  // that code is shared by all the page's threads, so a worker's run, off
  // the page's thread, leaves it compiled for the player's. It is ended as
  // soon as it is done: no thread is left behind.
  function startWarmUp(programScript, compiled) {
    const url = URL.createObjectURL(new Blob(["'use strict';\n", programScript,
                                              '\n;\n(' + warmUp + ')();\n'],
                                             {type: 'text/javascript'}));
    let worker;
    try {
      worker = new Worker(url);
    } catch (refused) {
      URL.revokeObjectURL(url);
      return;
    }
    const end = () => {
      worker.terminate();
      URL.revokeObjectURL(url);
    };
    worker.onmessage = end;
    worker.onerror = end;
    compiled.then(module => worker.postMessage(module), end);
  }

  try {
    const pageScript = new Response(inflated('scripts-data')).blob();
    const programScript = new Response(inflated('program-script-data')).blob();
    const program = new Response(inflated('program-data'),
                                 {headers: {'Content-Type': 'application/wasm'}});
    window.vurerozProgram = WebAssembly.compileStreaming(program);
    window.vurerozProgram.catch(refuse);
    programScript.then(script => startWarmUp(script, window.vurerozProgram), () => {});
    Promise.all([programScript, pageScript])
      .then(([programPart, pagePart]) => {
        const script = document.createElement('script');
        script.src = URL.createObjectURL(new Blob(["'use strict';\n", programPart, '\n;\n',
                                                   pagePart], {type: 'text/javascript'}));
        script.onerror = () => refuse('its scripts did not load');
        document.body.append(script);
      }).catch(refuse);
  } catch (failure) {
    refuse(failure);
  }
})();
