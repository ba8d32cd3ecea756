'use strict';
// Random calendars, each imported by dayvane-data and by the page: the same
// report and the same note files, byte for byte. The calendars are made of the
// parts where readers disagree: rules of every frequency with their BY parts,
// counts and ends in UTC, extra and excepted dates (with and without a zone of
// their own), days no month has, local times twice or never on the clock, in
// zones the system knows and one the file defines. A failing calendar is
// shrunk and written out, to be kept in tests/fixtures/ics with its notes.
// DAYVANE_PROPERTY_RUNS sets the number of calendars (300), DAYVANE_PROPERTY_SEED
// the seed (a number, or "random" for a new one each run). ./test takes the
// same seed every run, so that a run passes or fails on the code alone; a
// random seed is for looking further.

const {test} = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const fc = require(path.join(web.nodeModules, 'fast-check'));

const dataTool = web.dataToolPath;
const LOCAL_ZONE = 'Europe/Helsinki';
const RUNS = Number(process.env.DAYVANE_PROPERTY_RUNS || 300);
const FIXED_SEED = 20261220;

// A zone of the file's own: New York's rules under another name.
const OWN_ZONE = [
  'BEGIN:VTIMEZONE',
  'TZID:Own Eastern',
  'BEGIN:DAYLIGHT',
  'TZOFFSETFROM:-0500',
  'TZOFFSETTO:-0400',
  'DTSTART:20070311T020000',
  'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU',
  'END:DAYLIGHT',
  'BEGIN:STANDARD',
  'TZOFFSETFROM:-0400',
  'TZOFFSETTO:-0500',
  'DTSTART:20071104T020000',
  'RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU',
  'END:STANDARD',
  'END:VTIMEZONE',
];

// '' floating, 'Z' UTC, else a TZID.
const zone = fc.constantFrom(
  '',
  'Z',
  'Europe/Helsinki',
  'America/New_York',
  'Australia/Lord_Howe',
  'Asia/Kolkata',
  'America/Sao_Paulo',
  'Pacific/Chatham',
  'Own Eastern',
);

const pad = (n, width = 2) => String(n).padStart(width, '0');

// A day: mostly of the window's years and real, now and then one no month has.
const day = fc.record({
  year: fc.constantFrom(2019, 2025, 2026, 2026, 2027, 2027),
  month: fc.integer({min: 1, max: 12}),
  day: fc.oneof(
    {weight: 6, arbitrary: fc.integer({min: 1, max: 28})},
    {weight: 1, arbitrary: fc.integer({min: 29, max: 31})},
  ),
});
// Times near the clocks' changes, and others.
const clock = fc.record({
  hour: fc.constantFrom(0, 1, 2, 3, 4, 9, 12, 23),
  minute: fc.constantFrom(0, 15, 30, 45),
});

const dateText = (d) => `${d.year}${pad(d.month)}${pad(d.day)}`;
const timeText = (d, c) => `${dateText(d)}T${pad(c.hour)}${pad(c.minute)}00`;

// A time property: all day, or a time floating, in UTC or in a zone.
function timeProperty(name, d, c, z, allDay) {
  if (allDay) return `${name};VALUE=DATE:${dateText(d)}`;
  if (z === '') return `${name}:${timeText(d, c)}`;
  if (z === 'Z') return `${name}:${timeText(d, c)}Z`;
  return `${name};TZID=${z}:${timeText(d, c)}`;
}

const weekday = fc.constantFrom('MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU');
const rule = fc.record({
  freq: fc.constantFrom('DAILY', 'WEEKLY', 'MONTHLY', 'YEARLY'),
  interval: fc.constantFrom(1, 1, 2, 3, 7),
  end: fc.oneof(
    fc.constant(''),
    fc.integer({min: 1, max: 30}).map((n) => `;COUNT=${n}`),
    fc.tuple(day, clock).map(([d, c]) => `;UNTIL=${timeText(d, c)}Z`),
  ),
  byDay: fc.option(
    fc.uniqueArray(
      fc.tuple(fc.constantFrom('', '1', '2', '-1', '5'), weekday).map(([n, w]) => n + w),
      {minLength: 1, maxLength: 3},
    ),
  ),
  byMonthDay: fc.option(
    fc.uniqueArray(fc.constantFrom(1, 15, 28, 29, 30, 31, -1), {minLength: 1, maxLength: 2}),
  ),
  byMonth: fc.option(fc.uniqueArray(fc.integer({min: 1, max: 12}), {minLength: 1, maxLength: 3})),
  bySetPos: fc.option(fc.constantFrom(1, 2, -1)),
  byWeekNo: fc.option(fc.constantFrom(1, 20, 52, 53, -1)),
});

function ruleText(r, allDay) {
  let text = `RRULE:FREQ=${r.freq}`;
  if (r.interval !== 1) text += `;INTERVAL=${r.interval}`;
  // An all-day series ends on a day.
  text += allDay ? r.end.replace(/T\d{6}Z$/, '') : r.end;
  const parts = [
    ['BYDAY', r.byDay],
    ['BYMONTHDAY', r.byMonthDay],
    ['BYMONTH', r.byMonth],
    ['BYSETPOS', r.bySetPos],
    ['BYWEEKNO', r.freq === 'YEARLY' ? r.byWeekNo : null],
  ];
  for (const [name, value] of parts) {
    if (value !== null && value !== undefined) {
      text += `;${name}=${[].concat(value).join(',')}`;
    }
  }
  return text;
}

// An extra or excepted date: a day or so from the start (so that it meets an
// occurrence now and then), at the start's time or another, with the start's
// kind of zone or none.
const otherTime = fc.record({
  days: fc.integer({min: -2, max: 40}),
  clock: fc.option(clock),
  zone: fc.option(zone),
});

function movedDay(d, days) {
  const date = new Date(Date.UTC(d.year, d.month - 1, Math.min(d.day, 28) + days));
  return {year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate()};
}

const event = fc.record({
  start: day,
  clock,
  zone,
  allDay: fc.boolean(),
  hours: fc.constantFrom(0, 1, 26),
  rule: fc.option(rule, {freq: 4}),
  rdates: fc.array(otherTime, {maxLength: 2}),
  exdates: fc.array(otherTime, {maxLength: 3}),
});

function eventText(e, index) {
  const lines = [
    'BEGIN:VEVENT',
    `UID:random-${index}`,
    'DTSTAMP:20261201T120000Z',
    timeProperty('DTSTART', e.start, e.clock, e.zone, e.allDay),
  ];
  if (e.hours > 0) lines.push(e.allDay ? 'DURATION:P1D' : `DURATION:PT${e.hours}H`);
  if (e.rule !== null) lines.push(ruleText(e.rule, e.allDay));
  for (const [name, times] of [
    ['RDATE', e.rdates],
    ['EXDATE', e.exdates],
  ]) {
    for (const t of times) {
      const d = movedDay(e.start, t.days);
      const z = t.zone === null ? e.zone : t.zone;
      lines.push(timeProperty(name, d, t.clock || e.clock, z, e.allDay));
    }
  }
  lines.push(`SUMMARY:Event ${index}`, 'END:VEVENT');
  return lines;
}

const calendar = fc
  .array(event, {minLength: 1, maxLength: 4})
  .map((events) =>
    [
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'PRODID:-//test//random//EN',
      ...OWN_ZONE,
      ...events.flatMap(eventText),
      'END:VCALENDAR',
      '',
    ].join('\r\n'),
  );

function importedByDataTool(work, text, n) {
  const file = path.join(work, `case-${n}.ics`);
  const dir = path.join(work, `data-${n}`);
  fs.writeFileSync(file, text);
  fs.mkdirSync(dir);
  const run = spawnSync(dataTool, ['--dir', dir, '--date', web.TEST_DATE, 'import', 'ics', file], {
    encoding: 'utf8',
    timeout: 60000,
    env: {...process.env, TZ: LOCAL_ZONE, XDG_DATA_HOME: path.join(work, 'xdg')},
  });
  const report = run.status === 0 ? run.stdout.trim() : 'refused';
  const files = web.folderFiles(dir);
  fs.rmSync(dir, {recursive: true, force: true});
  fs.rmSync(file, {force: true});
  return {report, files};
}

// The page reads the calendar in its worker, then imports it, in its steps,
// into a folder of its own beside the program's (the program is held
// meanwhile: no step of it runs between the change of folder and the change back).
function importedByPage(page, text, n) {
  return page.evaluate(
    async (text, n) => {
      let read;
      try {
        read = await readCalendar(new TextEncoder().encode(text));
      } catch {
        return {report: 'refused', files: {}};
      }
      const FS = Module.FS;
      const dir = `/random-${n}`;
      const held = await window.dayvane.hold();
      const home = FS.cwd();
      FS.mkdir(dir);
      FS.chdir(dir);
      try {
        const report = await importWhileHeld(held, read, false);
        const files = {};
        for (const name of FS.readdir('.').sort()) {
          if (name === '.' || name === '..') continue;
          const bytes = FS.readFile(name);
          files[name] = btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
          FS.unlink(name);
        }
        return {report, files};
      } finally {
        FS.chdir(home);
        FS.rmdir(dir);
        held.release();
      }
    },
    text,
    n,
  );
}

const shared = web.useBrowser();

test('random calendars give the same notes in the page as in dayvane-data', async () => {
  const work = web.tempFolder('dayvane-web-random-');
  const page = await web.openPage(shared.browser, shared.server);
  await page.emulateTimezone(LOCAL_ZONE);
  let n = 0;
  const seed = process.env.DAYVANE_PROPERTY_SEED || String(FIXED_SEED);
  try {
    await fc.assert(
      fc.asyncProperty(calendar, async (text) => {
        ++n;
        const byDataTool = importedByDataTool(work, text, n);
        const byPage = await importedByPage(page, text, n);
        if (JSON.stringify(byPage) !== JSON.stringify(byDataTool)) {
          const kept = path.join(work, `differs-${n}.ics`);
          fs.writeFileSync(kept, text);
          assert.deepStrictEqual(byPage, byDataTool, `the page and dayvane-data differ on ${kept}`);
        }
      }),
      {numRuns: RUNS, ...(seed === 'random' ? {} : {seed: Number(seed)})},
    );
  } finally {
    await page.browserContext().close();
  }
  assert.deepStrictEqual(page.errors, []);
  fs.rmSync(work, {recursive: true, force: true});
});
