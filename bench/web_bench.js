'use strict';
// The web page's figures, one line each: figure, measured, target, verdict
// (tab-separated). Called by web_bench.sh with the built page's folder.

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

process.env.DAYVANE_WEB_PAGE = path.resolve(process.argv[2] || 'build-web/page');
const web = require('../tests/web/support.js');
const {serveFolder} = require('../tools/webserve.js');

const MAX_COMPRESSED_KB = 1024;
// The first frame as a multiple of the floor's: 3.2x to 4.2x on 2026-12-21 (see
// web_results.md), so that a start twice as slow fails.
const MAX_FIRST_FRAME_RATIO = 6;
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

// The floor: the least a page can do to show a 640 x 350 frame in the same
// browser: one HTML file whose script fills a canvas of that size, scaled to
// the window as the page's is, and puts the picture on it once.
const FLOOR_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0;background:#000">
<canvas id="canvas" width="640" height="350" style="width:960px;height:720px"></canvas>
<script>
const context = document.getElementById('canvas').getContext('2d');
const image = context.createImageData(640, 350);
for (let i = 0; i < image.data.length; i += 4) {
  image.data[i] = ((i >> 2) % 640) >> 2;
  image.data[i + 3] = 255;
}
context.putImageData(image, 0, 0);
window.floorFrame = performance.now();
</script>
</body></html>
`;

// From the start of loading the floor page to its frame.
async function floorFrame(browser, floorServer) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({width: 960, height: 760});
  await page.goto(`${floorServer.url}index.html`);
  await page.waitForFunction(() => window.floorFrame !== undefined, {timeout: 20000, polling: 20});
  const ms = await page.evaluate(() => window.floorFrame);
  await context.close();
  return ms;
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
  fs.mkdirSync(path.join(work, 'floor'));
  fs.writeFileSync(path.join(work, 'floor', 'index.html'), FLOOR_PAGE);
  const server = await web.startServer();
  const floorServer = await serveFolder(path.join(work, 'floor'));
  const browser = await web.launchBrowser();
  try {
    // The browser's own start, not counted.
    await firstCompleteFrame(browser, server, shots);
    await floorFrame(browser, floorServer);
    // The page and the floor in turns, so that the machine's load falls on both.
    const times = [];
    const floors = [];
    for (let i = 0; i < LOADS; ++i) {
      times.push(await firstCompleteFrame(browser, server, shots));
      floors.push(await floorFrame(browser, floorServer));
    }
    const ms = median(times);
    const floorMs = median(floors);
    const ratio = ms / floorMs;
    line(
      `web first complete calendar frame after load, against a bare page's (median of ${LOADS})`,
      `${ms.toFixed(0)} ms vs floor ${floorMs.toFixed(0)} ms: ${ratio.toFixed(2)}x`,
      `<= ${MAX_FIRST_FRAME_RATIO}x floor`,
      ratio <= MAX_FIRST_FRAME_RATIO,
    );
  } finally {
    await browser.close();
    server.server.close();
    floorServer.server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
})().catch((error) => {
  line('web bench', String(error.message || error), '-', false);
  process.exit(1);
});
