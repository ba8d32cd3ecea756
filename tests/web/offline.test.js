'use strict';
// Offline and installable: once visited, the page starts with its server
// stopped (its service worker's copy), and chromium finds nothing in the way
// of installing it as an app.

const {test} = require('node:test');
const assert = require('node:assert');
const web = require('./support.js');

test('a visited page starts again with its server stopped, and can be installed', async () => {
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  try {
    // The browser's own profile: an installable page is never a private window's.
    const page = await browser.newPage();
    await page.goto(web.pageUrl(server));
    await web.settled(page);
    await web.playScript(page, 'nWritten online{F2}');
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((resolve) =>
          navigator.serviceWorker.addEventListener('controllerchange', resolve, {once: true}),
        );
      }
    });
    const cdp = await page.createCDPSession();
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    assert.deepStrictEqual(installabilityErrors, []);
    await cdp.detach();

    server.server.close();
    server.server.closeAllConnections();
    await page.reload();
    await web.settled(page);
    const shown = await page.evaluate(() => window.dayvane.view.text());
    assert.match(shown, /Written online/);
  } finally {
    await browser.close();
    server.server.close();
  }
});
