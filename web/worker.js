// The worker converts the files the page sends, one after another, with the
// core (whose text comes just before this in the same script). Reading and
// writing go through the core's two callbacks so that neither the fix file nor
// the log is ever whole in memory.
(function () {
  'use strict';

  // Bytes read from the File at a time: a read costs about the same whatever its
  // size up to here, so fewer reads come nearer to what reading the file takes.
  const READ_SLICE = 16 * 1024 * 1024;
  // Log bytes gathered before becoming a Blob: the browser takes in the log's parts
  // at its own pace, which set the page's time once the core took the fast path;
  // parts of 16 MiB took 40 ms less than of 8 MiB for 205 MiB of log, at 20 MiB
  // more of the renderer's peak (32 MiB: no faster, 80 MiB more).
  const BLOB_PART = 16 * 1024 * 1024;
  const PROGRESS_MS = 150;              // least time between progress messages
  const READ_FAILED = -1;             // the core reports an input/output error

  // Started once; every file waits for it.
  const modulePromise = rovlog_core({
    print: function () {},
    printErr: function (text) { console.warn('rovlog core:', text); },
  });
  // A failure to start is reported for each file; this only keeps it from
  // counting as unhandled before the first file comes.
  modulePromise.catch(function () {});

  // Files are converted in the order they came, one at a time (the page sends the
  // next once this one is answered, and cancels the one being converted by ending
  // this worker).
  let queue = Promise.resolve();
  self.onmessage = function (event) {
    const file = event.data.file;
    const id = event.data.id;
    if (event.data.bench) {
      const bytes = new Uint8Array(event.data.bench);
      const repeat = event.data.repeat || 1;
      queue = queue.then(function () { return timeCore(bytes, repeat); });
      return;
    }
    if (event.data.floor) {
      queue = queue.then(function () { return timeFloor(event.data.floor, event.data.log_bytes); });
      return;
    }
    queue = queue.then(function () { return convertOne(file, id); });
  };

  // The benchmark's measure: the core alone, reading bytes from memory (repeat
  // times over, for a file too big to hold that repeats them) and handing the log
  // out to a function that only counts it.
  async function timeCore(bytes, repeat) {
    try {
      await timeCoreOnce(bytes, repeat);
    } catch (err) {
      self.postMessage({ type: 'bench', error: describe(err) });
    }
  }

  async function timeCoreOnce(bytes, repeat) {
    const Module = await modulePromise;
    let at = 0;
    let logBytes = 0;
    Module.rovlog_read = function (ptr, size) {
      if (at === bytes.length && --repeat > 0) at = 0;
      const n = Math.min(size, bytes.length - at);
      Module.HEAPU8.set(bytes.subarray(at, at + n), ptr);
      at += n;
      return n;
    };
    Module.rovlog_write = function (ptr, size) {
      logBytes += size;
      return 0;
    };
    const session = Module.ccall('rovlog_web_start', 'number', ['string'], ['bench.txt']);
    const started = performance.now();
    Module.ccall('rovlog_web_convert', 'number', ['number'], [session]);
    const convertMs = performance.now() - started;
    const summary = JSON.parse(Module.ccall('rovlog_web_summary', 'string', ['number'], [session]));
    Module.ccall('rovlog_web_end', null, ['number'], [session]);
    Module.rovlog_read = null;
    Module.rovlog_write = null;
    self.postMessage({ type: 'bench', convert_ms: convertMs, log_bytes: logBytes, summary: summary });
  }

  // The benchmark's floor: what the page cannot do without, timed apart: reading the
  // file as the page reads it, and making a Blob of the log's size from parts as
  // the page makes them.
  async function timeFloor(file, logBytes) {
    try {
      const reader = new FileReaderSync();
      let started = performance.now();
      for (let at = 0; at < file.size; at += READ_SLICE)
        reader.readAsArrayBuffer(file.slice(at, Math.min(file.size, at + READ_SLICE)));
      const readMs = performance.now() - started;
      started = performance.now();
      const staging = new Uint8Array(BLOB_PART);
      const parts = [];
      for (let left = logBytes; left > 0; left -= BLOB_PART)
        parts.push(new Blob([left >= BLOB_PART ? staging : staging.subarray(0, left)]));
      const blob = new Blob(parts, { type: 'text/plain' });
      const blobMs = performance.now() - started;
      self.postMessage({ type: 'bench', read_ms: readMs, blob_ms: blobMs, blob_bytes: blob.size });
    } catch (err) {
      self.postMessage({ type: 'bench', error: describe(err) });
    }
  }

  async function convertOne(file, id) {
    let Module;
    try {
      Module = await modulePromise;
    } catch (err) {
      self.postMessage({ type: 'error', id: id,
                         message: 'the converter could not start (' + describe(err) + ')' });
      return;
    }
    try {
      await convertWith(Module, file, id);
    } catch (err) {
      self.postMessage({ type: 'error', id: id, message: describe(err) });
    }
  }

  async function convertWith(Module, file, id) {
    const reader = new FileReaderSync();
    let slice = new Uint8Array(0);   // the part of the file read but not yet handed out
    let sliceUsed = 0;
    let readTo = 0;                  // bytes of the file read so far
    let handedOut = 0;
    let lastProgress = 0;

    function progress(force) {
      const now = performance.now();
      if (force || now - lastProgress >= PROGRESS_MS) {
        lastProgress = now;
        self.postMessage({ type: 'progress', id: id,
                           done_bytes: handedOut, total_bytes: file.size });
      }
    }

    Module.rovlog_read = function (ptr, size) {
      try {
        if (sliceUsed === slice.length) {
          if (readTo >= file.size) return 0;
          const end = Math.min(file.size, readTo + READ_SLICE);
          slice = new Uint8Array(reader.readAsArrayBuffer(file.slice(readTo, end)));
          sliceUsed = 0;
          readTo = end;
          // A file cut short since it was chosen ends here.
          if (slice.length === 0) return 0;
        }
        const n = Math.min(size, slice.length - sliceUsed);
        // HEAPU8 is read afresh: the core's memory may have grown.
        Module.HEAPU8.set(slice.subarray(sliceUsed, sliceUsed + n), ptr);
        sliceUsed += n;
        handedOut += n;
        progress(false);
        return n;
      } catch (err) {
        // An exception must not cross the core; it reports the error itself.
        return READ_FAILED;
      }
    };

    // The log is gathered in a fixed staging array; each full one becomes a
    // Blob (which copies it), so the log is held once, as Blobs, never as text.
    // A browser short of room for Blobs may still make one whose bytes it could not
    // keep, which fails only when read: the last byte of each part is read back
    // (a small read, while the conversion goes on) before the log is offered.
    const parts = [];
    const stored = [];
    const staging = new Uint8Array(BLOB_PART);
    let staged = 0;
    let logBytes = 0;     // in the parts made
    let logHanded = 0;    // by the core
    let notStored = false;
    function addPart(bytes) {
      const part = new Blob([bytes]);
      if (part.size !== bytes.length) throw new Error('a part of the log was not stored');
      parts.push(part);
      logBytes += bytes.length;
      stored.push(part.slice(part.size - 1).arrayBuffer().then(
        function (b) { return b.byteLength === 1; }, function () { return false; }));
    }
    Module.rovlog_write = function (ptr, size) {
      logHanded += size;
      try {
        let from = ptr;
        const end = ptr + size;
        while (from < end) {
          const n = Math.min(end - from, BLOB_PART - staged);
          staging.set(Module.HEAPU8.subarray(from, from + n), staged);
          staged += n;
          from += n;
          if (staged === BLOB_PART) {
            addPart(staging);
            staged = 0;
          }
        }
        return 0;
      } catch (err) {
        // No room for the log (a Blob not made): the core stops, and the page
        // says why.
        notStored = true;
        return -1;
      }
    };

    progress(true);
    const session = Module.ccall('rovlog_web_start', 'number', ['string'], [file.name]);
    if (session === 0) {
      self.postMessage({ type: 'error', id: id, message: 'not enough memory' });
      return;
    }
    try {
      const started = performance.now();
      const failed = Module.ccall('rovlog_web_convert', 'number', ['number'], [session]);
      const convertMs = performance.now() - started;
      progress(true);

      const summary = JSON.parse(Module.ccall('rovlog_web_summary', 'string', ['number'], [session]));
      summary.convert_ms = convertMs;
      if (notStored) {
        summary.converted = false;
        summary.reason = notHeld(logBytes);
      }

      const count = Module.ccall('rovlog_web_point_count', 'number', ['number'], [session]);
      const at = Module.ccall('rovlog_web_points', 'number', ['number'], [session]) / 8;
      const points = count > 0 ? Module.HEAPF64.slice(at, at + 2 * count) : new Float64Array(0);

      let log = null;
      // Offered only whole: every byte the core handed out in a part that was kept.
      if (failed === 0 && summary.converted && !notStored) {
        try {
          if (staged > 0) addPart(staging.subarray(0, staged));
          log = new Blob(parts, { type: 'text/plain' });
          if (log.size !== logBytes || logBytes !== logHanded) throw new Error('the log was not stored whole');
          if (!(await Promise.all(stored)).every(Boolean)) throw new Error('a part was lost');
        } catch (err) {
          log = null;
          summary.converted = false;
          summary.reason = notHeld(logBytes);
        }
      }
      self.postMessage({ type: 'done', id: id, summary: summary, points: points, log: log },
                       [points.buffer]);
    } finally {
      Module.ccall('rovlog_web_end', null, ['number'], [session]);
      Module.rovlog_read = null;
      Module.rovlog_write = null;
    }
  }

  function notHeld(bytes) {
    return 'the browser could not hold its log (' + (bytes / 1048576).toFixed(0) +
      ' MiB of it were made); convert it with the command line, or close other pages and try again';
  }

  function describe(err) {
    return err && err.message ? err.message : String(err);
  }
})();
