'use strict';
// Export and import in the page give what dayvane-data gives on the same folder:
// the same vCard and CSV bytes, the same events, the same notes and cards
// imported (seen on the organiser's screens) and the same report.

const {test} = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const dataTool = web.dataToolPath;

const WRITE = 'nHello web{Enter}line two{F2}cnpSmith{Enter}John{Down}Main St 1{F2}{Esc}';

const EVENTS = [
  'BEGIN:VCALENDAR',
  'VERSION:2.0',
  'PRODID:-//test//test//EN',
  'BEGIN:VEVENT',
  'UID:a',
  'DTSTAMP:20261201T120000Z',
  'DTSTART;VALUE=DATE:20261222',
  'SUMMARY:Dentist',
  'LOCATION:Main St 2',
  'DESCRIPTION:Bring the card\\nand the bill',
  'END:VEVENT',
  'BEGIN:VEVENT',
  'UID:b',
  'DTSTAMP:20261201T120000Z',
  'DTSTART:20261223T143000Z',
  'SUMMARY:Café with Åsa',
  'END:VEVENT',
  'BEGIN:VEVENT',
  'UID:c',
  'DTSTAMP:20261201T120000Z',
  'DTSTART;VALUE=DATE:20261201',
  'RRULE:FREQ=WEEKLY;COUNT=6',
  'EXDATE;VALUE=DATE:20261215',
  'SUMMARY:Choir',
  'END:VEVENT',
  'BEGIN:VEVENT',
  'UID:d',
  'DTSTAMP:20261201T120000Z',
  'DTSTART;VALUE=DATE:20261224',
  'STATUS:CANCELLED',
  'SUMMARY:Gone',
  'END:VEVENT',
  'BEGIN:VEVENT',
  'UID:e',
  'DTSTAMP:20261201T120000Z',
  'DTSTART;VALUE=DATE:20300101',
  'SUMMARY:Far away',
  'END:VEVENT',
  'END:VCALENDAR',
  '',
].join('\r\n');

const CARDS = [
  'BEGIN:VCARD',
  'VERSION:3.0',
  'N:Virtanen;Liisa;;;',
  'FN:Liisa Virtanen',
  'ADR:;;Kauppakatu 3;Tampere;;33100;',
  'TEL:+358 3 123',
  'END:VCARD',
  'BEGIN:VCARD',
  'VERSION:4.0',
  'KIND:org',
  'FN:Acme Oy',
  'ORG:Acme Oy',
  'END:VCARD',
  'BEGIN:VCARD',
  'VERSION:3.0',
  'N:Zorn;Bo;;;',
  'TEL:+46 (0)8 123 456 789 000',
  'END:VCARD',
  '',
].join('\r\n');

const shared = web.useBrowser();

// A writing run backs the folder up under XDG_DATA_HOME: beside the folder,
// not in the user's home.
function dayvaneData(dir, ...args) {
  return dayvaneDataIn({}, dir, ...args);
}

function dayvaneDataIn(env, dir, ...args) {
  const run = spawnSync(dataTool, ['--dir', dir, '--date', web.TEST_DATE, ...args], {
    encoding: 'utf8',
    timeout: 60000,
    env: {...process.env, XDG_DATA_HOME: path.join(path.dirname(dir), 'xdg'), ...env},
  });
  assert.strictEqual(run.status, 0, `dayvane-data ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

// The VEVENTs of a calendar the organiser wrote, each the first value of each
// of its properties by name (dtstart as 2026-12-24 or 2026-12-24T14:30:00).
function eventsOf(text) {
  const value = (name, v) => {
    if (name === 'dtstart' || name === 'dtend' || name === 'dtstamp') {
      const m = /^(\d{4})(\d\d)(\d\d)(?:T(\d\d)(\d\d)(\d\d)Z?)?$/.exec(v);
      return m[4] === undefined
        ? `${m[1]}-${m[2]}-${m[3]}`
        : `${m[1]}-${m[2]}-${m[3]}T${m[4]}:${m[5]}:${m[6]}`;
    }
    return v.replace(/\\([\\;,nN])/g, (_, c) => (c === 'n' || c === 'N' ? '\n' : c));
  };
  const events = [];
  let event = null;
  for (const line of text.replace(/\r\n[ \t]/g, '').split('\r\n')) {
    if (line === 'BEGIN:VEVENT') {
      event = {};
    } else if (line === 'END:VEVENT') {
      events.push(event);
      event = null;
    } else if (event !== null) {
      const colon = line.indexOf(':');
      const name = line.slice(0, colon).split(';')[0].toLowerCase();
      if (!(name in event)) event[name] = value(name, line.slice(colon + 1));
    }
  }
  return events;
}

test('the page exports the notes and cards as dayvane-data does', async () => {
  const work = web.tempFolder('dayvane-web-export-');
  const data = path.join(work, 'data');
  web.runReplay(data, WRITE, path.join(work, 'shots'));
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, WRITE);
  const exported = await page.evaluate(async () => ({
    vcf: exportCards('vcf'),
    csv: exportCards('csv'),
    ics: await exportNotes(),
  }));
  assert.strictEqual(exported.vcf, dayvaneData(data, 'export', 'vcf'));
  assert.strictEqual(exported.csv, dayvaneData(data, 'export', 'csv'));
  // The same bytes but the DTSTAMP, which is each folder's file date.
  const withoutStamps = (text) => text.replace(/^DTSTAMP:.*\r\n/gm, '');
  assert.strictEqual(eventsOf(exported.ics).length, 1);
  assert.strictEqual(
    withoutStamps(exported.ics),
    withoutStamps(dayvaneData(data, 'export', 'ics')),
  );
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

// A note with an appointment: the day's all-day event and the appointment's
// timed one, on the browser's clock as dayvane-data's on the system's.
const APPOINTMENT = 'nDay{Enter}09:30 Dentist{Enter}Room 5{F2}{Esc}';

test("the page exports a note's appointment as a timed event in the browser's zone", async () => {
  const work = web.tempFolder('dayvane-web-appointment-');
  const data = path.join(work, 'data');
  web.runReplay(data, APPOINTMENT, path.join(work, 'shots'));
  const page = await web.openPage(shared.browser, shared.server);
  await page.emulateTimezone('Europe/Helsinki');
  // Without the closing Esc, which ends the program (the page then starts it again).
  await web.playScript(page, APPOINTMENT.replace(/\{Esc\}$/, ''));
  const exported = await page.evaluate(() => exportNotes());
  const withoutStamps = (text) => text.replace(/^DTSTAMP:.*\r\n/gm, '');
  const events = eventsOf(exported);
  assert.deepStrictEqual(
    events.map((e) => [e.summary, e.dtstart.length > 10 ? e.dtstart.slice(11) : 'all day']),
    [
      ['Day', 'all day'],
      ['Dentist', '09:30:00'],
    ],
  );
  assert.match(exported, /\r\nDTSTART;TZID=Europe\/Helsinki:\d{8}T093000\r\n/);
  assert.match(exported, /\r\nBEGIN:VTIMEZONE\r\nTZID:Europe\/Helsinki\r\n/);
  // The same events as dayvane-data's; the zone's VTIMEZONE is each libical's
  // reading of the zone files (the page's ends its rules in 2037).
  const eventsPart = (text) =>
    withoutStamps(text).replace(/BEGIN:VTIMEZONE\r\n[^]*END:VTIMEZONE\r\n/, '');
  assert.strictEqual(
    eventsPart(exported),
    eventsPart(dayvaneDataIn({TZ: 'Europe/Helsinki'}, data, 'export', 'ics')),
  );
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

async function importInPage(page, file) {
  let question = null;
  page.once('dialog', (dialog) => {
    question = dialog.message();
    dialog.accept();
  });
  const button = file.endsWith('.ics') ? '#import-ics' : '#import-cards';
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click(button)]);
  await Promise.all([page.waitForNavigation(), chooser.accept([file])]);
  await web.settled(page);
  assert.ok(question !== null, 'the page asked before importing');
  return page.evaluate(() => document.getElementById('status').textContent);
}

test('the page imports events and cards as dayvane-data does', async () => {
  const work = web.tempFolder('dayvane-web-import-');
  const ics = path.join(work, 'events.ics');
  const vcf = path.join(work, 'cards.vcf');
  fs.writeFileSync(ics, EVENTS);
  fs.writeFileSync(vcf, CARDS);
  const data = path.join(work, 'data');
  web.runReplay(data, '', path.join(work, 'unused')); // the folder as the organiser leaves it
  const icsReport = dayvaneData(data, 'import', 'ics', ics).trim();
  const vcfReport = dayvaneData(data, 'import', 'vcf', vcf).trim();
  const script =
    '{shot calendar}{Down}{Left}{Left}{Left}{Left}{Left}s{shot note}{F2}{Right}s{shot cafe}{F2}c{shot cards}{Down}{shot next}{Esc}';
  const shots = web.runReplay(data, script, path.join(work, 'shots'));

  const page = await web.openPage(shared.browser, shared.server);
  assert.strictEqual(await importInPage(page, ics), 'events.ics: ' + icsReport);
  // The page says in one line what dayvane-data says in several: the report,
  // then the fields cut.
  const vcfLines = vcfReport.split('\n');
  assert.deepStrictEqual(vcfLines.slice(0, -1), ['cut: Bo Zorn phone']);
  assert.strictEqual(
    await importInPage(page, vcf),
    'cards.vcf: ' + [vcfLines.at(-1), ...vcfLines.slice(0, -1)].join('; '),
  );
  await web.playScript(page, script, async (name) => {
    const differing = await web.canvasDiffersFrom(page, shots, name);
    if (differing !== 0) await web.saveCanvas(page, path.join(work, `${name}-canvas.png`));
    assert.strictEqual(differing, 0, `{shot ${name}} differs (see ${work})`);
  });
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

// The notes an export holds, as tests/fixtures/ics/NAME.notes writes them: each
// day, then its lines indented by two spaces: the day's items in the order of
// their note lines, an appointment's with its time (on the page's clock) in
// front.
function notesOf(exported) {
  const day = (v) => v.dtstart.slice(0, 10);
  const line = (v) => Number(v['x-dayvane-note-line'] ?? 0);
  const events = eventsOf(exported)
    .map((v, at) => ({v, at}))
    .sort((a, b) =>
      day(a.v) !== day(b.v) ? (day(a.v) < day(b.v) ? -1 : 1) : line(a.v) - line(b.v) || a.at - b.at,
    )
    .map(({v}) => v);
  let shown = null;
  return events
    .map((v) => {
      const time = v.dtstart.length > 10 ? v.dtstart.slice(11, 16) + ' ' : '';
      const lines = [time + v.summary];
      if (v.description !== undefined) lines.push(...v.description.split('\n'));
      const heading = day(v) === shown ? '' : day(v) + '\n';
      shown = day(v);
      return heading + lines.map((l) => '  ' + l + '\n').join('');
    })
    .join('');
}

// The table the C++ tests run through dayvane-data (tests/ical/shared_fixtures_tests.cpp).
const FIXTURES = path.join(__dirname, '..', 'fixtures', 'ics');

for (const name of fs
  .readdirSync(FIXTURES)
  .filter((f) => f.endsWith('.ics'))
  .sort()) {
  test(`the page imports ${name} into the notes its table gives`, async () => {
    const [report, ...notes] = fs
      .readFileSync(path.join(FIXTURES, name.replace(/\.ics$/, '.notes')), 'utf8')
      .split(/(?<=\n)/);
    const page = await web.openPage(shared.browser, shared.server);
    await page.emulateTimezone('Europe/Helsinki');
    assert.strictEqual(
      await importInPage(page, path.join(FIXTURES, name)),
      `${name}: ${report.trim()}`,
    );
    assert.strictEqual(notesOf(await page.evaluate(() => exportNotes())), notes.join(''));
    await page.browserContext().close();
  });
}

test('a file that is not iCalendar is refused and changes nothing', async () => {
  const work = web.tempFolder('dayvane-web-badics-');
  const bad = path.join(work, 'bad.ics');
  fs.writeFileSync(bad, 'BEGIN:VCALENDAR\r\nthis is no property\r\n');
  const page = await web.openPage(shared.browser, shared.server);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#import-ics')]);
  await chooser.accept([bad]);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  const said = await page.evaluate(() => document.getElementById('status').textContent);
  assert.match(said, /not valid iCalendar/);
  const names = await page.evaluate(() => window.Module.FS.readdir('/dayvane').sort());
  assert.deepStrictEqual(names, ['.', '..', 'KUVA.frc']);
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

// A data file shorter than its records (as a copy cut short leaves it) stops
// the export: the page says which, as dayvane-data does, and gives no text.
for (const [file, exporting] of [
  ['box.dat', 'notes'],
  ['puhnum.dat', 'cards'],
]) {
  test(`a damaged ${file} stops the export of the ${exporting} and is named`, async () => {
    const page = await web.openPage(shared.browser, shared.server);
    const said = await page.evaluate(
      async (name, what) => {
        window.Module.FS.writeFile('/dayvane/' + name, new Uint8Array(100));
        try {
          await (what === 'notes' ? exportNotes() : exportCards('vcf'));
          return 'exported';
        } catch (error) {
          return error.message;
        }
      },
      file,
      exporting,
    );
    assert.strictEqual(said, `${file} is damaged (shorter than its records); nothing was written`);
    await page.browserContext().close();
  });
}
