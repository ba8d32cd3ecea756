'use strict';
// The page's printer is ready, and each print job becomes a printable page with
// the text the replay host's printer gets, in Unicode.

const {test} = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const JOBS = [
  {name: 'a note', keys: 'nPrint me {#132}{#148}{Enter}{#219} block{F2}p'},
  {name: 'the cards', keys: 'cnpSmith{Enter}John{F2}nsAcme{F2}p'},
];

test('print jobs become pages with the printer bytes of the replay host', async () => {
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  try {
    for (const job of JOBS) {
      const work = web.tempFolder('dayvane-web-print-');
      const printed = path.join(work, 'printer.out');
      web.runReplay(path.join(work, 'data'), job.keys, path.join(work, 'shots'), [
        '--printer-out',
        printed,
      ]);
      const want = web.cp437Text(fs.readFileSync(printed)).replace(/\r\n?/g, '\n');
      const page = await web.openPage(browser, server);
      await web.playScript(page, job.keys);
      const jobs = await page.evaluate(() => window.dayvane.state.printJobs);
      assert.strictEqual(jobs.map((j) => j.text).join(''), want, job.name);
      assert.ok(want.length > 0, job.name);
      await page.browserContext().close();
      fs.rmSync(work, {recursive: true, force: true});
    }
  } finally {
    await browser.close();
    server.server.close();
  }
});
