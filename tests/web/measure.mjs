// The web edition's figures: the page's size, the time from opening it to
// the complete menu beside a bare terminal page that writes the same menu
// bytes (the floor), and the time from a key to its echo. Prints them; run
// after the page is built (scripts/test-web.sh). Pages named as arguments
// (an older build, say) are measured in the same run, turn about with the
// floor, so that the figures compare.
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

import {NativeSession, bareTerminalPage, launchBrowser, sample, stopNativePrograms,
        temporaryDirectory, webPage} from './harness.mjs';

const runs = 7;
const menuPrompt = 'Edit which?';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Resolves in the page to the time since navigation at which the menu's
// prompt, the last row of its frame, is drawn.
const watchForMenu = prompt => {
  window.menuShown = new Promise(resolve => {
    const look = () => {
      const rows = document.querySelector('.xterm-rows');
      if (rows && rows.textContent.includes(prompt)) {
        resolve(performance.now());
        return true;
      }
      return false;
    };
    new MutationObserver((records, observer) => look() && observer.disconnect())
      .observe(document, {subtree: true, childList: true, characterData: true});
  });
};

async function timeToMenu(browser, url, open) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchForMenu, menuPrompt);
  await page.goto(url, {waitUntil: 'domcontentloaded'});
  if (open) await open(page);
  const shown = await page.evaluate(() => window.menuShown);
  await page.close();
  return shown;
}

// From a key's press in the page to its character on the screen.
async function keyEchoes(browser, file) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => document.body.dataset.state === 'idle');
  await (await page.$('input[type=file]')).uploadFile(sample);
  await page.waitForFunction(prompt => document.querySelector('.xterm-rows')
    ?.textContent.includes(prompt), {}, menuPrompt);
  const echoes = [];
  for (let run = 0; run < 15; ++run) {
    const digit = String(run % 10);
    await page.evaluate(expected => {
      window.echoed = new Promise(resolve => {
        const row = () => document.querySelectorAll('.xterm-rows > div')[21].textContent;
        let pressed = 0;
        document.addEventListener('keydown', () => { pressed = performance.now(); },
                                  {capture: true, once: true});
        new MutationObserver((records, observer) => {
          if (pressed && row().trimEnd().endsWith(expected)) {
            observer.disconnect();
            resolve(performance.now() - pressed);
          }
        }).observe(document.querySelector('.xterm-rows'),
                   {subtree: true, childList: true, characterData: true});
      });
    }, ')' + digit);
    await page.keyboard.type(digit);
    echoes.push(await page.evaluate(() => window.echoed));
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.querySelectorAll('.xterm-rows > div')[21]
      .textContent.replace(/\u00a0/g, ' ').trimEnd().endsWith('saving)'));
  }
  await page.close();
  return echoes;
}

// The bare page carries xterm.js inline, as the web edition does, and writes
// the native program's menu bytes as soon as it has its terminal.
function bareMenuPage(directory, bytes) {
  const xterm = path.join(path.dirname(webPage), '..', 'node_modules/@xterm/xterm');
  const script = fs.readFileSync(path.join(xterm, 'lib/xterm.js'), 'utf8');
  const style = fs.readFileSync(path.join(xterm, 'css/xterm.css'), 'utf8');
  const page = bareTerminalPage(`bareTerm.write(new Uint8Array(${JSON.stringify([...bytes])}));`)
    .replace(/<link[^>]*>/, () => `<style>${style}</style>`)
    .replace(/<script src="[^"]*"><\/script>/, () => `<script>${script}</script>`);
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
  const bareUrl = bareMenuPage(directory, menuBytes);
  const openSample = async page => (await page.$('input[type=file]')).uploadFile(sample);
  const times = pages.map(() => []);
  const bare = [];
  for (let run = 0; run < runs; ++run) {
    for (const [index, file] of pages.entries()) {
      times[index].push(await timeToMenu(browser, pathToFileURL(file).href, openSample));
    }
    bare.push(await timeToMenu(browser, bareUrl));
  }
  const ms = value => `${value.toFixed(1)} ms`;
  const spread = values => `${ms(median(values))} (range ${ms(Math.min(...values))} to ` +
                           `${ms(Math.max(...values))})`;
  console.log(`bare terminal page writing the same ${menuBytes.length} menu bytes, median of ` +
              `${runs}: ${spread(bare)}`);
  for (const [index, file] of pages.entries()) {
    const html = fs.readFileSync(file);
    const echoes = await keyEchoes(browser, file);
    console.log(`${file}: ${html.length} bytes (${zlib.gzipSync(html).length} gzipped)`);
    console.log(`  opening the page to the complete menu, median of ${runs}: ` +
                `${spread(times[index])}` +
                `, ${(median(times[index]) / median(bare)).toFixed(2)} x the bare page`);
    console.log(`  key to its echo, median of ${echoes.length}: ${spread(echoes)}`);
  }
} finally {
  stopNativePrograms();
  await browser.close();
  fs.rmSync(directory, {recursive: true, force: true});
}
