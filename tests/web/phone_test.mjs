// The page on a phone, held upright and sideways, and to a screen reader:
// what the view shows after each frame, what is said of each frame, and
// which keys stay the program's.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {describe, test} from 'node:test';

import {CtrlEnd, CtrlLeft, CtrlRight, Enter, Tab, keepPicture, sample, screenText, typed,
        webAndNative} from './harness.mjs';

const {openWeb, bothOn, press, assertSameScreens, closeBoth} = webAndNative();

const upright = {width: 390, height: 844, touch: true, scale: 3};
const sideways = {width: 844, height: 390, touch: true, scale: 3};

// Where the stage stands scrolled, and the screen and the cursor's cell in
// it, in the stage's own coordinates (0 is its left edge as seen).
function view(web) {
  return web.page.evaluate(() => {
    const stage = document.getElementById('stage');
    const stageBox = stage.getBoundingClientRect();
    const box = stage.querySelector('.xterm-screen').getBoundingClientRect();
    const cellWidth = box.width / 80;
    const cellHeight = box.height / 30;
    const buffer = vurerozTerminal.term.buffer.active;
    const left = box.left - stageBox.left;
    const top = box.top - stageBox.top;
    return {
      scrollLeft: stage.scrollLeft, scrollTop: stage.scrollTop,
      width: stage.clientWidth, height: stage.clientHeight,
      screen: {left, top, right: left + box.width, bottom: top + box.height},
      cursor: {left: left + buffer.cursorX * cellWidth, right: left + (buffer.cursorX + 1) * cellWidth,
               top: top + buffer.cursorY * cellHeight,
               bottom: top + (buffer.cursorY + 1) * cellHeight},
      cursorRow: buffer.cursorY,
    };
  });
}

async function frames(web, count = 2) {
  for (let index = 0; index < count; ++index) {
    await web.page.evaluate(() => new Promise(resolve => requestAnimationFrame(resolve)));
  }
}

function assertCursorShown(seen, what) {
  assert.ok(seen.cursor.left >= -0.5 && seen.cursor.right <= seen.width + 0.5 &&
            seen.cursor.top >= -0.5 && seen.cursor.bottom <= seen.height + 0.5,
            `${what}: the cursor at ${JSON.stringify(seen.cursor)} in ${seen.width} x ` +
            `${seen.height}`);
}

// The lines the page's own live region holds now.
function spoken(web) {
  return web.page.$$eval('#spoken > *', lines => lines.map(line => line.textContent));
}

async function accessibleNodes(web) {
  const cdp = await web.page.createCDPSession();
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  return nodes.filter(node => !node.ignored).map(node => ({
    role: node.role?.value, name: node.name?.value || '',
  }));
}

describe('the page on a phone and to a screen reader', {timeout: 600000}, () => {
  test('shows the line of the cursor from its first column after each frame, upright',
       async () => {
    const web = await openWeb(upright);
    await web.openFile(sample);
    // The menu's prompt runs past the view: the view goes as far as its cursor.
    await frames(web);
    assertCursorShown(await view(web), 'the menu');
    // The name editor and the dialogue's question read single keys, with
    // the cursor hidden.
    for (const [what, steps, prompt] of [
      ['New value?', ['12', ['Enter']], 'New value?'],
      ['the name editor', ['52', ['Enter'], '1', ['Enter']], null],
      ['the save dialogue', ['Zed', ['Enter'], 'x', '0', ['Enter']], null],
      ['the file name', ['Y'], 'Please enter the filename you wish to use.'],
    ]) {
      await web.keys(...steps);
      await frames(web);
      const seen = await view(web);
      assert.equal(seen.scrollLeft, 0, what);
      assert.ok(seen.screen.left >= 0, `${what}: the screen starts at ${seen.screen.left}`);
      if (prompt) {
        assertCursorShown(seen, what);
        const row = screenText(await web.screen())[seen.cursorRow];
        assert.ok(row.startsWith(prompt), `${what}: ${row}`);
      }
      await keepPicture(web.page, `upright-${what.replace(/\W+/g, '-')}.png`);
    }

    // A swipe of the player's stays until the next frame.
    await web.page.evaluate(() => { document.getElementById('stage').scrollLeft = 60; });
    await frames(web, 4);
    assert.equal((await view(web)).scrollLeft, 60);
    await web.keys('a');
    await frames(web);
    assert.equal((await view(web)).scrollLeft, 0);
    await web.close();
  });

  test('fits all 30 rows and 80 columns on a phone held sideways, and says so upright',
       async () => {
    for (const [what, size] of [['sideways', sideways], ['upright', upright]]) {
      const web = await openWeb(size);
      const words = await web.page.$eval('#status', element => element.innerText);
      assert.match(words, /sideways/, what);
      assert.doesNotMatch(words, /drop|Alt\+O/, what);
      if (what === 'sideways') {
        await web.openFile(sample);
        await web.keys('12', ['Enter']);
        await frames(web);
        const seen = await view(web);
        assert.deepEqual([seen.scrollLeft, seen.scrollTop], [0, 0]);
        assert.ok(seen.screen.left >= 0 && seen.screen.top >= 0 &&
                  seen.screen.right <= seen.width + 0.5 && seen.screen.bottom <= seen.height + 0.5,
                  JSON.stringify(seen));
        const fontSize = await web.page.evaluate(() => vurerozTerminal.term.options.fontSize);
        assert.ok(fontSize >= 10, `a font of ${fontSize} px`);
        // The key row is still there, beside the screen.
        const keys = await web.page.$eval('#keys', element => {
          const box = element.getBoundingClientRect();
          return {left: box.left, bottom: box.bottom, hidden: element.hidden};
        });
        assert.ok(!keys.hidden && keys.left >= seen.screen.right && keys.bottom <= 390,
                  JSON.stringify(keys));
        await keepPicture(web.page, 'sideways.png');
      }
      await web.close();
    }
  });

  test('says each changed row as a line of its own and the prompt last', async () => {
    const web = await openWeb();
    await web.openFile(sample);
    let lines = await spoken(web);
    // Each row in turn; the items of the menu's two columns apart.
    assert.deepEqual(lines.slice(0, 4), ['Character Name Aldric the Bold', '2. Current Strength 16',
                                         '21. Resist Fire Level 2', '3. Current Intelligence 12']);
    assert.ok(lines.includes('9. Normal Dexterity 15'), lines.join('\n'));
    assert.equal(lines.length, 20 + 9 + 1);
    assert.equal(lines.at(-1), 'Edit which? (0 to save and quit, 100 to quit without saving)');

    await web.keys('12', ['Enter']);
    assert.deepEqual(await spoken(web), ['12. Maximum Hitpoints: 52', 'New value?']);
    // A frame that changes no row's text says nothing again.
    await web.page.$eval('#spoken > *', line => { line.dataset.said = 'yes'; });
    await web.keys(['Home'], ['Insert']);
    assert.equal(await web.page.$eval('#spoken > *', line => line.dataset.said), 'yes');
    await web.keys('60', ['Enter']);
    lines = await spoken(web);
    assert.ok(lines.includes('12. Maximum Hitpoints 60'), lines.join('\n'));
    assert.equal(lines.at(-1), 'Edit which? (0 to save and quit, 100 to quit without saving)');
    assert.ok(!lines.some(line => line.includes('6060')), lines.join('\n'));

    // The terminal's own live region, which says what is drawn in the order
    // it is drawn, is not to be heard; the rows are there to read.
    let names = '';
    // The rows as drawn, blanks and all, which the page's own lines are not.
    const rows = / Character Name {2,}Aldric the Bold/;
    for (let tries = 0; tries < 50 && !rows.test(names); ++tries) {
      await new Promise(resolve => setTimeout(resolve, 100));
      names = (await accessibleNodes(web)).map(node => node.name).join('\n');
    }
    assert.match(names, rows);
    assert.doesNotMatch(names, /Dexterity ?15 ?21\.|6060/);
    await web.close();
  });

  test('names the screen, and tells where its keys go how to leave it', async () => {
    const web = await openWeb();
    await web.openFile(sample);
    const nodes = await accessibleNodes(web);
    assert.ok(nodes.some(node => node.role === 'region' && /editor's screen/.test(node.name)),
              JSON.stringify(nodes.filter(node => node.name).slice(0, 12)));
    const input = nodes.find(node => node.role === 'textbox');
    assert.match(input.name, /Alt\+O/);
    await web.close();
  });

  test('keeps the keys the program reads from the browser, and F11 and F12 for it', async () => {
    const web = await openWeb();
    await web.openFile(sample);
    await web.page.evaluate(() => {
      window.seenKeys = [];
      window.addEventListener('keydown', event => {
        if (event.key !== 'Shift') window.seenKeys.push([event.shiftKey ? 'Shift+' + event.key : event.key,
                              event.defaultPrevented]);
      });
    });
    const keys = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'PageUp',
                  'PageDown', 'Home', 'End', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown',
                  'Insert', 'Delete', 'Backspace'];
    for (const name of keys) await web.keys([name]);
    await web.keys(['Shift', 'Tab']);
    for (const name of ['F11', 'F12']) await web.page.keyboard.press(name);
    const seen = await web.page.evaluate(() => window.seenKeys);
    assert.deepEqual(seen, [...keys.map(name => [name, true]), ['Shift+Tab', true],
                            ['F11', false], ['F12', false]]);
    // They reached the program all the same: the menu still asks.
    assert.match(screenText(await web.screen())[21], /Edit which\?/);
    await web.close();
  });

  test('gives the keys a phone lacks in whole groups, each as the keyboard sends it',
       async () => {
    const both = await bothOn('hero.voq', sample, upright);
    const {web} = both;
    const arrows = await web.page.$$eval('#keys button', buttons => buttons
      .filter(button => ['Left', 'Up', 'Down', 'Right'].includes(button.dataset.key))
      .map(button => button.getBoundingClientRect().top));
    assert.equal(arrows.length, 4);
    assert.equal(new Set(arrows).size, 1, `the arrows stand at ${arrows}`);

    await press(both, typed('12'), Enter, typed('123 456 789'));
    for (const [label, step] of [['Ctrl-Left', CtrlLeft], ['Ctrl-Left', CtrlLeft],
                                 ['Ctrl-Right', CtrlRight], ['Ctrl-End', CtrlEnd],
                                 ['Tab', Tab]]) {
      const waits = await web.waits();
      await web.page.tap(`#keys button[data-key="${label}"]`);
      await web.settled(waits);
      await both.native.keys(step.bytes);
    }
    await assertSameScreens(both);
    await closeBoth(both);
  });

  test('fits the guide to a phone, with a way back wherever it is scrolled',
       async () => {
    const web = await openWeb(upright);
    const viewport = await web.page.$eval('meta[name="viewport"]', element => element.content);
    assert.match(viewport, /interactive-widget=resizes-content/);
    await web.page.tap('#guide-link');
    const wide = await web.page.$eval('#guide', element => element.scrollWidth);
    assert.ok(wide <= 390, `the guide is ${wide} px wide`);
    await web.page.$eval('#guide', element => { element.scrollTop = element.scrollHeight; });
    await frames(web);
    const backs = await web.page.$$eval('#guide .guide-close', links => links.map(link => {
      const box = link.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= window.innerHeight &&
             document.elementFromPoint(box.left + 2, box.top + box.height / 2) === link;
    }));
    assert.ok(backs.some(Boolean), `ways back in view at the end: ${backs}`);
    const text = await web.page.$eval('#guide-text', element => element.textContent);
    assert.equal(text, fs.readFileSync(new URL('../../docs/VUREROZ.TXT', import.meta.url), 'utf8'));
    await web.page.tap('#guide .guide-close');
    assert.ok(await web.page.$eval('#guide', element => element.hidden));
    await web.close();
  });
});
