'use strict';
// The page's side of the web host (the program's side is web_host.cpp): the
// keyboard queue and the waits, the canvas, the clock, the speaker, printing,
// and the bar's buttons. An idle program costs nothing here: it waits on a
// promise that a key or a timer resolves; no animation loop runs.

// The keys that give no text, by their KeyboardEvent.key names: the program
// gets them by name and the web host maps them as the desktop host does; the
// names are the program's own table's (keynames.h), asked for once it runs.
// Every other key that gives one character gives it as typed text. The keys go to the
// program while the screen (the canvas) or nothing has the focus; a focused
// button of the page takes them itself, and Esc there returns to the screen.
// Shift+Tab leaves the screen for the buttons (Tab is the organiser's).
const PROGRAM_KEYS = {
  names: null,
  has(name) {
    if (this.names === null) {
      if (typeof Module._dayvaneProgramKeyNames !== 'function') return false;
      this.names = new Set(Module.UTF8ToString(Module._dayvaneProgramKeyNames()).split(' '));
    }
    return this.names.has(name);
  },
};

const TONE_VOLUME = 0.05; // a modest square wave, not the full scale

// The old machine's keyboard buffer held 15 keys; the program's buffer drops
// what comes past them, and this queue keeps no more either.
const KEY_QUEUE_LIMIT = 15;

class PageHost {
  constructor(params) {
    this.canvas = document.getElementById('canvas');
    this.context = this.canvas.getContext('2d', {alpha: false});
    this.image = this.context.createImageData(640, 350);
    this.status = document.getElementById('status');
    this.queue = []; // keyboard input not yet taken: 'k:' + key name, or 't:' + a character
    this.wake = null; // resolves the wait in progress
    this.timer = null; // its timeout
    this.audio = null; // the AudioContext, made at the first key (browsers allow no sooner)
    this.tone = null; // the oscillator while a tone sounds
    this.folder = null; // the DataFolder, once the program has opened it
    this.reading = null; // the DataFolder being read while the program's code loads
    this.lastLine = ''; // the program's last line of text
    this.form = {open: false, typed: false}; // the program's form at its last wait for a key
    this.leaving = false; // the page reloads itself: no question first
    this.closing = false; // the page is going away: the program's close request
    this.dbName = FOLDER_DB_NAME; // the page's address may name another (index.html)
    this.testing = params.has('test'); // a test drives the page: no print dialog
    this.clockStart = null; // a clock fixed by a test: its start, and when it started
    if (params.has('clock')) {
      const start = new Date(params.get('clock'));
      if (!isNaN(start)) this.clockStart = {at: start.getTime(), since: performance.now()};
    }
    this.halts = []; // resolved when the program has ended
    this.finishing = false; // the program is being ended for an import or an upload
    this.held = null; // the page's own work that holds the program (hold)
    this.view = new ScreenView(); // the screen's text for a screen reader
    this.typing = new TouchKeys(this); // the key row and the text field of a phone
    this.lastKeyWasText = false; // the last key was typed text, not a key like F2
    this.firstScreenUp = false; // the program has shown its first screen
    // What a test or a curious person can read.
    this.state = {
      frames: 0,
      visualPage: null,
      firstFrameMs: null,
      presentTimes: [],
      idle: false,
      halted: null,
      printJobs: [],
      printedPages: [], // the month pages printed, {title, svg}
      waits: 0,
      error: null,
    };
    this.listen();
  }

  // ---- keyboard ----
  listen() {
    window.addEventListener('keydown', (event) => this.onKeyDown(event), true);
    window.addEventListener('beforeunload', (event) => this.onBeforeUnload(event));
    window.addEventListener('pagehide', (event) => this.onPageHide(event));
    new ResizeObserver(() => this.fitCanvas()).observe(document.getElementById('screen'));
    document.getElementById('fullscreen').addEventListener('click', () => this.toggleFullscreen());
  }

  // The screen takes the focus, so that the keys reach the program.
  focusKeys() {
    this.canvas.focus({preventScroll: true});
  }

  // The screen takes the focus at the start unless the person has put it
  // elsewhere already. Not before the first screen is up: the focus needs the
  // page laid out, the bar's text and all, and the keys typed before reach the
  // program all the same (keysForProgram).
  focusKeysAtStart() {
    const focused = document.activeElement;
    if (focused === null || focused === document.body) this.focusKeys();
  }

  // Whether a key goes to the program: not while one of the page's own
  // controls (a button, the text field) has the focus.
  keysForProgram(event) {
    const target = event.target;
    return target === this.canvas || target === document.body || target === document;
  }

  onKeyDown(event) {
    this.startAudio();
    if (event.key === 'Enter' && event.altKey) {
      event.preventDefault();
      if (!event.repeat) this.toggleFullscreen();
      return;
    }
    if (!this.keysForProgram(event)) {
      if (event.key === 'Escape' && event.target !== this.typing?.field) {
        event.preventDefault();
        this.focusKeys();
      }
      return;
    }
    if (event.key === 'Tab' && event.shiftKey) return; // on to the page's buttons
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if ((event.ctrlKey || event.metaKey) && !altGraph) return; // the browser's own shortcuts
    if (PROGRAM_KEYS.has(event.key)) {
      event.preventDefault();
      this.pushKey(event.key);
    } else if ([...event.key].length === 1) {
      event.preventDefault();
      this.pushText(event.key);
    }
  }

  // A key that gives no text (by its KeyboardEvent.key name), and typed text.
  pushKey(name) {
    this.lastKeyWasText = false;
    this.push('k:' + name);
  }

  pushText(text) {
    this.lastKeyWasText = true;
    this.push('t:' + text);
  }

  // ---- leaving the page ----
  // A form's typing is saved only when the form is finished (F2). While an open
  // form has typing, closing or reloading the tab asks first. When the page
  // goes all the same, it gives the program its close request: the wait for a
  // key ends, the program finishes the form as F2 does, saves and ends, all in
  // this turn of the event loop, and its last write-back is committed at once.
  // That is the best a closing page allows: a browser that quits outright may
  // not deliver pagehide, or may end the page before the storage commits.
  formState(open, typed) {
    this.form = {open: Boolean(open), typed: Boolean(typed)};
  }

  hasUnsavedTyping() {
    return (
      this.state.halted === null && this.form.open && (this.form.typed || this.queue.length > 0)
    );
  }

  onBeforeUnload(event) {
    if (this.leaving || !this.hasUnsavedTyping()) return;
    event.preventDefault();
    event.returnValue = ''; // what older browsers need to ask
  }

  // A page kept in the browser's page cache (persisted) may come back as it
  // was: its program goes on. A reload of the page's own has nothing to save.
  onPageHide(event) {
    if (event.persisted || this.leaving || this.state.halted !== null) return;
    this.closing = true;
    this.letGo();
    this.resume();
  }

  // ---- the program held ----
  // The page's own work on the program's folder that takes several turns of
  // the event loop (an import, a few thousand entries a turn) holds the
  // program: a key, a timer or a save that ends one of its waits leaves it
  // waiting there (unheld) until the work is done, so that nothing of it runs
  // on the folder in between; the keys meanwhile stay in the queue, in order.
  // One piece of such work at a time: another waits for its turn. Resolves
  // with the hold, whose release lets the program (or the next work) go on.
  async hold() {
    while (this.held !== null) await this.held.over;
    let release;
    const over = new Promise((resolve) => (release = resolve));
    const held = {
      over,
      givenUp: false, // the page let the program go first: the work stops
      release: () => {
        if (this.held === held) this.held = null;
        release();
      },
    };
    this.held = held;
    return held;
  }

  // A closing page lets the program go at once, so that it saves what it
  // has; the work that held it gives up at its next turn (it has written nothing).
  letGo() {
    if (this.held === null) return;
    this.held.givenUp = true;
    this.held.release();
  }

  async unheld() {
    while (this.held !== null) await this.held.over;
  }

  // Ends the program as a closing page does: an open note or form is finished
  // as F2 finishes it and saved, and the folder is written back. Resolves once
  // the program has ended; the work that asked for it then reloads the page.
  async finishProgram() {
    if (this.state.halted !== null) return;
    this.finishing = true;
    const ended = new Promise((resolve) => this.halts.push(resolve));
    this.closing = true;
    this.resume();
    await ended;
  }

  // Reloads the page on purpose, without the question.
  reloadNow() {
    this.leaving = true;
    location.reload();
  }

  push(entry) {
    if (this.queue.length >= KEY_QUEUE_LIMIT || this.closing) return;
    this.queue.push(entry);
    this.state.idle = false;
    this.resume();
  }

  resume() {
    if (this.wake === null) return;
    clearTimeout(this.timer);
    const wake = this.wake;
    this.wake = null;
    wake();
  }

  // The next queued input, or null.
  nextInput() {
    return this.queue.length > 0 ? this.queue.shift() : null;
  }

  async waitForKey(ms) {
    await this.persist();
    if (!this.firstScreenUp) this.afterFirstScreen();
    if (this.queue.length > 0 || this.closing) return;
    this.state.idle = true;
    this.state.waits++;
    await new Promise((resolve) => {
      this.wake = resolve;
      if (ms >= 0) this.timer = setTimeout(() => this.resume(), ms);
    });
    this.state.idle = false;
  }

  // What the first screen does not need waits until it is up, so that the
  // start does not share its time: the zip library (about as long to start as
  // drawing a screen), the storage's staying, the files kept for offline use
  // (the calendar module among them, which starts at the first calendar), the
  // screen's focus, the tab's icon.
  afterFirstScreen() {
    this.firstScreenUp = true;
    this.showPage();
    this.focusKeysAtStart();
    this.showIcon();
    this.sayLastMessage();
    this.zipLibrary();
    this.keepStorage();
    this.keepForOffline();
  }

  // The tab's icon: the page's thread reads an SVG icon as a document of its
  // own (a few milliseconds), which landed in the middle of the program's start
  // when the page named it from the first.
  showIcon() {
    const icon = document.createElement('link');
    icon.rel = 'icon';
    icon.href = 'dayvane.svg';
    icon.type = 'image/svg+xml';
    document.head.appendChild(icon);
  }

  // What the page's last life had to say when it reloaded itself (an import,
  // an upload): said once the program is up again.
  sayLastMessage() {
    const message = sessionStorage.getItem('dayvane-message');
    if (message !== null) {
      sessionStorage.removeItem('dayvane-message');
      this.say(message);
    }
  }

  // The zip library (fflate.js), loaded once; resolves when it can be used.
  zipLibrary() {
    if (this.zipLoading === undefined) {
      this.zipLoading = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'fflate.js';
        script.onload = () => resolve();
        script.onerror = () => {
          this.zipLoading = undefined; // tried again at the next zip
          reject(new Error('the zip library cannot be loaded'));
        };
        document.head.appendChild(script);
      });
      this.zipLoading.catch(() => {}); // said by the zip that needs it
    }
    return this.zipLoading;
  }

  // The page's files kept for when there is no network (sw.js).
  keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch((error) => {
      this.state.offlineError = String(error); // the page works on, online only
    });
  }

  async sleep(ms) {
    await this.persist();
    await new Promise((resolve) => setTimeout(resolve, ms));
  }

  // ---- clock ----
  now() {
    if (this.clockStart === null) return new Date();
    return new Date(this.clockStart.at + (performance.now() - this.clockStart.since));
  }

  msUntilNextMinute() {
    const now = this.now();
    return 60000 - (now.getSeconds() * 1000 + now.getMilliseconds()) + 5;
  }

  // ---- screen ----
  present(rgba, page) {
    if (this.state.firstFrameMs === null) this.showPage();
    this.image.data.set(rgba);
    this.state.visualPage = page;
    this.context.putImageData(this.image, 0, 0);
    this.state.frames++;
    if (this.state.presentTimes.length < 100) this.state.presentTimes.push(performance.now());
    if (this.state.firstFrameMs === null) this.state.firstFrameMs = performance.now();
  }

  // The bar, the footer and the screen's text, left out of the page's first
  // layout (page.css: .starting), shown with the first screen or with what
  // the page says before it.
  showPage() {
    document.documentElement.classList.remove('starting');
  }

  // The program's text on the visual page changed.
  // What a key brings new is said, except the typing into a form's field,
  // which a screen reader echoes itself.
  screenText(text) {
    this.view.show(text, !(this.lastKeyWasText && this.form.open));
  }

  runtimeError(report) {
    this.showPage();
    this.view.alert(report);
  }

  // The largest 4:3 box the screen area holds: the shape the old monitor gave
  // its 640 x 350 pixels, each about 1.37 times as tall as wide.
  fitCanvas() {
    const area = document.getElementById('screen');
    const width = Math.min(area.clientWidth, (area.clientHeight * 4) / 3);
    this.canvas.style.width = Math.floor(width) + 'px';
    this.canvas.style.height = Math.floor((width * 3) / 4) + 'px';
  }

  toggleFullscreen() {
    const screen = document.getElementById('screen');
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (screen.requestFullscreen) {
      screen.requestFullscreen().catch(() => {});
    }
    this.focusKeys();
  }

  // ---- speaker ----
  startAudio() {
    if (this.audio !== null || typeof AudioContext === 'undefined') return;
    try {
      this.audio = new AudioContext();
    } catch (error) {
      this.audio = null;
    }
  }

  sound(hz) {
    this.noSound();
    if (this.audio === null || hz === 0) return;
    const oscillator = this.audio.createOscillator();
    const gain = this.audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    gain.gain.value = TONE_VOLUME;
    oscillator.connect(gain).connect(this.audio.destination);
    oscillator.start();
    this.tone = oscillator;
  }

  noSound() {
    if (this.tone !== null) {
      this.tone.stop();
      this.tone.disconnect();
      this.tone = null;
    }
  }

  // ---- printer ----
  // A print job becomes a page of monospace text in the browser's print dialog.
  print(title, text) {
    const lines = text.replace(/\r\n?/g, '\n').split('\f').join('\n');
    this.state.printJobs.push({title, text: lines});
    if (this.testing) return;
    printInFrame(
      title,
      'body{margin:2cm}pre{font:11pt/1.3 monospace;white-space:pre-wrap}',
      (doc) => {
        const pre = doc.createElement('pre');
        pre.textContent = lines;
        doc.body.appendChild(pre);
      },
    );
  }

  // The month on screen as the page dayvane-data prints, in the browser's
  // print dialog: landscape, the margins the page keeps itself.
  printMonth() {
    const svg = monthPageSvg();
    const title = 'Dayvane ' + (svg.match(/<title>([^<]*)<\/title>/) || ['', ''])[1];
    this.state.printedPages.push({title, svg});
    this.say('Printing ' + title.replace(/^Dayvane /, '') + '.');
    if (this.testing) return;
    printInFrame(
      title,
      '@page{size:landscape;margin:0}html,body{margin:0}svg{display:block;width:100%;height:auto}',
      (doc) => {
        doc.body.innerHTML = svg;
      },
    );
  }

  // ---- data folder ----
  // Starts reading the stored folder while the program's code still loads, or
  // takes the reading index.html started; only the tab that holds the
  // folder's lock reads it (runAlone).
  readFolder(started) {
    this.reading = new DataFolder(null, this.dbName);
    this.reading.startReading(started);
  }

  async openFolder(path, picture, pictureName) {
    this.state.startedMs = performance.now();
    this.folder = this.reading ?? new DataFolder(null, this.dbName);
    this.folder.FS = Module.FS;
    try {
      await this.folder.open(path, {from: picture, name: pictureName});
    } catch (error) {
      this.say('Your notes cannot be kept in this browser: ' + error.message);
    }
    this.state.folderMs = performance.now();
    this.enableButtons(true);
  }

  async persist() {
    if (this.folder === null) return;
    try {
      await this.folder.persist();
    } catch (error) {
      this.say(
        "Saving to the browser's storage failed: " + error + ' (tried again at the next key)',
      );
    }
  }

  // Asks the browser to keep the storage for good (it may clear a site's
  // storage when it runs short of space); where it will not, a quiet line
  // reminds the person to keep a copy of their own.
  async keepStorage() {
    let kept = false;
    try {
      kept = (await navigator.storage?.persist?.()) || (await navigator.storage?.persisted?.());
    } catch (error) {
      // a browser without the storage manager keeps nothing for good
    }
    this.state.storagePersistent = Boolean(kept);
    this.showStorageLine();
  }

  showStorageLine() {
    const line = document.getElementById('storage');
    if (this.state.storagePersistent) {
      line.textContent = 'This browser keeps your notes for good.';
      return;
    }
    const last = localStorage.getItem(LAST_DOWNLOAD_KEY + this.dbName);
    line.textContent =
      'This browser may clear its storage: download a .zip now and then (last: ' +
      (last === null ? 'never' : last) +
      ').';
  }

  // ---- the folder as a zip, to move it to and from the desktop program ----
  async folderZip() {
    await this.zipLibrary();
    await this.persist();
    return folderToZip(this.folder.current());
  }

  async downloadZip() {
    const zip = await this.folderZip();
    download('dayvane-folder.zip', zip, 'application/zip');
    const today = this.now();
    const day = [today.getFullYear(), today.getMonth() + 1, today.getDate()]
      .map((n) => String(n).padStart(2, '0'))
      .join('-');
    localStorage.setItem(LAST_DOWNLOAD_KEY + this.dbName, day);
    this.showStorageLine();
    this.say('Saved dayvane-folder.zip (' + counted(this.folder.current().size, 'file') + ').');
  }

  // Replaces the folder with a zip's files, after asking; the program then
  // ends (an open note saved first) and the page reloads on the new files.
  async uploadZip(file) {
    if (file.size > ZIP_LIMITS.bytes) {
      throw new Error(file.name + ': ' + ZIP_LIMITS.describe() + '; this one is larger');
    }
    await this.zipLibrary();
    const files = zipToFolder(new Uint8Array(await file.arrayBuffer()));
    const question =
      'Replace the notes and cards kept in this browser with the ' +
      counted(files.size, 'file') +
      ' of ' +
      file.name +
      '? A note being edited is saved first, then replaced too.';
    if (!confirm(question)) {
      this.say('Nothing replaced.');
      return;
    }
    await this.finishProgram();
    await this.folder.replaceStored(files);
    sessionStorage.setItem(
      'dayvane-message',
      'The folder now holds the ' + counted(files.size, 'file') + ' of ' + file.name + '.',
    );
    this.reloadNow();
  }

  // The program's files changed under it (an import): they are stored, and the
  // page starts again with the message in the bar.
  async restartAfterChange(message) {
    this.folder.dirty = true;
    await this.folder.persist();
    this.folder.frozen = true;
    sessionStorage.setItem('dayvane-message', message);
    this.reloadNow();
  }

  // Runs an action of a button; its failure is said in the bar. A click of the
  // pointer gives the keys back to the screen; one of the keyboard (detail 0)
  // leaves the focus on the button.
  async act(action, event) {
    try {
      await action();
    } catch (error) {
      this.say(error.message || String(error));
    }
    if (!event || event.detail > 0) this.focusKeys();
  }

  // The buttons work only while this tab's program runs.
  enableButtons(enabled) {
    for (const button of document.querySelectorAll('#bar button')) button.disabled = !enabled;
  }

  wireButtons() {
    const picker = document.getElementById('file');
    let picked = null; // what to do with the chosen file
    const choose = (accept, then) => {
      picked = then;
      picker.accept = accept;
      picker.value = '';
      picker.click();
    };
    picker.addEventListener('change', () => {
      const file = picker.files[0];
      if (file && picked) this.act(() => picked(file));
    });
    const on = (id, action) =>
      document.getElementById(id).addEventListener('click', (event) => this.act(action, event));
    const saved = (name, text, type, count) => {
      download(name, text, type);
      this.say('Saved ' + name + ' (' + count + ').');
    };
    const items = (text, what) => (text.match(new RegExp('^BEGIN:' + what, 'gim')) || []).length;
    on('download-zip', () => this.downloadZip());
    on('export-ics', async () => {
      const text = await exportNotes();
      saved('dayvane-notes.ics', text, 'text/calendar', counted(items(text, 'VEVENT'), 'note'));
    });
    on('print-month', () => this.printMonth());
    on('export-vcf', async () => {
      const text = exportCards('vcf');
      saved('dayvane-cards.vcf', text, 'text/vcard', counted(items(text, 'VCARD'), 'card'));
    });
    on('export-csv', async () => {
      const text = exportCards('csv');
      saved('dayvane-cards.csv', text, 'text/csv', counted(new Blob([text]).size, 'byte'));
    });
    on('import-ics', () => choose('.ics,text/calendar', (file) => importFile(this, file)));
    on('import-cards', () =>
      choose('.vcf,.csv,text/vcard,text/csv', (file) => importFile(this, file)),
    );
    on('upload-zip', () => choose('.zip,application/zip', (file) => this.uploadZip(file)));
  }

  say(text) {
    this.showPage();
    this.status.textContent = text;
  }

  // Esc ended the program as it ends on the desktop: the banner has been shown
  // and the folder, marks and all, is stored. A page has no desktop to go back
  // to, so the organiser starts again on the same folder, as opening the page
  // anew would.
  startAgain() {
    this.reloadNow();
  }

  halted(status) {
    this.state.halted = status;
    this.state.idle = true;
    this.halts.splice(0).forEach((resolve) => resolve());
    if (this.finishing) return; // the page reloads next
    if (status === 0 && !this.closing) {
      this.startAgain();
      return;
    }
    this.enableButtons(false);
    const why = this.lastLine ? ' (' + this.lastLine + ')' : '';
    this.say(
      status === 0
        ? 'Dayvane has ended. Reload the page to start it again.'
        : `Dayvane stopped with status ${status}${why}. Reload the page to start it again.`,
    );
  }

  // While another tab of this browser runs the organiser, this one waits with
  // its buttons off, and says so over the screen.
  waitForOtherTab(waiting) {
    if (waiting) this.showPage();
    const notice = document.getElementById('notice');
    notice.hidden = !waiting;
    notice.textContent = waiting
      ? 'Dayvane is open in another tab of this browser. Only one tab at a time can keep ' +
        'your notes; this one starts by itself when that tab is closed.'
      : '';
    this.state.waitingForOtherTab = waiting;
  }
}

const LAST_DOWNLOAD_KEY = 'dayvane-last-download-';

// "1 note", "2 notes": a count with its noun.
function counted(n, noun) {
  return n + ' ' + noun + (n === 1 ? '' : 's');
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// Opens the browser's print dialog on a frame of its own titled `title`,
// styled by `css`, whose body `fill(doc)` writes; the frame goes once printed.
function printInFrame(title, css, fill) {
  const frame = document.createElement('iframe');
  // Out of sight but laid out: some browsers print a hidden frame blank.
  frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0';
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  const heading = doc.createElement('title');
  heading.textContent = title;
  doc.head.appendChild(heading);
  const style = doc.createElement('style');
  style.textContent = css;
  doc.head.appendChild(style);
  fill(doc);
  frame.contentWindow.addEventListener('afterprint', () => setTimeout(() => frame.remove(), 0));
  frame.contentWindow.print();
}

function startDayvane() {
  const params = new URLSearchParams(location.search);
  const page = new PageHost(params);
  window.dayvane = page;
  page.wireButtons();
  page.enableButtons(false);
  Module.page = page;
  // The program's text lines (a run-time error's among them) go to the console;
  // the last one is said when the program stops.
  Module.print = (text) => {
    console.log(text);
    page.lastLine = text;
  };
  Module.printErr = (text) => {
    console.error(text);
    page.lastLine = text;
  };
  Module.onAbort = (what) => {
    page.state.error = String(what);
    page.say('Dayvane stopped: ' + what);
    page.view.alert('Dayvane stopped: ' + what);
  };
}

// Runs the program once this tab holds the browser's lock for the folder: a
// second tab would write the same folder. The page's first script asked for
// it (index.html) and, given it, began reading the folder: run gets that
// reading (null: run reads it). A tab that found the lock taken waits for it,
// and starts when the other tab goes.
function runAlone(page, run) {
  const start = window.dayvaneFolderStart;
  if (start === null) {
    run(null);
    return;
  }
  start.held.then((held) => {
    if (held) {
      page.waitForOtherTab(false);
      run(start.reading);
      return;
    }
    page.waitForOtherTab(true);
    page.focusKeysAtStart();
    navigator.locks.request('dayvane-' + page.dbName, () => {
      page.waitForOtherTab(false);
      run(readStoredFolder(page.dbName, start.opening));
      return new Promise(() => {}); // held for as long as the page lives
    });
  });
}

var Module = {noInitialRun: true};
// The program's code, compiled while the scripts loaded (index.html); the
// program's runtime gets it instantiated with its imports.
Module.instantiateWasm = (imports, receive) => {
  const compiled =
    window.dayvaneWasm ??
    fetch('dayvane.wasm', {credentials: 'same-origin'})
      .then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.compile(bytes));
  compiled
    .then((module) =>
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)),
    )
    .catch((error) => Module.onAbort('the program cannot be loaded (' + error + ')'));
  return {}; // its exports come through receive
};
startDayvane();
// The folder is read from the browser's storage as soon as this tab may have
// it, while the program's code is still being fetched and compiled; the
// program starts once both are done.
const runtimeReady = new Promise((resolve) => {
  Module.onRuntimeInitialized = resolve;
});
runAlone(window.dayvane, (reading) => {
  window.dayvane.readFolder(reading);
  runtimeReady.then(() => Module.callMain([]));
});
