#!/usr/bin/env node
// Tests the browser page in Firefox ESR, driven through WebDriver BiDi: the logs it
// offers for download are the command line's, byte for byte (a large generated file
// included); a file with no fix is refused with the command line's reason; a track
// of long crossing segments is drawn in bounded pieces while the page keeps
// answering; and the page makes no network request and logs no error.
// usage: node tests/web/firefox_test.mjs PAGE.html CLI
// Prints one line per check; exits 0 only when all pass. Needs `npm ci` in
// tests/web first.

import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const FIREFOX = '/usr/bin/firefox-esr';
const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const NO_FIX = 'no line of it reads as a fix';
const LAST_RESORT_MS = 280_000;  // every wait has its own bound; this is for one that fails

class Failed extends Error {}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves as `promise` does, or fails with `what` after `ms`.
function within(ms, what, promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Failed(`${what}: no answer within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// A record as the log has it, quoted so that every byte shows.
function show(bytes, start) {
  if (start >= bytes.length) return '(end of file)';
  const end = bytes.indexOf(10, start);
  return JSON.stringify(bytes.subarray(start, end < 0 ? bytes.length : end + 1)
    .subarray(0, 240).toString('latin1'));
}

// null when the logs are equal, else where they part: the first record that
// differs, numbered from 1 as the command line and the page have it.
function firstDifference(expected, got) {
  if (expected.equals(got)) return null;
  const shorter = Math.min(expected.length, got.length);
  let at = 0;
  const chunk = 1 << 16;
  while (at < shorter && expected.subarray(at, at + chunk).equals(got.subarray(at, at + chunk)))
    at += chunk;
  while (at < shorter && expected[at] === got[at]) at++;
  const start = at === 0 ? 0 : expected.lastIndexOf(10, at - 1) + 1;
  let line = 1;
  for (let i = expected.indexOf(10); i >= 0 && i < start; i = expected.indexOf(10, i + 1)) line++;
  return `${expected.length} bytes from the command line, ${got.length} from the page; ` +
    `first difference at line ${line}:\n    CLI:  ${show(expected, start)}\n` +
    `    page: ${show(got, start)}`;
}

// A small generator with a seed, so that the generated file is the same every run.
function seeded(seed) {
  let s = seed >>> 0;
  return function () {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A fix file of a drifting ROV track: 5 to 9 decimals of latitude and longitude,
// metres with 1 to 3; a blank line, a short line and a line ending in CR LF at a
// third, a half and two thirds of the way.
function writeFixes(file, lines, seed = 20261212) {
  const random = seeded(seed);
  const uniform = () => 2 * random() - 1;
  const digits = (low, high) => low + Math.floor(random() * (high - low + 1));
  let lat = 58.5012345, lon = -4.2103456, east = 456789.12, north = 6484321.5;
  let dist = 0, heading = 0.7;
  const blank = Math.floor(lines / 3), short = Math.floor(lines / 2);
  const crlf = Math.floor(2 * lines / 3);
  const fd = fs.openSync(file, 'w');
  let text = [];
  for (let n = 1; n <= lines; n++) {
    heading += 0.05 * uniform();
    const speed = 1.5 + 0.5 * uniform();
    const de = speed * Math.sin(heading), dn = speed * Math.cos(heading);
    east += de; north += dn; dist += speed;
    lat += dn / 111320;
    lon += de / (111320 * Math.cos(lat * 0.017453292519943295));
    if (n === blank) text.push('\n');
    else if (n === short) text.push(`${n},${lat.toFixed(6)}\n`);
    else {
      const md = digits(1, 3);
      text.push(`${n},${lat.toFixed(digits(5, 9))},${lon.toFixed(digits(5, 9))},` +
        `${east.toFixed(md)},${north.toFixed(md)},${dist.toFixed(1)}` +
        (n === crlf ? '\r\n' : '\n'));
    }
    if (text.length === 10_000 || n === lines) {
      fs.writeSync(fd, text.join(''));
      text = [];
    }
  }
  fs.closeSync(fd);
}

// The test files: those of the Chromium test, and a large generated one.
function writeInputs(dir, largeLines) {
  fs.mkdirSync(dir);
  const put = (name, data) => fs.writeFileSync(path.join(dir, name), data);
  const fixes = fs.readFileSync(path.join(REPO, 'examples', 'fixes.txt'));
  put('fixes.txt', fixes);
  put('fixes-utf16.txt', Buffer.concat([Buffer.from([0xff, 0xfe]),
    Buffer.from(fixes.toString('utf8'), 'utf16le')]));
  put('fixes-header.txt', Buffer.concat([Buffer.from('fix,lat,lon,east,north,dist\n'), fixes]));
  writeFixes(path.join(dir, 'fixes-100k.txt'), 100_000);
  writeFixes(path.join(dir, 'fixes-large.txt'), largeLines, 7);
  // A last record off the globe (latitude 123.4): counted, not drawn.
  put('fixes-stray.txt', Buffer.concat([fixes,
    Buffer.from('1021,123.4,1.9,612347.26,6334567.27,2\n')]));
  // Latitude and longitude swapped on every other line: long segments that cross
  // one another, the costliest track to stroke.
  const lines = fixes.toString('utf8').split('\n').filter((l) => l !== '');
  const swapped = [];
  for (let n = 0; n < 100_000; n++) {
    const f = lines[n % lines.length].split(',');
    if (n % 2) [f[1], f[2]] = [f[2], f[1]];
    swapped.push(f.join(',') + '\n');
  }
  put('fixes-swapped.txt', swapped.join(''));
  const ends = [[89.99, 359.9], [-89.99, -359.9], [0, 0], [-89.5, 179.99], [89.5, -179.99]];
  put('fixes-extreme.txt', Array.from({ length: 20 },
    (_, n) => `${n},${ends[n % 5][0]},${ends[n % 5][1]},0,0,0\n`).join(''));
  put('empty.txt', '');
  put('notes.txt', 'Dive 12, notes\nThe ROV left the cage at dawn.\n' +
    'Visibility poor; no fixes kept today.\n');
}

// Counts, through the canvas's own methods, the segments of every stroke and the
// track's pieces in each frame, so that the bounds of drawing are checked by count,
// not by time.
function watchCanvas() {
  const P = CanvasRenderingContext2D.prototype;
  const seen = { most: 0, strokes: 0, mostInFrame: 0 };
  let segments = 0, inFrame = 0;
  const frame = () => { inFrame = 0; requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const wrap = (name, before) => {
    const own = P[name];
    P[name] = function (...args) { before.apply(this, args); return own.apply(this, args); };
  };
  wrap('beginPath', () => { segments = 0; });
  wrap('lineTo', () => { segments++; });
  wrap('stroke', function () {
    seen.strokes++;
    seen.most = Math.max(seen.most, segments);
    if (this.strokeStyle === '#1d4ed8')  // the track's, not the grid's or a marker's
      seen.mostInFrame = Math.max(seen.mostInFrame, ++inFrame);
  });
  window.rovlog_canvas_seen = seen;
}

class FirefoxTest {
  constructor(page, cli, work) {
    Object.assign(this, { pageFile: page, cli, work, failures: 0 });
    this.inputs = path.join(work, 'in');
    this.downloads = path.join(work, 'downloads');
    this.requests = [];
    this.errors = [];
  }

  async check(name, run) {
    try {
      const note = await run();
      console.log(`ok    ${name}` + (note ? ` (${note})` : ''));
    } catch (e) {
      this.failures++;
      // A browser's error comes with its stack in the message: its first line says it.
      const text = e instanceof Failed ? e.message
        : `${e.name}: ${String(e.message ?? e).split('\n')[0]}`;
      console.log(`FAIL  ${name}: ${text.trim()}`);
    }
  }

  async start() {
    fs.mkdirSync(this.downloads);
    this.browser = await puppeteer.launch({
      browser: 'firefox',
      protocol: 'webDriverBiDi',
      executablePath: FIREFOX,
      headless: true,
      userDataDir: path.join(this.work, 'profile'),
      defaultViewport: { width: 1280, height: 1000 },
      timeout: 30_000,          // to start
      protocolTimeout: 60_000,  // no command to the browser waits longer
      extraPrefsFirefox: {
        // Downloads are saved in the test's folder, asking nothing.
        'browser.download.dir': this.downloads,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.start_downloads_in_tmp_dir': false,
        'browser.download.always_ask_before_handling_new_types': false,
        // Any web request would go to a closed port. (No SOCKS proxy with its remote
        // DNS: Firefox could then not resolve localhost, and would name its BiDi
        // endpoint localhost, which node may take for ::1 where Firefox is not.)
        'network.proxy.type': 1,
        'network.proxy.http': '127.0.0.1',
        'network.proxy.http_port': 9,
        'network.proxy.ssl': '127.0.0.1',
        'network.proxy.ssl_port': 9,
      },
    });
    this.page = await this.browser.newPage();
    this.page.setDefaultTimeout(30_000);
    this.page.on('request', (request) => this.requests.push(request.url()));
    this.page.on('console', (message) => {
      if (message.type() === 'error') this.errors.push(message.text());
    });
    this.page.on('pageerror', (error) => this.errors.push(String(error.message || error)));
  }

  async stop() {
    const child = this.browser?.process();
    try {
      await within(15_000, 'closing Firefox', this.browser?.close());
    } catch {
      // killed below
    }
    if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }

  async openPage() {
    await this.page.goto(pathToFileURL(this.pageFile).href, { timeout: 30_000 });
    await this.page.waitForSelector('#files', { timeout: 10_000 });
    await this.page.evaluate(watchCanvas);
  }

  section(name) {
    return `section.file[data-name="${name}"]`;
  }

  async states() {
    return this.page.evaluate(() => [...document.querySelectorAll('section.file')]
      .map((s) => s.dataset.name + '=' + s.dataset.state).join(', '));
  }

  // Gives the files to the picker at once and waits until each is settled.
  async give(names, timeout) {
    const before = await this.page.$$eval('section.file', (s) => s.length);
    const picker = await this.page.$('#files');
    await picker.uploadFile(...names.map((n) => path.join(this.inputs, n)));
    try {
      await this.page.waitForFunction((count) => {
        const s = [...document.querySelectorAll('section.file')];
        return document.body.dataset.idle === 'true' && s.length >= count &&
          s.every((x) => x.dataset.state !== 'working');
      }, { timeout: timeout * 1000, polling: 100 }, before + names.length);
    } catch (e) {
      if (e.name !== 'TimeoutError') throw e;
      throw new Failed(`not settled within ${timeout} s: ` +
        `sections: ${await this.states() || 'none'}`);
    }
    const shown = (await this.page.$$eval('section.file', (s) => s.map((x) => x.dataset.name)))
      .slice(before);
    if (shown.join('\n') !== names.join('\n'))
      throw new Failed(`sections ${JSON.stringify(shown)}, given ${JSON.stringify(names)}`);
  }

  async reasonOf(name) {
    return this.page.$eval(this.section(name), (s) => {
      const reason = s.querySelector('p.reason');
      return reason ? reason.textContent : '(no reason shown)';
    });
  }

  cliRun(name) {
    const out = path.join(this.work, 'cli', name + '.rov.log');
    fs.mkdirSync(path.dirname(out), { recursive: true });
    return new Promise((resolve) => {
      execFile(this.cli, [name, out], { cwd: this.inputs, timeout: 60_000, encoding: 'buffer' },
        (error, _stdout, stderr) => resolve({ status: error ? error.code ?? 1 : 0, stderr, out }));
    });
  }

  // Clicks the section's link, as a person would, and reads the file Firefox saves.
  async download(name, timeout = 60) {
    const state = await this.page.$eval(this.section(name), (s) => s.dataset.state);
    if (state !== 'converted')
      throw new Failed(`data-state is ${JSON.stringify(state)}, not converted: ` +
        await this.reasonOf(name));
    const link = await this.page.$(`${this.section(name)} a.download`);
    const saveAs = await link.evaluate((a) => a.getAttribute('download'));
    if (!saveAs.endsWith('.rov.log') || saveAs.includes('/'))
      throw new Failed(`the link downloads as ${JSON.stringify(saveAs)}`);
    await link.click();
    // Firefox writes NAME.part and renames it NAME once the download is whole.
    const file = path.join(this.downloads, saveAs);
    const deadline = Date.now() + timeout * 1000;
    let last = -1;
    while (Date.now() < deadline) {
      const partial = fs.readdirSync(this.downloads).some((f) => f.endsWith('.part'));
      if (fs.existsSync(file) && !partial) {
        const size = fs.statSync(file).size;
        if (size === last) return fs.readFileSync(file);
        last = size;
      }
      await sleep(200);
    }
    throw new Failed(`no download ${saveAs} within ${timeout} s ` +
      `(in the folder: ${JSON.stringify(fs.readdirSync(this.downloads).sort())})`);
  }

  sameLog(name) {
    return async () => {
      const cli = await this.cliRun(name);
      if (cli.status !== 0) throw new Failed(`the command line failed: ${cli.stderr}`);
      const expected = fs.readFileSync(cli.out);
      const difference = firstDifference(expected, await this.download(name));
      if (difference) throw new Failed(difference);
      return `${expected.length} bytes`;
    };
  }

  async refused(name) {
    const cli = await this.cliRun(name);
    const message = cli.stderr.toString().trim();
    if (cli.status === 0 || !message.includes(NO_FIX))
      throw new Failed(`the command line said ${JSON.stringify(message)}`);
    const reason = message.split(`${name}: `).pop();
    const state = await this.page.$eval(this.section(name), (s) => s.dataset.state);
    const shown = await this.reasonOf(name);
    if (state !== 'refused') throw new Failed(`data-state is ${state}, reason ${shown}`);
    if (!shown.includes(reason))
      throw new Failed(`the page says ${JSON.stringify(shown)}, ` +
        `the command line ${JSON.stringify(reason)}`);
    if (await this.page.$(`${this.section(name)} a.download`))
      throw new Failed('it offers a download');
  }

  // Gives the scattered track alone and, from then until its plot is drawn, asks
  // the page every 100 ms how far it is: each question must be answered, while the
  // file is converted and while the track is drawn.
  async scatteredTrack() {
    const name = 'fixes-swapped.txt';
    const picker = await this.page.$('#files');
    await picker.uploadFile(path.join(this.inputs, name));
    const progress = (selector) => {
      const section = document.querySelector(selector);
      return section && { state: section.dataset.state,
        drawn: section.querySelector('canvas.track')?.dataset.drawn === 'true' };
    };
    const deadline = Date.now() + 60_000;
    let answered = 0, slowest = 0;
    for (;;) {
      const asked = Date.now();
      const now = await within(10_000, 'the page, asked how far it is',
        this.page.evaluate(progress, this.section(name)));
      slowest = Math.max(slowest, Date.now() - asked);
      if (now?.drawn) break;
      if (now && now.state !== 'working' && now.state !== 'converted')
        throw new Failed(`data-state is ${now.state}: ${await this.reasonOf(name)}`);
      answered++;
      if (Date.now() > deadline) throw new Failed('the track was not drawn within 60 s');
      await sleep(100);
    }
    return `${await this.strokes()}; ${answered} questions answered before it was drawn, ` +
      `the slowest in ${slowest} ms`;
  }

  // The bounds of drawing, as the watched canvas counted them.
  async strokes() {
    const seen = await this.page.evaluate(() => window.rovlog_canvas_seen);
    if (seen.most > 1000) throw new Failed(`a stroke of ${seen.most} segments`);
    // The browser paints the strokes with the frame: a frame takes two pieces.
    if (seen.mostInFrame > 2)
      throw new Failed(`${seen.mostInFrame} pieces of a track in one frame`);
    return `${seen.strokes} strokes, the longest of ${seen.most} segments, ` +
      `at most ${seen.mostInFrame} pieces of a track a frame`;
  }

  async allDrawn(timeout) {
    try {
      await this.page.waitForFunction(() => [...document.querySelectorAll('canvas.track')]
        .every((c) => c.dataset.drawn === 'true'), { timeout: timeout * 1000, polling: 200 });
    } catch (e) {
      if (e.name !== 'TimeoutError') throw e;
      throw new Failed(`the tracks were not all drawn within ${timeout} s`);
    }
    return this.strokes();
  }

  async offline() {
    const resources = await this.page.evaluate(() =>
      performance.getEntriesByType('resource').map((e) => e.name));
    const outside = [...this.requests, ...resources]
      .filter((u) => !/^(file|blob|data|about):/.test(u));
    if (outside.length) throw new Failed(`requests to ${[...new Set(outside)].sort().join(', ')}`);
    // The page loads its own parts from data: and blob: URLs: none logged would mean
    // that the log does not work.
    if (!this.requests.length) throw new Failed('no request logged: the network log does not work');
    return `${this.requests.length} requests, all file:, blob:, data: or about:`;
  }

  quietConsole() {
    if (this.errors.length) throw new Failed(this.errors.map((e) => e.slice(0, 300)).join('; '));
  }

  async run(largeLines) {
    writeInputs(this.inputs, largeLines);
    const converted = ['fixes.txt', 'fixes-utf16.txt', 'fixes-header.txt', 'fixes-100k.txt',
      'fixes-large.txt', 'fixes-stray.txt', 'fixes-extreme.txt', 'empty.txt'];
    try {
      await this.start();
    } catch (e) {
      console.log(`FAIL  start Firefox: ${e.message}`);
      await this.stop();
      return 1;
    }
    try {
      const version = await this.browser.version();
      await this.check(`the page opens from a file in ${version}`, () => this.openPage());
      await this.check('fixes-swapped.txt: drawn in bounded pieces while the page answers',
        () => this.scatteredTrack());
      await this.check('one section per file, in the order given',
        () => this.give([...converted, 'notes.txt'], 120));
      for (const name of [...converted, 'fixes-swapped.txt'])
        await this.check(`${name}: the download is the command line's log`, this.sameLog(name));
      await this.check("notes.txt: refused with the command line's reason",
        () => this.refused('notes.txt'));
      await this.check('every track is drawn, in strokes of at most 1,000 segments, two a frame',
        () => this.allDrawn(60));
      await this.check('no network request', () => this.offline());
      await this.check('no error in the console', () => this.quietConsole());
    } finally {
      await this.stop();
    }
    return this.failures ? 1 : 0;
  }
}

async function main() {
  if (process.argv.length !== 4) {
    console.error('usage: node tests/web/firefox_test.mjs PAGE.html CLI');
    return 2;
  }
  const [page, cli] = process.argv.slice(2).map((p) => path.resolve(p));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rovlog-firefox-test-'));
  const test = new FirefoxTest(page, cli, work);
  const lastResort = setTimeout(() => {
    console.log(`FAIL  the test ran for over ${LAST_RESORT_MS / 1000} s`);
    test.browser?.process()?.kill('SIGKILL');
    fs.rmSync(work, { recursive: true, force: true });
    process.exit(1);
  }, LAST_RESORT_MS);
  try {
    return await test.run(1_000_000);
  } finally {
    clearTimeout(lastResort);
    fs.rmSync(work, { recursive: true, force: true });
  }
}

process.exitCode = await main();
