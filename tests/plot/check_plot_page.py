#!/usr/bin/env python3
"""Opens a chart page of `zxcp daq --plot` in headless Chromium from disk, as
a user does, and checks that it drew every signal:

    check_plot_page.py PAGE.html CHARTS [--screenshot FILE.png]

It fails on any error that the page or its console reports and on any
request for something other than the page itself (the page must open
offline). It saves a screenshot of the whole page (PAGE.png beside the page
unless told) and reads that file back: within each chart's plotting area,
pixels of the series' colour must be drawn across most of its width. Then it
drags across the first chart, which must zoom it, and double-clicks it,
which must show it as it was.

Chromium is the one on PATH (or in $CHROMIUM). Where there is none the check
is skipped with exit status 77, except under CI ($CI set), where it fails.
Python's standard library only: the DevTools protocol over a pipe, and the
PNG decoded with zlib.
"""
import argparse
import base64
import fcntl
import json
import os
import pathlib
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIPPED = 77
LIMIT_S = 45
VIEW_WIDTH = 1000
VIEW_HEIGHT = 800
# A pixel of the series' stroke (page.js: #1565c0), also where it is
# blended with the white background: far bluer than red, which the grey
# grid and the black axes never are.
BLUE_OVER_RED = 60
MIN_DRAWN_PIXELS = 50
MIN_COVERED_WIDTH = 0.5
# Fast PNG encoding (no filters) also keeps the decoding here quick.
SCREENSHOT = {"format": "png", "captureBeyondViewport": True, "optimizeForSpeed": True}

CHART_AREAS = """
new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(
  Array.from(document.querySelectorAll("section.chart"), chart => {
    const area = chart.querySelector(".u-over");
    const box = area && area.getBoundingClientRect();
    return {
      name: chart.querySelector("h2").textContent,
      area: box && [box.x + scrollX, box.y + scrollY, box.width, box.height],
    };
  })))))
"""


NEXT_FRAMES = "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))"


class Failure(Exception):
    pass


class Browser:
    """Chromium driven through the DevTools protocol on fds 3 and 4."""

    def __init__(self, chromium, profile, log):
        commands_read, self._commands = os.pipe()
        self._replies, replies_write = os.pipe()

        def give_pipes():
            # Copied high first, so that neither lands on the other's place.
            high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (commands_read, replies_write)]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--hide-scrollbars", "--mute-audio",
                "--user-data-dir=" + profile, "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to start as root without it
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        close_fds=False, preexec_fn=give_pipes)
        os.close(commands_read)
        os.close(replies_write)
        self._buffer = b""
        self._last_id = 0
        self.events = []
        self.deadline = time.monotonic() + LIMIT_S

    def close(self):
        try:
            self.call("Browser.close")
        except (Failure, OSError):
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._commands)
        os.close(self._replies)

    def _receive(self):
        while b"\0" not in self._buffer:
            left = self.deadline - time.monotonic()
            if left <= 0 or not select.select([self._replies], [], [], left)[0]:
                raise Failure(f"Chromium did not answer within {LIMIT_S} s")
            chunk = os.read(self._replies, 1 << 16)
            if not chunk:
                raise Failure("Chromium ended")
            self._buffer += chunk
        message, _, self._buffer = self._buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self._last_id += 1
        message = {"id": self._last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._receive()
            if reply.get("id") != self._last_id:
                self.events.append(reply)
            elif "error" in reply:
                raise Failure(f"{method}: {reply['error'].get('message')}")
            else:
                return reply.get("result", {})

    def wait_for(self, method):
        while not any(event.get("method") == method for event in self.events):
            self.events.append(self._receive())


def page_errors(events, page_url):
    """What the page reported as errors, or asked for from elsewhere."""
    errors = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            errors.append(details.get("exception", {}).get("description") or details.get("text"))
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            errors.append("console: " + " ".join(
                str(arg.get("value", arg.get("description"))) for arg in params.get("args", [])))
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            errors.append("log: " + params["entry"].get("text", ""))
        elif method == "Network.requestWillBeSent":
            url = params["request"]["url"]
            if url != page_url and not url.startswith("data:"):
                errors.append("requested " + url)
    return errors


def read_png(data):
    """(width, channels, rows of bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is no PNG")
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise Failure(f"unexpected PNG layout: depth {depth}, colour type {colour}")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(b"".join(chunks))
    rows, above = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        rows.append(unfilter(raw[start], bytearray(raw[start + 1:start + 1 + stride]), above,
                             channels))
        above = rows[-1]
    return width, channels, rows


def unfilter(kind, line, above, step):
    if kind == 1:
        for i in range(step, len(line)):
            line[i] = (line[i] + line[i - step]) & 0xFF
    elif kind == 2:
        line = bytearray((a + b) & 0xFF for a, b in zip(line, above))
    elif kind == 3:
        for i in range(len(line)):
            left = line[i - step] if i >= step else 0
            line[i] = (line[i] + ((left + above[i]) >> 1)) & 0xFF
    elif kind == 4:
        for i in range(len(line)):
            a = line[i - step] if i >= step else 0
            b, c = above[i], above[i - step] if i >= step else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
    elif kind != 0:
        raise Failure(f"unknown PNG filter {kind}")
    return line


def drawn(png, area):
    """Pixels of the series' colour within `area`, and the share of its
    columns that hold any."""
    _, channels, rows = png
    left, top, width, height = (round(v) for v in area)
    columns, pixels = set(), 0
    for row in rows[top:top + height]:
        for x in range(left, left + width):
            red, blue = row[x * channels], row[x * channels + 2]
            if blue - red >= BLUE_OVER_RED:
                pixels += 1
                columns.add(x)
    return pixels, len(columns) / max(width, 1)


def zoom_faults(browser, session, area):
    """Drags across the middle of `area`, then double-clicks it: what went
    wrong, comparing the pixels of the area before, zoomed and reset."""
    left, top, width, height = area
    middle = top + height / 2

    def mouse(kind, x, y=middle, clicks=0):
        browser.call("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": "left" if clicks else "none",
            "clickCount": clicks}, session)

    def pixels():
        # The pointer leaves first: the cursor's crosshair is no drawing.
        mouse("mouseMoved", 0, 0)
        browser.call("Runtime.evaluate", {"expression": NEXT_FRAMES, "awaitPromise": True},
                     session)
        clip = dict(zip(("x", "y", "width", "height"), area), scale=1)
        image = browser.call("Page.captureScreenshot", dict(SCREENSHOT, clip=clip), session)
        return read_png(base64.b64decode(image["data"]))[2]

    before = pixels()
    start, end = left + width * 0.3, left + width * 0.6
    mouse("mouseMoved", start)
    mouse("mousePressed", start, clicks=1)
    for x in (start + width * 0.1, end):
        mouse("mouseMoved", x, clicks=1)
    mouse("mouseReleased", end, clicks=1)
    zoomed = pixels()
    for clicks in (1, 2):
        mouse("mousePressed", start, clicks=clicks)
        mouse("mouseReleased", start, clicks=clicks)
    reset = pixels()
    faults = []
    if zoomed == before:
        faults.append("dragging across the first chart did not zoom it")
    if reset != before:
        faults.append("double-clicking the zoomed chart did not show all of it again")
    return faults


def check(page, expected, screenshot, chromium):
    page_url = page.resolve().as_uri()
    with tempfile.TemporaryDirectory(prefix="zxcp-plot-") as profile, \
            open(screenshot.with_suffix(".chromium.log"), "wb") as log:
        browser = Browser(chromium, profile, log)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget",
                                   {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Page", "Runtime", "Log", "Network"):
                browser.call(domain + ".enable", session=session)
            view = {"width": VIEW_WIDTH, "height": VIEW_HEIGHT, "deviceScaleFactor": 1,
                    "mobile": False}
            browser.call("Emulation.setDeviceMetricsOverride", view, session)
            started = time.monotonic()
            browser.call("Page.navigate", {"url": page_url}, session)
            browser.wait_for("Page.loadEventFired")
            loaded_ms = (time.monotonic() - started) * 1000
            content = browser.call("Page.getLayoutMetrics", session=session)["cssContentSize"]
            view["height"] = max(VIEW_HEIGHT, int(content["height"]) + 1)
            browser.call("Emulation.setDeviceMetricsOverride", view, session)
            charts = browser.call("Runtime.evaluate", {
                "expression": CHART_AREAS, "awaitPromise": True, "returnByValue": True},
                session)["result"]["value"]
            image = browser.call("Page.captureScreenshot", SCREENSHOT, session)["data"]
            zooming = zoom_faults(browser, session, charts[0]["area"]) if charts else []
        finally:
            browser.close()
    data = base64.b64decode(image)
    screenshot.write_bytes(data)
    print(f"loaded in {loaded_ms:.0f} ms; {len(charts)} charts; screenshot {screenshot}")

    problems = page_errors(browser.events, page_url) + zooming
    if len(charts) != expected:
        problems.append(f"{len(charts)} charts where {expected} were expected")
    png = read_png(data)
    for chart in charts:
        if not chart["area"]:
            problems.append(f"chart {chart['name']!r} has no plotting area")
            continue
        pixels, covered = drawn(png, chart["area"])
        print(f"  {chart['name']!r}: {pixels} pixels drawn, across {covered:.0%} of the width")
        if pixels < MIN_DRAWN_PIXELS or covered < MIN_COVERED_WIDTH:
            problems.append(f"chart {chart['name']!r} is not drawn")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page", type=pathlib.Path)
    parser.add_argument("charts", type=int, help="the number of charts the page must draw")
    parser.add_argument("--screenshot", type=pathlib.Path)
    args = parser.parse_args()
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not chromium:
        if os.environ.get("CI"):
            print("chromium missing: scripts/install-deps.sh installs it")
            return 1
        print("skipped: no chromium on PATH (scripts/install-deps.sh installs it)")
        return SKIPPED
    if not args.page.is_file():
        print(f"{args.page}: no such page")
        return 1
    screenshot = args.screenshot or args.page.with_suffix(".png")
    try:
        problems = check(args.page, args.charts, screenshot, chromium)
    except Failure as failure:
        problems = [str(failure)]
    for problem in problems:
        print("FAILED: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
