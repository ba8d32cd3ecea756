'use strict';
// The data folder in the browser. The program's files live in its in-memory
// file system; this keeps a copy of them in IndexedDB, loaded before the
// program starts and written back after every change. Every write-back is one
// IndexedDB transaction, which the browser commits whole or not at all, and it
// runs only while the program waits (never inside a save), so the stored folder
// always holds either the old or the new version of each save: a reload or a
// closed tab in the middle loses nothing that was saved before.

// The database's name, version and store, and its reading, are index.html's:
// its first script reads the folder before the page's other scripts have run.

function idbTransactionDone(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () =>
      reject(transaction.error || new Error('storage transaction aborted'));
  });
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return false;
  }
  return true;
}

// A file of the folder as it is stored: its bytes, its mode and its last-write
// time (the time tells the day marks' file which year it belongs to).
class StoredFile {
  constructor(name, data, mode, mtime) {
    this.name = name;
    this.data = data;
    this.mode = mode;
    this.mtime = mtime;
  }
  equals(other) {
    return (
      other !== undefined &&
      this.mode === other.mode &&
      this.mtime === other.mtime &&
      sameBytes(this.data, other.data)
    );
  }
}

class DataFolder {
  constructor(FS, dbName) {
    this.FS = FS;
    this.dbName = dbName;
    this.path = null; // the folder in the program's file system
    this.db = null; // the IndexedDB database holding the copy
    this.stored = new Map(); // name -> StoredFile: what the database holds
    this.dirty = false; // the program's files changed since the last write-back
    this.frozen = false; // the page is about to reload: write nothing more
    this.reading = null; // the stored copy being read: {db, files}
  }

  // Starts reading the stored copy (once), or takes a reading already
  // started; open() takes what it read. The reading needs no file system, so
  // it can run while the program loads.
  startReading(started = null) {
    if (this.reading === null) {
      this.reading = started ?? readStoredFolder(this.dbName);
      this.reading.catch(() => {}); // said by open()
    }
    return this.reading;
  }

  // Loads the stored copy into the file system at path and starts watching
  // it. A folder without the background picture gets the shipped one
  // (picture: {from, name}) as the program would give it.
  async open(path, picture = null) {
    this.path = path;
    this.FS.mkdirTree(path);
    try {
      const {db, files} = await this.startReading();
      this.db = db;
      for (const f of files) {
        const file = new StoredFile(f.name, f.data, f.mode, f.mtime);
        this.writeToFileSystem(file);
        this.stored.set(file.name, file);
      }
    } catch (error) {
      this.db = null;
      throw new Error("the browser's storage cannot be opened (" + error + ')', {cause: error});
    }
    if (picture !== null && !this.stored.has(picture.name)) this.putPicture(picture);
    this.watch();
  }

  // The program copies the picture into a folder that lacks it through its
  // file streams and an atomic replace: code compiled and run for this one
  // file before the first screen of a first visit. Here it is one copy in the
  // in-memory file system, which the browser's storage then receives whole at
  // the first write-back; the program finds it in place and leaves it. The
  // file is the program's: its mode a new file's (0644 less the umask of
  // main.cpp), its time the file system's.
  putPicture({from, name}) {
    let bytes;
    try {
      bytes = this.FS.readFile(from);
    } catch (error) {
      return; // none shipped: the program goes without, as it would
    }
    const fullPath = this.path + '/' + name;
    this.FS.writeFile(fullPath, bytes);
    this.FS.chmod(fullPath, 0o644);
    this.dirty = true;
  }

  writeToFileSystem(file) {
    const fullPath = this.path + '/' + file.name;
    this.FS.writeFile(fullPath, file.data);
    this.FS.chmod(fullPath, file.mode & 0o7777);
    this.FS.utime(fullPath, file.mtime, file.mtime);
  }

  // Marks the folder changed on every operation that can change a file.
  watch() {
    const FS = this.FS;
    for (const name of [
      'write',
      'rename',
      'unlink',
      'chmod',
      'fchmod',
      'utime',
      'truncate',
      'ftruncate',
      'rmdir',
      'symlink',
    ]) {
      const original = FS[name];
      if (typeof original !== 'function') continue;
      FS[name] = (...args) => {
        this.dirty = true;
        return original.apply(FS, args);
      };
    }
  }

  // The regular files of the folder as they are now.
  current() {
    const files = new Map();
    for (const name of this.FS.readdir(this.path)) {
      const fullPath = this.path + '/' + name;
      const stat = this.FS.stat(fullPath);
      if (!this.FS.isFile(stat.mode)) continue;
      files.set(
        name,
        new StoredFile(name, this.FS.readFile(fullPath), stat.mode, stat.mtime.getTime()),
      );
    }
    return files;
  }

  // Writes what changed since the last write-back, in one transaction.
  async persist() {
    if (!this.dirty || this.frozen || this.db === null) return;
    this.dirty = false;
    const now = this.current();
    const transaction = this.db.transaction(FOLDER_STORE, 'readwrite');
    const store = transaction.objectStore(FOLDER_STORE);
    let changes = 0;
    for (const [name, file] of now) {
      if (!file.equals(this.stored.get(name))) {
        store.put({name, data: file.data, mode: file.mode, mtime: file.mtime}, name);
        ++changes;
      }
    }
    for (const name of this.stored.keys()) {
      if (!now.has(name)) {
        store.delete(name);
        ++changes;
      }
    }
    // Committed now rather than after the requests' answers: a closing page
    // may get no further turn of its event loop.
    transaction.commit?.();
    try {
      await idbTransactionDone(transaction);
    } catch (error) {
      this.dirty = true; // tried again at the next wait
      throw error;
    }
    if (changes > 0) this.stored = now;
  }

  // Replaces the whole stored folder with these files (name -> StoredFile) and
  // stops writing back: the page reloads next, so the program starts on them.
  async replaceStored(files) {
    this.frozen = true;
    const transaction = this.db.transaction(FOLDER_STORE, 'readwrite');
    const store = transaction.objectStore(FOLDER_STORE);
    store.clear();
    for (const file of files.values()) {
      store.put({name: file.name, data: file.data, mode: file.mode, mtime: file.mtime}, file.name);
    }
    await idbTransactionDone(transaction);
  }
}

// ---- The folder as a zip file, to move it to and from the desktop program ----

// Only plain file names of the folder: no paths, nothing hidden.
function isFolderFileName(name) {
  return /^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$/.test(name);
}

function folderToZip(files) {
  const entries = {};
  for (const file of files.values()) {
    if (!isFolderFileName(file.name)) continue; // a temporary file of a save
    entries[file.name] = [file.data, {mtime: new Date(file.mtime)}];
  }
  return fflate.zipSync(entries, {level: 6});
}

// The last-write times of a zip's entries, from its central directory (the
// zip library gives the contents only). DOS times are local times.
function zipEntryTimes(zip) {
  const times = new Map();
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  let end = -1;
  for (let i = zip.length - 22; i >= Math.max(0, zip.length - 22 - 65535); --i) {
    if (view.getUint32(i, true) === 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end < 0) return times;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  for (let n = 0; n < count && at + 46 <= zip.length; ++n) {
    if (view.getUint32(at, true) !== 0x02014b50) break;
    const time = view.getUint16(at + 12, true);
    const date = view.getUint16(at + 14, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const name = new TextDecoder().decode(zip.subarray(at + 46, at + 46 + nameLength));
    const when = new Date(
      (date >> 9) + 1980,
      ((date >> 5) & 15) - 1,
      date & 31,
      time >> 11,
      (time >> 5) & 63,
      (time & 31) * 2,
    );
    times.set(name, when.getTime());
    at += 46 + nameLength + extraLength + commentLength;
  }
  return times;
}

// The largest zip an upload takes: a data folder of many years is a few
// megabytes, so these leave ample room while a zip bomb cannot take the tab's
// memory. The entries' sizes are the zip's own word, and the unpacking never
// writes past them, so the unpacked total is bounded before anything unpacks.
const ZIP_LIMITS = {
  bytes: 64 * 1024 * 1024,
  unpacked: 256 * 1024 * 1024,
  entries: 20000,
  describe() {
    return (
      'a zip of at most ' +
      this.bytes / 1048576 +
      ' MB, ' +
      this.unpacked / 1048576 +
      ' MB unpacked and ' +
      this.entries +
      ' entries can be uploaded'
    );
  },
};

// The number of entries the zip's end record names (the zip64 one where it is
// there); -1 when there is no end record.
function zipEntryCount(zip) {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  for (let i = zip.length - 22; i >= Math.max(0, zip.length - 22 - 65535); --i) {
    if (view.getUint32(i, true) !== 0x06054b50) continue;
    const locator = i - 20;
    if (locator >= 0 && view.getUint32(locator, true) === 0x07064b50) {
      const record = Number(view.getBigUint64(locator + 8, true));
      if (record + 56 <= zip.length && view.getUint32(record, true) === 0x06064b50) {
        return Number(view.getBigUint64(record + 32, true));
      }
    }
    return view.getUint16(i + 10, true);
  }
  return -1;
}

// The files of a zip made by folderToZip, or by hand from the desktop's data
// folder (its files at the top, or in one folder). Throws with a reason when it
// is no zip, is larger than ZIP_LIMITS, or holds nothing of a data folder.
function zipToFolder(zip) {
  const tooLarge = () => new Error(ZIP_LIMITS.describe() + '; this one is larger');
  if (zip.length > ZIP_LIMITS.bytes || zipEntryCount(zip) > ZIP_LIMITS.entries) throw tooLarge();
  let contents;
  let unpacked = 0;
  const withinLimits = (entry) => {
    unpacked += entry.originalSize;
    if (unpacked > ZIP_LIMITS.unpacked) throw tooLarge();
    return true;
  };
  try {
    contents = fflate.unzipSync(zip, {filter: withinLimits});
  } catch (error) {
    if (unpacked > ZIP_LIMITS.unpacked) throw error;
    throw new Error('this is not a zip file (' + error.message + ')', {cause: error});
  }
  const times = zipEntryTimes(zip);
  const files = new Map();
  for (const [entry, data] of Object.entries(contents)) {
    if (entry.endsWith('/')) continue;
    const name = entry.split('/').pop();
    if (!isFolderFileName(name)) continue;
    if (files.has(name)) throw new Error('the zip holds two files named ' + name);
    files.set(name, new StoredFile(name, data, 0o100644, times.get(entry) ?? Date.now()));
  }
  if (files.size === 0) throw new Error('the zip holds no files of a data folder');
  return files;
}
