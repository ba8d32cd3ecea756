'use strict';
// A long import does not hold up the tab: the calendar is read in the page's
// worker, the bar says how long it has been reading once it takes more than a
// second, and no task of the page's own thread runs long meanwhile.

const {test} = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

// The longest task of the page's thread the import may have (far above a
// frame, far below what reading the file there would take: a loaded test
// machine makes single tasks slow now and then).
const MAX_TASK_MS = 250;

// 60000 weekly series of 2030, all outside the window: much reading, nothing
// to import.
function farCalendar() {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//test//long//EN'];
  for (let i = 0; i < 60000; ++i) {
    lines.push(
      'BEGIN:VEVENT',
      `UID:far-${i}`,
      'DTSTART;TZID=America/New_York:20300101T100000',
      'RRULE:FREQ=WEEKLY;COUNT=3',
      `SUMMARY:Far away ${i}`,
      'END:VEVENT',
    );
  }
  lines.push('END:VCALENDAR', '');
  return lines.join('\r\n');
}

const shared = web.useBrowser();

test('a long import reads in the worker and says that it is reading', async () => {
  const work = web.tempFolder('dayvane-web-long-');
  const file = path.join(work, 'far.ics');
  fs.writeFileSync(file, farCalendar());
  const page = await web.openPage(shared.browser, shared.server);
  await page.evaluate(() => {
    window.longTasks = [];
    window.statusLines = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({type: 'longtask'});
    const status = document.getElementById('status');
    new MutationObserver(() => window.statusLines.push(status.textContent)).observe(status, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#import-ics')]);
  await chooser.accept([file]);
  await page.waitForFunction(
    () => /^far\.ics: imported 0/.test(document.getElementById('status').textContent),
    {timeout: 120000},
  );
  const {longTasks, statusLines} = await page.evaluate(() => ({
    longTasks: window.longTasks,
    statusLines: window.statusLines,
  }));
  assert.ok(
    statusLines.some((line) => /^far\.ics: reading the calendar… \d+ s$/.test(line)),
    'the bar said it was reading: ' + JSON.stringify(statusLines),
  );
  assert.ok(
    longTasks.every((ms) => ms < MAX_TASK_MS),
    `no task of the page's thread took ${MAX_TASK_MS} ms or more: ${JSON.stringify(longTasks)}`,
  );
  assert.match(
    await page.evaluate(() => document.getElementById('status').textContent),
    /^far\.ics: imported 0, skipped 60000: 60000 outside the window$/,
  );
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

// The import must leave the page's thread again and again: its longest task
// (the browser reports tasks from 50 ms) is at most this share of the whole
// import's time, whatever the machine's load (an import in one piece would be
// one task as long as the import). How long a step takes is the benchmark's.
const LONGEST_TASK_SHARE = 0.34;

// 60000 entries in the window: 2000 daily series of 30 days each over the
// three years of the window, so that each day gets dozens (most of them past
// line 25 of its note) and the import has all its work to do.
function nearCalendar() {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//test//near//EN'];
  const first = Date.UTC(2025, 0, 1);
  for (let i = 0; i < 2000; ++i) {
    const day = new Date(first + ((i * 37) % 1065) * 86400000);
    const date = day.toISOString().slice(0, 10).replaceAll('-', '');
    lines.push(
      'BEGIN:VEVENT',
      `UID:near-${i}`,
      i % 3 === 0
        ? `DTSTART;VALUE=DATE:${date}`
        : `DTSTART:${date}T${String(i % 24).padStart(2, '0')}3000`,
      'RRULE:FREQ=DAILY;COUNT=30',
      `SUMMARY:Near ${i}`,
      'END:VEVENT',
    );
  }
  lines.push('END:VCALENDAR', '');
  return lines.join('\r\n');
}

test('an import of many entries in the window never holds the tab and gives the notes dayvane-data gives', async (t) => {
  const work = web.tempFolder('dayvane-web-near-');
  const file = path.join(work, 'near.ics');
  const text = nearCalendar();
  fs.writeFileSync(file, text);
  const dataDir = path.join(work, 'data');
  fs.mkdirSync(dataDir);
  const dataTool = web.dataToolPath;
  const run = spawnSync(
    dataTool,
    ['--dir', dataDir, '--date', web.TEST_DATE, 'import', 'ics', file],
    {
      encoding: 'utf8',
      timeout: 120000,
      env: {...process.env, TZ: 'Europe/Helsinki', XDG_DATA_HOME: path.join(work, 'xdg')},
    },
  );
  assert.strictEqual(run.status, 0, 'dayvane-data: ' + run.stderr);

  const page = await web.openPage(shared.browser, shared.server);
  // The import as the page's button runs it (read in the worker, counted,
  // imported), into a folder of its own beside the program's, the program held
  // all the while. A key typed meanwhile waits in the program's queue until
  // the import is done.
  const imported = page.evaluate(async (text) => {
    const longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longTasks.push(entry.duration);
    }).observe({type: 'longtask'});
    let frames = 0;
    let measuring = true;
    const frame = () => {
      ++frames;
      if (measuring) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const read = await readCalendar(new TextEncoder().encode(text));
    const host = window.dayvane;
    const held = await host.hold();
    const waits = host.state.waits;
    const FS = Module.FS;
    const home = FS.cwd();
    FS.mkdir('/near');
    FS.chdir('/near');
    window.importing = true;
    const framesBefore = frames;
    const started = performance.now();
    const counted = await importWhileHeld(held, read, true);
    const report = await importWhileHeld(held, read, false);
    const importMs = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 0));
    const files = {};
    for (const name of FS.readdir('.').sort()) {
      if (name === '.' || name === '..') continue;
      const bytes = FS.readFile(name);
      files[name] = btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
    }
    FS.chdir(home);
    const whileHeld = {waits: host.state.waits - waits, queued: host.queue.length};
    const framesDuring = frames - framesBefore;
    held.release();
    // The long tasks of the import are told once its last task is over.
    await new Promise((resolve) => setTimeout(resolve, 0));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    measuring = false;
    return {counted, report, files, longTasks, framesDuring, whileHeld, importMs};
  }, text);
  await page.waitForFunction(() => window.importing === true, {timeout: 120000});
  await page.keyboard.press('ArrowRight');
  const result = await imported;
  t.diagnostic(
    `long tasks: ${JSON.stringify(result.longTasks)} in an import of ${Math.round(result.importMs)} ms; ` +
      `${result.framesDuring} frames drawn during it`,
  );
  assert.match(result.report, /^imported [1-9]\d*, skipped \d+: /);
  assert.strictEqual(result.counted, result.report, 'the count is the import');
  assert.strictEqual(result.report, run.stdout.trim(), "the report is dayvane-data's");
  assert.deepStrictEqual(
    result.files,
    web.folderFiles(dataDir),
    "the note files are dayvane-data's",
  );
  assert.ok(
    result.longTasks.every((ms) => ms <= LONGEST_TASK_SHARE * result.importMs),
    `no task of the page's thread took more than ${LONGEST_TASK_SHARE} of the import's ` +
      `${Math.round(result.importMs)} ms: ${JSON.stringify(result.longTasks)}`,
  );
  assert.ok(result.framesDuring > 1, 'frames were drawn during the import');
  assert.deepStrictEqual(
    result.whileHeld,
    {waits: 0, queued: 1},
    'the key typed during the import waited in the queue, the program held',
  );
  // Once the import is done the program takes the key and waits again.
  await page.waitForFunction(() => window.dayvane.queue.length === 0 && window.dayvane.state.idle);
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});
