// The page: takes fix files, has the worker convert them one by one, and shows
// for each its summary, a download link for its log and a plot of its track.
(function () {
  'use strict';

  const METRES_PER_DEGREE = 111320; // of latitude; near enough for a scale bar
  // Stroking one path costs time that grows faster than its length when its
  // segments cross (a track whose latitude and longitude are swapped on every other
  // line): the track is stroked in pieces of at most this many segments, each in
  // time proportional to its own, and the pieces are spread over the frames so that
  // the page answers input while a long track is drawn.
  const STROKE_SEGMENTS = 1000;
  // The browser draws what the strokes describe when it paints the frame, not when
  // they are made: each frame takes a bounded number of pieces, whatever their
  // strokes took to make.
  const PIECES_PER_FRAME = 2;

  const results = document.getElementById('results');
  const status = document.getElementById('status');
  // Files not yet converted, in the order given; the worker has one of them at a
  // time, the first, once it is sent (inWorker).
  const pending = [];
  const tally = { converted: 0, not: 0 };
  const plots = [];     // drawn tracks, redrawn when the window's width changes
  const given = new Map();  // how many files of each name were given, for distinct names
  let worker = null;
  let workerUrl = null;
  let inWorker = null;      // the file the worker converts, if any
  let nextId = 0;           // each file's own number, which the worker's answers carry

  // ---- Taking files ------------------------------------------------------

  const picker = document.getElementById('files');
  picker.addEventListener('change', function () {
    addFiles(Array.from(picker.files));
    picker.value = '';   // so that choosing the same file again converts it again
  });

  // Files dropped anywhere on the page are taken, not only on the zone that
  // invites them, which lights up while files are dragged over the page.
  const drop = document.getElementById('drop');
  window.addEventListener('dragover', function (event) {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    drop.classList.add('over');
  });
  window.addEventListener('dragleave', function (event) {
    if (!event.relatedTarget) drop.classList.remove('over');  // off the page
  });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    drop.classList.remove('over');
    if (event.dataTransfer) addFiles(Array.from(event.dataTransfer.files));
  });

  function addFiles(files) {
    for (const file of files) {
      // A second fix.txt (from another folder, say) is "fix.txt (2)", and its log
      // "fix (2).rov.log", so that neither heading nor download is taken for another.
      const count = (given.get(file.name) || 0) + 1;
      given.set(file.name, count);
      const entry = { file: file, name: count > 1 ? file.name + ' (' + count + ')' : file.name,
                      copy: count, id: nextId++ };
      entry.section = newSection(entry);
      results.appendChild(entry.section);
      pending.push(entry);
    }
    sendNext();
    setIdle();
  }

  // The worker is given the next file once it has answered for the one before, so
  // that a file cancelled while it waits is never begun.
  function sendNext() {
    if (inWorker || pending.length === 0) return;
    inWorker = pending[0];
    getWorker().postMessage({ file: inWorker.file, id: inWorker.id });
  }

  // Also says, for screen readers too, how far the files given have come.
  function setIdle() {
    document.body.dataset.idle = pending.length === 0 ? 'true' : 'false';
    const done = tally.converted + tally.not;
    const not = tally.not ? ', ' + tally.not + ' not converted' : '';
    status.textContent = pending.length
      ? 'Converting ' + pending[0].name + ' (' + (done + 1) + ' of ' + (done + pending.length) + ').'
      : done + (done === 1 ? ' file: ' : ' files: ') + tally.converted + ' converted' + not + '.';
  }

  // ---- The worker --------------------------------------------------------

  // One worker, made from the core's text and the worker's, both in this page,
  // so that nothing is fetched. Made as the page opens, so that the core is ready
  // by the time a file is given.
  function getWorker() {
    if (worker) return worker;
    const text = document.getElementById('rovlog-core').textContent + '\n' +
                 document.getElementById('rovlog-worker').textContent;
    if (!workerUrl) workerUrl = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
    worker = new Worker(workerUrl);
    worker.onmessage = onWorkerMessage;
    worker.onerror = function (event) {
      // The worker cannot go on: every file still waiting fails.
      event.preventDefault();
      const message = 'the converter stopped (' + (event.message || 'unknown error') + ')';
      worker.terminate();
      worker = null;
      inWorker = null;
      while (pending.length) showNotConverted(pending.shift(), 'failed', message);
      setIdle();
    };
    return worker;
  }

  // A file is cancelled while it waits by taking it off the list, and while it is
  // converted by ending the worker (the core runs to its end once begun); the
  // next file goes to a new worker.
  function cancel(entry) {
    const at = pending.indexOf(entry);
    if (at < 0) return;
    pending.splice(at, 1);
    if (entry === inWorker) {
      worker.terminate();
      worker = null;
      inWorker = null;
    }
    showNotConverted(entry, 'cancelled', 'cancelled');
    sendNext();
    setIdle();
  }

  // For the benchmark (bench/web): the core alone, from a fix file's bytes already
  // in memory (repeat times over) to its log's bytes handed out (and dropped), and
  // the floor: a File read as the worker reads it, and a Blob of logBytes made as
  // it makes the log's. Each resolves with the worker's report: convert_ms, the
  // time inside the core, and the summary; read_ms and blob_ms.
  let timed = null;
  window.rovlog_time_core = function (bytes, repeat) {
    return new Promise(function (resolve) {
      timed = resolve;
      getWorker().postMessage({ bench: bytes, repeat: repeat || 1 }, [bytes]);
    });
  };
  window.rovlog_time_floor = function (file, logBytes) {
    return new Promise(function (resolve) {
      timed = resolve;
      getWorker().postMessage({ floor: file, log_bytes: logBytes });
    });
  };

  function onWorkerMessage(event) {
    const data = event.data;
    if (data.type === 'bench') {
      timed(data);
      return;
    }
    const entry = inWorker;
    if (!entry || entry.id !== data.id) return;
    if (data.type === 'progress') {
      showProgress(entry, data.done_bytes, data.total_bytes);
      return;
    }
    pending.splice(pending.indexOf(entry), 1);
    inWorker = null;
    sendNext();
    if (data.type === 'done') {
      if (data.summary.converted) showConverted(entry, data.summary, data.points, data.log);
      else showNotConverted(entry, 'refused', data.summary.reason);
    } else {
      showNotConverted(entry, 'failed', data.message);
    }
    setIdle();
  }

  // ---- One file's section ------------------------------------------------

  function newSection(entry) {
    const stop = el('button', { type: 'button', class: 'cancel' }, 'Cancel');
    stop.addEventListener('click', function () { cancel(entry); });
    const section = el('section', { class: 'file', 'data-name': entry.name, 'data-state': 'working' },
      el('h2', {}, entry.name),
      el('p', { class: 'progress-text' }, 'Waiting to be converted.'),
      el('progress', { max: '1', value: '0', 'aria-label': 'Converting ' + entry.name }),
      stop);
    return section;
  }

  function showProgress(entry, done, total) {
    const section = entry.section;
    const bar = section.querySelector('progress');
    bar.max = Math.max(total, 1);
    bar.value = done;
    const percent = total > 0 ? ' (' + Math.floor(100 * done / total) + '%)' : '';
    section.querySelector('.progress-text').textContent =
      'Converting: ' + formatBytes(done) + ' of ' + formatBytes(total) + percent + '.';
  }

  // The newest result is brought into view, so that a refusal below the fold is
  // not missed.
  function finish(entry, state) {
    const section = entry.section;
    section.dataset.state = state;
    section.querySelector('.progress-text').remove();
    section.querySelector('progress').remove();
    section.querySelector('button.cancel').remove();
    requestAnimationFrame(function () { section.scrollIntoView({ block: 'nearest' }); });
    return section;
  }

  // The log's name, told apart as its fix file's is: "fix (2).rov.log".
  function logName(entry, name) {
    if (entry.copy === 1) return name;
    const at = name.endsWith('.rov.log') ? name.length - 8 : name.length;
    return name.slice(0, at) + ' (' + entry.copy + ')' + name.slice(at);
  }

  // state: 'refused' when the core said why, 'failed' when the page could not
  // have it converted, 'cancelled' when the person cancelled it.
  function showNotConverted(entry, state, reason) {
    const section = finish(entry, state);
    section.appendChild(el('p', { class: 'reason' }, entry.name + ': not converted: ' + reason));
    tally.not++;
  }

  function showConverted(entry, s, points, log) {
    const section = finish(entry, 'converted');
    const records = s.records;

    const logFile = logName(entry, s.log_name);
    section.appendChild(el('p', {},
      el('a', { class: 'download', download: logFile, href: URL.createObjectURL(log) },
        'Download ' + logFile),
      ' (' + formatBytes(log.size) + ', converted in ' + formatMs(s.convert_ms) + ')'));

    const partialText = s.partial > 0 ? s.partial_text
      : records === 0 ? 'None: the file is empty, and so is its log.'
      : 'None: every line gave a whole fix.';
    const rows = [
      ['Records', formatCount(records)],
      ['Fix numbers', s.first_fix === null ? 'none'
        : s.first_fix === s.last_fix ? String(s.first_fix)
        : s.first_fix + ' to ' + s.last_fix],
      ['Latitude', range(s.lat_range)],
      ['Longitude', range(s.lon_range)],
      ['Lines without a whole fix', partialText],
    ];
    if (s.unplotted > 0) {
      rows.push(['Not drawn', formatCount(s.unplotted) +
        (s.unplotted === 1 ? ' record, whose position is' : ' records, whose positions are') +
        ' not a latitude and longitude on the globe']);
    }
    const list = el('dl', { class: 'summary' });
    for (const row of rows) list.append(el('dt', {}, row[0]), el('dd', {}, row[1]));
    section.appendChild(list);

    section.appendChild(el('h3', {}, 'Track'));
    const canvas = el('canvas', { class: 'track', role: 'img',
      'aria-label': 'Track of ' + entry.name + ': ' + describeTrack(s) });
    const caption = el('figcaption', {},
      el('span', { class: 'key start' }, '\u25CF'), ' start  ',
      el('span', { class: 'key end' }, '\u25A0'), ' end  ',
      el('span', { class: 'key partial' }, '\u00D7'), ' line without a whole fix. ',
      drawnFrom(points.length / 2, records - s.unplotted));
    section.appendChild(el('figure', {}, canvas, caption));
    // The track is prepared and drawn once the link and the summary are on the
    // screen: for a long track, its points and the canvas's layout would hold them
    // back by tens of milliseconds.
    const plot = { canvas: canvas, track: null, width: 0 };
    afterPaint(function () {
      plot.track = prepareTrack(points, s.partial_ranges);
      plots.push(plot);
      drawPlot(plot);
    });

    section.appendChild(el('h3', {}, 'Lines without a whole fix'));
    // Focusable, as the list scrolls when long.
    const ol = el('ol', { class: 'partial-lines', tabindex: '0', 'aria-label': 'Lines without a whole fix' });
    // Consecutive lines at one position are one range, with the position as the
    // log writes it.
    for (const r of s.partial_ranges) {
      const lines = r[0] === r[1] ? 'Line ' + formatCount(r[0])
        : 'Lines ' + formatCount(r[0]) + '\u2013' + formatCount(r[1]);
      ol.appendChild(el('li', { value: String(r[0]) }, lines + ': ',
        el('span', { class: 'position' }, r[2] + ', ' + r[3])));
    }
    if (s.partial === 0) {
      ol.hidden = true;
      section.appendChild(el('p', {}, 'None.'));
    }
    section.appendChild(ol);
    if (s.partial > s.partial_listed) {
      const more = s.partial - s.partial_listed;
      section.appendChild(el('p', { class: 'partial-more' },
        'and ' + formatCount(more) + (more === 1 ? ' more line' : ' more lines')));
    }

    tally.converted++;
  }

  // Runs fn once the page has been painted with what is shown now.
  function afterPaint(fn) {
    requestAnimationFrame(function () { setTimeout(fn, 0); });
  }

  function describeTrack(s) {
    if (!s.start || !s.end) return 'no positions.';
    return 'from ' + s.start[0] + ' ' + s.start[1] + ' to ' + s.end[0] + ' ' + s.end[1] + '.';
  }

  // The core hands out a bounded number of points, evenly spread over the track.
  function drawnFrom(count, drawable) {
    if (count < drawable) {
      return 'Drawn from ' + formatCount(count) + ' of the ' + formatCount(drawable) +
             ' positions, evenly spread.';
    }
    return '';
  }

  // Least and most, as the log writes them, each kept on one line.
  function range(extent) {
    if (extent === null) return 'none';
    const span = document.createDocumentFragment();
    span.append(el('span', { class: 'position' }, extent[0]), ' to ',
                el('span', { class: 'position' }, extent[1]));
    return span;
  }

  // ---- Text --------------------------------------------------------------

  // A tick's label: whole ten-thousandths of a minute in degrees and minutes.
  function formatUnits(units, negative, letters, decimals) {
    const whole = Math.floor(units / 600000);
    const minutes = (units - whole * 600000) / 10000;
    return letters[negative ? 1 : 0] + whole + ' ' + minutes.toFixed(decimals);
  }

  function formatCount(n) {
    return n.toLocaleString('en-US');
  }

  function formatBytes(n) {
    if (n < 1024) return n + (n === 1 ? ' byte' : ' bytes');
    const units = ['KiB', 'MiB', 'GiB', 'TiB'];
    let value = n / 1024;
    let i = 0;
    while (value >= 1024 && i < units.length - 1) { value /= 1024; i++; }
    return value.toFixed(value < 10 ? 1 : 0) + ' ' + units[i];
  }

  function formatMs(ms) {
    return ms < 1000 ? Math.max(1, Math.round(ms)) + ' ms' : (ms / 1000).toFixed(1) + ' s';
  }

  function el(tag, attributes) {
    const node = document.createElement(tag);
    for (const name in attributes) node.setAttribute(name, attributes[name]);
    for (let i = 2; i < arguments.length; i++) node.append(arguments[i]);
    return node;
  }

  // ---- The plot ----------------------------------------------------------

  function drawable(lat, lon) {
    return Number.isFinite(lat) && Number.isFinite(lon) &&
           Math.abs(lat) <= 90 && Math.abs(lon) <= 360;
  }

  // Everything about the track that does not depend on the canvas's size:
  // the projection (x = lon * cos(mean latitude), y = lat) and its bounds.
  function prepareTrack(points, partialRanges) {
    let sum = 0, count = 0;
    for (let i = 0; i < points.length; i += 2) {
      if (drawable(points[i], points[i + 1])) { sum += points[i]; count++; }
    }
    const track = { points: points, partial: [], count: count, start: null, end: null };
    if (count === 0) return track;
    // Near a pole the east-west stretch would be unbounded.
    track.cos = Math.max(Math.cos(sum / count * Math.PI / 180), 0.01);
    for (const r of partialRanges) {
      if (drawable(r[4], r[5])) track.partial.push([r[4], r[5] * track.cos]);
    }
    let xMin = Infinity, xMax = -Infinity, yMin = Infinity, yMax = -Infinity;
    function extend(y, x) {
      if (x < xMin) xMin = x;
      if (x > xMax) xMax = x;
      if (y < yMin) yMin = y;
      if (y > yMax) yMax = y;
    }
    for (let i = 0; i < points.length; i += 2) {
      if (!drawable(points[i], points[i + 1])) continue;
      const y = points[i], x = points[i + 1] * track.cos;
      extend(y, x);
      if (!track.start) track.start = [y, x];
      track.end = [y, x];
    }
    for (const p of track.partial) extend(p[0], p[1]);
    Object.assign(track, { xMin: xMin, xMax: xMax, yMin: yMin, yMax: yMax });
    return track;
  }

  // Steps between ticks, in ten-thousandths of a minute: 1, 2, 5 ... minutes,
  // then whole degrees.
  const TICK_STEPS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000,
    10000, 20000, 50000, 100000, 150000, 300000,
    600000, 1200000, 3000000, 6000000, 9000000, 18000000, 27000000, 54000000];

  function tickStep(degreesPerPixel, minGap) {
    for (const step of TICK_STEPS) {
      if (step / 600000 / degreesPerPixel >= minGap) return step;
    }
    return TICK_STEPS[TICK_STEPS.length - 1];
  }

  function tickDecimals(step) {
    return step < 10 ? 4 : step < 100 ? 3 : step < 1000 ? 2 : 1;
  }

  function drawPlot(plot) {
    const canvas = plot.canvas;
    const width = canvas.clientWidth;
    if (width === 0) return;
    plot.width = width;
    const height = Math.round(Math.min(Math.max(width * 0.7, 240), 560));
    canvas.style.height = height + 'px';
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, height);
    ctx.font = '12px system-ui, sans-serif';

    const track = plot.track;
    if (track.count === 0) {
      ctx.fillStyle = '#374151';
      ctx.textAlign = 'center';
      ctx.fillText('No position to draw.', width / 2, height / 2);
      plot.canvas.dataset.drawn = 'true';
      return;
    }

    // The frame, with room for the tick labels on the left and below.
    const labelWidth = ctx.measureText('W000 00.0000').width;
    const left = Math.ceil(labelWidth) + 12, right = 14, top = 12, bottom = 30;
    const w = width - left - right, h = height - top - bottom;
    const pad = 14;  // keeps the markers off the frame
    // A single spot still gets a scale: about 50 m across.
    const minSpan = 50 / METRES_PER_DEGREE;
    const scale = Math.min((w - 2 * pad) / Math.max(track.xMax - track.xMin, minSpan),
                           (h - 2 * pad) / Math.max(track.yMax - track.yMin, minSpan));
    const cx = (track.xMin + track.xMax) / 2, cy = (track.yMin + track.yMax) / 2;
    const px = function (x) { return left + w / 2 + (x - cx) * scale; };
    const py = function (y) { return top + h / 2 - (y - cy) * scale; };

    drawAxes(ctx, left, top, w, h, {
      lonMin: (cx - w / 2 / scale) / track.cos, lonMax: (cx + w / 2 / scale) / track.cos,
      latMin: cy - h / 2 / scale, latMax: cy + h / 2 / scale,
      labelWidth: labelWidth, px: function (lon) { return px(lon * track.cos); }, py: py,
      lonPerPixel: 1 / scale / track.cos, latPerPixel: 1 / scale,
    });

    // A drawing begun before (the window resized meanwhile) stops at its next frame.
    const drawing = plot.drawing = {};
    plot.canvas.dataset.drawn = 'false';
    const clipped = function (draw) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, top, w, h);
      ctx.clip();
      draw();
      ctx.restore();
    };
    const line = { i: 0, lastX: NaN, lastY: NaN, open: false };
    // Draws up to `pieces` pieces of the track, and once it is all drawn the marks
    // over it, and then is done; returns how many pieces it drew.
    drawing.step = function (pieces) {
      drawing.done = plot.drawing !== drawing;  // a newer drawing took its place
      if (drawing.done) return 0;
      let drawn = 0;
      clipped(function () {
        for (; drawn < pieces && line.i < track.points.length; drawn++)
          strokePiece(ctx, track, px, py, line);
      });
      if (line.i < track.points.length) return drawn;
      clipped(function () {
        drawScaleBar(ctx, left + 10, top + h - 12, w / 4, scale);
        // The start's circle is the larger, so that it rings an end on the same
        // spot, and the labels go to either side of it.
        const frame = { left: left, right: left + w };
        marker(ctx, px(track.start[1]), py(track.start[0]), 'start', '#15803d', true, frame);
        marker(ctx, px(track.end[1]), py(track.end[0]), 'end', '#b00020', false, frame);
        // Last, so that a header line's record stays visible on the start marker.
        for (const p of track.partial) drawCross(ctx, px(p[1]), py(p[0]), 5);
      });
      plot.canvas.dataset.drawn = 'true';
      drawing.done = true;
      return drawn;
    };
    drawings.push(drawing);
    if (drawings.length === 1) requestAnimationFrame(drawFrame);
  }

  // The tracks being drawn, oldest first, share the frames' pieces: the browser
  // paints every canvas's strokes with the same frame.
  const drawings = [];
  function drawFrame() {
    let pieces = PIECES_PER_FRAME;
    while (pieces > 0 && drawings.length > 0) {
      pieces -= drawings[0].step(pieces);
      if (drawings[0].done) drawings.shift();
    }
    if (drawings.length > 0) requestAnimationFrame(drawFrame);
  }

  // The track's next piece, from line.i on: at most STROKE_SEGMENTS segments,
  // stroked; the piece after it starts where this one ends. Points that fall on the
  // pixel of the last one drawn are left out, so a dense track costs little.
  function strokePiece(ctx, track, px, py, line) {
    const points = track.points;
    ctx.strokeStyle = '#1d4ed8';
    ctx.lineWidth = 1.5;
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    ctx.beginPath();
    if (line.open) ctx.moveTo(line.lastX, line.lastY);
    let segments = 0;
    for (; line.i < points.length && segments < STROKE_SEGMENTS; line.i += 2) {
      const lat = points[line.i], lon = points[line.i + 1];
      if (!drawable(lat, lon)) { line.open = false; continue; }
      const x = px(lon * track.cos), y = py(lat);
      if (!line.open) {
        ctx.moveTo(x, y);
        ctx.lineTo(x + 0.01, y);  // a lone point still shows as a dot
        line.open = true;
      } else if (Math.abs(x - line.lastX) < 0.5 && Math.abs(y - line.lastY) < 0.5) {
        continue;
      } else {
        ctx.lineTo(x, y);
      }
      segments++;
      line.lastX = x;
      line.lastY = y;
    }
    ctx.stroke();
  }

  // An orange x with a white rim.
  function drawCross(ctx, x, y, r) {
    ctx.beginPath();
    ctx.moveTo(x - r, y - r);
    ctx.lineTo(x + r, y + r);
    ctx.moveTo(x + r, y - r);
    ctx.lineTo(x - r, y + r);
    ctx.lineCap = 'round';
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 4.5;
    ctx.stroke();
    ctx.strokeStyle = '#e8590c';
    ctx.lineWidth = 2.5;
    ctx.stroke();
  }

  // A start (round) or end marker, its label to the left for the start and to
  // the right for the end, unless that side has no room within the frame.
  function marker(ctx, x, y, label, colour, round, frame) {
    ctx.fillStyle = colour;
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    if (round) ctx.arc(x, y, 7, 0, 2 * Math.PI);
    else ctx.rect(x - 4.5, y - 4.5, 9, 9);
    ctx.fill();
    ctx.stroke();
    const room = ctx.measureText(label).width + 12;
    const toLeft = round ? x - room >= frame.left : x + room > frame.right;
    haloText(ctx, label, toLeft ? x - 10 : x + 10, y, colour, toLeft ? 'right' : 'left', 'middle');
  }

  // Text with a white rim, readable over the track and the grid.
  function haloText(ctx, text, x, y, colour, align, baseline) {
    ctx.textAlign = align;
    ctx.textBaseline = baseline;
    ctx.lineWidth = 3;
    ctx.strokeStyle = '#ffffff';
    ctx.strokeText(text, x, y);
    ctx.fillStyle = colour;
    ctx.fillText(text, x, y);
  }

  function drawAxes(ctx, left, top, w, h, a) {
    ctx.lineWidth = 1;
    ctx.fillStyle = '#374151';
    // Latitude: labels left of the frame.
    const latStep = tickStep(a.latPerPixel, 28);
    ctx.textAlign = 'right';
    ctx.textBaseline = 'middle';
    // Ticks only on the globe, and lettered as the log letters a position: 0 is
    // S and W there.
    for (const t of ticks(Math.max(a.latMin, -90), Math.min(a.latMax, 90), latStep)) {
      const y = Math.round(a.py(t / 600000)) + 0.5;
      gridLine(ctx, left, y, left + w, y);
      ctx.fillStyle = '#374151';
      ctx.fillText(formatUnits(Math.abs(t), t <= 0, 'NS', tickDecimals(latStep)), left - 6, y);
    }
    // Longitude: labels below, far enough apart not to touch.
    const lonStep = tickStep(a.lonPerPixel, a.labelWidth + 16);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    for (const t of ticks(Math.max(a.lonMin, -180), Math.min(a.lonMax, 180), lonStep)) {
      const x = Math.round(a.px(t / 600000)) + 0.5;
      gridLine(ctx, x, top, x, top + h);
      ctx.fillStyle = '#374151';
      ctx.fillText(formatUnits(Math.abs(t), t <= 0, 'EW', tickDecimals(lonStep)), x, top + h + 6);
    }
    ctx.strokeStyle = '#6b7280';
    ctx.strokeRect(left + 0.5, top + 0.5, w - 1, h - 1);
  }

  function gridLine(ctx, x0, y0, x1, y1) {
    ctx.strokeStyle = '#e5e7eb';
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.stroke();
  }

  // The multiples of step (ten-thousandths of a minute) between two values in degrees.
  function ticks(min, max, step) {
    const list = [];
    const first = Math.ceil(min * 600000 / step), last = Math.floor(max * 600000 / step);
    for (let k = first; k <= last && list.length < 100; k++) list.push(k * step);
    return list;
  }

  // A bar of a round length (1, 2 or 5 times a power of ten metres), at most
  // maxWidth pixels long.
  function drawScaleBar(ctx, x, y, maxWidth, scale) {
    const metresPerPixel = METRES_PER_DEGREE / scale;
    const most = maxWidth * metresPerPixel;
    let length = Math.pow(10, Math.floor(Math.log10(most)));
    if (5 * length <= most) length *= 5;
    else if (2 * length <= most) length *= 2;
    const bar = length / metresPerPixel;
    const label = length >= 1000 ? (length / 1000) + ' km' : +length.toPrecision(1) + ' m';
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 5;
    scaleBarPath(ctx, x, y, bar);
    ctx.strokeStyle = '#111827';
    ctx.lineWidth = 2;
    scaleBarPath(ctx, x, y, bar);
    haloText(ctx, label, x, y - 6, '#111827', 'left', 'bottom');
  }

  function scaleBarPath(ctx, x, y, bar) {
    ctx.beginPath();
    ctx.moveTo(x, y - 5);
    ctx.lineTo(x, y);
    ctx.lineTo(x + bar, y);
    ctx.lineTo(x + bar, y - 5);
    ctx.stroke();
  }

  getWorker();

  // Redraw when the width changes (a turned phone, a resized window).
  let redrawQueued = false;
  window.addEventListener('resize', function () {
    if (redrawQueued) return;
    redrawQueued = true;
    requestAnimationFrame(function () {
      redrawQueued = false;
      for (const plot of plots) {
        if (plot.canvas.isConnected && plot.canvas.clientWidth !== plot.width) drawPlot(plot);
      }
    });
  });
})();
