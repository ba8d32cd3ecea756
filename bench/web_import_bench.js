'use strict';
// The page's import of a calendar against dayvane-data's of the same file: a
// year of 365 events (one a day of 2027, timed, in zones the file defines and
// zones only the system knows, some recurring with exceptions), written as
// most clients write them (a VTIMEZONE beside the events). One line each:
// figure, measured, target, verdict (tab-separated).
//     node bench/web_import_bench.js PAGE DAYVANE_DATA
// The page's time is from the file's bytes to the import's report, the notes
// written (its calendar worker reading, the program importing); dayvane-data's
// is its whole run, started as a process. The page's first import, which
// starts its calendar module, is told on its own.

const fs = require('fs');
const path = require('path');
const {spawnSync} = require('child_process');

process.env.DAYVANE_WEB_PAGE = path.resolve(process.argv[2] || 'build-web/page');
const web = require('../tests/web/support.js');

const dataTool = path.resolve(process.argv[3] || 'build/dayvane-data');
const MAX_RATIO = 3;
const RUNS = process.env.BENCH_QUICK === '1' ? 3 : 9;
const LOCAL_ZONE = 'Europe/Helsinki';

function line(figure, measured, target, pass) {
  console.log([figure, measured, target, pass === null ? '-' : pass ? 'PASS' : 'FAIL'].join('\t'));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const NEW_YORK = [
  'BEGIN:VTIMEZONE',
  'TZID:America/New_York',
  'BEGIN:DAYLIGHT',
  'TZOFFSETFROM:-0500',
  'TZOFFSETTO:-0400',
  'TZNAME:EDT',
  'DTSTART:20070311T020000',
  'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU',
  'END:DAYLIGHT',
  'BEGIN:STANDARD',
  'TZOFFSETFROM:-0400',
  'TZOFFSETTO:-0500',
  'TZNAME:EST',
  'DTSTART:20071104T020000',
  'RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU',
  'END:STANDARD',
  'END:VTIMEZONE',
];

function yearOfEvents() {
  const pad = (n) => String(n).padStart(2, '0');
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//bench//year//EN', ...NEW_YORK];
  for (let i = 0; i < 365; ++i) {
    const d = new Date(Date.UTC(2027, 0, 1 + i));
    const day = `${d.getUTCFullYear()}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}`;
    const zone = ['America/New_York', 'Europe/Helsinki', 'Asia/Tokyo'][i % 3];
    lines.push(
      'BEGIN:VEVENT',
      `UID:year-${i}@bench`,
      'DTSTAMP:20261201T120000Z',
      `DTSTART;TZID=${zone}:${day}T${pad(8 + (i % 10))}3000`,
      `DTEND;TZID=${zone}:${day}T${pad(9 + (i % 10))}0000`,
      `SUMMARY:Meeting ${i} of the year`,
      `LOCATION:Room ${i % 7}`,
      `DESCRIPTION:Agenda of meeting ${i}\\nsecond line`,
    );
    if (i % 30 === 0) {
      lines.push(
        'RRULE:FREQ=WEEKLY;COUNT=4;BYDAY=MO,TH',
        `EXDATE;TZID=${zone}:${day}T${pad(8 + (i % 10))}3000`,
      );
    }
    lines.push('END:VEVENT');
  }
  lines.push('END:VCALENDAR', '');
  return lines.join('\r\n');
}

function dataToolImport(work, file, n, dryRun = false) {
  const dir = path.join(work, `data-${n}`);
  fs.mkdirSync(dir);
  const started = process.hrtime.bigint();
  const args = ['--dir', dir, '--date', web.TEST_DATE, 'import', 'ics', file];
  const run = spawnSync(dataTool, dryRun ? [...args, '--dry-run'] : args, {
    encoding: 'utf8',
    env: {...process.env, TZ: LOCAL_ZONE, XDG_DATA_HOME: path.join(work, 'xdg')},
  });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (run.status !== 0) throw new Error('dayvane-data: ' + run.stderr);
  fs.rmSync(dir, {recursive: true, force: true});
  return {ms, report: run.stdout.trim()};
}

// One import in the page, into a folder of its own beside the program's (or
// only counted, dryRun).
function pageImport(page, text, n, dryRun = false) {
  return page.evaluate(
    async (text, n, dryRun) => {
      const started = performance.now();
      const read = await readCalendar(new TextEncoder().encode(text));
      const FS = Module.FS;
      const held = await window.dayvane.hold();
      const home = FS.cwd();
      FS.mkdir(`/bench-${n}`);
      FS.chdir(`/bench-${n}`);
      let report;
      try {
        report = await importWhileHeld(held, read, dryRun);
      } finally {
        FS.chdir(home);
        held.release();
      }
      return {ms: performance.now() - started, report};
    },
    text,
    n,
    dryRun,
  );
}

(async () => {
  const work = web.tempFolder('dayvane-web-import-bench-');
  const file = path.join(work, 'year.ics');
  const text = yearOfEvents();
  fs.writeFileSync(file, text);
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  try {
    const page = await web.openPage(browser, server);
    await page.emulateTimezone(LOCAL_ZONE);
    const first = await pageImport(page, text, 0);
    for (const dryRun of [false, true]) {
      const data = [];
      const inPage = [];
      const reports = new Set([first.report]);
      for (let n = 1; n <= RUNS; ++n) {
        const byTool = dataToolImport(work, file, n, dryRun);
        const byPage = await pageImport(page, text, n + (dryRun ? RUNS : 0), dryRun);
        data.push(byTool.ms);
        inPage.push(byPage.ms);
        reports.add(byTool.report).add(byPage.report);
      }
      if (reports.size !== 1) throw new Error('the reports differ: ' + [...reports].join(' / '));
      const ratio = median(inPage) / median(data);
      line(
        `web import${dryRun ? ' (a dry run: counted, nothing written)' : ''} of a year of 365 ` +
          `events against dayvane-data's of the same file (median of ${RUNS}: ` +
          `${median(inPage).toFixed(0)} ms and ${median(data).toFixed(0)} ms; ${[...reports][0]})`,
        `${ratio.toFixed(2)} x`,
        `<= ${MAX_RATIO} x`,
        ratio <= MAX_RATIO,
      );
    }
    line(
      "web first import of the page, its calendar module started (the worker, libical's wasm " +
        'and the time zones loaded)',
      `${first.ms.toFixed(0)} ms`,
      '-',
      null,
    );
    await page.browserContext().close();
  } finally {
    await browser.close();
    server.server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
})().catch((error) => {
  line('web import bench', String(error.message || error), '-', false);
  process.exit(1);
});
