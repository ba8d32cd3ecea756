'use strict';
// The page for everyone: a text copy of the screen for a screen reader, and a
// row of keys with a text field for a phone or an input method.

// How many of a change's new lines are said at once: a prompt or a message box
// is a line or a few; a new screen says its first lines and leaves the rest to
// be read in the copy.
const ANNOUNCED_LINES = 4;

// The screen's text, built by the program from its own text drawing, kept out
// of sight but in the page for a screen reader; what a change brings new is said
// through a polite live region, and a run-time error through an alert.
class ScreenView {
  constructor() {
    this.copy = document.getElementById('screen-text');
    this.polite = document.getElementById('announce');
    this.urgent = document.getElementById('alert');
    this.lines = [];
  }

  // The visual page's text, a line each; announce: whether to say what is new
  // (not while the person types, which their screen reader echoes itself).
  show(text, announce) {
    const lines = text.split('\n').filter((line) => line !== '');
    const before = new Set(this.lines);
    this.lines = lines;
    this.copy.textContent = lines.join('\n');
    const fresh = lines.filter((line) => !before.has(line));
    if (announce && fresh.length > 0) this.say(fresh.slice(0, ANNOUNCED_LINES).join('. '));
  }

  // The live region says a text again only when it changes: emptied first.
  say(text) {
    this.polite.textContent = '';
    setTimeout(() => (this.polite.textContent = text), 50);
  }

  alert(text) {
    this.urgent.textContent = text;
  }

  text() {
    return this.lines.join('\n');
  }
}

// The keys a phone's on-screen keyboard lacks, as a row under the screen, and
// a text field that takes what an on-screen keyboard or an input method types:
// its text goes to the program as typed text (the program turns it into its
// own characters, `?` where it has none), and the field stays empty.
class TouchKeys {
  constructor(page) {
    this.page = page;
    this.field = document.getElementById('typing');
    for (const button of document.querySelectorAll('#keyrow button[data-key]')) {
      // Pressing a key of the row leaves the focus (and the on-screen keyboard) where it is.
      button.addEventListener('pointerdown', (event) => event.preventDefault());
      button.addEventListener('click', () => this.page.pushKey(button.dataset.key));
    }
    this.field.addEventListener('keydown', (event) => this.onKeyDown(event));
    this.field.addEventListener('beforeinput', (event) => this.onBeforeInput(event));
    this.field.addEventListener('compositionend', (event) => this.onCompositionEnd(event));
  }

  // A keyboard's keys that give no text go to the program as on the screen.
  onKeyDown(event) {
    if (event.isComposing || !PROGRAM_KEYS.has(event.key) || event.key === 'Tab') return;
    event.preventDefault();
    this.page.pushKey(event.key);
  }

  onBeforeInput(event) {
    switch (event.inputType) {
      case 'insertText':
      case 'insertReplacementText':
        event.preventDefault();
        if (event.data) this.page.pushText(event.data);
        break;
      case 'insertLineBreak':
      case 'insertParagraph':
        event.preventDefault();
        this.page.pushKey('Enter');
        break;
      case 'deleteContentBackward':
        event.preventDefault();
        this.page.pushKey('Backspace');
        break;
      case 'deleteContentForward':
        event.preventDefault();
        this.page.pushKey('Delete');
        break;
      case 'insertCompositionText':
        break; // the composition's text comes whole at its end
      default:
        event.preventDefault();
    }
  }

  onCompositionEnd(event) {
    if (event.data) this.page.pushText(event.data);
    this.field.value = '';
  }
}
