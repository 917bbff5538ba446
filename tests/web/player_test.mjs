// What the page does around the editor for a player: one run at a time,
// files under the player's own names and where they went, the close
// warning, the keyboard and the screen reader, phones, and the page itself.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {CtrlC, Delete, Enter, Home, NativeSession, keepPicture, key, patience, sample, screenText,
        temporaryDirectory, typed, webAndNative, webPage} from './harness.mjs';

const {openWeb, bothOn, press, assertSameScreens, closeBoth} = webAndNative();

// A file picker with write-back, as Chrome has one, whose permission to
// write the test grants when it likes. Every write that reaches a file is
// kept in `pickerWrites`.
function fakePicker(page) {
  return page.evaluateOnNewDocument(() => {
    window.pickerWrites = [];
    window.permissionAsked = [];
    window.grantAtOnce = false;
    // 'denied' answers the question at once; 'throw' is a browser that will
    // not ask it.
    window.answerAtOnce = null;
    window.showOpenFilePicker = async () => {
      const {name, bytes} = window.nextPick;
      const handle = {
        kind: 'file',
        name,
        getFile: async () => new File([new Uint8Array(bytes)], name),
        queryPermission: async () => (window.grantAtOnce ? 'granted' : 'prompt'),
        requestPermission: () => {
          if (window.answerAtOnce === 'throw') {
            return Promise.reject(new DOMException('User activation is required', 'SecurityError'));
          }
          if (window.answerAtOnce) return Promise.resolve(window.answerAtOnce);
          return new Promise(resolve => window.permissionAsked.push(resolve));
        },
        createWritable: async () => {
          const parts = [];
          return {
            write: async data => { parts.push(...new Uint8Array(data)); },
            close: async () => { window.pickerWrites.push({name, bytes: parts}); },
            abort: async () => {},
          };
        },
      };
      return [handle];
    };
  });
}

async function pick(web, name, file = sample) {
  await web.page.evaluate((pickName, bytes) => { window.nextPick = {name: pickName, bytes}; },
                          name, [...fs.readFileSync(file)]);
  const waits = await web.waits();
  await web.page.click('#open');
  await web.settled(waits);
}

// Opens a second file while the first one's program still runs, saying yes
// to the question whether to leave it.
async function openAnother(web, file) {
  const accept = async dialog => dialog.accept();
  web.page.on('dialog', accept);
  await web.openFile(file);
  web.page.off('dialog', accept);
}

const sleep = milliseconds => new Promise(resolve => setTimeout(resolve, milliseconds));

// What the native program makes of the sample with these keys.
async function nativeResult(...steps) {
  const directory = temporaryDirectory();
  fs.copyFileSync(sample, path.join(directory, 'hero.voq'));
  const native = await NativeSession.start(directory, 'hero.voq');
  await native.keys(...steps.map(step => step.bytes));
  await native.ended();
  const bytes = fs.readFileSync(path.join(directory, 'hero.voq'));
  fs.rmSync(directory, {recursive: true, force: true});
  return bytes;
}

describe('the page around the editor', {timeout: 600000}, () => {
  test('a run left for another file neither writes, draws nor takes keys', async () => {
    const directory = temporaryDirectory();
    const copy = path.join(directory, 'hero.voq');
    fs.copyFileSync(sample, copy);
    const web = await openWeb({beforeLoad: fakePicker});
    await pick(web, 'hero.voq');
    await web.keys('1', ['Enter'], 'Old', ['Enter']);
    // The new name waits for the permission to write it.
    await web.page.keyboard.press('x');
    await web.page.waitForFunction(() => window.permissionAsked.length === 1);

    await openAnother(web, copy);
    await web.page.evaluate(() => window.permissionAsked[0]('granted'));
    await sleep(300);
    assert.deepEqual(await web.page.evaluate(() => window.pickerWrites), []);
    const both = {web, native: await NativeSession.start(directory, 'hero.voq'), directory};
    await press(both, typed('12'), Enter);
    const rows = screenText(await assertSameScreens(both));
    assert.match(rows[0], /Aldric the Bold/);
    await closeBoth(both);
  });

  test('a run broken off and left at once leaves the keys to the next one', async () => {
    const directory = temporaryDirectory();
    fs.copyFileSync(sample, path.join(directory, 'hero.voq'));
    const web = await openWeb({beforeLoad: fakePicker});
    await pick(web, 'hero.voq');
    await web.keys('12', ['Enter'], '7');
    await web.page.evaluate(() => { window.confirm = () => true; });
    // The program pauses after *Break*: the next file comes within the pause.
    await web.page.keyboard.down('Control');
    await web.page.keyboard.press('c');
    await web.page.keyboard.up('Control');
    await web.page.click('#open');
    await sleep(500);
    const both = {web, native: await NativeSession.start(directory, 'hero.voq'), directory};
    await press(both, typed('12'), Enter, typed('5'));
    await assertSameScreens(both);
    await closeBoth(both);
  });

  test('asks before the page closes while the editor runs or a change is not out', async () => {
    for (const [what, steps, warns] of [
      ['the menu, nothing changed', [], true],
      ['a value changed, not saved', ['2', ['Enter'], '99', ['Enter']], true],
      ['ended without saving', ['100', ['Enter']], false],
    ]) {
      const web = await openWeb();
      await web.openFile(sample);
      await web.keys(...steps);
      const dialogs = [];
      web.page.on('dialog', async dialog => {
        dialogs.push(dialog.type());
        await dialog.dismiss();
      });
      await web.page.close({runBeforeUnload: true});
      await sleep(500);
      assert.deepEqual(dialogs, warns ? ['beforeunload'] : [], what);
      if (!web.page.isClosed()) await web.page.close();
    }
  });

  test('opens a file under any name and keeps the name for the download', async () => {
    const steps = [typed('1'), Enter, typed('Zed'), Enter, typed('0'), Enter, typed('N'),
                   typed('y')];
    const expected = await nativeResult(...steps);
    const longName = 'a'.repeat(246) + '.voq';
    for (const [name, downloaded] of [
      ['my hero,2.voq', 'my hero,2.voq'],
      ['hero [copy].voq', 'hero [copy].voq'],
      ['"x".voq', null],
      ['\u65e5\u672c\u8a9e.voq', '\u65e5\u672c\u8a9e.voq'],
      ['\u{1f409}dragon.voq', '\u{1f409}dragon.voq'],
      [' lead.voq', null],
      [longName, 'a'.repeat(146) + '.voq'],
    ]) {
      const directory = temporaryDirectory();
      const file = path.join(directory, name);
      fs.copyFileSync(sample, file);
      const web = await openWeb();
      await web.openFile(file);
      assert.match(screenText(await web.screen())[0], /Aldric the Bold/, name);
      await web.keys(...steps.map(step => step.web));
      assert.equal(await web.state(), 'ended', name);
      // The browser itself may change a few characters of a download's name.
      const names = await waitForDownloads(web);
      assert.equal(names.length, 1, `${name}: ${names}`);
      if (downloaded) assert.equal(names[0], downloaded);
      assert.ok(names[0].endsWith('.voq'), names[0]);
      assert.deepEqual(await web.downloaded(names[0]), expected, name);
      assert.match(await web.status(), new RegExp(
        ' was downloaded; the file you opened is unchanged\\.'), name);
      await web.close();
      fs.rmSync(directory, {recursive: true, force: true});
    }

    // A name in the game's characters is shown as the native program shows it.
    const both = await bothOn('H\u00e9ro.voq');
    await press(both, typed('0'), Enter, typed('N'));
    const rows = screenText(await assertSameScreens(both));
    assert.ok(rows.some(row => row.endsWith(' H\u00e9RO.VOQ?')), rows.join('\n'));
    await closeBoth(both);
  });

  test('writes back where it may, says so and offers the original', async () => {
    const web = await openWeb({beforeLoad: fakePicker});
    await web.page.evaluate(() => { window.grantAtOnce = true; });
    await pick(web, 'hero.voq');
    await web.keys('1', ['Enter'], 'Zed', ['Enter'], 'x');
    assert.equal(await web.status(), 'Written back to hero.voq.');
    const written = await web.page.evaluate(() => window.pickerWrites);
    assert.equal(written.length, 1);
    const renamed = await nativeResult(typed('1'), Enter, typed('Zed'), Enter, typed('x'),
                                       typed('100'), Enter);
    assert.deepEqual(Buffer.from(written[0].bytes), renamed);

    assert.ok(await web.page.evaluate(() => {
      const original = [...document.querySelectorAll('#downloads button')]
        .find(button => button.textContent === 'Download the original');
      original?.click();
      return Boolean(original);
    }));
    assert.deepEqual(await web.downloaded('hero.voq.bak'), fs.readFileSync(sample));
    // The two buttons stand apart.
    const [first, second] = await web.page.$$eval('#downloads button', buttons =>
      buttons.map(button => button.getBoundingClientRect().toJSON()));
    assert.ok(second.left - first.right >= 6 || second.top - first.bottom >= 6,
              `${JSON.stringify(first)} ${JSON.stringify(second)}`);
    await web.keys('100', ['Enter']);
    assert.match(await web.status(), /^The editor has ended\. Written back to hero\.voq\./);
    await web.close();
  });

  for (const answer of ['denied', 'throw']) {
    test(`keeps editing and downloads where the browser gives no leave to write (${answer})`,
         async () => {
      const web = await openWeb({beforeLoad: fakePicker});
      await web.page.evaluate(word => { window.answerAtOnce = word; }, answer);
      await pick(web, 'hero.voq');
      await web.keys('1', ['Enter'], 'Zed', ['Enter'], 'x');
      assert.equal(await web.state(), 'running');
      assert.match(screenText(await web.screen())[21], /Edit which\?/);
      assert.equal(await web.status(), 'The browser did not allow writing hero.voq, so it is ' +
                                       'downloaded when the editor ends, or now with its button.');
      await web.keys('100', ['Enter']);
      const renamed = await nativeResult(typed('1'), Enter, typed('Zed'), Enter, typed('x'),
                                         typed('100'), Enter);
      assert.deepEqual(await web.downloaded('hero.voq'), renamed);
      assert.match(await web.status(), /hero\.voq was downloaded/);
      assert.deepEqual(await web.page.evaluate(() => window.pickerWrites), []);
      await web.close();
    });
  }

  test('tells what became of a file left for another, and keeps its original one file on',
       async () => {
    const directory = temporaryDirectory();
    const other = path.join(directory, 'other.voq');
    const third = path.join(directory, 'third.voq');
    fs.copyFileSync(sample, other);
    fs.copyFileSync(sample, third);
    const earlier = web => web.page.$$eval('#downloads button', buttons => buttons
      .map(button => button.textContent).filter(text => text.includes('earlier')));

    // Written back in place: the original is the only copy left.
    const web = await openWeb({beforeLoad: fakePicker});
    await web.page.evaluate(() => { window.grantAtOnce = true; });
    await pick(web, 'hero.voq');
    await web.keys('1', ['Enter'], 'Zed', ['Enter'], 'x');
    await openAnother(web, other);
    assert.equal(await web.status(), 'Editing other.voq. Written back to hero.voq.');
    assert.deepEqual(await earlier(web), ['Download the original of the earlier hero.voq']);
    await web.page.evaluate(() => [...document.querySelectorAll('#downloads button')]
      .find(button => button.textContent.includes('earlier')).click());
    assert.deepEqual(await web.downloaded('hero.voq.bak'), fs.readFileSync(sample));
    await openAnother(web, third);
    assert.equal(await web.status(), 'Editing third.voq. other.voq is unchanged.');
    assert.deepEqual(await earlier(web), []);
    await web.close();

    // Downloaded as it is left.
    const plain = await openWeb();
    await plain.openFile(sample);
    await plain.keys('1', ['Enter'], 'Zed', ['Enter'], 'x');
    await openAnother(plain, other);
    assert.equal(await plain.status(), 'Editing other.voq. hero.voq was downloaded; the file ' +
                                       'you opened is unchanged.');
    assert.equal((await plain.downloaded('hero.voq')).length, fs.statSync(sample).size);
    await plain.close();
    fs.rmSync(directory, {recursive: true, force: true});
  });

  test('says that a key ends the error notice while it waits', async () => {
    const web = await openWeb();
    await web.openFile(sample);
    await web.keys('14', ['Enter'], '40000', ['Enter'], '0', ['Enter'], 'N', 'y');
    assert.equal(await web.state(), 'running');
    assert.match(await web.status(), /met an error: a key ends it/);
    assert.ok(await web.page.$eval('#status', element => element.classList.contains('failure')));
    await web.keys('x');
    assert.match(await web.status(), /40000 does not fit/);
    await web.close();
  });

  test('shows the rows to a screen reader and lets the keyboard out and into the guide',
       async () => {
    const web = await openWeb();
    await web.openFile(sample);
    const cdp = await web.page.createCDPSession();
    let names = '';
    // The rows as drawn, blanks and all: the page's own live region says
    // them too, each run of blanks one space.
    for (let tries = 0; tries < 50 && !/ {2}Edit which\?/.test(names); ++tries) {
      await sleep(100);
      const tree = await cdp.send('Accessibility.getFullAXTree');
      names = tree.nodes.map(node => node.name?.value || '').join('\n');
    }
    assert.match(names, /Character Name {2,}Aldric the Bold/);
    assert.match(names, / {2}Edit which\?/);

    const focused = () => web.page.evaluate(() => document.activeElement.id ||
                                                  document.activeElement.className);
    await web.keys(['Tab']);
    assert.match(await focused(), /xterm-helper-textarea/);
    await web.page.keyboard.down('Alt');
    await web.page.keyboard.press('KeyO');
    await web.page.keyboard.up('Alt');
    assert.equal(await focused(), 'open');

    await web.page.click('#guide-link');
    await web.page.keyboard.press('PageDown');
    await web.page.waitForFunction(() => document.getElementById('guide').scrollTop > 0);
    await web.page.keyboard.press('Escape');
    assert.ok(await web.page.$eval('#guide', element => element.hidden));
    assert.match(await focused(), /xterm-helper-textarea/);
    await web.close();
  });

  test('fits a phone with a readable screen and the keys it lacks', async () => {
    const both = await bothOn('hero.voq', sample, {width: 390, height: 844, touch: true});
    const {web} = both;
    assert.ok(await web.page.evaluate(() => vurerozTerminal.term.options.fontSize) >= 12);
    assert.ok(await web.page.$eval('#keys', element => !element.hidden));
    await press(both, typed('12'), Enter, typed('123'));
    for (const [label, step] of [['Home', Home], ['Del', Delete]]) {
      const waits = await web.waits();
      await web.page.tap(`#keys button[data-key="${label}"]`);
      await web.settled(waits);
      await both.native.keys(step.bytes);
    }
    await assertSameScreens(both);
    await keepPicture(web.page, 'phone.png');
    await closeBoth(both);

    const desktop = await openWeb();
    assert.ok(await desktop.page.$eval('#keys', element => element.hidden));
    await desktop.page.click('#keys-toggle');
    assert.ok(await desktop.page.$eval('#keys', element => !element.hidden));
    await desktop.close();
  });

  test('refuses a file far larger than any character before reading it, and fails in words',
       async () => {
    const directory = temporaryDirectory();
    const big = path.join(directory, 'big.voq');
    fs.writeFileSync(big, '');
    fs.truncateSync(big, 1024 * 1024 + 1);
    const web = await openWeb();
    await (await web.page.$('input[type=file]')).uploadFile(big);
    await web.page.waitForFunction(() => document.getElementById('status').textContent
      .includes('big.voq'));
    assert.match(await web.status(), /^big\.voq is 1,048,577 bytes: that is no character file/);
    assert.equal(await web.state(), 'idle');

    // A C++ exception that nothing caught reaches the page as a bare number.
    await web.page.evaluate(() => {
      vurerozTerminal.write = () => { throw 1263562024; };
    });
    await (await web.page.$('input[type=file]')).uploadFile(sample);
    await web.page.waitForFunction(() => document.body.dataset.state === 'ended');
    const status = await web.status();
    assert.match(status, /^The editor failed: it met an error inside the program\. /);
    assert.doesNotMatch(status, /\d{5}|Aborted|ASSERTIONS/);
    await web.close();
    fs.rmSync(directory, {recursive: true, force: true});
  });

  // The terminal's script is held back until the test lets it run, so that
  // the file comes while the page's own scripts are up and its terminal is
  // not.
  const holdTerminal = page => page.evaluateOnNewDocument(() => {
    let held;
    Object.defineProperty(window, 'vurerozTerminalScript', {
      configurable: true,
      get: () => held,
      set: loading => {
        held = loading.then(() => new Promise(resolve => { window.releaseTerminal = resolve; }));
      },
    });
  });
  for (const [what, size, shows] of [
    ['opens', null, async web => {
      await web.page.waitForFunction(() => vurerozTerminal.waiting, {timeout: patience});
      // The keys go to the program without a click first.
      await web.page.waitForFunction(() => document.activeElement.classList
        .contains('xterm-helper-textarea'), {timeout: patience});
      assert.match(screenText(await web.screen())[0], /Aldric the Bold/);
    }],
    ['refuses', 1024 * 1024 + 1, async web => {
      await web.page.waitForFunction(() => document.body.dataset.state === 'idle');
      assert.match(await web.status(), /^given\.voq is 1,048,577 bytes: that is no character/);
    }],
  ]) {
    test(`${what} a file given while the page is still starting, once it is up`, async () => {
      const directory = temporaryDirectory();
      const file = path.join(directory, 'given.voq');
      fs.copyFileSync(sample, file);
      if (size) fs.truncateSync(file, size);
      const web = await openWeb({beforeLoad: holdTerminal, started: false});
      await web.page.waitForFunction(() => typeof vurerozFiles !== 'undefined' &&
                                           typeof window.releaseTerminal === 'function');
      await (await web.page.$('input[type=file]')).uploadFile(file);
      await sleep(300);
      assert.equal(await web.state(), undefined);
      await web.page.evaluate(() => window.releaseTerminal());
      await shows(web);
      assert.deepEqual(web.errors, []);
      await web.close();
      fs.rmSync(directory, {recursive: true, force: true});
    });
  }

  // A change of font redraws the whole screen: the first screen comes at
  // the font fitted before the file was opened, and that is the largest
  // that fits.
  for (const [width, height] of [[800, 600], [1280, 900], [1024, 640]]) {
    test(`draws the first screen at the largest font that fits ${width} x ${height}`,
         async () => {
      const web = await openWeb({width, height});
      const fontSize = () => web.page.evaluate(() => vurerozTerminal.term.options.fontSize);
      const fitted = await fontSize();
      await web.openFile(sample);
      assert.equal(await fontSize(), fitted);
      const fits = size => web.page.evaluate(tried => {
        vurerozTerminal.term.options.fontSize = tried;
        const stage = document.getElementById('stage');
        const screen = stage.querySelector('.xterm-screen');
        return screen.offsetWidth <= stage.clientWidth && screen.offsetHeight <= stage.clientHeight;
      }, size);
      assert.ok(await fits(fitted), `${fitted} px fits`);
      assert.ok(!await fits(fitted + 0.25), `${fitted + 0.25} px does not fit`);
      await web.close();
    });
  }

  test('keeps the whole screen in the stage as the header and the status grow', async () => {
    const directory = temporaryDirectory();
    // A long name makes a long Download button, and the header takes two lines.
    const file = path.join(directory, 'the-hero-of-the-northern-marches-saved-game.voq');
    fs.copyFileSync(sample, file);
    const web = await openWeb({width: 800, height: 600});
    await web.openFile(file);
    await web.keys('1', ['Enter'], 'Zed', ['Enter'], 'x');
    // A cause and where the files went can take two lines.
    await web.page.evaluate(() => {
      document.getElementById('status').textContent += ' The editor has ended.'.repeat(4);
      return new Promise(resolve => setTimeout(resolve, 100));
    });
    const [stage, screen, status] = await web.page.evaluate(() =>
      ['#stage', '.xterm-screen', '#status'].map(selector => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return {top: box.top, bottom: box.bottom, height: box.height};
      }));
    assert.ok(status.height > 30, `a status of ${status.height} px`);
    assert.ok(screen.top >= stage.top && screen.bottom <= stage.bottom + 0.5,
              `screen ${screen.top} to ${screen.bottom}, stage ${stage.top} to ${stage.bottom}`);
    await keepPicture(web.page, 'status.png');
    await web.close();
    fs.rmSync(directory, {recursive: true, force: true});
  });

  test('runs only its own script, under a policy, and weighs under 450,000 bytes', async () => {
    assert.ok(fs.statSync(webPage).size <= 450000, `${fs.statSync(webPage).size} bytes`);
    const web = await openWeb();
    const policy = await web.page.$eval('meta[http-equiv="Content-Security-Policy"]',
                                        element => element.content);
    const scripts = policy.split(';').find(part => part.trim().startsWith('script-src'));
    for (const unsafe of ["'unsafe-inline'", "'unsafe-eval'"]) {
      assert.ok(!scripts.split(/\s+/).includes(unsafe), scripts);
    }
    assert.equal(await web.page.$eval('meta[name="color-scheme"]', element => element.content),
                 'dark');
    // Markup that reaches the page by a fault runs nothing.
    const injected = await web.page.evaluate(async () => {
      document.getElementById('downloads').innerHTML =
        '<img src="data:," onerror="window.injected = true">';
      await new Promise(resolve => setTimeout(resolve, 200));
      return window.injected === true;
    });
    assert.equal(injected, false);
    await web.openFile(sample);
    assert.match(screenText(await web.screen())[0], /Aldric the Bold/);
    assert.deepEqual(web.errors, []);
    await web.close();
  });

  test('runs the program to its menu once ahead in a worker that draws nothing and ends',
       async () => {
    let workersEnded = 0;
    const web = await openWeb({beforeLoad: page => {
      page.on('workerdestroyed', () => ++workersEnded);
      return page.evaluateOnNewDocument(() => {
        window.warmUpWords = [];
        const PageWorker = Worker;
        window.Worker = class extends PageWorker {
          constructor(...args) {
            super(...args);
            this.addEventListener('message', ({data}) => window.warmUpWords.push(data));
          }
        };
      });
    }});
    await web.page.waitForFunction(() => window.warmUpWords.length > 0, {timeout: patience});
    const start = Date.now();
    while (workersEnded === 0 && Date.now() - start < 5000) await sleep(50);
    assert.deepEqual(await web.page.evaluate(() => window.warmUpWords), ['warm']);
    assert.equal(workersEnded, 1);
    assert.deepEqual(web.page.workers(), []);
    assert.ok(screenText(await web.screen()).every(row => row === ''));
    assert.match(await web.status(), /^Open a character file/);
    assert.equal(await web.page.$$eval('#downloads button', buttons => buttons.length), 0);
    await web.openFile(sample);
    assert.match(screenText(await web.screen())[0], /Aldric the Bold/);
    assert.deepEqual(web.errors, []);
    await web.close();
  });
});

async function waitForDownloads(web, timeout = patience) {
  const start = Date.now();
  while (Date.now() - start < timeout) {
    const names = web.downloadNames();
    const pending = fs.readdirSync(web.downloads).some(name => name.endsWith('.crdownload'));
    if (names.length && !pending) return names;
    await sleep(50);
  }
  return web.downloadNames();
}
