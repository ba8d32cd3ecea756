'use strict';
// Leaving the page: closing or reloading the tab while a form has typing that
// F2 has not saved yet makes the browser ask first; anywhere else it does not.

const {test, before, after} = require('node:test');
const assert = require('node:assert');
const web = require('./support.js');

const CASES = [
  {name: 'a note being typed', keys: 'nHello', asks: true, finish: '{F2}'},
  {name: 'a card form being typed', keys: 'cnpSmith', asks: true, finish: '{F2}'},
  {name: 'a card form typed into an earlier field', keys: 'cnpSmith{Enter}', asks: true,
   finish: '{F2}'},
  {name: 'a birth date being typed', keys: 'b01 02 19', asks: true, finish: '80{F2}'},
  {name: 'a note opened, nothing typed', keys: 'n', asks: false},
  {name: 'a note saved with F2', keys: 'nHello{F2}', asks: false},
  {name: 'a card stored with F2', keys: 'cnpSmith{F2}', asks: false},
  {name: 'the calendar', keys: '{Right}{Down}', asks: false},
];

let server;
let browser;
before(async () => {
  server = await web.startServer();
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.server.close();
});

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
    page.reload().then(() => {
      page.off('dialog', onDialog);
      resolve('reloaded');
    }, () => {});  // a reload the person stayed from times out later, unheeded
  });
}

for (const c of CASES) {
  test(`leaving the page: ${c.name} ${c.asks ? 'asks first' : 'does not ask'}`, async () => {
    const page = await web.openPage(browser, server);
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
