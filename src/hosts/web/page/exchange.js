'use strict';
// Export and import of notes (.ics) and cards (.vcf, .csv) as dayvane-data does
// them: the rules are the program's own (exchange.cpp), and the iCalendar text
// is read and written by the page's calendar module, dayvane-data's own codec
// with the same libical, in a worker (calendar-worker.js).

// The calendar worker, started at the first calendar written or read rather
// than with the page: the first screen needs none of it, and the module (with
// its time zones) is larger than the program. A long calendar is read there,
// so the tab goes on drawing and answering meanwhile.
let calendarWorker = null;
let calendarCalls = new Map(); // id -> {resolve, reject}
let calendarCallId = 0;

function stopCalendarWorker(error) {
  const calls = calendarCalls;
  calendarCalls = new Map();
  if (calendarWorker !== null) calendarWorker.terminate();
  calendarWorker = null; // started again at the next calendar
  for (const call of calls.values()) call.reject(error);
}

// Sends the worker a piece of work; resolves with its answer.
function calendarCall(message, transfer = []) {
  if (calendarWorker === null) {
    calendarWorker = new Worker('calendar-worker.js');
    calendarWorker.onmessage = ({data}) => {
      const call = calendarCalls.get(data.id);
      if (call === undefined) return;
      calendarCalls.delete(data.id);
      if (data.error !== undefined) call.reject(new Error(data.error));
      else call.resolve(data.result);
    };
    calendarWorker.onerror = (event) => {
      event.preventDefault();
      stopCalendarWorker(
        new Error('the calendar module cannot be loaded (' + (event.message || 'no answer') + ')'),
      );
    };
  }
  return new Promise((resolve, reject) => {
    const id = ++calendarCallId;
    calendarCalls.set(id, {resolve, reject});
    calendarWorker.postMessage({...message, id}, transfer);
  });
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

// The notes' calendar, written by dayvane-data's own writer.
async function exportNotes() {
  const {events} = JSON.parse(exchangeCall('dayvaneExportNoteEvents'));
  return calendarCall({kind: 'write', events});
}

// The month on screen as the SVG of its printed page.
function monthPageSvg() {
  return exchangeCall('dayvanePrintMonthSvg');
}

function exportCards(format) {
  return exchangeCall('dayvaneExportCards', format === 'csv' ? 1 : 0, 0);
}

// ---- reading ----

// The calendar's day entries over the program's window, read in the worker,
// with what the reading told (notices) for the question before the import.
// Throws when the file is not iCalendar.
async function readCalendar(bytes) {
  const {first, last} = JSON.parse(exchangeCall('dayvaneIcsWindow'));
  // The bytes go to the worker (not copied), which is why they are not used after.
  const read = await calendarCall({kind: 'read', bytes, first, last}, [bytes.buffer]);
  if (read.errorLine !== 0) {
    throw new Error('line ' + read.errorLine + ': not valid iCalendar: ' + read.error);
  }
  return read;
}

// The entries handed to the program as one block, with the reasons of what
// the reading left out.
function giveCalendar(read) {
  callProgram('dayvaneIcsClear');
  Module.HEAPU8.set(read.block, Module._dayvaneIcsBlock(read.block.length));
  for (const [reason, count] of Object.entries(read.skipped)) {
    callProgram('dayvaneIcsSkipped', reason, count);
  }
}

// The longest the program takes entries in one turn of the page's thread: well
// inside a frame, so that the tab goes on drawing and answering.
const IMPORT_STEP_MS = 8;

// The next turn of the event loop: what is waiting (a frame, a key, a click)
// goes first. A message, not a timer, as a hidden tab's timers are slowed to a
// second.
function nextTurn() {
  if (globalThis.scheduler?.yield) return globalThis.scheduler.yield();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// The program imports the calendar's entries by its rules (or only counts
// them, dryRun), a few thousand a turn; the report line. The program is held
// meanwhile (PageHost.hold), so that no key of the person's reaches it before
// the import is done (they wait in its queue); the notes and marks are written
// at the end.
async function importNotes(page, read, dryRun) {
  const held = await page.hold();
  try {
    return await importWhileHeld(held, read, dryRun);
  } finally {
    held.release();
  }
}

// The same, for work that holds the program already (held).
async function importWhileHeld(held, read, dryRun) {
  giveCalendar(read);
  exchangeCall('dayvaneIcsImportStart', dryRun ? 1 : 0);
  let more;
  do {
    more = Module._dayvaneIcsImportStep(IMPORT_STEP_MS);
    // The end (the notes written) has a turn of its own too.
    await nextTurn();
    if (held.givenUp) {
      callProgram('dayvaneIcsClear');
      throw new Error('the import was given up: the page is closing');
    }
  } while (more);
  return exchangeCall('dayvaneIcsImportEnd');
}

function importCards(format, text, dryRun) {
  return exchangeCall('dayvaneImportCards', format === 'csv' ? 1 : 0, text, dryRun ? 1 : 0);
}

// Work that takes longer than a second says so in the bar, each second,
// until it is done: "NAME: DOING… N s".
async function withProgress(page, name, doing, work) {
  const started = performance.now();
  const timer = setInterval(() => {
    const seconds = Math.floor((performance.now() - started) / 1000);
    page.say(name + ': ' + doing + '… ' + seconds + ' s');
  }, 1000);
  try {
    return await work();
  } finally {
    clearInterval(timer);
  }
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
  let read = null;
  const run = (dryRun) =>
    format === 'ics'
      ? importNotes(page, read, dryRun)
      : importCards(format, new TextDecoder().decode(bytes), dryRun);
  const preview = await withProgress(page, file.name, 'reading the calendar', async () => {
    if (format === 'ics') read = await readCalendar(bytes);
    return run(true);
  });
  const told = read === null ? '' : read.notices.map((n) => n + '\n').join('');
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
  const report = await withProgress(page, file.name, 'importing', () => run(false));
  await page.restartAfterChange(file.name + ': ' + report);
}
