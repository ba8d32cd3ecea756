'use strict';
// An idle page costs next to no CPU: the program waits on a promise that a key
// or the clock's next minute resolves, with no animation loop.

const {test} = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const web = require('./support.js');

const IDLE_SECONDS = Number(process.env.DAYVANE_IDLE_SECONDS || 60);
// Loading ends a few seconds after the first screen: the browser goes on
// compiling the program in the background meanwhile. Idle starts after that.
const SETTLE_SECONDS = 5;
const MAX_SHARE_OF_A_CORE = 0.01;
const TICKS_A_SECOND = 100; // USER_HZ of /proc/PID/stat on Linux

// The CPU time (in ticks) of every renderer process under the browser process.
function rendererTicks(browserPid) {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let stat;
    let command;
    try {
      stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch (error) {
      continue; // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (!command.includes('--type=renderer') || !descendsFrom(Number(pid), browserPid)) continue;
    ticks += Number(fields[11]) + Number(fields[12]); // utime + stime
  }
  return ticks;
}

function descendsFrom(pid, ancestor) {
  for (let p = pid; p > 1;) {
    if (p === ancestor) return true;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      p = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch (error) {
      return false;
    }
  }
  return false;
}

test(
  `the idle page uses under 1 % of a core over ${IDLE_SECONDS} s`,
  {timeout: 120000},
  async () => {
    const server = await web.startServer();
    const browser = await web.launchBrowser();
    try {
      const page = await web.openPage(browser, server);
      const browserPid = browser.process().pid;
      await new Promise((resolve) => setTimeout(resolve, SETTLE_SECONDS * 1000));
      const framesBefore = await page.evaluate(() => window.dayvane.state.frames);
      const ticksBefore = rendererTicks(browserPid);
      const started = Date.now();
      await new Promise((resolve) => setTimeout(resolve, IDLE_SECONDS * 1000));
      const seconds = (Date.now() - started) / 1000;
      const share = (rendererTicks(browserPid) - ticksBefore) / TICKS_A_SECOND / seconds;
      const frames = (await page.evaluate(() => window.dayvane.state.frames)) - framesBefore;
      console.log(
        `idle: ${(share * 100).toFixed(2)} % of a core, ${frames} frames in ${seconds} s`,
      );
      assert.ok(
        share < MAX_SHARE_OF_A_CORE,
        `the idle page used ${(share * 100).toFixed(2)} % of a core`,
      );
      // At most the clock's minute changes, once or twice.
      assert.ok(frames <= 2, `${frames} frames were drawn while idle`);
    } finally {
      await browser.close();
      server.server.close();
    }
  },
);
