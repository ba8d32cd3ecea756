'use strict';
// Leaving the page: closing or reloading the tab while a form has typing that
// F2 has not saved yet makes the browser ask first; anywhere else it does not.
// A page that goes all the same finishes the form as the desktop's close
// button does, and its folder is kept.

const {test} = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const CASES = [
  {name: 'a note being typed', keys: 'nHello', asks: true, finish: '{F2}'},
  {name: 'a card form being typed', keys: 'cnpSmith', asks: true, finish: '{F2}'},
  {
    name: 'a card form typed into an earlier field',
    keys: 'cnpSmith{Enter}',
    asks: true,
    finish: '{F2}',
  },
  {name: 'a birth date being typed', keys: 'b01 02 19', asks: true, finish: '80{F2}'},
  {name: 'a note opened, nothing typed', keys: 'n', asks: false},
  {name: 'a note saved with F2', keys: 'nHello{F2}', asks: false},
  {name: 'a card stored with F2', keys: 'cnpSmith{F2}', asks: false},
  {name: 'the calendar', keys: '{Right}{Down}', asks: false},
];

const shared = web.useBrowser();

// Reloads the page as a person would: 'asked' when the browser asked first
// (the question is answered "stay"), 'reloaded' when it reloaded at once.
function reloadAnswer(page) {
  return new Promise((resolve, reject) => {
    const onDialog = async (dialog) => {
      if (dialog.type() !== 'beforeunload') {
        reject(new Error('an unexpected ' + dialog.type() + ' dialog: ' + dialog.message()));
        return;
      }
      await dialog.dismiss();
      resolve('asked');
    };
    page.once('dialog', onDialog);
    page.reload().then(
      () => {
        page.off('dialog', onDialog);
        resolve('reloaded');
      },
      () => {},
    ); // a reload the person stayed from times out later, unheeded
  });
}

for (const c of CASES) {
  test(`leaving the page: ${c.name} ${c.asks ? 'asks first' : 'does not ask'}`, async () => {
    const page = await web.openPage(shared.browser, shared.server);
    await web.playScript(page, c.keys);
    assert.strictEqual(await reloadAnswer(page), c.asks ? 'asked' : 'reloaded');
    if (c.asks) {
      // The person stayed: the form is still open and is finished with F2;
      // then the page goes without a question.
      assert.strictEqual(await page.evaluate(() => window.dayvane.state.halted), null);
      await web.playScript(page, c.finish);
      assert.strictEqual(await reloadAnswer(page), 'reloaded');
    }
    await web.settled(page);
    assert.deepStrictEqual(page.errors, []);
    await page.browserContext().close();
  });
}

// The files of the page's folder, name -> bytes.
async function pageFolder(page) {
  const files = await page.evaluate(() =>
    Array.from(window.dayvane.folder.current().values(), (file) => [
      file.name,
      Array.from(file.data),
    ]),
  );
  return new Map(files.map(([name, data]) => [name, Buffer.from(data)]));
}

function assertSameFolder(files, dir) {
  assert.deepStrictEqual([...files.keys()].sort(), fs.readdirSync(dir).sort());
  for (const [name, data] of files) {
    assert.ok(data.equals(fs.readFileSync(path.join(dir, name))), `${name} differs from ${dir}`);
  }
}

// The person leaves although asked; then the page is opened again.
const LEAVES = {
  reload: async (page) => {
    page.once('dialog', (dialog) => dialog.accept());
    await page.reload();
    await web.settled(page);
    return page;
  },
  close: async (page) => {
    const again = await page.browserContext().newPage();
    again.errors = [];
    again.on('pageerror', (error) => again.errors.push(error.message));
    page.once('dialog', (dialog) => dialog.accept());
    await page.close({runBeforeUnload: true});
    while (!page.isClosed()) await new Promise((resolve) => setTimeout(resolve, 20));
    await again.goto(web.pageUrl(shared.server));
    await web.settled(again);
    return again;
  },
};

const GONE = [
  {name: 'a note, the page reloaded', keys: 'nHello{Enter}there', leave: 'reload'},
  {name: 'a card form, the tab closed', keys: 'cnpSmith{Enter}John', leave: 'close'},
];

for (const c of GONE) {
  test(`a page that goes with ${c.name}, keeps the form as the close button does`, async () => {
    const work = web.tempFolder('dayvane-web-leave-');
    const data = path.join(work, 'data');
    web.runReplay(data, c.keys + '{close}', path.join(work, 'shots'));
    const page = await web.openPage(shared.browser, shared.server);
    await web.playScript(page, c.keys);
    const again = await LEAVES[c.leave](page);
    assertSameFolder(await pageFolder(again), data);
    assert.deepStrictEqual(again.errors, []);
    await again.browserContext().close();
    fs.rmSync(work, {recursive: true, force: true});
  });
}

test('a page put away in the page cache, or a hidden tab, goes on with its form', async () => {
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, 'nHello');
  await page.evaluate(() => {
    window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: true}));
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await web.settled(page);
  assert.deepStrictEqual(
    await page.evaluate(() => [window.dayvane.state.halted, window.dayvane.form]),
    [null, {open: true, typed: true}],
  );
  assert.strictEqual(await reloadAnswer(page), 'asked');
  await page.browserContext().close();
});

// Esc ends the organiser as on the desktop (the banner, the folder saved), and
// the page then starts it again on that folder, as opening the page anew
// would: no page left greyed out until a reload.
test('Esc shows the banner, keeps the folder, and the organiser starts again on it', async () => {
  const work = web.tempFolder('dayvane-web-esc-');
  const data = path.join(work, 'data');
  const keys = 'nHello web{F2}{Left}nYesterday{F2}';
  const ended = web.runReplay(data, keys + '{Esc}', path.join(work, 'ended'));
  const page = await web.openPage(shared.browser, shared.server);
  // The start again waits until the test has seen the ended program.
  await page.evaluate(() => {
    const host = window.dayvane;
    const startAgain = host.startAgain.bind(host);
    window.endedProgram = new Promise((resolve) => {
      host.startAgain = () => {
        window.startAgainNow = startAgain;
        resolve();
      };
    });
  });
  await web.playScript(page, keys + '{Esc}');
  await page.evaluate(() => window.endedProgram);
  assert.strictEqual(await page.evaluate(() => window.dayvane.state.halted), 0);
  assert.strictEqual(await web.canvasDiffersFrom(page, ended, 'final'), 0, 'the banner');
  assertSameFolder(await pageFolder(page), data);

  const started = web.runReplay(data, '{shot started}', path.join(work, 'started'));
  const navigation = page.waitForNavigation();
  await page.evaluate(() => setTimeout(() => window.startAgainNow(), 0));
  await navigation;
  await web.settled(page);
  assert.strictEqual(await page.evaluate(() => window.dayvane.state.halted), null);
  assert.strictEqual(await web.canvasDiffersFrom(page, started, 'started'), 0, 'started again');
  const disabled = await page.evaluate(() =>
    Array.from(document.querySelectorAll('#bar button'), (button) => button.disabled),
  );
  assert.ok(disabled.length > 0 && !disabled.includes(true), 'every button works again');
  await web.playScript(page, '{F2}'); // today's note, opened by itself, closed
  assert.deepStrictEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});
