'use strict';
// A long import does not hold up the tab: the calendar is read in the page's
// worker, the bar says how long it has been reading once it takes more than a
// second, and no task of the page's own thread runs long meanwhile.

const {test} = require('node:test');
const assert = require('node:assert');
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
