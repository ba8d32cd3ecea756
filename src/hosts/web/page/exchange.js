'use strict';
// Export and import of notes (.ics) and cards (.vcf, .csv) as dayvane-data does
// them: the rules are the program's own (exchange.cpp); this script reads and
// writes the iCalendar text with the ical.js library, which the page carries,
// and hands the rules plain events.

// The iCalendar library, an ES module, is loaded when a calendar is first
// written or read rather than with the page: the first screen needs none of
// it, and it is the largest script after the program's own. The page asks for
// it once the first screen is up (host.js), so that it is there, and kept for
// use offline, by the time a button needs it. Resolves once ICAL is defined.
let icalLoading = null;

function icalLibrary() {
  if (icalLoading === null) {
    icalLoading = import('./ical.js').then(
      (module) => {
        window.ICAL = module.default;
      },
      (error) => {
        icalLoading = null; // tried again at the next calendar
        throw new Error('the iCalendar library cannot be loaded (' + error.message + ')', {
          cause: error,
        });
      },
    );
  }
  return icalLoading;
}

// Calls a function of the program, its texts copied to its heap and freed
// after. Called directly, not through ccall: while the program waits
// (Asyncify), ccall would take any call for one that waits too.
function callProgram(name, ...args) {
  const copies = [];
  try {
    const values = args.map((arg) => {
      if (typeof arg !== 'string') return arg;
      const size = Module.lengthBytesUTF8(arg) + 1;
      const pointer = Module._malloc(size);
      Module.stringToUTF8(arg, pointer, size);
      copies.push(pointer);
      return pointer;
    });
    return Module['_' + name](...values);
  } finally {
    copies.forEach((pointer) => Module._free(pointer));
  }
}

// The text a function of the exchange answers; its error is thrown.
function exchangeCall(name, ...args) {
  const answer = Module.UTF8ToString(callProgram(name, ...args));
  if (Module._dayvaneExchangeFailed()) throw new Error(answer);
  return answer;
}

// ---- writing ----

// A VCALENDAR of all-day events: DTEND the next day, TRANSP:TRANSPARENT.
function icsOfEvents({prodid, events}) {
  const calendar = new ICAL.Component(['vcalendar', [], []]);
  calendar.addPropertyWithValue('version', '2.0');
  calendar.addPropertyWithValue('prodid', prodid);
  for (const e of events) {
    const event = new ICAL.Component('vevent');
    event.addPropertyWithValue('uid', e.uid);
    event.addPropertyWithValue('dtstamp', ICAL.Time.fromJSDate(new Date(e.stamp * 1000), true));
    const start = new ICAL.Time({year: e.year, month: e.month, day: e.day, isDate: true});
    const end = start.clone();
    end.adjust(1, 0, 0, 0);
    event.addPropertyWithValue('dtstart', start);
    event.addPropertyWithValue('dtend', end);
    event.addPropertyWithValue('summary', e.summary);
    if (e.description !== '') event.addPropertyWithValue('description', e.description);
    event.addPropertyWithValue('transp', 'TRANSPARENT');
    calendar.addSubcomponent(event);
  }
  return calendar.toString() + '\r\n';
}

// The notes' calendar, folded by the program as dayvane-data folds it.
async function exportNotes() {
  await icalLibrary();
  const text = icsOfEvents(JSON.parse(exchangeCall('dayvaneExportNoteEvents')));
  return exchangeCall('dayvaneIcsRefolded', text);
}

// The month on screen as the SVG of its printed page.
function monthPageSvg() {
  return exchangeCall('dayvanePrintMonthSvg');
}

function exportCards(format) {
  return exchangeCall('dayvaneExportCards', format === 'csv' ? 1 : 0, 0);
}

// ---- reading ----

// Copies bytes to the program's heap for the length of a call.
function withBytes(bytes, work) {
  const pointer = Module._malloc(Math.max(bytes.length, 1));
  try {
    Module.HEAPU8.set(bytes, pointer);
    return work(pointer);
  } finally {
    Module._free(pointer);
  }
}

// Seconds since 1970 UTC of a wall-clock time in a zone the browser knows by
// name (the system's zones, as libical's on the desktop); null when it does not.
function instantInZone(time, tzid) {
  let format;
  try {
    format = new Intl.DateTimeFormat('en-US', {
      timeZone: tzid,
      hourCycle: 'h23',
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    });
  } catch {
    return null;
  }
  const utc = (y, mo, d, h, mi, s) => {
    const date = new Date(Date.UTC(2000, 0, 1, h, mi, s));
    date.setUTCFullYear(y, mo - 1, d);
    return date.getTime() / 1000;
  };
  const offsetAt = (seconds) => {
    const parts = {};
    for (const p of format.formatToParts(new Date(seconds * 1000))) parts[p.type] = Number(p.value);
    return (
      utc(parts.year, parts.month, parts.day, parts.hour % 24, parts.minute, parts.second) - seconds
    );
  };
  const wall = utc(time.year, time.month, time.day, time.hour, time.minute, time.second);
  let guess = wall - offsetAt(wall);
  guess = wall - offsetAt(guess);
  return guess;
}

// A time of the item as the program's plain time: {year, month, day, seconds
// (-1: a date), zone (its TZID, "UTC", or ""), instant (null: floating)}.
function plainTime(time, tzid, utcZones) {
  const plain = {
    year: time.year,
    month: time.month,
    day: time.day,
    seconds: -1,
    zone: '',
    instant: null,
  };
  if (time.isDate) return plain;
  plain.seconds = time.hour * 3600 + time.minute * 60 + time.second;
  if (time.zone === ICAL.Timezone.utcTimezone) {
    plain.zone = 'UTC';
    plain.instant = time.toUnixTime();
    return plain;
  }
  plain.zone = tzid || '';
  if (tzid && ICAL.TimezoneService.has(tzid)) {
    plain.instant = time.toUnixTime();
  } else if (tzid && utcZones.has(tzid)) {
    plain.instant = ICAL.Time.fromData({...time.toJSON(), timezone: 'Z'}).toUnixTime();
  } else if (tzid) {
    plain.instant = instantInZone(time, tzid);
  }
  return plain;
}

function giveTime(kind, plain) {
  callProgram(
    'dayvaneIcsTime',
    kind,
    plain.year,
    plain.month,
    plain.day,
    plain.seconds,
    plain.zone,
    plain.instant === null ? 0 : 1,
    plain.instant === null ? 0 : plain.instant,
  );
}

const TIME_START = 0;
const TIME_END = 1;
const TIME_RECURRENCE_ID = 2;
const TIME_OCCURRENCE = 3;
const TIME_EXCEPTION = 4;

// The times of every property of a kind (RDATE, EXDATE: several values each).
function timesOf(vevent, name) {
  const times = [];
  for (const property of vevent.getAllProperties(name)) {
    const tzid = property.getParameter('tzid');
    for (const value of property.getValues()) {
      const time = value instanceof ICAL.Period ? value.start : value;
      if (time instanceof ICAL.Time) times.push({time, tzid});
    }
  }
  return times;
}

function byParts(recur, names) {
  return Object.keys(recur.parts || {}).some((part) => names.includes(part));
}

const DAY_PARTS = ['BYDAY', 'BYMONTHDAY', 'BYYEARDAY', 'BYWEEKNO', 'BYMONTH', 'BYSETPOS'];
const TIME_PARTS = ['BYSECOND', 'BYMINUTE', 'BYHOUR'];

// The rule's starts from where the program says to begin (a series from long
// ago is expanded from shortly before the window) to the window's last day.
function expandRule(vevent, start, tzid, outline, utcZones) {
  const recur = vevent.getFirstPropertyValue('rrule');
  const from = JSON.parse(
    exchangeCall(
      'dayvaneIcsExpansionStart',
      String(recur.freq || ''),
      recur.interval || 1,
      recur.count === null || recur.count === undefined ? -1 : recur.count,
      byParts(recur, [...DAY_PARTS, ...TIME_PARTS]) ? 1 : 0,
      byParts(recur, DAY_PARTS) ? 1 : 0,
    ),
  );
  if (from.ended) return;
  const anchor = start.clone();
  const rule = recur.clone();
  if (from.until > 0) {
    const until = new ICAL.Time(
      {
        year: Math.floor(from.until / 10000),
        month: Math.floor(from.until / 100) % 100,
        day: from.until % 100,
        isDate: start.isDate,
      },
      start.isDate ? undefined : ICAL.Timezone.utcTimezone,
    );
    if (!rule.until || rule.until.compare(until) > 0) rule.until = until;
  }
  if (
    from.year !== start.year ||
    from.month !== start.month ||
    from.day !== start.day ||
    (from.seconds >= 0 && from.seconds !== start.hour * 3600 + start.minute * 60 + start.second)
  ) {
    anchor.year = from.year;
    anchor.month = from.month;
    anchor.day = from.day;
    if (from.seconds >= 0) {
      anchor.hour = Math.floor(from.seconds / 3600);
      anchor.minute = Math.floor(from.seconds / 60) % 60;
      anchor.second = from.seconds % 60;
    }
    rule.count = from.count >= 0 ? from.count : null;
  }
  const end = outline.stop;
  const iterator = rule.iterator(anchor);
  let steps = 0;
  let surelyIn = 0; // starts a day inside the window's ends: in it on every local clock
  for (; steps < outline.maxSteps && surelyIn <= outline.maxOccurrences; ++steps) {
    const t = iterator.next();
    if (!t) break;
    const day = t.year * 10000 + t.month * 100 + t.day;
    if (day > end) break;
    if (day > outline.first && day < outline.last) ++surelyIn;
    giveTime(TIME_OCCURRENCE, plainTime(t, tzid, utcZones));
  }
  if (steps === outline.maxSteps) callProgram('dayvaneIcsExpansionCut');
}

// One VEVENT handed to the program as an item with its times.
function giveItem(vevent, line, outline, utcZones) {
  const text = (name) => String(vevent.getFirstPropertyValue(name) || '');
  const stamp = vevent.getFirstPropertyValue('dtstamp');
  const startProperty = vevent.getFirstProperty('dtstart');
  const start = startProperty ? startProperty.getFirstValue() : null;
  const recurring =
    start !== null &&
    !vevent.hasProperty('recurrence-id') &&
    (vevent.hasProperty('rrule') || vevent.hasProperty('rdate'));
  callProgram(
    'dayvaneIcsItem',
    line,
    text('uid'),
    text('summary'),
    text('location'),
    text('description'),
    stamp ? stamp.toUnixTime() : 0,
    text('status').toUpperCase() === 'CANCELLED' ? 1 : 0,
    recurring ? 1 : 0,
  );
  if (start === null) return;
  const tzid = startProperty.getParameter('tzid');
  giveTime(TIME_START, plainTime(start, tzid, utcZones));
  if (vevent.hasProperty('dtend') || vevent.hasProperty('duration')) {
    const endProperty = vevent.getFirstProperty('dtend');
    const end = endProperty ? endProperty.getFirstValue() : new ICAL.Event(vevent).endDate;
    giveTime(
      TIME_END,
      plainTime(end, (endProperty && endProperty.getParameter('tzid')) || tzid, utcZones),
    );
  }
  const id = vevent.getFirstProperty('recurrence-id');
  if (id) {
    giveTime(
      TIME_RECURRENCE_ID,
      plainTime(id.getFirstValue(), id.getParameter('tzid') || tzid, utcZones),
    );
    return;
  }
  if (!recurring) return;
  if (vevent.hasProperty('rrule')) expandRule(vevent, start, tzid, outline, utcZones);
  else giveTime(TIME_OCCURRENCE, plainTime(start, tzid, utcZones));
  for (const r of timesOf(vevent, 'rdate'))
    giveTime(TIME_OCCURRENCE, plainTime(r.time, r.tzid || tzid, utcZones));
  for (const x of timesOf(vevent, 'exdate'))
    giveTime(TIME_EXCEPTION, plainTime(x.time, x.tzid || tzid, utcZones));
}

// The zones whose VTIMEZONE the first pass left out: the browser's zone of
// that name, or UTC; told as dayvane-data tells them.
function replacedZones(outline) {
  const utcZones = new Set();
  for (const tzid of outline.replacedZones) {
    if (
      instantInZone({year: 2000, month: 1, day: 1, hour: 0, minute: 0, second: 0}, tzid) !== null
    ) {
      callProgram(
        'dayvaneIcsNotice',
        0,
        'time zone ' + tzid + ": the system's zone of that name is used",
      );
    } else {
      utcZones.add(tzid);
      callProgram('dayvaneIcsNotice', 0, 'time zone ' + tzid + ': not known here, taken as UTC');
    }
  }
  return utcZones;
}

// Reads the file's bytes into the program's items: the program's first pass
// (limits, nesting), ical.js on what it keeps, the program's window rule. The
// import's report line; throws when the file is not iCalendar.
function importNotes(bytes, dryRun) {
  const outline = JSON.parse(
    withBytes(bytes, (pointer) => exchangeCall('dayvaneIcsOutline', pointer, bytes.length)),
  );
  let parsed;
  try {
    parsed = ICAL.parse(outline.text);
  } catch (error) {
    throw new Error('not valid iCalendar: ' + error.message, {cause: error});
  }
  ICAL.TimezoneService.reset();
  const roots = (Array.isArray(parsed[0]) ? parsed : [parsed]).map((j) => new ICAL.Component(j));
  const calendars = roots.filter((c) => c.name === 'vcalendar');
  for (const calendar of calendars) {
    for (const zone of calendar.getAllSubcomponents('vtimezone'))
      ICAL.TimezoneService.register(zone);
  }
  const utcZones = replacedZones(outline);
  const vevents = calendars.flatMap((c) => c.getAllSubcomponents('vevent'));
  vevents.forEach((v, i) => giveItem(v, outline.eventLines[i] || 0, outline, utcZones));
  return exchangeCall('dayvaneImportItemsFinish', dryRun ? 1 : 0);
}

// What the last import's reading told, one line each.
function importNotices() {
  return exchangeCall('dayvaneImportNotices');
}

function importCards(format, text, dryRun) {
  return exchangeCall('dayvaneImportCards', format === 'csv' ? 1 : 0, text, dryRun ? 1 : 0);
}

// What an import of this file would do; imported only after the person agrees.
// The program then starts again on the folder, so that it shows the new notes
// and cards; the report stays in the bar.
async function importFile(page, file) {
  const format = file.name.toLowerCase().endsWith('.csv')
    ? 'csv'
    : file.name.toLowerCase().endsWith('.ics')
      ? 'ics'
      : 'vcf';
  // A calendar the program would refuse for its size is not read in at all.
  const maxBytes = Module._dayvaneIcsMaxBytes();
  if (format === 'ics' && file.size > maxBytes) {
    page.say(`${file.name}: line 1: not valid iCalendar: larger than ${maxBytes / 1048576} MiB`);
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (format === 'ics') await icalLibrary();
  const run = (dryRun) =>
    format === 'ics'
      ? importNotes(bytes, dryRun)
      : importCards(format, new TextDecoder().decode(bytes), dryRun);
  const preview = run(true);
  const told = format === 'ics' ? importNotices() : '';
  if (!/^imported [1-9]/.test(preview)) {
    page.say(file.name + ': ' + preview);
    return;
  }
  if (
    !confirm(
      file.name +
        ': ' +
        preview +
        '.\n' +
        told +
        'Import? The organiser starts again to show them; ' +
        'a note being edited is saved first.',
    )
  ) {
    page.say(file.name + ': nothing imported.');
    return;
  }
  await page.finishProgram();
  const report = run(false);
  await page.restartAfterChange(file.name + ': ' + report);
}
