'use strict';
// The page's calendar worker: the calendar module (calendar.js, the iCalendar
// codec of dayvane-data with libical and the system's time zones) run off the
// page's thread, so that a long calendar never holds up the tab. Started at
// the first import or export (exchange.js). Each message {id, kind, ...} is
// answered by {id, result} or {id, error}.
/* global importScripts, DayvaneCalendar */

importScripts('calendar.js');

let loading = null;

// The module, on the browser's time zone: the zone appointments go out in.
function calendar() {
  if (loading === null) {
    loading = DayvaneCalendar().then((module) => {
      const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
      if (typeof zone === 'string' && zone !== '') call(module, 'dayvaneCalendarZone', zone);
      return module;
    });
  }
  return loading;
}

// Calls a function of the module, its texts copied to its heap and freed after.
function call(module, name, ...args) {
  const copies = [];
  try {
    const values = args.map((arg) => {
      if (typeof arg !== 'string') return arg;
      const size = module.lengthBytesUTF8(arg) + 1;
      const pointer = module._malloc(size);
      module.stringToUTF8(arg, pointer, size);
      copies.push(pointer);
      return pointer;
    });
    return module['_' + name](...values);
  } finally {
    copies.forEach((pointer) => module._free(pointer));
  }
}

// The file's events over the window: what the module's JSON says, and its
// block of entries (handed to the page whole, not copied).
function read(module, {bytes, first, last}) {
  const pointer = module._malloc(Math.max(bytes.length, 1));
  try {
    module.HEAPU8.set(bytes, pointer);
    const answer = module._dayvaneCalendarRead(pointer, bytes.length, first, last);
    const read = JSON.parse(module.UTF8ToString(answer));
    const block = module._dayvaneCalendarBlock();
    read.block = module.HEAPU8.slice(block, block + module._dayvaneCalendarBlockSize());
    return read;
  } finally {
    module._free(pointer);
  }
}

// The calendar dayvane-data's export writes of the events.
function write(module, {events}) {
  for (const e of events) {
    call(
      module,
      'dayvaneCalendarEvent',
      e.year,
      e.month,
      e.day,
      e.startMinute,
      e.endMinute,
      e.noteLine,
      e.uid,
      e.summary,
      e.location,
      e.description,
      e.stamp,
    );
  }
  return module.UTF8ToString(module._dayvaneCalendarWrite());
}

self.onmessage = async ({data}) => {
  try {
    const module = await calendar();
    const work = {load: () => true, read, write}[data.kind];
    const result = work(module, data);
    self.postMessage({id: data.id, result}, result.block ? [result.block.buffer] : []);
  } catch (error) {
    self.postMessage({id: data.id, error: String((error && error.message) || error)});
  }
};
