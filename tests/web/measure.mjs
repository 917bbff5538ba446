// The web edition's figures: the page's size, the time from opening it to
// the complete menu beside a bare terminal page that writes the same menu
// bytes (the floor), and the time from a key to its echo. Prints them; run
// after the page is built (scripts/test-web.sh).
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
async function keyEchoes(browser) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(webPage).href);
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

  const html = fs.readFileSync(webPage);
  const webUrl = pathToFileURL(webPage).href;
  const bareUrl = bareMenuPage(directory, menuBytes);
  const openSample = async page => (await page.$('input[type=file]')).uploadFile(sample);
  const web = [];
  const bare = [];
  for (let run = 0; run < runs; ++run) {
    web.push(await timeToMenu(browser, webUrl, openSample));
    bare.push(await timeToMenu(browser, bareUrl));
  }
  const echoes = await keyEchoes(browser);
  const ms = value => `${value.toFixed(1)} ms`;
  console.log(`vureroz.html: ${html.length} bytes (${zlib.gzipSync(html).length} gzipped)`);
  console.log(`opening the page to the complete menu, median of ${runs}: ${ms(median(web))}` +
              ` (range ${ms(Math.min(...web))} to ${ms(Math.max(...web))})`);
  console.log(`bare terminal page writing the same ${menuBytes.length} menu bytes: ` +
              `${ms(median(bare))} (range ${ms(Math.min(...bare))} to ${ms(Math.max(...bare))})`);
  console.log(`key to its echo, median of ${echoes.length}: ${ms(median(echoes))}` +
              ` (range ${ms(Math.min(...echoes))} to ${ms(Math.max(...echoes))})`);
} finally {
  stopNativePrograms();
  await browser.close();
  fs.rmSync(directory, {recursive: true, force: true});
}
