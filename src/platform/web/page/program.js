// Runs the program on each file the player opens: a fresh instance of it,
// with the file's name as its command line, on the page's terminal.
'use strict';

(() => {
  const status = document.getElementById('status');
  const guide = document.getElementById('guide');
  const guideText = document.getElementById('guide-text');
  let current = null;

  function tell(text, failure) {
    status.textContent = text;
    status.classList.toggle('failure', Boolean(failure));
  }

  function setState(state) {
    document.body.dataset.state = state;
  }

  function showGuide(shown) {
    guide.hidden = !shown;
    if (!shown) vurerozTerminal.focus();
  }

  document.getElementById('guide-link').addEventListener('click', event => {
    event.preventDefault();
    showGuide(true);
  });
  document.getElementById('guide-close').addEventListener('click', event => {
    event.preventDefault();
    showGuide(false);
  });
  document.getElementById('guide-save').href =
    URL.createObjectURL(new Blob([guideText.textContent], {type: 'text/plain'}));

  // What ends one program: its own end, or a failure of the page or module.
  function ended(run, exitStatus) {
    if (current !== run || run.over) return;
    run.over = true;
    current = null;
    vurerozFiles.finish();
    spare = spare || prepareInstance();
    setState('ended');
    const again = ' Open a character file to edit again.';
    if (run.errors.length) {
      tell(run.errors.join(' ') + ' \u2014 VUREROZ.TXT, the guide linked above, tells more.' + again,
           true);
    } else if (exitStatus !== 0) {
      tell('The editor stopped (exit status ' + exitStatus + ').' + again, true);
    } else {
      tell('The editor has ended.' + again);
    }
  }

  // An instance of the program made before it is needed, so that a file
  // opened starts at once. Its calls go to the run that takes it.
  function prepareInstance() {
    let run = null;
    const page = {
      writeTerminal: bytes => vurerozTerminal.write(bytes),
      takeTyped: () => vurerozTerminal.takeTyped(),
      typing: () => vurerozTerminal.typing(),
      keepFile: async (name, bytes) => {
        const refusal = await vurerozFiles.keep(name, bytes);
        if (!refusal && run === current) {
          tell(vurerozFiles.unsavedNames().includes(name)
            ? name + ' changed: it is downloaded when the editor ends, or now with its button.'
            : name + ' written back.');
        }
        return refusal;
      },
      writeStandard: (stream, text) => {
        if (stream === 2) {
          console.error(text);
          run.errors.push(text.trim());
        } else {
          console.log(text);
        }
      },
      programEnded: exitStatus => setTimeout(() => ended(run, exitStatus)),
    };
    const ready = createVureroz({
      vurerozPage: page,
      print: text => console.log(text),
      printErr: text => console.error(text),
      onAbort: what => setTimeout(() => {
        if (!run) return;
        run.errors.push('The editor failed: ' + what + '.');
        ended(run, 1);
      }),
    });
    return {ready, take: taker => { run = taker; }};
  }
  let spare = null;

  async function start(file) {
    if (current && !current.over) {
      if (!window.confirm('The editor is still running on ' + current.name +
                          '; changes not saved there are lost. Open ' + file.name + '?')) {
        return;
      }
      ended(current, 0);
    }
    const run = {name: file.name, over: false, errors: []};
    current = run;
    vurerozFiles.begin(file);
    vurerozTerminal.reset();
    showGuide(false);
    setState('running');
    tell('Editing ' + file.name + '.');

    const instance = spare || prepareInstance();
    spare = null;
    instance.take(run);
    try {
      const module = await instance.ready;
      if (run !== current) return;
      const bytes = module._malloc(Math.max(file.bytes.length, 1));
      module.HEAPU8.set(file.bytes, bytes);
      module.ccall('vureroz_web_add_file', null, ['string', 'number', 'number'],
                   [file.name, bytes, file.bytes.length]);
      module._free(bytes);
      vurerozTerminal.focus();
      // No FILE.bak: the browser lets the page make no file beside the
      // player's, and one kept in the page's memory would go with the page.
      // "--" before the name, so that a file whose name starts like an
      // option opens.
      module.callMain(['--no-backup', '--', file.name]);
    } catch (failure) {
      run.errors.push('The editor failed: ' + (failure.message || failure) + '.');
      ended(run, 1);
    }
  }

  vurerozTerminal.open(document.getElementById('terminal'));
  vurerozFiles.onOpen(start);
  setState('idle');
  spare = prepareInstance();
})();
