'use strict';
// Browser tests of the web page: Debian's chromium, headless, driven through
// puppeteer-core; the page served from build-web/page by tools/webserve.js; the
// replay host (build/dayvane-replay) for the screens the page must show.
//
// The environment says where things are (./test sets it):
//   DAYVANE_WEB_PAGE     the built page folder      (default build-web/page)
//   DAYVANE_REPLAY       the replay host            (default build/dayvane-replay)
//   DAYVANE_NODE_MODULES the npm packages           (default build-web/npm/node_modules)
//   DAYVANE_CHROMIUM     the browser                (default: chromium on PATH)

const {spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.resolve(__dirname, '..', '..');
const pageFolder = process.env.DAYVANE_WEB_PAGE || path.join(repo, 'build-web', 'page');
const replayPath = process.env.DAYVANE_REPLAY || path.join(repo, 'build', 'dayvane-replay');
const dataToolPath =
  process.env.DAYVANE_DATA || path.join(path.dirname(replayPath), 'dayvane-data');
const nodeModules =
  process.env.DAYVANE_NODE_MODULES || path.join(repo, 'build-web', 'npm', 'node_modules');
const chromiumPath = process.env.DAYVANE_CHROMIUM || findOnPath('chromium') || '/usr/bin/chromium';

function findOnPath(name) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(folder || '.', name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not in this folder
    }
  }
  return null;
}
const picturePath = path.join(path.dirname(replayPath), 'KUVA.frc');

const puppeteer = require(path.join(nodeModules, 'puppeteer-core'));
const fflate = require(path.join(nodeModules, 'fflate'));
const {serveFolder} = require(path.join(repo, 'tools', 'webserve.js'));

// The date and time every test runs at, in the page and in the replay host.
const TEST_DATE = '2026-12-20';
const TEST_TIME = '10:00';

// ---- key scripts, as the replay host reads them ----

const NAMED_KEYS = {
  enter: [13],
  esc: [27],
  bksp: [8],
  tab: [9],
  f2: [0, 60],
  up: [0, 72],
  pgup: [0, 73],
  left: [0, 75],
  right: [0, 77],
  down: [0, 80],
  pgdn: [0, 81],
  del: [0, 83],
};

// Steps: {kind: 'key', bytes}, {kind: 'shot', name}, {kind: 'wait', seconds}, {kind: 'close'}.
function parseKeyScript(text) {
  const steps = [];
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c === '\r' || c === '\n') continue;
    if (c !== '{') {
      steps.push({kind: 'key', bytes: [c.charCodeAt(0)]});
      continue;
    }
    const end = text.indexOf('}', i);
    if (end < 0) throw new Error('unclosed { in key script');
    const token = text.slice(i + 1, end);
    const lower = token.toLowerCase();
    i = end;
    if (NAMED_KEYS[lower]) {
      steps.push({kind: 'key', bytes: NAMED_KEYS[lower]});
    } else if (/^#\d+$/.test(lower) && Number(lower.slice(1)) <= 255) {
      steps.push({kind: 'key', bytes: [Number(lower.slice(1))]});
    } else if (/^ext \d+$/.test(lower) && Number(lower.slice(4)) <= 255) {
      steps.push({kind: 'key', bytes: [0, Number(lower.slice(4))]});
    } else if (/^wait \d+$/.test(lower)) {
      steps.push({kind: 'wait', seconds: Number(lower.slice(5))});
    } else if (/^shot [A-Za-z0-9_-]+$/.test(token)) {
      steps.push({kind: 'shot', name: token.slice(5)});
    } else if (lower === 'close') {
      steps.push({kind: 'close'});
    } else {
      throw new Error('unknown key script token {' + token + '}');
    }
  }
  return steps;
}

// The Unicode characters of code page 437's upper half, read from the
// program's own table, so that a script's {#N} is typed as that character.
const CP437_UPPER = (() => {
  const source = fs.readFileSync(path.join(repo, 'src', 'data', 'cp437.cpp'), 'utf8');
  const table = source.slice(source.indexOf('UpperHalf'));
  const codes = table.slice(0, table.indexOf('};')).match(/0x[0-9A-Fa-f]{4}/g);
  if (!codes || codes.length !== 128) throw new Error('cannot read the code page 437 table');
  return codes.map((code) => String.fromCodePoint(Number(code)));
})();

const BROWSER_KEYS = {13: 'Enter', 27: 'Escape', 8: 'Backspace', 9: 'Tab'};
const BROWSER_EXTENDED = {
  60: 'F2',
  72: 'ArrowUp',
  73: 'PageUp',
  75: 'ArrowLeft',
  77: 'ArrowRight',
  80: 'ArrowDown',
  81: 'PageDown',
  83: 'Delete',
};

// Presses the key a person would press to give these bytes.
async function typeKey(page, bytes) {
  if (bytes.length === 2 && bytes[0] === 0 && BROWSER_EXTENDED[bytes[1]]) {
    await page.keyboard.press(BROWSER_EXTENDED[bytes[1]]);
  } else if (bytes.length === 1 && BROWSER_KEYS[bytes[0]]) {
    await page.keyboard.press(BROWSER_KEYS[bytes[0]]);
  } else if (bytes.length === 1 && bytes[0] >= 32 && bytes[0] <= 126) {
    await page.keyboard.type(String.fromCharCode(bytes[0]));
  } else if (bytes.length === 1 && bytes[0] >= 128) {
    // A key of a keyboard that has the letter (a Finnish one has ä and ö).
    const character = CP437_UPPER[bytes[0] - 128];
    const cdp = await page.createCDPSession();
    await cdp.send('Input.dispatchKeyEvent', {
      type: 'keyDown',
      key: character,
      text: character,
      unmodifiedText: character,
    });
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', key: character});
    await cdp.detach();
  } else {
    throw new Error('no key of a browser gives the bytes ' + bytes.join(' '));
  }
}

// Code page 437 bytes as text.
function cp437Text(bytes) {
  return Array.from(bytes, (b) => (b < 128 ? String.fromCharCode(b) : CP437_UPPER[b - 128])).join(
    '',
  );
}

// ---- the replay host ----

function tempFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The files of a folder by name, as base64 (to compare the page's with dayvane-data's).
function folderFiles(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir).sort()) {
    files[name] = fs.readFileSync(path.join(dir, name)).toString('base64');
  }
  return files;
}

// Runs dayvane-replay on folder `dir` (made, with the picture, when missing);
// returns the folder of its snapshots.
function runReplay(dir, script, shots = tempFolder('dayvane-shots-'), extra = []) {
  fs.mkdirSync(dir, {recursive: true});
  if (!fs.existsSync(path.join(dir, 'KUVA.frc'))) {
    fs.copyFileSync(picturePath, path.join(dir, 'KUVA.frc'));
  }
  const run = spawnSync(
    replayPath,
    [
      '--dir',
      dir,
      '--date',
      TEST_DATE,
      '--time',
      TEST_TIME,
      '--keys',
      script,
      '--shots',
      shots,
      ...extra,
    ],
    {encoding: 'utf8', timeout: 60000},
  );
  if (run.status !== 0 && run.status !== 124) {
    throw new Error(`dayvane-replay ended with ${run.status}: ${run.stderr}`);
  }
  return shots;
}

// ---- the page in the browser ----

async function startServer() {
  if (!fs.existsSync(path.join(pageFolder, 'dayvane.wasm'))) {
    throw new Error('the web page is not built in ' + pageFolder);
  }
  return serveFolder(pageFolder);
}

// A browser of its own profile (removed when it closes) that asks nothing of
// the network by itself. Its home is in the profile too: the browser keeps its
// crash reports (a test crashes a tab) under the user's configuration folder,
// and a download goes to the home's Downloads, whatever the profile.
async function launchBrowser() {
  const profile = tempFolder('dayvane-chromium-');
  const home = path.join(profile, 'home');
  fs.mkdirSync(home);
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--mute-audio',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox'); // root has no sandbox
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: path.join(profile, 'data'),
    args,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
    },
  });
  browser.once('disconnected', () => removeProfileLater(profile));
  return browser;
}

// The browser's helper processes may still be writing into the profile for a
// while after it goes; a profile that will not go yet is tried again later, and
// one that never goes is left in the temporary folder rather than failing the
// test that used it.
function removeProfileLater(profile, triesLeft = 20) {
  setTimeout(() => {
    try {
      fs.rmSync(profile, {recursive: true, force: true, maxRetries: 3});
    } catch {
      if (triesLeft > 0) removeProfileLater(profile, triesLeft - 1);
    }
  }, 250);
}

// One server and one browser for a test file's tests: started before the
// first and stopped after the last. The object holds both while they run.
function useBrowser() {
  const {before, after} = require('node:test');
  const shared = {server: null, browser: null};
  before(async () => {
    shared.server = await startServer();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.server.close();
  });
  return shared;
}

function pageUrl(server, extra = '') {
  return `${server.url}index.html?test&clock=${TEST_DATE}T${TEST_TIME}:00${extra}`;
}

// Waits until the program waits for a key with nothing queued (or has ended).
async function settled(page) {
  await page.waitForFunction(
    () =>
      window.dayvane &&
      window.dayvane.state.error === null &&
      ((window.dayvane.state.idle &&
        window.dayvane.queue.length === 0 &&
        window.dayvane.wake !== null) ||
        window.dayvane.state.halted !== null),
    {timeout: 20000, polling: 20},
  );
  const error = await page.evaluate(() => window.dayvane.state.error);
  if (error !== null) throw new Error('the page stopped: ' + error);
}

// A fresh browser profile's page (its own storage) at the page's address.
async function openPage(browser, server, extra = '') {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport({width: 960, height: 760});
  await page.goto(pageUrl(server, extra));
  await settled(page);
  return page;
}

// Types the script's keys, settling after each; at each {shot NAME} calls
// onShot(NAME). Waits and closes have no browser counterpart here.
async function playScript(page, script, onShot = async () => {}) {
  for (const step of parseKeyScript(script)) {
    if (step.kind === 'key') {
      await typeKey(page, step.bytes);
      await settled(page);
    } else if (step.kind === 'shot') {
      await onShot(step.name);
    } else {
      throw new Error(`{${step.kind}} is not played in the browser`);
    }
  }
}

// Compares the canvas with the replay host's snapshot of the page it shows
// (NAME-pageN.png in shots): the number of differing pixels, or a reason.
async function canvasDiffersFrom(page, shots, name) {
  const visual = await page.evaluate(() => window.dayvane.state.visualPage);
  const file = path.join(shots, `${name}-page${visual}.png`);
  if (!fs.existsSync(file)) return `no snapshot ${file}`;
  const png = fs.readFileSync(file).toString('base64');
  const differing = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const scratch = document.createElement('canvas');
    scratch.width = 640;
    scratch.height = 350;
    const context = scratch.getContext('2d');
    context.drawImage(image, 0, 0);
    const want = context.getImageData(0, 0, 640, 350).data;
    const shown = document
      .getElementById('canvas')
      .getContext('2d')
      .getImageData(0, 0, 640, 350).data;
    let count = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== shown[i] || want[i + 1] !== shown[i + 1] || want[i + 2] !== shown[i + 2]) {
        ++count;
      }
    }
    return count;
  }, png);
  return differing;
}

// Writes the canvas as a PNG beside the snapshots, for a person to look at.
async function saveCanvas(page, file) {
  const data = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
  fs.writeFileSync(file, Buffer.from(data.split(',')[1], 'base64'));
}

module.exports = {
  TEST_DATE,
  TEST_TIME,
  fflate,
  replayPath,
  nodeModules,
  cp437Text,
  parseKeyScript,
  runReplay,
  tempFolder,
  folderFiles,
  dataToolPath,
  startServer,
  launchBrowser,
  useBrowser,
  openPage,
  pageUrl,
  settled,
  playScript,
  typeKey,
  canvasDiffersFrom,
  saveCanvas,
};
