"""What the page's test and its benchmark share: a headless Chromium kept offline,
a seeded fix file, and a look at the processes of one browser."""

import math
import os
import random
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.remote.remote_connection import RemoteConnection

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def start_chromium(download_dir, window="1280,1000"):
    """A headless Chromium with a profile of its own that saves downloads in
    download_dir, logs its network requests and cannot resolve any host."""
    profile = tempfile.mkdtemp(prefix="rovlog-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--host-resolver-rules=MAP * ~NOTFOUND",
                 f"--window-size={window}", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {
        "download.default_directory": download_dir,
        "download.prompt_for_download": False,
    })
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    RemoteConnection.set_timeout(60)  # no command to the driver waits longer
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(30)
    driver.set_script_timeout(30)
    # Headless Chromium may ignore the download preferences; this holds either way.
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": download_dir})
    driver.rovlog_profile = profile
    return driver


def stop_chromium(driver):
    driver.quit()
    shutil.rmtree(driver.rovlog_profile, ignore_errors=True)


def write_fixes(path, lines, seed=20261212, odd=True):
    """Writes a fix file of a drifting ROV track: 5 to 9 decimals of latitude and
    longitude, metres with 1 to 3. With odd, a few lines are not whole fixes: a
    blank line, a short line and a line ending in CR LF."""
    rng = random.Random(seed)
    lat, lon, east, north, dist, heading = 58.5012345, -4.2103456, 456789.12, 6484321.5, 0.0, 0.7
    odd_at = {lines // 3: "\n", lines // 2: "{n},{lat:.6f}\n", 2 * lines // 3: None} if odd else {}
    with open(path, "w", newline="") as out:
        for n in range(1, lines + 1):
            heading += 0.05 * rng.uniform(-1, 1)
            speed = 1.5 + 0.5 * rng.uniform(-1, 1)
            de, dn = speed * math.sin(heading), speed * math.cos(heading)
            east, north, dist = east + de, north + dn, dist + speed
            lat += dn / 111320.0
            lon += de / (111320.0 * math.cos(lat * 0.017453292519943295))
            if n in odd_at and odd_at[n] is not None:
                out.write(odd_at[n].format(n=n, lat=lat))
                continue
            md = rng.randint(1, 3)
            out.write(f"{n},{lat:.{rng.randint(5, 9)}f},{lon:.{rng.randint(5, 9)}f},"
                      f"{east:.{md}f},{north:.{md}f},{dist:.1f}"
                      + ("\r\n" if n in odd_at else "\n"))


def descendants(pid):
    """The ids of the processes below pid, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def rss_kib(pid):
    """(VmRSS in KiB, whether it is a renderer) of a process; None when it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            renderer = b"--type=renderer" in f.read()
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]), renderer
    except OSError:
        pass
    return None
