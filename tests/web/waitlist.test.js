'use strict';
// tools/waitlist.js, which says which functions of the page's module Asyncify
// instruments, on small modules in binaryen's text: a function missing from
// its list would stop the page when the program waits through it.

const {test} = require('node:test');
const assert = require('node:assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const web = require('./support.js');

const WAITLIST = path.join(__dirname, '..', '..', 'tools', 'waitlist.js');

// The host interface's wrappers and methods, as the module names them.
const HOST = `
 (func $KeyPressed\\28\\29 (result i32
 )
  (call_indirect (type $i32_=>_i32) (i32.const 0) (i32.const 1))
 )
 (func $ReadKey\\28\\29 (result i32
 )
  (call_indirect (type $i32_=>_i32) (i32.const 0) (i32.const 2))
 )
 (func $Delay\\28unsigned\\20int\\29 (param $0 i32
 )
  (call_indirect (type $i32_i32_=>_none) (i32.const 0) (local.get $0) (i32.const 3))
 )
 (func $Halt\\28int\\29 (param $0 i32
 )
  (call_indirect (type $i32_i32_=>_none) (i32.const 0) (local.get $0) (i32.const 4))
 )
 (func $WebHost::keyWaiting\\28\\29 (param $0 i32) (result i32
 )
  (call $jsWaitForKey (i32.const 0))
  (i32.const 0)
 )
 (func $WebHost::readKey\\28\\29 (param $0 i32) (result i32
 )
  (call $jsWaitForKey (i32.const -1))
  (i32.const 13)
 )
 (func $WebHost::delay\\28unsigned\\20int\\29 (param $0 i32) (param $1 i32
 )
  (call $jsSleep (local.get $1))
 )
 (func $WebHost::halt\\28int\\29 (param $0 i32) (param $1 i32
 )
  (call $jsSleep (i32.const 0))
 )`;

function moduleText(table, functions) {
  return `(module
 (type $i32_=>_i32 (func (param i32) (result i32)))
 (type $i32_i32_=>_none (func (param i32 i32)))
 (type $none_=>_none (func))
 (import "a" "b" (func $jsWaitForKey (param i32)))
 (import "a" "c" (func $jsSleep (param i32)))
 (import "a" "d" (func $jsNow (param i32)))
 (import "a" "e" (func $invoke_vii (param i32 i32 i32)))
 (table $0 9 9 funcref)
 (elem (i32.const 1) $WebHost::keyWaiting\\28\\29 $WebHost::readKey\\28\\29 $WebHost::delay\\28unsigned\\20int\\29 $WebHost::halt\\28int\\29${table})
${HOST}
${functions}
)
`;
}

const SOURCES = `EM_ASYNC_JS(void, jsWaitForKey, (int ms), { await page.waitForKey(ms); });
EM_ASYNC_JS(void, jsSleep, (int ms), { await page.sleep(ms); });
EM_JS(void, jsNow, (uint16_t * fields), { page.now(fields); });
`;

// Runs waitlist.js on the module; {status, list (sorted names), error}.
function waitList(text) {
  const folder = web.tempFolder('dayvane-waitlist-');
  fs.writeFileSync(path.join(folder, 'module.wat'), text);
  fs.writeFileSync(path.join(folder, 'page.cpp'), SOURCES);
  const run = childProcess.spawnSync(
    process.execPath,
    [WAITLIST, 'module.wat', 'waits.txt', 'page.cpp'],
    {cwd: folder, encoding: 'utf8'},
  );
  const listFile = path.join(folder, 'waits.txt');
  const list = fs.existsSync(listFile)
    ? fs.readFileSync(listFile, 'utf8').split('\n').filter(Boolean)
    : null;
  return {status: run.status, list, error: run.stderr};
}

const cases = [
  {
    name: 'a wait through the host interface is followed back to main, and nothing else',
    table: '',
    functions: `
 (func $drawCalendar\\28\\29
  (call $jsNow (i32.const 0))
 )
 (func $loop\\28\\29
  (drop (call $ReadKey\\28\\29))
  (call $drawCalendar\\28\\29)
 )
 (func $main (result i32)
  (call $loop\\28\\29)
  (i32.const 0)
 )`,
    listed: ['ReadKey()', 'WebHost::readKey()', 'loop()', 'main'],
    notListed: ['drawCalendar()', 'jsWaitForKey'],
  },
  {
    name: 'a callback that waits makes every call through a pointer of its kind wait',
    table: ' $onKey\\28int\\29 $quiet\\28\\29',
    functions: `
 (func $onKey\\28int\\29 (param $0 i32) (param $1 i32)
  (drop (call $ReadKey\\28\\29))
 )
 (func $quiet\\28\\29
  (nop)
 )
 (func $menu\\28\\29
  (call_indirect (type $i32_i32_=>_none) (i32.const 0) (i32.const 0) (i32.const 5))
 )
 (func $redraw\\28\\29
  (call_indirect (type $none_=>_none) (i32.const 6))
 )
 (func $main (result i32)
  (call $menu\\28\\29)
  (call $redraw\\28\\29)
  (i32.const 0)
 )`,
    listed: ['onKey(int)', 'menu()', 'main'],
    notListed: ['quiet()', 'redraw()'],
  },
  {
    name: "the exchange's rules, called through pointers by the page's exchange alone, wait by themselves only",
    table: ' $EventImport::take\\28\\29',
    functions: `
 (func $EventImport::take\\28\\29 (param $0 i32) (param $1 i32)
  (call $Halt\\28int\\29 (i32.const 3))
 )
 (func $dayvaneIcsImportStep
  (call $invoke_vii (i32.const 5) (i32.const 0) (i32.const 0))
 )`,
    listed: ['EventImport::take()', 'Halt(int)', 'WebHost::halt(int)'],
    notListed: ['dayvaneIcsImportStep'],
  },
  {
    name: 'a wait through a pointer called by the exception wrapper makes its callers wait',
    table: ' $readAll\\28\\29',
    functions: `
 (func $readAll\\28\\29 (param $0 i32) (param $1 i32)
  (call $Delay\\28unsigned\\20int\\29 (i32.const 9))
 )
 (func $importing\\28\\29
  (call $invoke_vii (i32.const 5) (i32.const 0) (i32.const 0))
 )`,
    listed: ['readAll()', 'importing()', 'Delay(unsigned int)'],
    notListed: [],
  },
];

for (const c of cases) {
  test(c.name, () => {
    const {status, list, error} = waitList(moduleText(c.table, c.functions));
    assert.strictEqual(status, 0, error);
    for (const name of c.listed) assert.ok(list.includes(name), `${name} is not in ${list}`);
    for (const name of c.notListed) assert.ok(!list.includes(name), `${name} is in ${list}`);
  });
}

test('a web host method that waits and is not reached through the host interface stops the build', () => {
  const {status, list, error} = waitList(
    moduleText(
      '',
      `
 (func $WebHost::printerClose\\28\\29 (param $0 i32) (result i32)
  (call $jsSleep (i32.const 1))
  (i32.const 1)
 )`,
    ),
  );
  assert.notStrictEqual(status, 0);
  assert.strictEqual(list, null);
  assert.match(error, /WebHost::printerClose\(\) waits: say in HOST_CALLS/);
});
