'use strict';
// The web page's figures, one line each: figure, measured, target, verdict
// (tab-separated). Called by web_bench.sh with the built page's folder.

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

process.env.DAYVANE_WEB_PAGE = path.resolve(process.argv[2] || 'build-web/page');
const web = require('../tests/web/support.js');

const MAX_COMPRESSED_KB = 1024;
const MAX_FIRST_FRAME_MS = 500;
const LOADS = process.env.BENCH_QUICK === '1' ? 3 : 9;

function line(figure, measured, target, pass) {
  console.log([figure, measured, target, pass === null ? '-' : pass ? 'PASS' : 'FAIL'].join('\t'));
}

// Every file the page loads, each compressed as a server would send it.
function compressedSize(folder) {
  let total = 0;
  for (const name of fs.readdirSync(folder)) {
    total += zlib.gzipSync(fs.readFileSync(path.join(folder, name)), {level: 9}).length;
  }
  return total;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// From the start of loading to the last frame before the page first waits for
// a key: the calendar, complete (checked against the replay host's snapshot).
async function firstCompleteFrame(browser, server, shots) {
  const page = await web.openPage(browser, server);
  const differing = await web.canvasDiffersFrom(page, shots, 'calendar');
  if (differing !== 0) throw new Error('the first settled frame is not the calendar');
  const times = await page.evaluate(() => window.dayvane.state.presentTimes);
  await page.browserContext().close();
  return times[times.length - 1];
}

(async () => {
  const folder = process.env.DAYVANE_WEB_PAGE;
  const kb = compressedSize(folder) / 1024;
  line(
    'web page files, gzip-compressed',
    `${kb.toFixed(0)} KB`,
    `<= ${MAX_COMPRESSED_KB} KB`,
    kb <= MAX_COMPRESSED_KB,
  );

  const work = web.tempFolder('dayvane-web-bench-');
  const shots = web.runReplay(path.join(work, 'data'), '{shot calendar}', path.join(work, 'shots'));
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  try {
    await firstCompleteFrame(browser, server, shots); // the browser's own start, not counted
    const times = [];
    for (let i = 0; i < LOADS; ++i) times.push(await firstCompleteFrame(browser, server, shots));
    const ms = median(times);
    line(
      `web first complete calendar frame after load, headless chromium (median of ${LOADS})`,
      `${ms.toFixed(0)} ms`,
      `< ${MAX_FIRST_FRAME_MS} ms`,
      ms < MAX_FIRST_FRAME_MS,
    );
  } finally {
    await browser.close();
    server.server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
})().catch((error) => {
  line('web bench', String(error.message || error), '-', false);
  process.exit(1);
});
