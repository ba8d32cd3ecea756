'use strict';
// The page shows, pixel for pixel, what the replay host shows for the same keys.

const {test} = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

// Scripts of every mode, typed into the page as a person would type them.
const SCRIPTS = [
  {name: 'calendar', keys: '{shot start}{Right}{Down}{PgDn}{shot moved}{PgUp}{PgUp}{shot back}'},
  {name: 'info', keys: 'I{shot info}{Enter}{shot closed}'},
  {
    name: 'note',
    keys:
      'n{shot editing}Hello {#132}{#148}x{Left}{Bksp}{Enter}two{shot typed}' +
      '{F2}{shot saved}{Left}s{shot missing}',
  },
  {
    name: 'cards',
    keys:
      'c{shot cards}np{shot person}Smith{Enter}John{Down}Main St 1{F2}' +
      '{shot stored}{Up}{Esc}{shot calendar}',
  },
  {
    // 1 November's note has the file that 11 January's would have: N there says
    // so and writes nothing.
    name: 'shared file name',
    keys:
      '{PgUp}nNovember{F2}' +
      '{PgUp}'.repeat(10) +
      '{Down}{Right}{Right}{Right}n{shot in-use}xy{Esc}{shot after}s{shot no-note}',
  },
  {name: 'biorhythm', keys: 'b{shot dates}01 02 1980{shot typed}{F2}{shot chart}{Esc}{shot back}'},
];

const shared = web.useBrowser();

for (const script of SCRIPTS) {
  test(`the page shows the replay host's screens: ${script.name}`, async () => {
    const work = web.tempFolder('dayvane-web-screens-');
    const shots = web.runReplay(path.join(work, 'data'), script.keys, path.join(work, 'shots'));
    const page = await web.openPage(shared.browser, shared.server);
    const compare = async (name) => {
      const differing = await web.canvasDiffersFrom(page, shots, name);
      if (differing !== 0) await web.saveCanvas(page, path.join(work, `${name}-canvas.png`));
      assert.strictEqual(differing, 0, `${script.name}: {shot ${name}} differs (see ${work})`);
    };
    await web.playScript(page, script.keys, compare);
    await compare('final');
    assert.deepStrictEqual(page.errors, []);
    await page.browserContext().close();
    fs.rmSync(work, {recursive: true, force: true});
  });
}

async function pressAltEnter(page) {
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
}

test('the screen keeps the 4:3 shape, sharp and letterboxed, and Alt+Enter goes full screen', async () => {
  const page = await web.openPage(shared.browser, shared.server);
  for (const [width, height] of [
    [1280, 600],
    [500, 700],
  ]) {
    await page.setViewport({width, height});
    // Within the window, 4:3 to a pixel (the old monitor's shape, not 640:350).
    await page.waitForFunction(
      (w) => {
        const box = document.getElementById('canvas').getBoundingClientRect();
        return box.width <= w && Math.abs(box.width * 3 - box.height * 4) <= 4;
      },
      {},
      width,
    );
  }
  const rendering = await page.evaluate(
    () => getComputedStyle(document.getElementById('canvas')).imageRendering,
  );
  assert.strictEqual(rendering, 'pixelated');
  const frames = await page.evaluate(() => window.dayvane.state.frames);
  await pressAltEnter(page);
  await page.waitForFunction(
    () => document.fullscreenElement === document.getElementById('screen'),
  );
  await pressAltEnter(page);
  await page.waitForFunction(() => document.fullscreenElement === null);
  await web.settled(page);
  // The program got no Enter: nothing was drawn.
  assert.strictEqual(await page.evaluate(() => window.dayvane.state.frames), frames);
  await page.browserContext().close();
});

test('a held key repeats as on the desktop', async () => {
  const work = web.tempFolder('dayvane-web-repeat-');
  const shots = web.runReplay(
    path.join(work, 'data'),
    '{Left}{Left}{Left}{shot held}',
    path.join(work, 'shots'),
  );
  const page = await web.openPage(shared.browser, shared.server);
  const cdp = await page.createCDPSession();
  const key = {key: 'ArrowLeft', code: 'ArrowLeft', windowsVirtualKeyCode: 37};
  await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...key});
  for (let n = 0; n < 2; ++n) {
    await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', autoRepeat: true, ...key});
  }
  await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', ...key});
  await web.settled(page);
  assert.strictEqual(await web.canvasDiffersFrom(page, shots, 'held'), 0);
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});
