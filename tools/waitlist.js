'use strict';
// The web page's list of the functions that can be on the stack when the
// program waits (run by the build with node):
//     node tools/waitlist.js MODULE.wat OUT_FILE SOURCE...
// MODULE.wat is the program's module before Asyncify, with its functions'
// names (binaryen's wasm-dis of a build linked with --profiling-funcs); the
// sources are those of the web host, whose EM_ASYNC_JS functions are the
// waits. OUT_FILE gets the list, one function a line, for Emscripten's
// -sASYNCIFY_ONLY=@OUT_FILE: only those functions are instrumented to pause
// and resume. By default Asyncify takes every call through a pointer (every
// virtual call) to wait too, and instruments nearly the whole program.
//
// What waits, followed back through the module's direct calls:
// - the web host's EM_ASYNC_JS functions (imports of the module);
// - the core reaches the host through its Host interface, a virtual call the
//   module cannot follow: HOST_CALLS below says which wrapper calls which of
//   the web host's methods (src/platform/dos.cpp). A web host method that
//   waits and has no line there stops the build.
// - any other function called through a pointer that can wait: every call
//   through a pointer of its signature counts as calling it (many more
//   functions instrumented, never too few), unless POINTER_CALLERS_DO_NOT_WAIT
//   says why its callers through pointers never wait.
// Emscripten's fd_sync import can wait too, for a file system that syncs; the
// page's is in memory (its folder goes to the browser's database from the
// page's script), where fd_sync answers at once, without pausing.

const fs = require('fs');

const HOST_CALLS = {
  'KeyPressed()': 'WebHost::keyWaiting()',
  'ReadKey()': 'WebHost::readKey()',
  'Delay(unsigned int)': 'WebHost::delay(unsigned int)',
  'Halt(int)': 'WebHost::halt(int)',
};

// The exchange's rules, called through pointers (std::function, and the
// exception machinery's invoke_ wrappers) only by the page's exchange
// (src/hosts/web/exchange.cpp), which runs them with the folder's own host:
// there Halt ends the exchange's work by an exception and nothing waits.
const POINTER_CALLERS_DO_NOT_WAIT = [
  'std::__2::__function::__func<dayvane*',
  'EventImport::*',
  'notedDays(*',
  'monthContent(*',
];

// Binaryen's text escapes a name's unusual characters as \hh.
function unescapeName(name) {
  return name.replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

function wildcardMatch(pattern, name) {
  const parts = pattern.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(`^${parts.join('.*')}$`).test(name);
}

// A signature as binaryen prints it: "(param i32 i32) (result i32)".
function signatureOf(text) {
  const params = [...text.matchAll(/\(param (?:\$\S+ )?([^)]*)\)/g)].map((m) => m[1]).join(' ');
  const results = [...text.matchAll(/\(result ([^)]*)\)/g)].map((m) => m[1]).join(' ');
  return `${params.split(/\s+/).filter(Boolean).join(',')}->${results.trim()}`;
}

function readModule(file) {
  const module = {
    types: new Map(), // type name -> signature
    signatures: new Map(), // function -> signature
    imports: new Set(),
    calls: new Map(), // function -> functions it calls directly
    pointerCalls: new Map(), // function -> signatures it calls through pointers
    table: new Set(),
  };
  let current = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    let m;
    if ((m = /^ \(type (\$\S+) \(func(.*)\)\)$/.exec(line))) {
      module.types.set(m[1], signatureOf(m[2]));
    } else if ((m = /^ \(import "[^"]*" "[^"]*" \(func (\$\S+)(.*)\)\)$/.exec(line))) {
      module.imports.add(unescapeName(m[1].slice(1)));
      module.signatures.set(unescapeName(m[1].slice(1)), signatureOf(m[2]));
    } else if ((m = /^ \(func (\$\S+)(.*)$/.exec(line))) {
      current = unescapeName(m[1].slice(1));
      module.signatures.set(current, signatureOf(m[2].split('(local')[0]));
      module.calls.set(current, new Set());
      module.pointerCalls.set(current, new Set());
    } else if (line.startsWith(' (elem')) {
      for (const name of line.replace(/^ \(elem \([^)]*\)\)?/, '').split(/\s+/)) {
        if (name.startsWith('$')) module.table.add(unescapeName(name.replace(/\)+$/, '').slice(1)));
      }
    } else if (line.startsWith(' (')) {
      current = null;
    } else if (current) {
      for (const call of line.matchAll(/\(call (\$[^\s)]+)/g)) {
        module.calls.get(current).add(unescapeName(call[1].slice(1)));
      }
      for (const call of line.matchAll(/\(call_indirect (?:\$\S+ )?\(type (\$[^\s)]+)\)/g)) {
        module.pointerCalls.get(current).add(module.types.get(call[1]));
      }
    }
  }
  // invoke_<result><params>(function, params...) calls a function of the table.
  for (const [caller, callees] of module.calls) {
    for (const callee of callees) {
      if (callee.startsWith('invoke_')) {
        const [params, result] = module.signatures.get(callee).split('->');
        const [, ...rest] = params.split(',');
        module.pointerCalls.get(caller).add(`${rest.join(',')}->${result}`);
      }
    }
  }
  return module;
}

// The EM_ASYNC_JS functions of the sources.
function waitsOf(sources) {
  const waits = new Set();
  for (const source of sources) {
    for (const m of fs.readFileSync(source, 'utf8').matchAll(/EM_ASYNC_JS\(\s*[^,]+,\s*(\w+)/g)) {
      waits.add(m[1]);
    }
  }
  return waits;
}

function fail(message) {
  process.stderr.write(`waitlist.js: ${message}\n`);
  process.exit(1);
}

function main() {
  const [watFile, outFile, ...sources] = process.argv.slice(2);
  if (!outFile || sources.length === 0) fail('usage: waitlist.js MODULE.wat OUT_FILE SOURCE...');
  const module = readModule(watFile);
  const waits = [...waitsOf(sources)].filter((name) => module.imports.has(name));
  if (waits.length === 0) fail(`${watFile} imports none of the sources' EM_ASYNC_JS functions`);

  const callers = new Map();
  const addCaller = (callee, caller) => {
    if (!callers.has(callee)) callers.set(callee, new Set());
    callers.get(callee).add(caller);
  };
  for (const [caller, callees] of module.calls) {
    for (const callee of callees) addCaller(callee, caller);
  }
  for (const [caller, callee] of Object.entries(HOST_CALLS)) {
    if (!module.signatures.has(caller) || !module.signatures.has(callee)) {
      fail(`the module has no ${caller} or no ${callee}: see HOST_CALLS`);
    }
    addCaller(callee, caller);
  }
  const pointerCallers = new Map(); // signature -> functions calling one through a pointer
  for (const [caller, signatures] of module.pointerCalls) {
    for (const signature of signatures) {
      if (!pointerCallers.has(signature)) pointerCallers.set(signature, new Set());
      pointerCallers.get(signature).add(caller);
    }
  }
  const hostMethods = new Set(Object.values(HOST_CALLS));
  const trusted = (name) =>
    POINTER_CALLERS_DO_NOT_WAIT.some((pattern) => wildcardMatch(pattern, name));

  const waiting = new Set(waits);
  const work = [...waits];
  while (work.length > 0) {
    const name = work.pop();
    const next = [...(callers.get(name) || [])];
    if (name.startsWith('WebHost::') && !hostMethods.has(name)) {
      fail(`${name} waits: say in HOST_CALLS which function calls it through the Host interface`);
    }
    if (module.table.has(name) && !hostMethods.has(name) && !trusted(name)) {
      next.push(...(pointerCallers.get(module.signatures.get(name)) || []));
    }
    for (const caller of next) {
      if (!waiting.has(caller)) {
        waiting.add(caller);
        work.push(caller);
      }
    }
  }
  const list = [...waiting].filter((name) => !module.imports.has(name)).sort();
  // Replaced whole, so that a build stopped halfway leaves no half a list.
  fs.writeFileSync(`${outFile}.new`, list.join('\n') + '\n');
  fs.renameSync(`${outFile}.new`, outFile);
}

main();
