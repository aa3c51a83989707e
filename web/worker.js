// The worker converts the files the page sends, one after another, with the
// core (whose text comes just before this in the same script). Reading and
// writing go through the core's two callbacks so that neither the fix file nor
// the log is ever whole in memory.
(function () {
  'use strict';

  const READ_SLICE = 4 * 1024 * 1024;   // bytes read from the File at a time
  const BLOB_PART = 8 * 1024 * 1024;    // log bytes gathered before becoming a Blob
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

  // Files are converted in the order they came, one at a time.
  let queue = Promise.resolve();
  self.onmessage = function (event) {
    const file = event.data.file;
    if (event.data.bench) {
      const bytes = new Uint8Array(event.data.bench);
      queue = queue.then(function () { return timeCore(bytes); });
      return;
    }
    queue = queue.then(function () { return convertOne(file); });
  };

  // The benchmark's measure: the core alone, reading bytes from memory and
  // handing the log out to a function that only counts it.
  async function timeCore(bytes) {
    try {
      await timeCoreOnce(bytes);
    } catch (err) {
      self.postMessage({ type: 'bench', error: describe(err) });
    }
  }

  async function timeCoreOnce(bytes) {
    const Module = await modulePromise;
    let at = 0;
    let logBytes = 0;
    Module.rovlog_read = function (ptr, size) {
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

  async function convertOne(file) {
    let Module;
    try {
      Module = await modulePromise;
    } catch (err) {
      self.postMessage({ type: 'error', name: file.name,
                         message: 'the converter could not start (' + describe(err) + ')' });
      return;
    }
    try {
      convertWith(Module, file);
    } catch (err) {
      self.postMessage({ type: 'error', name: file.name, message: describe(err) });
    }
  }

  function convertWith(Module, file) {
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
        self.postMessage({ type: 'progress', name: file.name,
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
    const parts = [];
    const staging = new Uint8Array(BLOB_PART);
    let staged = 0;
    Module.rovlog_write = function (ptr, size) {
      try {
        let from = ptr;
        const end = ptr + size;
        while (from < end) {
          const n = Math.min(end - from, BLOB_PART - staged);
          staging.set(Module.HEAPU8.subarray(from, from + n), staged);
          staged += n;
          from += n;
          if (staged === BLOB_PART) {
            parts.push(new Blob([staging]));
            staged = 0;
          }
        }
        return 0;
      } catch (err) {
        // No room for the log (a Blob not made): the core stops and says so.
        return -1;
      }
    };

    progress(true);
    const session = Module.ccall('rovlog_web_start', 'number', ['string'], [file.name]);
    if (session === 0) {
      self.postMessage({ type: 'error', name: file.name, message: 'not enough memory' });
      return;
    }
    try {
      const started = performance.now();
      const failed = Module.ccall('rovlog_web_convert', 'number', ['number'], [session]);
      const convertMs = performance.now() - started;
      progress(true);

      const summary = JSON.parse(Module.ccall('rovlog_web_summary', 'string', ['number'], [session]));
      summary.convert_ms = convertMs;

      const count = Module.ccall('rovlog_web_point_count', 'number', ['number'], [session]);
      const at = Module.ccall('rovlog_web_points', 'number', ['number'], [session]) / 8;
      const points = count > 0 ? Module.HEAPF64.slice(at, at + 2 * count) : new Float64Array(0);

      let log = null;
      if (failed === 0 && summary.converted) {
        if (staged > 0) parts.push(new Blob([staging.subarray(0, staged)]));
        log = new Blob(parts, { type: 'text/plain' });
      }
      self.postMessage({ type: 'done', summary: summary, points: points, log: log },
                       [points.buffer]);
    } finally {
      Module.ccall('rovlog_web_end', null, ['number'], [session]);
      Module.rovlog_read = null;
      Module.rovlog_write = null;
    }
  }

  function describe(err) {
    return err && err.message ? err.message : String(err);
  }
})();
