'use strict';
// Puts the web page together for serving (run by the build with node):
//     node tools/webpage.js page SOURCE_FOLDER OUT_FILE
//         index.html with the page's own style sheet and scripts in it: the
//         first screen then needs two files besides the page, the program's
//         runtime and code, and the browser parses the rest with the page.
//     node tools/webpage.js hint FILE
//         marks a script whose functions all run at the start (the program's
//         runtime), so that the browser compiles them all at once, on a
//         thread of its own while the script loads, instead of one at a time
//         on the page's thread as each is first called; and makes the
//         runtime's file errors without a stack (ERROR_PROTOTYPE below).

const fs = require('fs');
const path = require('path');

const COMPILE_HINT = '//# allFunctionsCalledOnLoad\n';

// A file's text as the content of a <style> or <script> element: no text can
// end the element early.
function elementText(file, closing) {
  const text = fs.readFileSync(file, 'utf8');
  if (text.toLowerCase().includes(closing)) {
    throw new Error(`${file} holds "${closing}", which would end its element in the page`);
  }
  return text;
}

// Each style sheet and deferred script of the source folder goes into the
// page at its place; the page's own scripts run in the order they stand, as
// deferred ones do, since they stand at the end of the body. Files the folder
// does not hold (the program's runtime) stay files.
function inlinePage(folder, out) {
  const html = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
  const local = (name) => !name.includes('/') && fs.existsSync(path.join(folder, name));
  const page = html
    .replace(/<link rel="stylesheet" href="([^"]+)">/g, (tag, name) =>
      local(name) ? `<style>\n${elementText(path.join(folder, name), '</style')}</style>` : tag,
    )
    .replace(/<script defer src="([^"]+)"><\/script>/g, (tag, name) =>
      local(name) ? `<script>\n${elementText(path.join(folder, name), '</script')}</script>` : tag,
    );
  fs.writeFileSync(out, page);
}

// Emscripten 3.1.6's file system makes the prototype of its errors with
// `new Error` as the runtime starts: the stack that captures makes V8 parse the
// whole runtime script again for its source positions, about 2 ms on the
// page's thread before the program may start. The prototype needs no stack
// of its own (its errors never had one of their own either); a runtime without
// that line is left as it is.
const ERROR_PROTOTYPE = 'FS.ErrnoError.prototype=new Error;';
const ERROR_PROTOTYPE_WITHOUT_STACK = 'FS.ErrnoError.prototype=Object.create(Error.prototype);';

function hintScript(file) {
  let text = fs.readFileSync(file, 'utf8');
  if (!text.startsWith(COMPILE_HINT)) text = COMPILE_HINT + text;
  text = text.replace(ERROR_PROTOTYPE, ERROR_PROTOTYPE_WITHOUT_STACK);
  fs.writeFileSync(file, text);
}

const [command, ...args] = process.argv.slice(2);
if (command === 'page' && args.length === 2) {
  inlinePage(args[0], args[1]);
} else if (command === 'hint' && args.length === 1) {
  hintScript(args[0]);
} else {
  console.error('usage: webpage.js page SOURCE_FOLDER OUT_FILE | hint FILE');
  process.exit(64);
}
