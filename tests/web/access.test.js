'use strict';
// The page for everyone: its buttons by keyboard, its screen as text for a
// screen reader (checked by axe-core, and against the replay host's trace),
// one tab at a time, nothing typed lost to an import, bounded zip uploads, and
// typing on a phone.

const {test} = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const {AxePuppeteer} = require(path.join(web.nodeModules, '@axe-core', 'puppeteer'));
const {KnownDevices} = require(path.join(web.nodeModules, 'puppeteer-core'));

const shared = web.useBrowser();

async function focusedId(page) {
  return page.evaluate(() => document.activeElement?.id ?? null);
}

async function statusText(page) {
  return page.evaluate(() => document.getElementById('status').textContent);
}

async function assertNoViolations(page, where) {
  const results = await new AxePuppeteer(page).analyze();
  const found = results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`);
  assert.deepStrictEqual(found, [], `axe-core finds violations ${where}`);
}

test('axe-core finds no violations on a desktop, on a phone, with a second tab waiting', async () => {
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, 'nA note{Enter}');
  await assertNoViolations(page, 'on a desktop');
  const phone = await page.browserContext().newPage();
  await phone.emulate(KnownDevices['Pixel 5']);
  await phone.goto(web.pageUrl(shared.server));
  await phone.waitForFunction(() => window.dayvane?.state.waitingForOtherTab === true);
  await assertNoViolations(phone, 'on a phone whose tab waits for another');
  await page.browserContext().close();
});

// Each frame the browser is about to paint, from the page's first script on:
// whether the bar was still out of the layout (the root's class `starting`),
// how many screens the program had drawn and, once it had, the bar's height
// and where the screen is.
function recordPaints() {
  window.paints = [];
  const record = () => {
    const frames = window.dayvane?.state.frames ?? 0;
    window.paints.push({
      starting: document.documentElement.classList.contains('starting'),
      frames,
      bar: frames > 0 ? document.getElementById('bar').getBoundingClientRect().height : null,
      canvas:
        frames > 0
          ? JSON.stringify(document.getElementById('canvas').getBoundingClientRect())
          : null,
    });
    requestAnimationFrame(record);
  };
  requestAnimationFrame(record);
}

test('the bar and the footer are laid out with the first screen, not before', async () => {
  const context = await shared.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({width: 960, height: 760});
  await page.evaluateOnNewDocument(recordPaints);
  await page.goto(web.pageUrl(shared.server));
  await page.waitForFunction(() => window.paints?.some((paint) => paint.frames > 0));
  await web.settled(page);
  await web.playScript(page, '{Right}');
  const paints = await page.evaluate(() => window.paints);
  assert.ok(paints[0].starting, 'the first layout leaves the bar out');
  const drawn = paints.filter((paint) => paint.frames > 0);
  const bar = await page.evaluate(
    () => document.getElementById('bar').getBoundingClientRect().height,
  );
  assert.ok(bar > 0, 'the bar is laid out');
  // Every screen painted has the bar as it stays: the screen below it does
  // not move down when the bar comes.
  assert.deepStrictEqual(
    drawn.filter((paint) => paint.starting || paint.bar !== bar),
    [],
    'a screen was painted without its bar',
  );
  // Nor does it move when the footer's storage line fills in, after the first
  // screen. (The first frame's callback runs before the resize observer that
  // fits the screen to its room in the same frame, so it is left out.)
  const canvas = await page.evaluate(() =>
    JSON.stringify(document.getElementById('canvas').getBoundingClientRect()),
  );
  assert.ok(
    await page.evaluate(() => document.getElementById('storage').textContent.length > 0),
    'the storage line is filled',
  );
  assert.deepStrictEqual(
    drawn
      .slice(1)
      .filter((paint) => paint.canvas !== canvas)
      .map((paint) => paint.canvas),
    [],
    'the screen moved after it was first painted',
  );
  assert.ok(await page.evaluate(() => document.getElementById('fullscreen').checkVisibility()));
  await context.close();
});

test('Shift+Tab reaches the buttons, keys there stay off the organiser, Esc goes back', async () => {
  const page = await web.openPage(shared.browser, shared.server);
  assert.strictEqual(await focusedId(page), 'canvas');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.strictEqual(await focusedId(page), 'upload-zip');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab'); // on along the bar, as the browser moves the focus
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.strictEqual(await focusedId(page), 'import-cards');
  const frames = await page.evaluate(() => window.dayvane.state.frames);
  await page.keyboard.type('nx');
  await page.keyboard.press('ArrowRight');
  assert.strictEqual(await page.evaluate(() => window.dayvane.queue.length), 0);
  assert.strictEqual(await page.evaluate(() => window.dayvane.state.frames), frames);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await page.keyboard.press('Enter'); // Export .csv
  await page.waitForFunction(() =>
    /^Saved dayvane-cards\.csv/.test(window.dayvane.status.textContent),
  );
  assert.strictEqual(await focusedId(page), 'export-csv', 'a key press leaves the focus there');
  await page.keyboard.press('Space'); // again, by Space
  await page.keyboard.press('Escape');
  assert.strictEqual(await focusedId(page), 'canvas');
  await web.playScript(page, '{Left}');
  assert.ok((await page.evaluate(() => window.dayvane.state.frames)) > frames);
  await page.browserContext().close();
});

// ---- the screen as text ----

// The replay host's trace, as the screen's text: each text kept until a later
// one overlaps it, shown while its box holds its colour beside another,
// selected where its colour fills its box's top and bottom rows, marked where
// a frame of one other colour closes round it within four pixels; lines by
// their places. pixels: the visual page's colour numbers.
function textOfTrace(trace, pixels) {
  const pages = [[], []];
  let visual = 0;
  for (const line of trace.split('\n')) {
    const visualMatch = /^page visual (\d)$/.exec(line);
    if (visualMatch) visual = Number(visualMatch[1]);
    const m = /^text (\d+) (-?\d+) (-?\d+) (\d+) (default|triplex) (\d+) (.*)$/.exec(line);
    if (!m) continue;
    const size = Math.max(Number(m[6]), 1);
    const text = m[7].replace(/\\x([0-9A-F]{2})/g, (_, hex) => web.cp437Text([parseInt(hex, 16)]));
    const cell = m[5] === 'default' ? 8 * size : 8 * Math.max(Math.floor(size / 2), 1);
    const item = {
      x: Number(m[2]),
      y: Number(m[3]),
      width: cell * [...text].length,
      height: m[5] === 'default' ? cell : 8 * size,
      colour: Number(m[4]) & 15,
      text: text.replace(/\\\\/g, '\\'),
    };
    const overlaps = (a) =>
      a.x < item.x + item.width &&
      item.x < a.x + a.width &&
      a.y < item.y + item.height &&
      item.y < a.y + a.height;
    const page = pages[Number(m[1])];
    if (!page) continue;
    pages[Number(m[1])] = page.filter((old) => !overlaps(old)).concat([item]);
  }
  const inColour = (item, y, left, right) => {
    let count = 0;
    for (let x = left; x < right; ++x) count += pixels[y * 640 + x] === item.colour ? 1 : 0;
    return count;
  };
  const at = (x, y) => pixels[y * 640 + x];
  const framed = (item) => {
    const [x0, x1, y0, y1] = [item.x, item.x + item.width - 1, item.y, item.y + item.height - 1];
    if (x0 < 4 || y0 < 4 || x1 + 4 >= 640 || y1 + 4 >= 350) return false;
    const line = (fx, fy, dx, dy, length, colour) =>
      Array.from({length}, (_, i) => at(fx + i * dx, fy + i * dy)).every((c) => c === colour);
    const sides = [
      (d, c) => line(x0, y0 - d, 1, 0, item.width, c),
      (d, c) => line(x0, y1 + d, 1, 0, item.width, c),
      (d, c) => line(x0 - d, y0, 0, 1, item.height, c),
      (d, c) => line(x1 + d, y0, 0, 1, item.height, c),
    ];
    for (let colour = 0; colour < 16; ++colour) {
      if (colour === item.colour || colour === at(x0 - 1, y0 - 1)) continue;
      if (sides.every((side) => [1, 2, 3, 4].some((d) => side(d, colour)))) return true;
    }
    return false;
  };
  const lines = new Map();
  const shown = pages[visual]
    .map((item) => {
      const left = Math.max(item.x, 0);
      const right = Math.min(item.x + item.width, 640);
      const top = Math.max(item.y, 0);
      const bottom = Math.min(item.y + item.height, 350);
      let coloured = 0;
      for (let y = top; y < bottom; ++y) coloured += inColour(item, y, left, right);
      const all = Math.max(right - left, 0) * Math.max(bottom - top, 0);
      if (coloured === 0 || coloured === all) return null;
      const edges = inColour(item, top, left, right) + inColour(item, bottom - 1, left, right);
      return {...item, selected: edges * 4 >= (right - left) * 2 * 3, marked: framed(item)};
    })
    .filter((item) => item !== null)
    .sort((a, b) => a.y - b.y || a.x - b.x);
  // A row's texts farther apart than three letters are lines of their own.
  const result = [];
  for (const item of shown) {
    const words =
      item.text + (item.selected ? ' (selected)' : '') + (item.marked ? ' (marked)' : '');
    const line = lines.get(item.y);
    if (line === undefined || item.x > line.end + 24) {
      const fresh = {text: words, end: item.x + item.width};
      lines.set(item.y, fresh);
      result.push(fresh);
    } else {
      line.text += (item.x > line.end ? ' ' : '') + words;
      line.end = item.x + item.width;
    }
  }
  return result.map((line) => line.text.trimEnd()).join('\n');
}

// The colour numbers of a replay snapshot, read in the page.
async function snapshotColours(page, file) {
  const png = fs.readFileSync(file).toString('base64');
  return page.evaluate(async (data) => {
    const palette = [
      0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555,
      0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
    ];
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const scratch = document.createElement('canvas');
    scratch.width = 640;
    scratch.height = 350;
    const context = scratch.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, 640, 350).data;
    const colours = [];
    for (let i = 0; i < rgba.length; i += 4) {
      colours.push(palette.indexOf((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]));
    }
    return colours;
  }, png);
}

const TEXT_SCRIPTS = [
  {name: 'calendar', keys: '{Right}{Down}{shot a}'},
  {name: 'note', keys: 'nA note of {#132}{Enter}two lines{shot a}'},
  {name: 'saved', keys: 'nSaved{F2}{Left}{shot a}'},
  {
    name: 'marked',
    keys: 'nA mark{F2}{Left}{Left}{Down}nTwo{F2}{PgDn}{PgUp}{shot a}',
    says: /^1 \(selected\) 2 [^]*^14 15 16 17 18 19 20 \(marked\)\n21 22 23 24 25 \(marked\)/m,
  },
  {name: 'new card', keys: 'cn{shot a}'},
  {name: 'cards', keys: 'c{shot a}'},
  {name: 'biorhythm', keys: 'b{shot a}'},
];

for (const script of TEXT_SCRIPTS) {
  test(`the screen's text copy is what the trace drew: ${script.name}`, async () => {
    const work = web.tempFolder('dayvane-web-text-');
    const trace = path.join(work, 'trace');
    const shots = web.runReplay(path.join(work, 'data'), script.keys, path.join(work, 'shots'), [
      '--trace',
      trace,
    ]);
    const drawn = fs.readFileSync(trace, 'latin1');
    const untilShot = drawn.slice(0, drawn.indexOf('shot a'));
    const visual = Number([...untilShot.matchAll(/^page visual (\d)$/gm)].pop()?.[1] ?? 0);
    const page = await web.openPage(shared.browser, shared.server);
    await web.playScript(page, script.keys);
    const colours = await snapshotColours(page, path.join(shots, `a-page${visual}.png`));
    const expected = textOfTrace(untilShot, colours);
    assert.ok(expected.length > 0);
    if (script.says) assert.match(expected, script.says);
    assert.strictEqual(await page.evaluate(() => window.dayvane.view.text()), expected);
    const copy = await page.evaluate(() => document.getElementById('screen-text').textContent);
    assert.strictEqual(copy, expected);
    await page.browserContext().close();
    fs.rmSync(work, {recursive: true, force: true});
  });
}

test('a prompt is said through the live region, and a run-time error through the alert', async () => {
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, 'nTo go{F2}d');
  await page.waitForFunction(() => document.getElementById('announce').textContent !== '');
  const said = await page.evaluate(() => document.getElementById('announce').textContent);
  const screen = await page.evaluate(() => window.dayvane.view.text());
  assert.ok(said.length > 0 && screen.includes(said.split('. ')[0]), said);
  await page.evaluate(() => window.dayvane.runtimeError('Runtime error 2: File not found'));
  const alerted = await page.evaluate(() => document.getElementById('alert').textContent);
  assert.strictEqual(alerted, 'Runtime error 2: File not found');
  await page.browserContext().close();
});

// ---- one tab at a time ----

test('a second tab waits with a message and its buttons off, and takes over', async () => {
  const first = await web.openPage(shared.browser, shared.server);
  await web.playScript(first, 'nFrom the first tab{F2}');
  const second = await first.browserContext().newPage();
  await second.goto(web.pageUrl(shared.server));
  await second.waitForFunction(() => window.dayvane?.state.waitingForOtherTab === true);
  const waiting = await second.evaluate(() => ({
    notice: document.getElementById('notice').textContent,
    shown: !document.getElementById('notice').hidden,
    enabled: [...document.querySelectorAll('#bar button')].filter((b) => !b.disabled).length,
  }));
  assert.match(waiting.notice, /open in another tab/);
  assert.ok(waiting.shown);
  assert.strictEqual(waiting.enabled, 0);
  await first.close({runBeforeUnload: false});
  await web.settled(second);
  const after = await second.evaluate(() => ({
    shown: !document.getElementById('notice').hidden,
    enabled: [...document.querySelectorAll('#bar button')].every((b) => !b.disabled),
    text: window.dayvane.view.text(),
  }));
  assert.deepStrictEqual([after.shown, after.enabled], [false, true]);
  assert.match(after.text, /From the first tab/);
  await second.browserContext().close();
});

// ---- nothing typed lost ----

const ONE_EVENT = [
  'BEGIN:VCALENDAR',
  'VERSION:2.0',
  'PRODID:-//test//EN',
  'BEGIN:VEVENT',
  'UID:one@test',
  'DTSTAMP:20261201T000000Z',
  'DTSTART;VALUE=DATE:20261224',
  'SUMMARY:Imported',
  'END:VEVENT',
  'END:VCALENDAR',
  '',
].join('\r\n');

async function noteText(page, name) {
  return page.evaluate(
    (file) => new TextDecoder('latin1').decode(window.Module.FS.readFile('/dayvane/' + file)),
    name,
  );
}

test('an import or a zip upload while a note is typed saves the note first', async () => {
  const work = web.tempFolder('dayvane-web-typed-');
  const ics = path.join(work, 'one.ics');
  fs.writeFileSync(ics, ONE_EVENT);
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, 'nTyped, not saved');
  page.once('dialog', (dialog) => dialog.accept());
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#import-ics')]);
  await Promise.all([page.waitForNavigation(), chooser.accept([ics])]);
  await web.settled(page);
  assert.match(await noteText(page, '20122026.dat'), /Typed, not saved/);
  assert.match(await noteText(page, '24122026.dat'), /Imported/);
  assert.match(await statusText(page), /^one\.ics: imported 1/);

  // A zip of the folder, uploaded while another note is being typed.
  const zip = path.join(work, 'folder.zip');
  fs.writeFileSync(
    zip,
    Buffer.from(await page.evaluate(async () => Array.from(await window.dayvane.folderZip()))),
  );
  await web.playScript(page, '{Right}nOn the 21st');
  const asked = [];
  page.once('dialog', (dialog) => asked.push(dialog.message()) && dialog.accept());
  const [zipChooser] = await Promise.all([page.waitForFileChooser(), page.click('#upload-zip')]);
  await Promise.all([page.waitForNavigation(), zipChooser.accept([zip])]);
  await web.settled(page);
  assert.match(asked[0], /saved first/);
  assert.match(await statusText(page), /now holds the \d+ files of folder\.zip/);
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

// ---- bounded zip uploads ----

// A zip of one file whose central directory claims `claimed` bytes unpacked.
function zipClaiming(claimed) {
  const zip = Buffer.from(web.fflate.zipSync({'20122026.dat': new Uint8Array(1000)}));
  const central = zip.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
  zip.writeUInt32LE(claimed, central + 24);
  return zip;
}

function zipOfEntries(count) {
  const entries = {};
  for (let i = 0; i < count; ++i) entries[`f${i}`] = new Uint8Array(0);
  return Buffer.from(web.fflate.zipSync(entries, {level: 0}));
}

test('a zip past the size or entry limits is refused before anything is replaced', async () => {
  const work = web.tempFolder('dayvane-web-zipbomb-');
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, 'nKept{F2}');
  const cases = [
    {name: 'bomb.zip', bytes: zipClaiming(0xfffffff0)},
    {name: 'many.zip', bytes: zipOfEntries(20001)},
    {name: 'large.zip', bytes: Buffer.alloc(64 * 1024 * 1024 + 1)},
  ];
  for (const c of cases) {
    const file = path.join(work, c.name);
    fs.writeFileSync(file, c.bytes);
    page.once('dialog', (dialog) => assert.fail('asked about ' + c.name + ': ' + dialog.message()));
    await page.evaluate(() => (document.getElementById('status').textContent = ''));
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#upload-zip')]);
    await chooser.accept([file]);
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    assert.match(await statusText(page), /at most 64 MB, 256 MB unpacked and 20000 entries/);
    page.removeAllListeners('dialog');
  }
  await page.reload();
  await web.settled(page);
  assert.match(await noteText(page, '20122026.dat'), /Kept/);
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

// ---- phones ----

test('on a phone the key row and an input method type into the organiser', async () => {
  const work = web.tempFolder('dayvane-web-phone-');
  const keys = 'nCaf{#130} {#132}{F2}{Left}{shot a}';
  const shots = web.runReplay(path.join(work, 'data'), keys, path.join(work, 'shots'));
  const context = await shared.browser.createBrowserContext();
  const page = await context.newPage();
  await page.emulate(KnownDevices['Pixel 5']);
  await page.goto(web.pageUrl(shared.server));
  await web.settled(page);
  assert.ok(await page.$eval('#keyrow', (row) => getComputedStyle(row).display !== 'none'));
  await page.tap('#typing');
  const cdp = await page.createCDPSession();
  await cdp.send('Input.insertText', {text: 'nCaf'}); // an on-screen keyboard's text
  await web.settled(page);
  await cdp.send('Input.imeSetComposition', {text: 'e', selectionStart: 1, selectionEnd: 1});
  await cdp.send('Input.imeSetComposition', {text: 'é', selectionStart: 1, selectionEnd: 1});
  await cdp.send('Input.insertText', {text: 'é'}); // the composition ends with its text
  await web.settled(page);
  await cdp.send('Input.insertText', {text: ' ä'});
  await web.settled(page);
  await cdp.detach();
  for (const key of ['F2', 'ArrowLeft']) {
    await page.tap(`#keyrow button[data-key="${key}"]`);
    await web.settled(page);
  }
  assert.strictEqual(await focusedId(page), 'typing', 'the on-screen keyboard stays up');
  assert.strictEqual(await page.$eval('#typing', (field) => field.value), '');
  const differing = await web.canvasDiffersFrom(page, shots, 'a');
  if (differing !== 0) await web.saveCanvas(page, path.join(work, 'a-canvas.png'));
  assert.strictEqual(differing, 0, `the phone's screen differs from the replay host's (${work})`);
  await context.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// ---- storage that stays ----

test('the storage line says whether the browser keeps the folder, and dates the last zip', async () => {
  const page = await web.openPage(shared.browser, shared.server);
  await page.waitForFunction(() => window.dayvane.state.storagePersistent !== undefined);
  const line = () => page.evaluate(() => document.getElementById('storage').textContent);
  const kept = await page.evaluate(() => window.dayvane.state.storagePersistent);
  assert.match(await line(), kept ? /keeps your notes for good/ : /download a \.zip .*last: never/);
  await page.click('#download-zip');
  await page.waitForFunction(() =>
    /^Saved dayvane-folder\.zip \(1 file\)\.$/.test(window.dayvane.status.textContent),
  );
  if (!kept) assert.match(await line(), new RegExp('last: ' + web.TEST_DATE));
  await page.browserContext().close();
});
