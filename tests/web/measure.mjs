// The web edition's figures: the page's size, the time from opening it to
// the complete menu, and the time from a key to its echo, each beside a
// bare terminal page (the floor). Prints them; run after the page is built
// (scripts/test-web.sh). Pages named as arguments (an older build, say) are
// measured in the same run, in turn with the floor, so that the figures
// compare.
//
// What is measured, on every page alike: from the start of the navigation
// (performance.now() counts from it) to the moment the menu's prompt, the
// last row of its frame, is in the terminal's rows; the file goes in through
// the page's file input as soon as the page has parsed, by the same call.
// The floor runs the page's own terminal script with the page's options and
// font size, reads the file it is given, and writes the native program's
// menu bytes in one write: all it lacks is the program.
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

import {inlineScript, inlineStyle, terminalScript} from '../../cmake/assemble-web-page.mjs';
import {NativeSession, launchBrowser, sample, stopNativePrograms, temporaryDirectory,
        webPage} from './harness.mjs';

const rounds = 9;
const keyPresses = 21;
const menuPrompt = 'Edit which?';
const xtermDir = path.join(path.dirname(webPage), '..', 'node_modules/@xterm/xterm');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// In the page, before any of its own scripts: when the file reached it and
// when the menu was complete, both since the start of the navigation.
const watchForMenu = prompt => {
  window.measured = {};
  document.addEventListener('change', () => {
    window.measured.fileGiven = window.measured.fileGiven ?? performance.now();
  }, true);
  window.menuShown = new Promise(resolve => {
    const look = () => {
      const rows = document.querySelector('.xterm-rows');
      if (!rows || !rows.textContent.includes(prompt)) return false;
      window.measured.menu = performance.now();
      resolve(window.measured);
      return true;
    };
    new MutationObserver((records, observer) => look() && observer.disconnect())
      .observe(document, {subtree: true, childList: true, characterData: true});
  });
};

async function giveFile(page) {
  await (await page.$('input[type=file]')).uploadFile(sample);
}

async function timeToMenu(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchForMenu, menuPrompt);
  await page.goto(url, {waitUntil: 'domcontentloaded'});
  await giveFile(page);
  const shown = await page.evaluate(() => window.menuShown);
  await page.close();
  return shown;
}

// A page at its menu that times, press by press, a key's press to its echo
// in the row `row` of the screen, which then ends with `echo(key)`;
// `cleared` tells when the Backspace after it has been taken.
async function keyEchoes(browser, url, {row, echo, cleared}) {
  const page = await browser.newPage();
  await page.goto(url);
  await giveFile(page);
  await page.waitForFunction(prompt => document.querySelector('.xterm-rows')
    ?.textContent.includes(prompt), {}, menuPrompt);
  const echoes = [];
  return {
    echoes,
    async press(digit) {
      // Only the tab in front draws.
      await page.bringToFront();
      await page.evaluate((index, expected) => {
        window.echoed = new Promise(resolve => {
          const text = () => document.querySelectorAll('.xterm-rows > div')[index].textContent
            .replace(/\u00a0/g, ' ').trimEnd();
          let pressed = 0;
          document.addEventListener('keydown', () => { pressed = performance.now(); },
                                    {capture: true, once: true});
          new MutationObserver((records, observer) => {
            if (pressed && text().endsWith(expected)) {
              observer.disconnect();
              resolve(performance.now() - pressed);
            }
          }).observe(document.querySelector('.xterm-rows'),
                     {subtree: true, childList: true, characterData: true});
        });
      }, row, echo(digit));
      await page.keyboard.type(digit);
      echoes.push(await page.evaluate(() => window.echoed));
      await page.keyboard.press('Backspace');
      await page.waitForFunction((index, expected) => document
        .querySelectorAll('.xterm-rows > div')[index].textContent.replace(/\u00a0/g, ' ')
        .trimEnd().endsWith(expected), {}, row, cleared);
    },
    close: () => page.close(),
  };
}

// The options the page's terminal ends up with, its font fitted to the
// window: the floor takes them all.
async function pageTerminalOptions(browser, file) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(file).href);
  await giveFile(page);
  await page.waitForFunction(() => vurerozTerminal.waiting);
  const options = await page.evaluate(() => {
    const {rows, cols, theme, fontFamily, fontSize, lineHeight, letterSpacing, scrollback,
           cursorBlink, drawBoldTextInBrightColors, screenReaderMode} =
      vurerozTerminal.term.options;
    return {rows, cols, theme, fontFamily, fontSize, lineHeight, letterSpacing, scrollback,
            cursorBlink, drawBoldTextInBrightColors, screenReaderMode};
  });
  await page.close();
  return options;
}

// The floor: the page's terminal alone. It shows the menu once it has read
// the file, and echoes each key on its last row, as "key " and the key.
function bareMenuPage(directory, options, menuBytes) {
  const {screenReaderMode, ...constructed} = options;
  const page = `<!DOCTYPE html><html><head><meta charset="utf-8">
<style>${inlineStyle(fs.readFileSync(path.join(xtermDir, 'css/xterm.css'), 'utf8'))}</style>
</head><body style="margin:0;background:#000">
<input type="file" id="file-input"><div id="terminal"></div>
<script>${inlineScript(terminalScript(xtermDir))}</script>
<script>
const bareTerm = new Terminal(${JSON.stringify(constructed)});
bareTerm.open(document.getElementById('terminal'));
bareTerm.options.screenReaderMode = ${JSON.stringify(screenReaderMode)};
const menu = Uint8Array.from(atob(${JSON.stringify(menuBytes.toString('base64'))}),
                             character => character.charCodeAt(0));
const input = document.getElementById('file-input');
input.addEventListener('change', async () => {
  await input.files[0].arrayBuffer();
  bareTerm.write(menu);
  // As the page does: the focus, whose style and layout cost some ms, after
  // the frame that shows the menu.
  requestAnimationFrame(() => setTimeout(() => bareTerm.focus()));
});
bareTerm.onData(data => bareTerm.write('\\x1b[30;1H\\x1b[Kkey ' + data));
</script></body></html>`;
  const file = path.join(directory, 'bare-menu.html');
  fs.writeFileSync(file, page);
  return pathToFileURL(file).href;
}

const browser = await launchBrowser();
const directory = temporaryDirectory();
try {
  fs.copyFileSync(sample, path.join(directory, 'hero.voq'));
  const native = await NativeSession.start(directory, 'hero.voq');
  const menuBytes = native.output;
  native.child.kill('SIGKILL');

  const pages = process.argv.length > 2 ? process.argv.slice(2) : [webPage];
  const options = await pageTerminalOptions(browser, pages[0]);
  const bareUrl = bareMenuPage(directory, options, menuBytes);
  const urls = [bareUrl, ...pages.map(file => pathToFileURL(file).href)];
  const times = urls.map(() => []);
  // Each round opens every page once, and the order turns from round to
  // round, so that no page always comes first after another's load.
  for (let round = 0; round < rounds; ++round) {
    for (let step = 0; step < urls.length; ++step) {
      const index = (round + step) % urls.length;
      times[index].push(await timeToMenu(browser, urls[index]));
    }
  }
  const typists = [await keyEchoes(browser, bareUrl, {row: 29, echo: digit => 'key ' + digit,
                                                       cleared: 'key'})];
  for (const file of pages) {
    typists.push(await keyEchoes(browser, pathToFileURL(file).href,
                                 {row: 21, echo: digit => ')' + digit, cleared: 'saving)'}));
  }
  // Key by key in turn, so that every page meets the same load.
  for (let press = 0; press < keyPresses; ++press) {
    for (const typist of typists) await typist.press(String(press % 10));
  }
  for (const typist of typists) await typist.close();
  const echoes = typists.map(typist => typist.echoes);

  const ms = value => `${value.toFixed(1)} ms`;
  const spread = values => `${ms(median(values))} (${ms(Math.min(...values))} to ` +
                           `${ms(Math.max(...values))})`;
  const toMenu = index => times[index].map(time => time.menu);
  const fileToMenu = index => times[index].map(time => time.menu - time.fileGiven);
  const report = (index, name) => {
    console.log(name);
    console.log(`  opening to the complete menu, median of ${rounds}: ${spread(toMenu(index))}` +
                (index ? `, ${(median(toMenu(index)) / median(toMenu(0))).toFixed(2)} x the floor`
                       : ''));
    console.log(`  of which from the file given to the menu: ${spread(fileToMenu(index))}`);
    console.log(`  key to its echo, median of ${keyPresses}: ${spread(echoes[index])}`);
  };
  report(0, `the floor: the page's terminal alone, font ${options.fontSize}, writing the same ` +
            `${menuBytes.length} menu bytes`);
  for (const [index, file] of pages.entries()) {
    const html = fs.readFileSync(file);
    report(index + 1, `${file}: ${html.length} bytes (${zlib.gzipSync(html).length} gzipped)`);
  }
} finally {
  stopNativePrograms();
  await browser.close();
  fs.rmSync(directory, {recursive: true, force: true});
}
