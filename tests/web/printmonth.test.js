'use strict';
// The page's "Print month" button prints the month on screen as the page
// dayvane-data prints: the same layout (the program's own, as SVG), with the
// month's notes in their days.

const {test} = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const dataTool = web.dataToolPath;

// Today's note of two lines; the calendar shows December.
const WRITE = 'nHello web{Enter}line & <two>{F2}';

const shared = web.useBrowser();

// The texts of the SVG's <text> elements, unescaped.
function svgTexts(svg) {
  const entities = {'&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"'};
  return [...svg.matchAll(/<text [^>]*>([^<]*)<\/text>/g)].map((m) =>
    m[1].replace(/&(amp|lt|gt|quot);/g, (e) => entities[e]),
  );
}

test('Print month gives the printed page of the month on screen with its notes', async () => {
  const work = web.tempFolder('dayvane-web-printmonth-');
  const data = path.join(work, 'data');
  web.runReplay(data, WRITE, path.join(work, 'shots'));
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, WRITE);
  await page.click('#print-month');
  await page.waitForFunction(() => window.dayvane.state.printedPages.length === 1);
  const printed = await page.evaluate(() => window.dayvane.state.printedPages[0]);
  assert.strictEqual(printed.title, 'Dayvane December 2026');
  assert.match(printed.svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="841.89pt"/);
  const texts = svgTexts(printed.svg);
  for (const want of ['December 2026', 'Monday', 'Sunday', '31', 'Hello web', 'line & <two>'])
    assert.ok(texts.includes(want), `the page has "${want}": ${texts.join('|')}`);
  assert.match(
    await page.evaluate(() => document.getElementById('status').textContent),
    /Printing December 2026/,
  );

  // The same drawing as dayvane-data's PDF of the same folder: every text of
  // the SVG stands in the PDF, and the PDF has no other.
  const pdf = path.join(work, 'month.pdf');
  const run = spawnSync(
    dataTool,
    ['--dir', data, '--date', web.TEST_DATE, 'print', 'month', '--paper', 'a4', '-o', pdf],
    {encoding: 'utf8', timeout: 60000},
  );
  assert.strictEqual(run.status, 0, run.stderr);
  const text = spawnSync('pdftotext', ['-raw', pdf, '-'], {encoding: 'utf8'}).stdout;
  const words = (list) => list.join(' ').split(/\s+/).filter(Boolean).sort();
  assert.deepStrictEqual(words(text.split('\n')), words(texts));

  // The month on screen: after PgDn, January.
  await web.playScript(page, '{PgDn}');
  await page.click('#print-month');
  await page.waitForFunction(() => window.dayvane.state.printedPages.length === 2);
  const next = await page.evaluate(() => window.dayvane.state.printedPages[1]);
  assert.strictEqual(next.title, 'Dayvane January 2027');
  assert.ok(!svgTexts(next.svg).includes('Hello web'));

  // Shown as a page in a browser, it shows its notes.
  const view = await shared.browser.newPage();
  await view.setContent(printed.svg);
  const shown = await view.evaluate(() => document.querySelector('svg').textContent);
  assert.ok(shown.includes('Hello web'));
  await view.close();
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});
