#!/usr/bin/python3
"""Tests the browser page in headless Chromium against the command line: the logs
it offers for download are the command line's, byte for byte; a file with no fix is
refused with the command line's reason; the track is drawn, with the lines without
a whole fix marked; and the page makes no network request.
usage: tests/web/page_test.py PAGE.html CLI
Prints one line per check; exits 0 only when all pass. With ROVLOG_SCREENSHOTS set,
saves the screenshots in that directory."""

import collections
import colorsys
import json
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import start_chromium, stop_chromium, write_fixes  # noqa: E402

from selenium.common.exceptions import TimeoutException, WebDriverException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parents[2]
NO_FIX = "no line of it reads as a fix"


class Failed(Exception):
    pass


def first_difference(expected, got):
    """None when the logs are equal, else the first record where they part, numbered
    from 1, as the command line and the page have it."""
    if expected == got:
        return None
    a, b = (re.findall(rb"[^\n]*\n|[^\n]+$", log) for log in (expected, got))
    n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    show = lambda lines: repr(lines[n][:240]) if n < len(lines) else "(end of file)"  # noqa: E731
    return (f"{len(expected)} bytes from the command line, {len(got)} from the page; "
            f"first difference at line {n + 1}:\n    CLI:  {show(a)}\n    page: {show(b)}")


def png_pixels(data):
    """The pixels of an 8-bit RGB or RGBA PNG, as Chromium writes them: a list of
    (r, g, b)."""
    pos, idat = 8, []
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
    if depth != 8 or colour not in (2, 6) or interlace:
        raise Failed(f"a PNG of a kind this test does not read (depth {depth}, colour {colour})")
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    raw = zlib.decompress(b"".join(idat))
    prev, pixels = bytearray(stride), []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride) if kind else ():
            left = row[i - bpp] if i >= bpp else 0
            up, corner = prev[i], (prev[i - bpp] if i >= bpp else 0)
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            else:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + guess) & 255
        pixels += zip(row[0::bpp], row[1::bpp], row[2::bpp])
        prev = row
    return pixels


def orange(pixel):
    """Orange, as the marks of the lines without a whole fix: not the red of the end,
    nor red or any other colour blended with white or grey."""
    hue, saturation, value = colorsys.rgb_to_hsv(*(c / 255 for c in pixel))
    return 10 <= hue * 360 <= 40 and saturation >= 0.6 and value >= 0.5


def drawn(png, name):
    """The colours of a screenshot: (count of each, the background's, pixels that are
    not background); saved when ROVLOG_SCREENSHOTS is set."""
    if os.environ.get("ROVLOG_SCREENSHOTS"):
        os.makedirs(os.environ["ROVLOG_SCREENSHOTS"], exist_ok=True)
        pathlib.Path(os.environ["ROVLOG_SCREENSHOTS"], name).write_bytes(png)
    colours = collections.Counter(png_pixels(png))
    background, count = colours.most_common(1)[0]
    return colours, background, sum(colours.values()) - count


class PageTest:
    def __init__(self, page, cli, work):
        self.page, self.cli, self.work = page, cli, work
        self.downloads = work / "downloads"
        self.downloads.mkdir()
        self.failures = 0

    def check(self, name, run):
        try:
            note = run()
            print(f"ok    {name}" + (f" ({note})" if note else ""))
        except (Failed, AssertionError, TimeoutException, WebDriverException, OSError) as e:
            self.failures += 1
            text = str(e).strip() or type(e).__name__
            print(f"FAIL  {name}: {text}")
        sys.stdout.flush()

    def cli_run(self, name):
        out = self.work / "cli" / (name + ".rov.log")
        out.parent.mkdir(exist_ok=True)
        run = subprocess.run([self.cli, name, str(out)], cwd=self.work / "in",
                             capture_output=True, timeout=60)
        return run, out

    # Runs before the page's own script: keeps what each of its workers says of
    # which file, by the file's number (the order given, from 0).
    WATCH_WORKERS = """
        window.rovlog_worker_said = [];
        const PageWorker = window.Worker;
        window.Worker = class extends PageWorker {
          constructor(...args) {
            super(...args);
            this.addEventListener('message', e => {
              if (e.data && e.data.id !== undefined) rovlog_worker_said.push([e.data.type, e.data.id]);
            });
          }
        };"""

    def open_page(self):
        if not getattr(self, "workers_watched", False):
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": self.WATCH_WORKERS})
            self.workers_watched = True
        self.driver.get(self.page.as_uri())
        WebDriverWait(self.driver, 10).until(lambda d: d.find_elements(By.ID, "files"))

    def section(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, f'section.file[data-name="{name}"]')

    def give(self, names, timeout):
        """Gives the files to the picker at once and waits until each is settled."""
        self.driver.find_element(By.ID, "files").send_keys(
            "\n".join(str(self.work / "in" / n) for n in names))
        settled = """
            const s = [...document.querySelectorAll('section.file')];
            return document.body.dataset.idle === 'true' && s.length >= arguments[0]
                && s.every(x => x.dataset.state !== 'working');"""
        try:
            WebDriverWait(self.driver, timeout, 0.1).until(
                lambda d: d.execute_script(settled, len(names)))
        except TimeoutException:
            states = self.driver.execute_script(
                "return [...document.querySelectorAll('section.file')]"
                ".map(s => s.dataset.name + '=' + s.dataset.state).join(', ')")
            raise Failed(f"not settled within {timeout} s: idle="
                         f"{self.driver.execute_script('return document.body.dataset.idle')}, "
                         f"sections: {states or 'none'}")
        names_shown = self.driver.execute_script(
            "return [...document.querySelectorAll('section.file')].map(s => s.dataset.name)")
        if names_shown != names:
            raise Failed(f"sections {names_shown}, given {names}")

    def download(self, name, timeout=30):
        section = self.section(name)
        if section.get_attribute("data-state") != "converted":
            raise Failed(f"data-state is {section.get_attribute('data-state')!r}, not converted: "
                         + self.reason_of(section))
        link = section.find_element(By.CSS_SELECTOR, "a.download")
        expected_name = link.get_attribute("download")
        if not expected_name.endswith(".rov.log") or "/" in expected_name:
            raise Failed(f"the link downloads as {expected_name!r}")
        self.driver.execute_script("arguments[0].scrollIntoView()", link)
        link.click()
        path, deadline, last = self.downloads / expected_name, time.monotonic() + timeout, -1
        while time.monotonic() < deadline:
            partial = any(p.suffix == ".crdownload" for p in self.downloads.iterdir())
            if path.exists() and not partial:
                size = path.stat().st_size
                if size == last:
                    return path.read_bytes()
                last = size
            time.sleep(0.2)
        raise Failed(f"no download {expected_name} within {timeout} s "
                     f"(in the folder: {sorted(p.name for p in self.downloads.iterdir())})")

    def reason_of(self, section):
        reasons = section.find_elements(By.CSS_SELECTOR, "p.reason")
        return reasons[0].text if reasons else "(no reason shown)"

    def same_log(self, name):
        def run():
            cli, out = self.cli_run(name)
            if cli.returncode != 0:
                raise Failed(f"the command line failed: {cli.stderr.decode(errors='replace')}")
            difference = first_difference(out.read_bytes(), self.download(name))
            if difference:
                raise Failed(difference)
            return f"{out.stat().st_size} bytes"
        return run

    def refused(self, name):
        cli, _ = self.cli_run(name)
        message = cli.stderr.decode(errors="replace").strip()
        assert cli.returncode != 0 and NO_FIX in message, f"the command line said {message!r}"
        reason = message.split(f"{name}: ", 1)[-1]
        section = self.section(name)
        state = section.get_attribute("data-state")
        shown = self.reason_of(section)
        assert state == "refused", f"data-state is {state!r}, reason {shown!r}"
        assert reason in shown, f"the page says {shown!r}, the command line {reason!r}"
        assert not section.find_elements(By.CSS_SELECTOR, "a.download"), "it offers a download"

    def partial_lines(self, name, expected):
        items = self.section(name).find_elements(By.CSS_SELECTOR, "ol.partial-lines li")
        shown = [int(li.get_attribute("value") or 0) or int(re.search(r"\d+", li.text).group())
                 for li in items]
        assert shown == expected, f"lines listed {shown}, expected {expected}"

    def track(self, name, markers):
        """The section's canvas is drawn on, with orange marks only when markers."""
        canvas = self.section(name).find_element(By.CSS_SELECTOR, "canvas.track")
        self.driver.execute_script("arguments[0].scrollIntoView()", canvas)
        colours, background, ink = drawn(canvas.screenshot_as_png, f"track-{name}.png")
        assert len(colours) > 1, f"one colour only, {background}"
        assert ink >= 1000, f"only {ink} pixels differ from the background {background}"
        marks = sum(n for c, n in colours.items() if orange(c))
        if markers:
            assert marks >= 20, f"no orange mark to be seen ({marks} orange pixels)"
        else:
            assert marks == 0, f"{marks} orange pixels, and no line lacks a fix"
        return f"{ink} pixels drawn, {marks} orange"

    # Counts, through the canvas's own methods, the segments of every stroke and
    # keeps every text drawn, so that the bounds of drawing are checked by count,
    # not by time.
    WATCH_CANVAS = """
        const P = CanvasRenderingContext2D.prototype,
            seen = { most: 0, strokes: 0, texts: [], mostInFrame: 0 };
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
        wrap('fillText', (text) => { seen.texts.push(String(text)); });
        window.rovlog_canvas_seen = seen;"""

    def watch_canvas(self):
        self.driver.execute_script(self.WATCH_CANVAS)

    def all_drawn(self, timeout):
        drawn = "return [...document.querySelectorAll('canvas.track')]" \
                ".every(c => c.dataset.drawn === 'true')"
        try:
            WebDriverWait(self.driver, timeout, 0.2).until(lambda d: d.execute_script(drawn))
        except TimeoutException:
            raise Failed(f"the tracks were not all drawn within {timeout} s")
        seen = self.driver.execute_script("return window.rovlog_canvas_seen")
        assert seen["most"] <= 1000, f"a stroke of {seen['most']} segments"
        # The browser paints the strokes with the frame: a frame takes two pieces.
        assert seen["mostInFrame"] <= 2, f"{seen['mostInFrame']} pieces of a track in one frame"
        return (f"{seen['strokes']} strokes, the longest of {seen['most']} segments, "
                f"at most {seen['mostInFrame']} pieces of a track a frame")

    def axes_on_globe(self):
        """Tick labels within the globe, and 0 lettered S and W as the log letters it."""
        texts = self.driver.execute_script("return window.rovlog_canvas_seen.texts")
        labels = [t for t in texts if re.fullmatch(r"[NSEW]\d+ \d+\.\d+", t)]
        assert labels, f"no tick label among {texts[:20]}"
        off = [t for t in labels
               if int(t[1:].split()[0]) > (90 if t[0] in "NS" else 180)]
        assert not off, f"labels off the globe: {sorted(set(off))[:10]}"
        zero = [t for t in labels if re.fullmatch(r"[NE]0 0\.0+", t)]
        assert not zero, f"0 lettered {sorted(set(zero))}, where the log writes S and W"
        assert any(re.fullmatch(r"[SW]0 0\.0+", t) for t in labels), "no tick at 0"
        return f"{len(labels)} labels"

    def ranges_listed(self, name):
        """Consecutive lines at one position are one row, each position written as
        the command line's log writes it, "N45 60.0000" included."""
        _, out = self.cli_run(name)
        records = out.read_bytes().decode().split("\n")
        at = lambda line: ", ".join(records[line - 1].split(",")[3:5])  # noqa: E731
        want = [f"Line 1: {at(1)}", f"Lines 11\u20131,510: {at(11)}", f"Line 1,512: {at(1512)}"]
        assert "N45 60.0000" in want[2], f"the fixture's record is {want[2]!r}"
        shown = self.driver.execute_script(
            "return [...arguments[0].querySelectorAll('ol.partial-lines li')].map(l => l.textContent)",
            self.section(name))
        assert shown == want, f"listed {len(shown)} rows, {shown[:4]}..., expected {want}"

    def cancelled(self):
        """A file cancelled while it is converted, and one cancelled before its turn,
        are not converted and offer no log; the file given after them is converted."""
        count = len(self.driver.find_elements(By.CSS_SELECTOR, "section.file"))
        cancel = """const s = document.querySelector(`section.file[data-name="${arguments[0]}"]`);
            s.querySelector('button.cancel').click();"""
        picker = self.driver.find_element(By.ID, "files")
        given = lambda names: picker.send_keys(  # noqa: E731
            "\n".join(str(self.work / "in" / n) for n in names))
        given(("fixes-100k.txt", "fixes-swapped.txt"))
        self.driver.execute_script(cancel, "fixes-100k.txt (2)")  # the one being converted
        given(("fixes-header.txt", "fixes.txt"))
        self.driver.execute_script(cancel, "fixes-header.txt (2)")  # one waiting its turn
        self.settle(count + 4)
        for name, state in (("fixes-100k.txt (2)", "cancelled"), ("fixes-swapped.txt (2)", "converted"),
                            ("fixes-header.txt (2)", "cancelled"), ("fixes.txt (3)", "converted")):
            section = self.section(name)
            got = section.get_attribute("data-state")
            assert got == state, f"{name}: data-state is {got!r}, not {state!r}"
            links = section.find_elements(By.CSS_SELECTOR, "a.download")
            assert bool(links) == (state == "converted"), f"{name}: {len(links)} download links"
        _, out = self.cli_run("fixes.txt")
        difference = first_difference(out.read_bytes(), self.download("fixes.txt (3)"))
        if difference:
            raise Failed(difference)
        # Cancelled behind a file the worker refuses at once: never begun.
        waiting = count + 5  # the number of its file, one after the refused one
        self.driver.execute_script("""
            const data = new DataTransfer();
            data.items.add(new File([arguments[0]], 'refused-first.txt'));
            data.items.add(new File([arguments[1]], 'waiting.txt'));
            data.items.add(new File([arguments[1]], 'after.txt'));
            document.body.dispatchEvent(new DragEvent('drop', {
                dataTransfer: data, bubbles: true, cancelable: true }));
            document.querySelector('section.file[data-name="waiting.txt"] button.cancel').click();""",
            (self.work / "in" / "notes.txt").read_text(), (self.work / "in" / "fixes.txt").read_text())
        self.settle(count + 7)
        for name, state in (("refused-first.txt", "refused"), ("waiting.txt", "cancelled"),
                            ("after.txt", "converted")):
            got = self.section(name).get_attribute("data-state")
            assert got == state, f"{name}: data-state is {got!r}, not {state!r}"
        said = self.driver.execute_script("return rovlog_worker_said")
        begun = [kind for kind, n in said if n == waiting]
        assert not begun, f"the worker was given the cancelled waiting.txt: it said {begun}"

    # Stand-ins for the worker's Blob, each for a browser whose room for Blobs is
    # used up: a part made whose bytes cannot be read back, or a part not made.
    LOST_PART = "slice() { return { arrayBuffer: () => Promise.reject(new Error('lost')) }; }"
    PART_NOT_MADE = ("constructor(parts, options) { self.made = (self.made || 0) + 1;"
                     " if (self.made === 2) throw new Error('full'); super(parts, options); }")

    def log_not_held(self, blob_body):
        """A browser that could not keep or make a part of the log's Blob: the page
        says so and offers no broken log."""
        # The page makes its worker from a Blob of the worker's text as it opens:
        # the worker's own Blob is swapped for the stand-in.
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            const PageBlob = window.Blob;
            window.Blob = class extends PageBlob {
              constructor(parts, options) {
                if (options && options.type === 'text/javascript')
                  parts = [`self.Blob = class extends Blob { %s };`].concat(parts);
                super(parts, options);
              }
            };""" % blob_body})
        try:
            self.open_page()
            self.give(["fixes-100k.txt"], 60)
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)
        section = self.section("fixes-100k.txt")
        state, shown = section.get_attribute("data-state"), self.reason_of(section)
        assert state != "converted", f"data-state is {state!r}"
        assert "the browser could not hold its log" in shown, f"the page says {shown!r}"
        assert not section.find_elements(By.CSS_SELECTOR, "a.download"), "it offers a download"

    def newest_in_view(self):
        in_view = """const s = [...document.querySelectorAll('section.file')].pop();
            const r = s.getBoundingClientRect();
            return r.top < window.innerHeight && r.bottom > 0;"""
        try:
            WebDriverWait(self.driver, 5, 0.1).until(lambda d: d.execute_script(in_view))
        except TimeoutException:
            raise Failed("the last result is out of view")

    def empty_file(self):
        text = self.section("empty.txt").find_element(By.CSS_SELECTOR, "dl.summary").text
        assert "the file is empty" in text, f"the summary says {text!r}"

    def settle(self, count, timeout=30):
        settled = """const s = [...document.querySelectorAll('section.file')];
            return document.body.dataset.idle === 'true' && s.length === arguments[0]
                && s.every(x => x.dataset.state !== 'working');"""
        try:
            WebDriverWait(self.driver, timeout, 0.1).until(
                lambda d: d.execute_script(settled, count))
        except TimeoutException:
            shown = self.driver.execute_script(
                "return [...document.querySelectorAll('section.file')]"
                ".map(s => s.dataset.name + '=' + s.dataset.state).join(', ')")
            raise Failed(f"not {count} sections settled within {timeout} s: {shown}")

    def dropped_anywhere(self):
        """A file dropped on the page's body, away from the zone, is converted."""
        count = len(self.driver.find_elements(By.CSS_SELECTOR, "section.file"))
        self.driver.execute_script("""
            const data = new DataTransfer();
            data.items.add(new File([arguments[0]], 'dropped.txt'));
            document.body.dispatchEvent(new DragEvent('drop', {
                dataTransfer: data, bubbles: true, cancelable: true }));""",
            (self.work / "in" / "fixes.txt").read_text())
        self.settle(count + 1)
        state = self.section("dropped.txt").get_attribute("data-state")
        assert state == "converted", f"data-state is {state!r}"

    def same_name_again(self):
        """A second fixes.txt, from another folder, gets a heading and a log name of
        its own, and the same log."""
        count = len(self.driver.find_elements(By.CSS_SELECTOR, "section.file"))
        sub = self.work / "in" / "sub"
        sub.mkdir()
        (sub / "fixes.txt").write_bytes((self.work / "in" / "fixes.txt").read_bytes())
        self.driver.find_element(By.ID, "files").send_keys(str(sub / "fixes.txt"))
        self.settle(count + 1)
        section = self.section("fixes.txt (2)")
        heading = section.find_element(By.TAG_NAME, "h2").text
        assert heading == "fixes.txt (2)", f"the heading is {heading!r}"
        link = section.find_element(By.CSS_SELECTOR, "a.download").get_attribute("download")
        assert link == "fixes (2).rov.log", f"the log downloads as {link!r}"
        _, out = self.cli_run("fixes.txt")
        difference = first_difference(out.read_bytes(), self.download("fixes.txt (2)"))
        if difference:
            raise Failed(difference)

    def whole_page(self):
        self.driver.execute_script("window.scrollTo(0, 0)")
        path = self.work / "page.png"
        assert self.driver.save_screenshot(str(path)), "no screenshot"
        colours, background, ink = drawn(path.read_bytes(), "page.png")
        assert len(colours) > 1 and ink >= 1000, f"blank: {ink} pixels off {background}"

    def offline(self):
        requests = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                requests.append(message["params"]["request"]["url"])
            elif message["method"] == "Network.webSocketCreated":
                requests.append(message["params"]["url"])
        resources = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        # chrome: is the browser's own pages, as the new tab it starts with.
        outside = [u for u in requests + resources
                   if not u.startswith(("file:", "blob:", "data:", "chrome:"))]
        assert not outside, f"requests to {sorted(set(outside))}"
        assert any(u.startswith("file:") for u in requests), \
            "the page's own load was not logged: the network log does not work"
        return f"{len(requests)} requests, all file:, blob: or data:"

    def strict_policy(self):
        """The page's own script and style run by their hashes: nothing inline is
        allowed as such, and no base or form can send anything anywhere."""
        policy = self.driver.execute_script(
            "return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]')"
            ".content")
        for want in ("default-src 'none'", "base-uri 'none'", "form-action 'none'"):
            assert want in policy, f"no {want} in {policy!r}"
        assert "unsafe-inline" not in policy, f"'unsafe-inline' in {policy!r}"
        hashes = re.findall(r"'sha256-[A-Za-z0-9+/]{43}='", policy)
        assert len(hashes) == 2, f"{len(hashes)} hashes in {policy!r}"

    def quiet_console(self):
        errors = [e["message"][:300] for e in self.driver.get_log("browser")
                  if e["level"] == "SEVERE"]
        assert not errors, "; ".join(errors)

    def run(self):
        inputs = self.work / "in"
        inputs.mkdir()
        fixes = (REPO / "examples" / "fixes.txt").read_bytes()
        (inputs / "fixes.txt").write_bytes(fixes)
        (inputs / "fixes-utf16.txt").write_bytes(b"\xff\xfe" + fixes.decode().encode("utf-16-le"))
        (inputs / "fixes-header.txt").write_bytes(b"fix,lat,lon,east,north,dist\n" + fixes)
        write_fixes(inputs / "fixes-100k.txt", 100_000)
        # A last record off the globe (latitude 123.4): counted, not drawn.
        (inputs / "fixes-stray.txt").write_bytes(fixes + b"1021,123.4,1.9,612347.26,6334567.27,2\n")
        # A track whose latitude and longitude are swapped on every other line: long
        # segments that cross one another, the costliest to stroke.
        lines = fixes.decode().splitlines()
        with open(inputs / "fixes-swapped.txt", "w", newline="") as out:
            for n in range(100_000):
                f = lines[n % len(lines)].split(",")
                if n % 2:
                    f[1], f[2] = f[2], f[1]
                out.write(",".join(f) + "\n")
        # Positions at the ends of the globe, and 0,0.
        (inputs / "fixes-extreme.txt").write_text(
            "".join(f"{n},{lat},{lon},0,0,0\n" for n, (lat, lon) in enumerate(
                [(89.99, 359.9), (-89.99, -359.9), (0, 0), (-89.5, 179.99), (89.5, -179.99)] * 4)))
        # A header, 1,500 blank lines, and a short line whose record repeats
        # minutes that round to 60.
        (inputs / "fixes-gap.txt").write_bytes(
            b"fix,lat,lon\n" + b"".join(fixes.splitlines(keepends=True)[:9]) + b"\n" * 1500 +
            b"1511,45.9999999,1.9999999,1,2,3\n1512,45.9999999\n")
        (inputs / "empty.txt").write_bytes(b"")
        (inputs / "notes.txt").write_text("Dive 12, notes\nThe ROV left the cage at dawn.\n"
                                          "Visibility poor; no fixes kept today.\n")
        converted = ["fixes.txt", "fixes-utf16.txt", "fixes-header.txt", "fixes-100k.txt",
                     "fixes-stray.txt", "fixes-swapped.txt", "fixes-extreme.txt", "fixes-gap.txt",
                     "empty.txt"]
        names = converted + ["notes.txt"]

        try:
            self.driver = start_chromium(str(self.downloads))
        except WebDriverException as e:
            print(f"FAIL  start Chromium: {e}")
            return 1
        try:
            self.check("the page opens from a file", self.open_page)
            self.check("the canvas's strokes and texts are watched", self.watch_canvas)
            self.check("one section per file, in the order given", lambda: self.give(names, 90))
            self.check("the newest result is in view", self.newest_in_view)
            for name in converted:
                self.check(f"{name}: the download is the command line's log", self.same_log(name))
            self.check("notes.txt: refused with the command line's reason",
                       lambda: self.refused("notes.txt"))
            self.check("empty.txt: said to be empty", self.empty_file)
            self.check("fixes-header.txt: line 1 is listed as without a whole fix",
                       lambda: self.partial_lines("fixes-header.txt", [1]))
            self.check("fixes.txt: no line listed as without a whole fix",
                       lambda: self.partial_lines("fixes.txt", []))
            # Deep in the file, many blocks in: each line paired with its own record.
            self.check("fixes-100k.txt: its blank and short lines are listed",
                       lambda: self.partial_lines("fixes-100k.txt", [33333, 50000]))
            self.check("fixes-gap.txt: consecutive lines at one position are one row",
                       lambda: self.ranges_listed("fixes-gap.txt"))
            self.check("every track is drawn, in strokes of at most 1,000 segments, two a frame",
                       lambda: self.all_drawn(60))
            self.check("the axes stay on the globe", self.axes_on_globe)
            self.check("fixes.txt: the track is drawn", lambda: self.track("fixes.txt", False))
            self.check("fixes-header.txt: the track is drawn, line 1 marked",
                       lambda: self.track("fixes-header.txt", True))
            for name in ("fixes-swapped.txt", "fixes-extreme.txt"):
                self.check(f"{name}: the track is drawn", lambda n=name: self.track(n, False))
            self.check("a file dropped away from the zone is taken", self.dropped_anywhere)
            self.check("a second fixes.txt has a name of its own", self.same_name_again)
            self.check("a file being converted and one waiting can be cancelled", self.cancelled)
            self.check("the page's screenshot is not blank", self.whole_page)
            self.check("the page's policy is strict", self.strict_policy)
            self.check("no network request", self.offline)
            self.check("no error in the console", self.quiet_console)
            self.check("a log whose part the browser could not keep is not offered",
                       lambda: self.log_not_held(self.LOST_PART))
            self.check("a log whose part the browser could not make is not offered",
                       lambda: self.log_not_held(self.PART_NOT_MADE))
        finally:
            stop_chromium(self.driver)
        return 1 if self.failures else 0


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("\n")[4], file=sys.stderr)
        return 2
    page, cli = pathlib.Path(sys.argv[1]).resolve(), os.path.abspath(sys.argv[2])
    # Every wait has its own timeout; this is the last resort should one not hold.
    signal.signal(signal.SIGALRM, lambda *_: sys.exit("FAIL  the test ran for over 280 s"))
    signal.alarm(280)
    work = pathlib.Path(tempfile.mkdtemp(prefix="rovlog-page-test-"))
    try:
        return PageTest(page, cli, work).run()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
