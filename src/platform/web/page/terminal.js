// The terminal in the page: 30 rows of 80 columns in the PC's colours, scaled
// to the window, and the keys typed into it, queued for the program.
'use strict';

const vurerozTerminal = (() => {
  const rows = 30;
  const columns = 80;
  // The terminal's own ANSI colours are the PC palette too, so that nothing
  // drawn in them looks different from the grid's 24-bit colours.
  const theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };
  // What a terminal that reports the Pause key sends for it; the key decoder
  // takes it as Ctrl-Break.
  const pauseKey = '\x1b[57362u';
  const measuredFontSize = 20;
  const smallestFontSize = 6;

  const term = new Terminal({
    rows, columns, cols: columns,
    theme,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, Menlo, "Courier New", monospace',
    fontSize: measuredFontSize,
    lineHeight: 1,
    letterSpacing: 0,
    scrollback: 0,
    cursorBlink: true,
    allowProposedApi: false,
    drawBoldTextInBrightColors: false,
  });
  const encoder = new TextEncoder();
  const typed = [];
  let wakeTyping = null;
  // How often the program has waited for a key: the page's tests tell by it
  // that the program has taken what they typed.
  let waits = 0;

  function queue(text) {
    typed.push(encoder.encode(text));
    if (wakeTyping) {
      const wake = wakeTyping;
      wakeTyping = null;
      wake();
    }
  }

  term.onData(queue);
  // Pause and Ctrl+Pause (which browsers call Cancel) send nothing from the
  // terminal itself.
  term.attachCustomKeyEventHandler(event => {
    if (event.code !== 'Pause' && event.key !== 'Pause' && event.key !== 'Cancel') return true;
    if (event.type === 'keydown') queue(pauseKey);
    event.preventDefault();
    return false;
  });

  let audio = null;
  term.onBell(() => {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const volume = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      volume.gain.value = 0.05;
      tone.connect(volume).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (ignored) {
      // A page without sound keeps working without the bell.
    }
  });

  // The largest font at which all 80 x 30 cells fit the stage.
  function fit(stage) {
    term.options.fontSize = measuredFontSize;
    const screen = stage.querySelector('.xterm-screen');
    if (!screen || screen.offsetWidth === 0) return;
    const scale = Math.min(stage.clientWidth / screen.offsetWidth,
                           stage.clientHeight / screen.offsetHeight);
    const size = Math.max(smallestFontSize, Math.floor(measuredFontSize * scale * 4) / 4);
    term.options.fontSize = size;
  }

  return {
    term,
    open(element) {
      term.open(element);
      const stage = element.parentElement;
      fit(stage);
      window.addEventListener('resize', () => fit(stage));
    },
    // A fresh screen and no keys left from before, for the next program.
    reset() {
      term.reset();
      typed.length = 0;
      wakeTyping = null;
    },
    focus() { term.focus(); },
    write(bytes) { term.write(bytes); },
    takeTyped() { return typed.length ? typed.shift() : null; },
    // Resolves once a key is waiting.
    typing() {
      if (typed.length) return Promise.resolve();
      waits += 1;
      return new Promise(resolve => { wakeTyping = resolve; });
    },
    get waits() { return waits; },
    get waiting() { return wakeTyping !== null; },
  };
})();
