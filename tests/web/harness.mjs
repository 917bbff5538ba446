// Drives the web edition in headless Chromium and the native program in a
// pseudo-terminal, and reads both screens through the same terminal
// emulator, so that a test compares the page with the program it is built
// from.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const webPage = process.env.VUREROZ_WEB_PAGE || path.join(root, 'build-web/vureroz.html');
export const nativeProgram = process.env.VUREROZ_BINARY || path.join(root, 'build/vureroz');
// The sample as its generator writes it, never examples/hero.voq, which a
// player may have changed by playing on it.
const sampleDirectory = fs.mkdtempSync(path.join(os.tmpdir(), 'vureroz-sample-'));
export const sample = path.join(sampleDirectory, 'hero.voq');
execFileSync('python3', [path.join(root, 'examples/make_hero.py'), sample]);
process.on('exit', () => fs.rmSync(sampleDirectory, {recursive: true, force: true}));
// How long a page may take to get to a state before the test counts it as
// stuck: a run beside builds on a busy machine took seconds for a step that
// takes milliseconds on a quiet one.
export const patience = 30000;
const xtermDir = path.join(root, 'node_modules/@xterm/xterm');

// The browser the player has: Debian's, or CHROMIUM named in the environment.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return '/usr/bin/chromium';
}

export function temporaryDirectory(prefix = 'vureroz-web-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A picture of the page for a person to look at, kept in the folder that
// VUREROZ_WEB_PICTURES names; without it none is taken, since a capture
// waits for a frame that headless Chromium on a busy machine once took
// minutes to give.
export async function keepPicture(page, name) {
  const folder = process.env.VUREROZ_WEB_PICTURES;
  if (!folder) return;
  fs.mkdirSync(folder, {recursive: true});
  await page.screenshot({path: path.join(folder, name)});
}

export async function launchBrowser() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const userDataDir = temporaryDirectory('vureroz-chromium-');
  // Chromium makes a path of a file's name through the locale's character
  // set: in the C locale a name outside ASCII has none, and the file input
  // is never given the file.
  const env = {...process.env, LC_ALL: 'C.UTF-8'};
  const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: true, args,
                                          userDataDir, env});
  browser.once('disconnected', () => {
    // Chromium may still be writing there as it goes.
    try {
      fs.rmSync(userDataDir, {recursive: true, force: true, maxRetries: 10, retryDelay: 100});
    } catch (ignored) {
      // A folder in the temporary directory is no harm.
    }
  });
  return browser;
}

// The screen as rows of text (blanks as spaces, all 80 columns) and the
// foreground colour of every cell that shows a glyph.
async function readScreen(page) {
  return page.$$eval('.xterm-rows > div', rows => rows.map(row => {
    let text = '';
    const colours = [];
    const walk = node => {
      if (node.nodeType === Node.TEXT_NODE) {
        // The cursor's cell takes the cursor's colours, which only a focused
        // terminal shows.
        const cell = node.parentElement;
        const colour = cell.classList.contains('xterm-cursor') ? null : getComputedStyle(cell).color;
        for (const character of node.textContent) {
          text += character === '\u00a0' ? ' ' : character;
          colours.push(character === ' ' || character === '\u00a0' ? null : colour);
        }
      } else {
        node.childNodes.forEach(walk);
      }
    };
    walk(row);
    return {text: text.padEnd(80, ' '), colours};
  }));
}

export function screenText(screen) {
  return screen.map(row => row.text.trimEnd());
}

// The web edition, opened from disk (or from `options.url`), with a download
// folder of its own.
export class WebSession {
  static async open(browser, options = {}) {
    const session = new WebSession();
    session.page = await browser.newPage();
    session.errors = [];
    session.page.on('pageerror', error => session.errors.push(error.message));
    await session.page.setViewport({width: options.width || 1280, height: options.height || 900,
                                    deviceScaleFactor: options.scale || 1,
                                    isMobile: Boolean(options.touch),
                                    hasTouch: Boolean(options.touch)});
    session.downloads = temporaryDirectory('vureroz-downloads-');
    const cdp = await session.page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow',
                                                     downloadPath: session.downloads});
    // The page keeps the focus a player's window has, with other tabs open.
    await cdp.send('Emulation.setFocusEmulationEnabled', {enabled: true});
    if (options.beforeLoad) await options.beforeLoad(session.page);
    await session.page.goto(options.url || pathToFileURL(webPage).href,
                            {waitUntil: options.started === false ? 'domcontentloaded' : 'load'});
    // The page's scripts come after its load: they are inflated first.
    if (options.started !== false) {
      await session.page.waitForFunction(() => document.body.dataset.state === 'idle',
                                         {timeout: patience});
    }
    return session;
  }

  // Opens a file as the page's file input is given it, and waits for the
  // program's first key wait.
  async openFile(file) {
    await this.page.bringToFront();
    const waits = await this.waits();
    await (await this.page.$('input[type=file]')).uploadFile(file);
    await this.settled(waits);
  }

  waits() {
    return this.page.evaluate(() => vurerozTerminal.waits);
  }

  // Returns once the program waits for a key again after `waits` waits, or
  // has ended.
  async settled(waits) {
    await this.page.waitForFunction(
      before => document.body.dataset.state === 'ended' ||
                (vurerozTerminal.waits > before && vurerozTerminal.waiting),
      {timeout: patience, polling: 20}, waits);
  }

  // Each step is what puppeteer types (a string) or presses (['Home'],
  // ['Control', 'ArrowLeft']); the program takes every step before the next.
  // The page in front, and its terminal focused again: a tab sent to the
  // background takes the focus with it.
  async toFront() {
    await this.page.bringToFront();
    await this.page.evaluate(() => {
      vurerozTerminal.term.blur();
      vurerozTerminal.focus();
    });
  }

  async keys(...steps) {
    await this.toFront();
    for (const step of steps) {
      const waits = await this.waits();
      if (typeof step === 'string') {
        await this.page.keyboard.type(step);
      } else {
        const modifiers = step.slice(0, -1);
        for (const key of modifiers) await this.page.keyboard.down(key);
        await this.page.keyboard.press(step[step.length - 1]);
        for (const key of modifiers.reverse()) await this.page.keyboard.up(key);
      }
      await this.settled(waits);
    }
  }

  async screen() {
    await this.toFront();
    await this.page.evaluate(() => new Promise(resolve =>
      requestAnimationFrame(() => requestAnimationFrame(resolve))));
    return readScreen(this.page);
  }

  state() {
    return this.page.evaluate(() => document.body.dataset.state);
  }

  status() {
    return this.page.$eval('#status', element => element.textContent);
  }

  // The bytes of a downloaded file, once the download has finished.
  async downloaded(name, timeout = patience) {
    const file = path.join(this.downloads, name);
    const start = Date.now();
    while (Date.now() - start < timeout) {
      if (fs.existsSync(file) && !fs.existsSync(file + '.crdownload')) return fs.readFileSync(file);
      await new Promise(resolve => setTimeout(resolve, 50));
    }
    throw new Error(`no download of ${name}; the folder holds ${fs.readdirSync(this.downloads)}`);
  }

  downloadNames() {
    return fs.readdirSync(this.downloads).filter(name => !name.endsWith('.crdownload'));
  }

  async close() {
    await this.page.close();
    fs.rmSync(this.downloads, {recursive: true, force: true});
  }
}

// A page with nothing but the same terminal, which shows what another
// program wrote: the native program's screens, read as the page's are.
export async function bareTerminal(browser) {
  const dir = temporaryDirectory('vureroz-bare-');
  const file = path.join(dir, 'bare.html');
  fs.writeFileSync(file, bareTerminalPage());
  const page = await browser.newPage();
  await page.goto(pathToFileURL(file).href);
  return {
    page,
    async show(bytes) {
      // A tab in the background draws nothing.
      await page.bringToFront();
      await page.evaluate(async data => {
        bareTerm.reset();
        await new Promise(resolve => bareTerm.write(new Uint8Array(data), resolve));
        await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      }, [...bytes]);
      return readScreen(page);
    },
    async close() {
      await page.close();
      fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

export function bareTerminalPage(script = '') {
  const href = pathToFileURL(xtermDir).href;
  return `<!DOCTYPE html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="${href}/css/xterm.css">
<script src="${href}/lib/xterm.js"></script></head>
<body style="margin:0;background:#000"><div id="terminal"></div><script>
const bareTerm = new Terminal({rows: 30, cols: 80, scrollback: 0, fontSize: 20, lineHeight: 1,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
  theme: {background: '#000000', foreground: '#aaaaaa'}});
bareTerm.open(document.getElementById('terminal'));
${script}
</script></body></html>`;
}

// The native program in a pseudo-terminal of 30 x 80 that takes 24-bit
// colour and UTF-8, as the page's terminal does, in a folder of its own.
const runningNatives = new Set();

// Ends every native program still running, so that none outlives the tests.
export function stopNativePrograms() {
  for (const session of runningNatives) session.child.kill('SIGKILL');
}

export class NativeSession {
  static async start(directory, argument) {
    const session = new NativeSession();
    session.directory = directory;
    session.output = Buffer.alloc(0);
    const command = `stty rows 30 cols 80 && exec '${nativeProgram}' '${argument}'`;
    const env = {...process.env, TERM: 'xterm-256color', COLORTERM: 'truecolor',
                 LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8'};
    for (const name of ['NO_COLOR', 'STY', 'TMUX', 'ESCDELAY']) delete env[name];
    session.child = spawn('script', ['-q', '-e', '-c', command, '/dev/null'],
                          {cwd: directory, env});
    session.child.stdout.on('data', chunk => {
      session.output = Buffer.concat([session.output, chunk]);
      session.lastOutput = Date.now();
    });
    runningNatives.add(session);
    session.exited = new Promise(resolve => session.child.on('exit', resolve));
    session.exited.then(() => runningNatives.delete(session));
    await session.quiet();
    return session;
  }

  // The program draws a frame only when it is about to wait for a key: once
  // nothing more comes, it waits.
  async quiet(milliseconds = 300) {
    this.lastOutput = this.lastOutput || Date.now();
    while (Date.now() - this.lastOutput < milliseconds) {
      await new Promise(resolve => setTimeout(resolve, 50));
    }
  }

  async keys(...steps) {
    for (const bytes of steps) {
      this.lastOutput = Date.now();
      this.child.stdin.write(bytes);
      await this.quiet();
    }
  }

  async ended() {
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    await this.exited;
    clearTimeout(timer);
  }
}

// One step as the page's keyboard does it and as the bytes xterm sends for it.
export const typed = text => ({web: text, bytes: text});
export const key = (bytes, ...names) => ({web: names, bytes});
export const Enter = key('\r', 'Enter');
export const Home = key('\x1b[H', 'Home');
export const End = key('\x1b[F', 'End');
export const Left = key('\x1b[D', 'ArrowLeft');
export const Insert = key('\x1b[2~', 'Insert');
export const Delete = key('\x1b[3~', 'Delete');
export const Backspace = key('\x7f', 'Backspace');
export const Escape = key('\x1b', 'Escape');
export const CtrlLeft = key('\x1b[1;5D', 'Control', 'ArrowLeft');
export const CtrlEnd = key('\x1b[1;5F', 'Control', 'End');
export const CtrlRight = key('\x1b[1;5C', 'Control', 'ArrowRight');
export const Tab = key('\t', 'Tab');
export const CtrlT = key('\x14', 'Control', 't');
export const CtrlC = key('\x03', 'Control', 'c');
export const F3 = key('\x1bOR', 'F3');
// The page sends the Pause key as a terminal that reports it does.
export const Pause = key('\x1b[57362u', 'Pause');

// The web edition and the native program side by side on one file, for the
// tests of the file that calls this at its top: one browser for all of them,
// with `bare` in it to show the native program's screens as the page's
// terminal shows them, and no native program left running after them. The
// functions find the browser only when a test calls them, so that the file
// may take them apart before it has started.
export function webAndNative() {
  let browser;
  let bare;

  before(async () => {
    browser = await launchBrowser();
    bare = await bareTerminal(browser);
  });

  after(async () => {
    stopNativePrograms();
    await bare?.close();
    await browser?.close();
  });

  // The web edition alone, in the tests' browser.
  function openWeb(options) {
    return WebSession.open(browser, options);
  }

  // The sample under the name given, in a folder of its own for the native
  // program, and the web edition opened on it.
  async function bothOn(name, file = sample, options = {}) {
    const directory = temporaryDirectory();
    const copy = path.join(directory, name);
    fs.copyFileSync(file, copy);
    const web = await WebSession.open(browser, options);
    await web.openFile(copy);
    const native = await NativeSession.start(directory, name);
    return {web, native, directory, copy};
  }

  async function press({web, native}, ...steps) {
    await web.keys(...steps.map(step => step.web));
    await native.keys(...steps.map(step => step.bytes));
  }

  async function assertSameScreens({web, native}) {
    const page = await web.screen();
    const program = await bare.show(native.output);
    assert.deepEqual(screenText(page), screenText(program));
    page.forEach((row, index) => {
      assert.deepEqual(row.colours, program[index].colours, `the colours of row ${index + 1}`);
    });
    return page;
  }

  async function closeBoth({web, native, directory}) {
    native.child.kill('SIGKILL');
    await web.close();
    fs.rmSync(directory, {recursive: true, force: true});
  }

  return {openWeb, bothOn, press, assertSameScreens, closeBoth};
}
