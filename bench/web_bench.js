'use strict';
// The web page's figures, one line each: figure, measured, target, verdict
// (tab-separated). Called by web_bench.sh with the built page's folder:
//     node bench/web_bench.js PAGE [OTHER_PAGE...]
// Other built pages (an earlier version, a trial) are loaded in the same
// turns, so that their first frames are measured under the same load; their
// lines carry no verdict. So do the reference pages, the bare wasm page below
// and those named in BENCH_WEB_REFERENCES (folders whose index.html sets
// window.firstFrameMs once its canvas is filled): what a first frame that waits
// for the program's kind of code costs at the least.

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

process.env.DAYVANE_WEB_PAGE = path.resolve(process.argv[2] || 'build-web/page');
const web = require('../tests/web/support.js');
const {spawn} = require('child_process');

const MAX_COMPRESSED_KB = 1024;
// The page's first complete frame against its peer: the least program of the
// same toolchain linked with the page's options (web_bench.sh builds it as
// least-page-options), loaded in turns with it from the same server, so that
// the machine's load weighs on both alike. What any page built so pays (the
// runtime's script, the wasm's fetch and instantiation, the runtime's start)
// is the peer's too; the page may add its own scripts, reading the folder and
// drawing the calendar.
const MAX_FIRST_FRAME_RATIO = 1.3;
const PEER = 'least-page-options';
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
async function firstCompleteFrame(browser, url, shots) {
  const page = await web.openPage(browser, {url});
  const differing = await web.canvasDiffersFrom(page, shots, 'calendar');
  if (differing !== 0) throw new Error('the first settled frame is not the calendar');
  const times = await page.evaluate(() => window.dayvane.state.presentTimes);
  const frame = times[times.length - 1];
  // What came over the network (compressed) before that frame: the page and
  // the files whose response had ended by then.
  fetchedBefore.set(
    url,
    await page.evaluate(
      (frame) =>
        performance
          .getEntriesByType('navigation')
          .concat(performance.getEntriesByType('resource'))
          .filter((entry) => entry.responseEnd <= frame)
          .map((entry) => [entry.name.replace(/^.*\//, '') || 'index.html', entry.encodedBodySize]),
      frame,
    ),
  );
  // When each step of the start was done, for the lines that say where the
  // time goes: what the page's own timings and the program's state record.
  const steps = await page.evaluate(() => {
    const navigation = performance.getEntriesByType('navigation')[0];
    const ended = (file) =>
      performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('/' + file))
        ?.responseEnd;
    const state = window.dayvane.state;
    return {
      'the page in': navigation.responseEnd,
      'dayvane.js in': ended('dayvane.js'),
      'dayvane.wasm in': ended('dayvane.wasm'),
      'the page and its scripts run (DOMContentLoaded)': navigation.domContentLoadedEventStart,
      "the program's main asks for the folder": state.startedMs,
      'the folder read into its file system': state.folderMs,
      'the first calendar frame': state.presentTimes[state.presentTimes.length - 1],
    };
  });
  if (!startSteps.has(url)) startSteps.set(url, []);
  startSteps.get(url).push(steps);
  await page.browserContext().close();
  return frame;
}

const fetchedBefore = new Map(); // url -> [[file, bytes], ...] of its last load
const startSteps = new Map(); // url -> [{step: ms, ...}, ...], one a load

// The floor: a page that fills one 640 x 350 canvas from an inline script.
const FILL_CANVAS = `
const context = document.getElementById('canvas').getContext('2d', {alpha: false});
const image = context.createImageData(640, 350);
image.data.fill(170);
context.putImageData(image, 0, 0);
window.firstFrameMs = performance.now();
`;

function canvasPage(title, script) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${title}</title></head>
<body><canvas id="canvas" width="640" height="350"></canvas>
<script>${script}</script></body></html>
`;
}

const FLOOR_PAGE = canvasPage('floor', FILL_CANVAS);

// A reference page: a wasm module of one empty function, fetched, instantiated
// and called before the canvas is filled: what a first frame that waits for
// any wasm at all pays.
function writeBareWasmPage(folder) {
  fs.mkdirSync(folder, {recursive: true});
  const script = `WebAssembly.instantiateStreaming(fetch('bare.wasm')).then(({instance}) => {
instance.exports.f();${FILL_CANVAS}});`;
  fs.writeFileSync(path.join(folder, 'index.html'), canvasPage('bare wasm', script));
  // (module (func (export "f"))): the header, a type, a function, its export, its body.
  const module = [
    [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00],
    [0x01, 0x04, 0x01, 0x60, 0x00, 0x00],
    [0x03, 0x02, 0x01, 0x00],
    [0x07, 0x05, 0x01, 0x01, 0x66, 0x00, 0x00],
    [0x0a, 0x04, 0x01, 0x02, 0x00, 0x0b],
  ];
  fs.writeFileSync(path.join(folder, 'bare.wasm'), Buffer.from(module.flat()));
}

// The floor, or a reference page: the time its script noted once the canvas
// was filled.
async function floorFrame(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({width: 960, height: 760});
  await page.goto(url + 'index.html');
  await page.waitForFunction(() => window.firstFrameMs !== undefined);
  const ms = await page.evaluate(() => window.firstFrameMs);
  await context.close();
  return ms;
}

// Starts tools/webserve.js on a free port; resolves with {child, url}.
function serveInChild(folder) {
  const child = spawn(
    process.execPath,
    [path.join(__dirname, '..', 'tools', 'webserve.js'), folder],
    {
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdout.on('data', (data) => {
      said += data;
      const address = /http:\/\/127\.0\.0\.1:\d+\//.exec(said);
      if (address) resolve({child, url: address[0]});
    });
    child.on('exit', (status) => reject(new Error('the page server ended with ' + status)));
  });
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
  // One server for the floor and the pages (each in a folder of its own), in a
  // process of its own as `./run web` runs it, so that the browser's driver
  // here never holds up its answers.
  const served = path.join(work, 'served');
  const pages = [folder, ...process.argv.slice(3).map((other) => path.resolve(other))];
  pages.forEach((page, i) => fs.cpSync(page, path.join(served, 'page' + i), {recursive: true}));
  fs.writeFileSync(path.join(served, 'index.html'), FLOOR_PAGE); // the server's own page
  const server = await serveInChild(served);
  const references = (process.env.BENCH_WEB_REFERENCES || '').split(' ').filter(Boolean);
  for (const page of references) {
    fs.cpSync(page, path.join(served, path.basename(page)), {recursive: true});
  }
  writeBareWasmPage(path.join(served, 'bare-wasm'));
  references.push('bare-wasm');
  const urls = pages.map((page, i) => `${server.url}page${i}/`);
  const referenceUrls = references.map((page) => `${server.url}${path.basename(page)}/`);
  const browser = await web.launchBrowser();
  try {
    // The browser's own start, not counted.
    await floorFrame(browser, server.url);
    for (const url of urls) await firstCompleteFrame(browser, url, shots);
    for (const url of referenceUrls) await floorFrame(browser, url);
    const floor = [];
    const times = pages.map(() => []);
    const referenceTimes = references.map(() => []);
    for (let i = 0; i < LOADS; ++i) {
      floor.push(await floorFrame(browser, server.url));
      for (const [n, url] of urls.entries()) {
        times[n].push(await firstCompleteFrame(browser, url, shots));
      }
      for (const [n, url] of referenceUrls.entries()) {
        referenceTimes[n].push(await floorFrame(browser, url));
      }
    }
    const load = os.loadavg().map((average) => average.toFixed(0));
    const peer = references.findIndex((page) => path.basename(page) === PEER);
    if (peer < 0) throw new Error(`no reference page ${PEER} (BENCH_WEB_REFERENCES)`);
    const peerMs = median(referenceTimes[peer]);
    for (const [n, page] of pages.entries()) {
      const ms = median(times[n]);
      const of = n === 0 ? '' : ` of ${page}`;
      const ratio = ms / peerMs;
      line(
        `web first complete calendar frame after load${of}, against the least program of ` +
          `the same toolchain and link options (${PEER}), in turns ` +
          `(median of ${LOADS}: ${ms.toFixed(0)} ms and ${peerMs.toFixed(0)} ms; ` +
          `load average ${load.join(' ')})`,
        `${ratio.toFixed(2)} x`,
        `<= ${MAX_FIRST_FRAME_RATIO} x`,
        n === 0 ? ratio <= MAX_FIRST_FRAME_RATIO : null,
      );
      line(
        `web first complete calendar frame after load${of}, against a page of one canvas, ` +
          `in turns (median of ${LOADS}: ${ms.toFixed(0)} ms and ${median(floor).toFixed(0)} ms)`,
        `${(ms / median(floor)).toFixed(2)} x`,
        '-',
        null,
      );
    }
    // Where the first frame's time goes: the median of each step's time (the
    // first load, which starts the browser, left out). Printed beside the
    // figures, without a verdict.
    for (const [n, page] of pages.entries()) {
      const loads = startSteps.get(urls[n]).slice(1);
      const steps = Object.keys(loads[0]).map(
        (step) => `${step} ${median(loads.map((load) => load[step])).toFixed(1)} ms`,
      );
      console.log(
        `where the first frame's time goes${n === 0 ? '' : ` of ${page}`} (medians of ` +
          `${loads.length}, from the start of loading): ${steps.join(', ')}; ` +
          `the least program's frame ${peerMs.toFixed(1)} ms`,
      );
    }
    for (const [n, page] of pages.entries()) {
      const files = fetchedBefore.get(urls[n]);
      const bytes = files.reduce((sum, [, size]) => sum + size, 0);
      line(
        `web bytes fetched before the first frame` +
          (n === 0 ? '' : ` of ${page}`) +
          ` (${files.map(([name, size]) => `${name} ${(size / 1024).toFixed(0)} KB`).join(', ')})`,
        `${(bytes / 1024).toFixed(0)} KB`,
        '-',
        null,
      );
    }
    for (const [n, reference] of references.entries()) {
      const ms = median(referenceTimes[n]);
      line(
        `web first frame of the reference page ${path.basename(reference)}, against the same ` +
          `page of one canvas (median of ${LOADS}: ${ms.toFixed(0)} ms)`,
        `${(ms / median(floor)).toFixed(2)} x`,
        '-',
        null,
      );
    }
  } finally {
    await browser.close();
    server.child.kill();
    fs.rmSync(work, {recursive: true, force: true});
  }
})().catch((error) => {
  line('web bench', String(error.message || error), '-', false);
  process.exit(1);
});
