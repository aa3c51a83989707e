"""Measures the browser page in headless Chromium against the command line:
  (a) the conversion by the page's core, from the file's bytes in memory to the log's
      bytes handed out and dropped (window.rovlog_time_core), against the command
      line on one CPU (taskset -c 0) converting the same file to /dev/null, so that
      neither stores the log, the best of ROUNDS each, alternated; and the worker's
      whole conversion, reading the File and making the log's Blobs (its convert_ms);
  (b) the floor, what the page cannot do without, each part timed apart in the
      worker: reading the File as the worker reads it, the core (as in (a)), and
      making a Blob of the log's size from parts as the worker makes them;
  (c) the whole path from giving the file to its download link, against the floor,
      and the peak resident memory of the renderer and of all of Chromium's processes
      meanwhile (their sum counts the pages they share, as the program's text, once
      in each);
  (d) with --big, the same for a file of 1 GiB (its core fed the 1,000,000-line
      file's bytes, which it repeats, over and over from memory);
  (e) the plot of the tracks costliest to draw, 100,000 lines with latitude and
      longitude swapped on every other line and 1,000,000 lines at the ends of the
      globe (and with --big the file of 1 GiB): the time from giving the file to its
      track drawn, and the longest gap between two of the page's frames meanwhile,
      which is how long it did not answer.
With --core, only (a)'s core against the command line.
usage: bench/web_bench.py PAGE CLI [--lines N] [--rounds R] [--big] [--core]"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "web"))
from browser import descendants, rss_kib, start_chromium, stop_chromium, write_fixes  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# Runs before the page's own scripts: keeps the summaries the worker sends, and the
# time (ms since the epoch) each section first has its download link.
WATCH = """
window.bench = {summaries: [], ready: {}};
const PageWorker = window.Worker;
window.Worker = class extends PageWorker {
  constructor(...args) {
    super(...args);
    this.addEventListener('message', e => {
      if (e.data && e.data.type === 'done') bench.summaries.push(e.data.summary);
    });
  }
};
// The longest gap between two frames, from the first file given on.
bench.gap = 0;
let lastFrame = 0;
const frame = t => {
  if (lastFrame) bench.gap = Math.max(bench.gap, t - lastFrame);
  lastFrame = t;
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
new MutationObserver(() => {
  for (const s of document.querySelectorAll('section.file[data-state="converted"]'))
    if (!(s.dataset.name in bench.ready) && s.querySelector('a.download[href^="blob:"]'))
      bench.ready[s.dataset.name] = performance.timeOrigin + performance.now();
}).observe(document, {subtree: true, childList: true, attributes: true});
"""


class Peak(threading.Thread):
    """Samples the resident memory of a browser's processes until stopped."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.root, self.renderer, self.total = root, 0, 0
        self.done = threading.Event()

    def sample(self):
        sizes = [s for s in map(rss_kib, descendants(self.root)) if s]
        return (max((kib for kib, renderer in sizes if renderer), default=0),
                sum(kib for kib, _ in sizes))

    def run(self):
        while not self.done.is_set():
            renderer, total = self.sample()
            self.renderer, self.total = max(self.renderer, renderer), max(self.total, total)
            self.done.wait(0.02)

    def stop(self):
        self.done.set()
        self.join()


def cli_ms(cli, source):
    """The command line on one CPU, its log dropped (/dev/null), as the core's."""
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", "0", cli, str(source), os.devnull], check=True)
    return (time.perf_counter() - start) * 1000


def page_run(driver, page, source, timeout):
    """(convert_ms, ms from giving the file to its link, peak KiB of the renderer
    and of all Chromium's processes, the same two before) for one conversion in a
    fresh page."""
    driver.get(page.as_uri())
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script("return document.body.dataset.idle === 'true'"))
    time.sleep(1)  # the page's start settles before the memory is sampled
    peak = Peak(driver.service.process.pid)
    before = peak.sample()
    peak.start()
    start = time.time()
    driver.find_element(By.ID, "files").send_keys(str(source))
    try:
        WebDriverWait(driver, timeout, 0.05).until(lambda d: d.execute_script(
            "const s = document.querySelector('section.file');"
            "return bench.ready[arguments[0]] || (s && ['refused', 'failed'].includes("
            "s.dataset.state) && s.textContent)", source.name))
    finally:
        peak.stop()
    ready, summaries = driver.execute_script("return [bench.ready[arguments[0]], bench.summaries]",
                                             source.name)
    if not ready:
        raise SystemExit(f"{source.name}: not converted: {summaries}")
    return (summaries[-1]["convert_ms"], ready - start * 1000, peak.renderer, peak.total) + before


def give_bench_file(driver, page, source):
    """A fresh page with the file in an input of the benchmark's own."""
    driver.get(page.as_uri())
    driver.execute_script("const i = document.createElement('input'); i.type = 'file';"
                          "i.id = 'bench-bytes'; document.body.appendChild(i);")
    driver.find_element(By.ID, "bench-bytes").send_keys(str(source))
    driver.set_script_timeout(600)


def core_ms(driver, page, source, repeat=1):
    """(The time inside the page's core for the file's bytes, already in memory and
    read repeat times over; the log's size.)"""
    give_bench_file(driver, page, source)
    report = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "document.getElementById('bench-bytes').files[0].arrayBuffer()"
        ".then(b => window.rovlog_time_core(b, arguments[0])).then(r => done(r));", repeat)
    if not report["summary"]["converted"]:
        raise SystemExit(f"{source.name}: not converted: {report['summary']['reason']}")
    return report["convert_ms"], report["log_bytes"]


def floor_ms(driver, page, source, log_bytes):
    """(ms to read the file as the worker reads it, ms to make a Blob of log_bytes
    as it makes the log's)."""
    give_bench_file(driver, page, source)
    report = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "window.rovlog_time_floor(document.getElementById('bench-bytes').files[0], arguments[0])"
        ".then(r => done(r));", log_bytes)
    if "error" in report or report["blob_bytes"] != log_bytes:
        raise SystemExit(f"{source.name}: the floor not measured: {report}")
    return report["read_ms"], report["blob_ms"]


def plot_run(driver, page, source, timeout):
    """(ms from giving the file to its track drawn, the longest gap between frames
    meanwhile) in a fresh page."""
    driver.get(page.as_uri())
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script("return document.body.dataset.idle === 'true'"))
    time.sleep(0.5)
    driver.execute_script("bench.gap = 0")
    start = time.time()
    driver.find_element(By.ID, "files").send_keys(str(source))
    WebDriverWait(driver, timeout, 0.05).until(lambda d: d.execute_script(
        "const c = document.querySelector('canvas.track');"
        "return c && c.dataset.drawn === 'true'"))
    drawn = time.time()
    return (drawn - start) * 1000, driver.execute_script("return bench.gap")


def hard_tracks(work):
    """The two tracks costliest to draw."""
    swapped, extreme = work / "fixes-swapped.txt", work / "fixes-extreme.txt"
    with open(swapped, "w") as out:
        for n in range(100_000):
            lat, lon = 57.1 + n * 1e-6, 1.9 + n * 1e-6
            if n % 2:
                lat, lon = lon, lat
            out.write(f"{n},{lat:.7f},{lon:.7f},612347.26,6334567.27,2.1\n")
    corners = [(89.99, 359.9), (-89.99, -359.9), (0, 0), (-89.5, 179.99), (89.5, -179.99)]
    with open(extreme, "w") as out:
        for n in range(1_000_000):
            lat, lon = corners[n % len(corners)]
            out.write(f"{n},{lat},{lon},0,0,0\n")
    return [("100,000 lines, swapped", swapped), ("1,000,000 lines, extreme", extreme)]


def big_file(path, chunk):
    """Repeats the chunk's lines until the file holds 1 GiB."""
    block = chunk.read_bytes()
    copies = -(-(1 << 30) // len(block))
    with open(path, "wb") as out:
        for _ in range(copies):
            out.write(block)
    return copies


def bench_chromium(work):
    """A headless Chromium that keeps what the page's worker says (WATCH)."""
    driver = start_chromium(str(work / "downloads"))
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
    return driver


def main():
    parser = argparse.ArgumentParser(usage=__doc__.rsplit("\n", 1)[-1][7:])
    parser.add_argument("page", type=pathlib.Path)
    parser.add_argument("cli")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--big", action="store_true")
    parser.add_argument("--core", action="store_true")
    args = parser.parse_args()
    page, cli = args.page.resolve(), os.path.abspath(args.cli)

    work = pathlib.Path(tempfile.mkdtemp(prefix="rovlog-web-bench-"))
    driver = None
    try:
        source = work / "fixes.txt"
        write_fixes(source, args.lines, odd=False)
        inputs = [(f"{args.lines:,} lines", source, 1, args.rounds, 300)]
        if args.big:
            copies = big_file(work / "fixes-1g.txt", source)
            inputs.append(("1 GiB", work / "fixes-1g.txt", copies, 1, 1800))
        driver = bench_chromium(work)

        mib = lambda kib: f"{kib / 1024:.0f}"  # noqa: E731
        if args.core:
            print("| input | CLI, 1 CPU, to /dev/null (ms) | core in the page (ms) | ratio |")
            print("|---|---|---|---|")
            cli_runs, core_runs = [], []
            for _ in range(args.rounds):  # alternated, the best of each
                cli_runs.append(cli_ms(cli, source))
                core_runs.append(core_ms(driver, page, source)[0])
            print(f"| {args.lines:,} lines | {min(cli_runs):.0f} | {min(core_runs):.0f} "
                  f"| {min(core_runs) / min(cli_runs):.2f}x |")
            return
        print("| input | size (MiB) | CLI, 1 CPU, to /dev/null (ms) | core in the page (ms) | ratio "
              "| read (ms) | Blob (ms) | floor: read + core + Blob (ms) | worker's conversion (ms) "
              "| file to link (ms) | link / floor | renderer RSS before / peak (MiB) "
              "| all Chromium RSS before / peak (MiB) |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        for label, path, copies, rounds, timeout in inputs:
            cli_runs, core_runs, floor_runs, page_runs = [], [], [], []
            for _ in range(rounds):  # alternated, the best of each
                # A browser of its own each round: the logs of the rounds before,
                # which it may still hold, can outgrow what it keeps for Blobs.
                stop_chromium(driver)
                driver = bench_chromium(work)
                cli_runs.append(cli_ms(cli, path))
                core_runs.append(core_ms(driver, page, source, copies))
                floor_runs.append(floor_ms(driver, page, path, core_runs[-1][1]))
                page_runs.append(page_run(driver, page, path, timeout))
            convert, wall = min(r[0] for r in page_runs), min(r[1] for r in page_runs)
            renderer, total = max(r[2] for r in page_runs), max(r[3] for r in page_runs)
            before = (min(r[4] for r in page_runs), min(r[5] for r in page_runs))
            cli_best, core = min(cli_runs), min(r[0] for r in core_runs)
            read, blob = min(r[0] for r in floor_runs), min(r[1] for r in floor_runs)
            floor = read + core + blob
            print(f"| {label} | {path.stat().st_size / 2**20:.0f} | {cli_best:.0f} | {core:.0f} "
                  f"| {core / cli_best:.2f}x | {read:.0f} | {blob:.0f} | {floor:.0f} | {convert:.0f} "
                  f"| {wall:.0f} "
                  f"| {wall / floor:.2f}x | {mib(before[0])} / {mib(renderer)} "
                  f"| {mib(before[1])} / {mib(total)} |", flush=True)
        print()
        print("| track | file to drawn (ms) | longest gap between frames (ms) |")
        print("|---|---|---|")
        tracks = hard_tracks(work)
        if args.big:
            tracks.append(("1 GiB", work / "fixes-1g.txt"))
        for label, path in tracks:
            rounds = 1 if path.name == "fixes-1g.txt" else args.rounds
            runs = [plot_run(driver, page, path, 600) for _ in range(rounds)]
            print(f"| {label} | {min(r[0] for r in runs):.0f} | {min(r[1] for r in runs):.0f} |",
                  flush=True)
    finally:
        if driver:
            stop_chromium(driver)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
