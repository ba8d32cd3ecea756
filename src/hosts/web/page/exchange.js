'use strict';
// Export and import of notes (.ics) and cards (.vcf, .csv) as dayvane-data does
// them: the rules are the program's own (exchange.cpp); this script reads and
// writes the iCalendar text with the ical.js library, which the page carries,
// and hands the rules plain events.

const MAX_OCCURRENCES = 100000;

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
function icsOfEvents(events) {
  const calendar = new ICAL.Component(['vcalendar', [], []]);
  calendar.addPropertyWithValue('version', '2.0');
  calendar.addPropertyWithValue('prodid', '-//Dayvane//Dayvane//EN');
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

function exportNotes() {
  return icsOfEvents(JSON.parse(exchangeCall('dayvaneExportNoteEvents')));
}

function exportCards(format) {
  return exchangeCall('dayvaneExportCards', format === 'csv' ? 1 : 0, 0);
}

// ---- reading ----

function civilDay(year, month, day) {
  return year * 10000 + month * 100 + day;
}

// The local day and minute an event starts on (minute null: all day).
function localStart(time) {
  if (time.isDate) return {day: civilDay(time.year, time.month, time.day), minute: null};
  const local = time.toJSDate();
  return {
    day: civilDay(local.getFullYear(), local.getMonth() + 1, local.getDate()),
    minute: local.getHours() * 60 + local.getMinutes(),
  };
}

// Every VEVENT of the text as plain events: a recurring one once for each
// occurrence from first to last (civil days as yyyymmdd), less those that
// another VEVENT of its UID replaces (RECURRENCE-ID); one with none there once,
// at its first start, so that the rules see it lies outside. Throws when the
// text is not iCalendar.
function eventsOfIcs(text, first, last) {
  let parsed;
  try {
    parsed = ICAL.parse(text);
  } catch (error) {
    throw new Error('not valid iCalendar: ' + error.message, {cause: error});
  }
  const roots = (Array.isArray(parsed[0]) ? parsed : [parsed]).map((j) => new ICAL.Component(j));
  const calendars = roots.filter((c) => c.name === 'vcalendar');
  if (calendars.length === 0) throw new Error('not valid iCalendar: no VCALENDAR');
  for (const calendar of calendars) {
    for (const zone of calendar.getAllSubcomponents('vtimezone')) {
      ICAL.TimezoneService.register(zone);
    }
  }
  const vevents = calendars.flatMap((c) => c.getAllSubcomponents('vevent'));
  const replaced = new Map(); // uid -> the start times other VEVENTs replace
  for (const v of vevents) {
    const id = v.getFirstPropertyValue('recurrence-id');
    if (id === null) continue;
    const uid = v.getFirstPropertyValue('uid') || '';
    if (!replaced.has(uid)) replaced.set(uid, []);
    replaced.get(uid).push(id.toUnixTime());
  }
  const events = [];
  const skipped = {};
  const skip = (reason) => {
    skipped[reason] = (skipped[reason] || 0) + 1;
  };
  for (const v of vevents) {
    const start = v.getFirstPropertyValue('dtstart');
    if (start === null) {
      skip('no start');
      continue;
    }
    if (String(v.getFirstPropertyValue('status') || '').toUpperCase() === 'CANCELLED') {
      skip('cancelled');
      continue;
    }
    const stamp = v.getFirstPropertyValue('dtstamp');
    const base = {
      uid: String(v.getFirstPropertyValue('uid') || ''),
      summary: String(v.getFirstPropertyValue('summary') || ''),
      location: String(v.getFirstPropertyValue('location') || ''),
      description: String(v.getFirstPropertyValue('description') || ''),
      stamp: stamp ? stamp.toUnixTime() : 0,
    };
    const event = new ICAL.Event(v);
    const recurring = event.isRecurring() && !v.hasProperty('recurrence-id');
    let starts = [start];
    if (recurring) {
      starts = [];
      const overridden = replaced.get(base.uid) || [];
      const iterator = event.iterator();
      for (let n = 0; n < MAX_OCCURRENCES; ++n) {
        const t = iterator.next();
        if (!t) break;
        const local = localStart(t);
        if (local.day > last) break;
        if (local.day < first || overridden.includes(t.toUnixTime())) continue;
        starts.push(t);
      }
      if (starts.length === 0) starts = [start];
    }
    for (const t of starts) events.push({...base, start: localStart(t)});
  }
  return {events, skipped};
}

function importNotes(text, dryRun) {
  const today = window.dayvane.now();
  const year = today.getFullYear();
  const {events, skipped} = eventsOfIcs(text, civilDay(year - 1, 1, 1), civilDay(year + 1, 12, 31));
  callProgram('dayvaneImportEventsBegin');
  for (const e of events) {
    const day = e.start.day;
    callProgram(
      'dayvaneImportEvent',
      Math.floor(day / 10000),
      Math.floor(day / 100) % 100,
      day % 100,
      e.start.minute === null ? -1 : e.start.minute,
      e.uid,
      e.summary,
      e.location,
      e.description,
      e.stamp,
    );
  }
  for (const [reason, count] of Object.entries(skipped)) {
    callProgram('dayvaneImportSkipped', reason, count);
  }
  return exchangeCall('dayvaneImportEventsFinish', dryRun ? 1 : 0);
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
  const text = await file.text();
  const run = (dryRun) =>
    format === 'ics' ? importNotes(text, dryRun) : importCards(format, text, dryRun);
  const preview = run(true);
  if (!/^imported [1-9]/.test(preview)) {
    page.say(file.name + ': ' + preview);
    return;
  }
  if (
    !confirm(
      file.name +
        ': ' +
        preview +
        '.\nImport? The organiser starts again to show them; ' +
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
