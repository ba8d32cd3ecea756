'use strict';
// The data folder in the browser: kept across a reload, and moved out and in
// as a zip with the same files the replay host (and so the desktop) writes.

const {test} = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const WRITE_NOTE = 'nHello from the browser{Enter}{#132}{#148}{F2}';

const shared = web.useBrowser();

// The replay host writes the note, then starts again on its folder: the screen
// a person sees on coming back (today's note opens by itself).
function replayComeBack(work) {
  const data = path.join(work, 'data');
  web.runReplay(data, WRITE_NOTE, path.join(work, 'first'));
  return {data, shots: web.runReplay(data, '{shot back}', path.join(work, 'back'))};
}

async function assertShows(page, shots, name, work) {
  const differing = await web.canvasDiffersFrom(page, shots, name);
  if (differing !== 0) await web.saveCanvas(page, path.join(work, `${name}-canvas.png`));
  assert.strictEqual(differing, 0, `the page differs from {shot ${name}} (see ${work})`);
}

test('a note written in the page is still there after a reload', async () => {
  const work = web.tempFolder('dayvane-web-reload-');
  const {shots} = replayComeBack(work);
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, WRITE_NOTE);
  await page.reload();
  await web.settled(page);
  await assertShows(page, shots, 'back', work);
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

test('the folder leaves as a zip of the desktop files and comes back in another browser', async () => {
  const work = web.tempFolder('dayvane-web-zip-');
  const {data, shots} = replayComeBack(work);
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, WRITE_NOTE);
  const zip = Buffer.from(
    await page.evaluate(async () => Array.from(await window.dayvane.folderZip())),
  );
  await page.browserContext().close();

  // The same files, byte for byte, as the replay host's folder.
  const files = web.fflate.unzipSync(new Uint8Array(zip));
  assert.deepStrictEqual(Object.keys(files).sort(), fs.readdirSync(data).sort());
  for (const name of Object.keys(files)) {
    assert.ok(Buffer.from(files[name]).equals(fs.readFileSync(path.join(data, name))), name);
  }

  // Uploaded into a fresh browser profile, after its question, the page starts on it.
  const zipFile = path.join(work, 'folder.zip');
  fs.writeFileSync(zipFile, zip);
  const other = await web.openPage(shared.browser, shared.server);
  other.on('dialog', (dialog) => dialog.accept());
  const [chooser] = await Promise.all([other.waitForFileChooser(), other.click('#upload-zip')]);
  await Promise.all([other.waitForNavigation(), chooser.accept([zipFile])]);
  await web.settled(other);
  await assertShows(other, shots, 'back', work);
  await other.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

test('a file that is no zip is refused with a message, and the folder stays', async () => {
  const work = web.tempFolder('dayvane-web-badzip-');
  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, WRITE_NOTE);
  const bad = path.join(work, 'notes.zip');
  fs.writeFileSync(bad, 'not a zip at all');
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#upload-zip')]);
  await chooser.accept([bad]);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('zip'));
  await page.reload();
  await web.settled(page);
  const names = await page.evaluate(() => [...window.dayvane.folder.stored.keys()].sort());
  assert.ok(names.includes('20122026.dat'), names.join(' '));
  await page.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});

test('a tab that dies right after a save holds the old or the new note, whole', async () => {
  const work = web.tempFolder('dayvane-web-crash-');
  const first = 'nfirst version{F2}';
  const second = 'ssecond version, longer than the first{F2}';
  const before = path.join(work, 'before');
  const afterSave = path.join(work, 'after');
  web.runReplay(before, first, path.join(work, 'shots1'));
  web.runReplay(afterSave, first + second, path.join(work, 'shots2'));
  const note = '20122026.dat';
  const versions = [before, afterSave].map((dir) => fs.readFileSync(path.join(dir, note)));
  assert.ok(!versions[0].equals(versions[1]));

  const page = await web.openPage(shared.browser, shared.server);
  await web.playScript(page, first + second.slice(0, -'{F2}'.length));
  await page.keyboard.press('F2');
  const cdp = await page.createCDPSession();
  const crashed = new Promise((resolve) => page.once('error', resolve));
  cdp.send('Page.crash').catch(() => {}); // the tab dies at once, mid-write or not
  await crashed;
  const again = await page.browserContext().newPage();
  await again.goto(web.pageUrl(shared.server));
  await web.settled(again);
  const kept = Buffer.from(
    await again.evaluate((name) => Array.from(window.Module.FS.readFile('/dayvane/' + name)), note),
  );
  assert.ok(
    kept.equals(versions[0]) || kept.equals(versions[1]),
    'the note kept is neither the old nor the new one',
  );
  await again.browserContext().close();
  fs.rmSync(work, {recursive: true, force: true});
});
