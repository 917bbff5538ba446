// The web edition against the native program: the same keys give the same
// screens (text and colours, read through the same terminal emulator) and
// the same files, byte for byte.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {Backspace, CtrlC, CtrlEnd, CtrlLeft, CtrlT, Delete, End, Enter, Escape, F3, Home, Insert,
        Left, Pause, sample, screenText, typed, webAndNative} from './harness.mjs';

const {openWeb, bothOn, press, assertSameScreens, closeBoth} = webAndNative();

describe('the web edition', {timeout: 600000}, () => {
  test('shows the menu of the sample as the native program does, row by row', async () => {
    const both = await bothOn('hero.voq');
    const screen = await assertSameScreens(both);
    const rows = screenText(screen);
    assert.match(rows[0], /Character Name\s+Aldric the Bold/);
    assert.equal(rows[21], '  Edit which? (0 to save and quit, 100 to quit without saving)');
    // Light cyan, light blue and light green blocks of the PC palette.
    assert.equal(screen[1].colours[0], 'rgb(85, 255, 255)');
    assert.equal(screen[9].colours[0], 'rgb(85, 85, 255)');
    assert.equal(screen[1].colours[41], 'rgb(85, 255, 85)');
    assert.deepEqual(both.web.errors, []);
    await closeBoth(both);
  });

  test('saves an edit in place as the native program does and downloads it at the end',
       async () => {
    const both = await bothOn('hero.voq');
    await press(both, typed('12'), Enter, typed('300'), Enter);
    await assertSameScreens(both);
    await press(both, typed('0'), Enter, typed('N'), typed('y'));
    await both.native.ended();
    assert.equal(await both.web.state(), 'ended');
    assert.match(screenText(await both.web.screen()).join('\n'), /Saving\.\.\. +Done\./);
    const saved = await both.web.downloaded('hero.voq');
    assert.notDeepEqual(saved, fs.readFileSync(sample));
    assert.deepEqual(saved, fs.readFileSync(both.copy));
    assert.match(await both.web.status(), /Open a character file to edit again/);

    // The page opens a file again after the end.
    await both.web.openFile(sample);
    assert.equal(await both.web.state(), 'running');
    assert.match(screenText(await both.web.screen())[0], /Aldric the Bold/);
    await closeBoth(both);
  });

  test('writes a new name at once, offers it for download and warns before closing',
       async () => {
    const both = await bothOn('hero.voq');
    await press(both, typed('1'), Enter, typed('Zed'), Enter, typed('x'));
    await assertSameScreens(both);
    const button = await both.web.page.$('#downloads button');
    assert.equal(await button.evaluate(element => element.textContent), 'Download hero.voq');

    const dialogs = [];
    both.web.page.on('dialog', async dialog => {
      dialogs.push(dialog.type());
      await dialog.dismiss();
    });
    await both.web.page.close({runBeforeUnload: true});
    await new Promise(resolve => setTimeout(resolve, 500));
    assert.deepEqual(dialogs, ['beforeunload']);

    await button.click();
    assert.deepEqual(await both.web.downloaded('hero.voq'), fs.readFileSync(both.copy));
    await press(both, typed('100'), Enter);
    await both.native.ended();
    assert.equal(await both.web.state(), 'ended');
    await closeBoth(both);
  });

  test('saves as another file under the name typed, leaving the opened one alone', async () => {
    const both = await bothOn('hero.voq');
    await press(both, typed('16'), Enter, typed('2'), Enter,
                typed('0'), Enter, typed('Y'), typed('new.voq'), Enter);
    await both.native.ended();
    const created = fs.readdirSync(both.directory).filter(name => name !== 'hero.voq');
    assert.equal(created.length, 1);
    assert.deepEqual(await both.web.downloaded(created[0]), fs.readFileSync(path.join(
      both.directory, created[0])));
    assert.deepEqual(both.web.downloadNames(), created);
    assert.deepEqual(fs.readFileSync(both.copy), fs.readFileSync(sample));
    await closeBoth(both);
  });

  test('shows the error notice, tells the cause and carries the guide it names', async () => {
    const both = await bothOn('hero.voq');
    await press(both, typed('14'), Enter, typed('40000'), Enter,
                typed('0'), Enter, typed('N'), typed('y'));
    const rows = screenText(await assertSameScreens(both));
    assert.ok(rows.some(row => row.includes('VUREROZ.TXT for more information.')));
    await press(both, typed('x'));
    await both.native.ended();
    assert.equal(await both.web.state(), 'ended');
    const status = await both.web.status();
    assert.match(status, /vureroz: item 14 \(CurrentLevel\): 40000 does not fit in 0 to 32767/);
    assert.match(status, /VUREROZ\.TXT/);
    assert.match(both.native.output.toString(), /vureroz: item 14 \(CurrentLevel\): 40000/);
    assert.deepEqual(both.web.downloadNames(), []);

    await both.web.page.click('#guide-link');
    const guide = await both.web.page.$eval('#guide-text', element => element.textContent);
    assert.equal(guide, fs.readFileSync(new URL('../../docs/VUREROZ.TXT', import.meta.url),
                                        'utf8'));
    assert.ok(await both.web.page.$eval('#guide', element => !element.hidden));
    await closeBoth(both);
  });

  test('edits a line with the line editor keys as the native program does', async () => {
    const both = await bothOn('hero.voq');
    await press(both, typed('12'), Enter, typed('12345'), Home, Delete, End, Left, Left);
    await assertSameScreens(both);
    const overwriting = await cursorShape(both.web);
    await press(both, Insert);
    await assertSameScreens(both);
      assert.notEqual(await cursorShape(both.web), overwriting);
    await press(both, typed('9'), CtrlLeft, typed('7'), Backspace, F3, CtrlT, CtrlT, CtrlEnd);
    await assertSameScreens(both);
    await press(both, typed('6'), Escape, typed('41'), Enter);
    await assertSameScreens(both);
    await closeBoth(both);
  });

  test('waits for a key without running', async () => {
    const web = await openWeb();
    await web.openFile(sample);
    // Every callback of a timer or a frame asked for from now on is counted:
    // a wait that polls wakes up several times a second however busy the
    // machine is, while a waiting page asks for none (the cursor's blink
    // runs on an interval set before). The time its tasks take is a second,
    // looser bound, since on a loaded machine other processes stretch it.
    await web.page.evaluate(() => {
      window.wakeUps = 0;
      const counted = callback => (...values) => {
        window.wakeUps += 1;
        return callback(...values);
      };
      for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
        const original = window[name].bind(window);
        window[name] = (callback, ...rest) =>
          original(typeof callback === 'function' ? counted(callback) : callback, ...rest);
      }
    });
    const cdp = await web.page.createCDPSession();
    await cdp.send('Performance.enable');
    const busy = async () => (await cdp.send('Performance.getMetrics')).metrics
      .find(metric => metric.name === 'TaskDuration').value;
    const before = await busy();
    await new Promise(resolve => setTimeout(resolve, 2000));
    const taken = await busy() - before;
    const wakeUps = await web.page.evaluate(() => window.wakeUps);
    assert.ok(wakeUps <= 5, `woke up ${wakeUps} times in 2 s`);
    assert.ok(taken < 0.2, `busy for ${taken} s of 2 s`);
    await web.close();
  });

  for (const [name, breakKey] of [['Ctrl-C', CtrlC], ['Pause', Pause]]) {
    test(`breaks off a line input with ${name}`, async () => {
      const both = await bothOn('hero.voq');
      await press(both, typed('12'), Enter, typed('77'), breakKey);
      const rows = screenText(await assertSameScreens(both));
      assert.equal(rows[23], 'New value? 77*Break*');
      await press(both, typed('x'));
      await both.native.ended();
      assert.equal(await both.web.state(), 'ended');
      assert.deepEqual(both.web.downloadNames(), []);
      await closeBoth(both);
    });
  }
});

// The shape of the cursor as the page draws it, and as the native program
// last set it (DECSCUSR 2 and 4).
function cursorShape(web) {
  return web.page.$eval('.xterm-rows .xterm-cursor', element =>
    [...element.classList].find(name => /^xterm-cursor-(block|underline|bar)$/.test(name)));
}

function nativeCursorShape(native) {
  const shapes = [...native.output.toString('latin1').matchAll(/\x1b\[([24]) q/g)];
  return {2: 'xterm-cursor-block', 4: 'xterm-cursor-underline'}[shapes.at(-1)?.[1]];
}
