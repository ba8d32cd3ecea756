// The JavaScript's lint rules: the page's classic scripts (which share one
// global scope, so each script's top-level names are the next one's globals),
// and the node scripts of the tests, the tools and the benchmarks.
// ESLint and its packages live where tools/web.sh installs the npm packages
// (build-web/npm, or DAYVANE_NPM), not beside this file.
import {createRequire} from 'node:module';
import path from 'node:path';

const npm = process.env.DAYVANE_NPM || path.join(import.meta.dirname, 'build-web', 'npm');
const require = createRequire(path.join(npm, 'package.json'));
const js = require('@eslint/js');
const globals = require('globals');

// What one page script defines for the others (index.html's order).
const PAGE_NAMES = {
  Module: 'writable',
  FOLDER_DB_NAME: 'readonly',
  FOLDER_STORE: 'readonly',
  readStoredFolder: 'readonly',
  fflate: 'readonly',
  DataFolder: 'readonly',
  folderToZip: 'readonly',
  zipToFolder: 'readonly',
  exportNotes: 'readonly',
  exportCards: 'readonly',
  monthPageSvg: 'readonly',
  importFile: 'readonly',
  readCalendar: 'readonly',
  importNotes: 'readonly',
  importWhileHeld: 'readonly',
  ZIP_LIMITS: 'readonly',
  ScreenView: 'readonly',
  TouchKeys: 'readonly',
  PROGRAM_KEYS: 'readonly',
};

export default [
  js.configs.recommended,
  {
    files: ['src/hosts/web/page/**/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {...globals.browser, ...PAGE_NAMES},
    },
    rules: {
      // A page script's top-level names are used by the scripts after it.
      'no-unused-vars': ['error', {vars: 'local', caughtErrors: 'none'}],
      'no-redeclare': ['error', {builtinGlobals: false}],
    },
  },
  {
    files: ['src/hosts/web/page/sw.js'],
    languageOptions: {sourceType: 'script', globals: {...globals.serviceworker}},
  },
  {
    files: ['src/hosts/web/page/calendar-worker.js'],
    languageOptions: {sourceType: 'script', globals: {...globals.worker}},
  },
  {
    files: ['tests/web/**/*.js', 'tools/**/*.js', 'bench/**/*.js', '*.mjs'],
    languageOptions: {
      sourceType: 'commonjs',
      globals: {...globals.node},
    },
    rules: {
      'no-unused-vars': ['error', {caughtErrors: 'none'}],
    },
  },
  {
    files: ['*.mjs'],
    languageOptions: {sourceType: 'module'},
  },
  {
    // Code the tests run inside the page (page.evaluate) sees the browser's names.
    files: ['tests/web/**/*.js', 'bench/**/*.js'],
    languageOptions: {globals: {...globals.browser, ...globals.node, ...PAGE_NAMES}},
  },
];
