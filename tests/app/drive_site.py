#!/usr/bin/env python3
"""Drives a generated site in a real browser as a user would, with real clicks.

    drive_site.py chromium|firefox URL

URL is the site's start page, served over HTTP or opened from disk. Opened
from disk every file is an origin of its own, so no script inside the site,
nor a check page beside it, may look into the frames; this driver looks from
outside through the browser's remote interface instead (Chromium's DevTools
protocol over a pipe, Firefox's WebDriver BiDi over a local WebSocket), reads
which page each frame shows and clicks at screen positions. It prints "SITE-CHECK: PASS" or "SITE-CHECK: FAIL ...".

The site it expects: three pages whose first span reads "Page N" in the same
font; page 1 also holds the text "Last page" under a link to page 3; the
bookmark tree has a closed folder holding the leaf "Leaf <3>" for page 3.
"""
import base64
import json
import os
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

PAGE_FILE = re.compile(r"/pg_(\d{4})\.htm$")
WAIT_SECONDS = 20


class Failure(Exception):
    pass


def start_browser(command, profile, give_pipes=None):
    """Starts the browser in a process group of its own, its temporary files
    inside the profile, so that stopping it leaves nothing behind."""
    temporary = os.path.join(profile, "tmp")
    os.makedirs(temporary, exist_ok=True)

    def prepare():
        os.setpgid(0, 0)
        if give_pipes:
            give_pipes()

    return subprocess.Popen(command, preexec_fn=prepare, close_fds=give_pipes is None,
                            env=dict(os.environ, TMPDIR=temporary), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_browser(process):
    """Kills the browser with every helper process it started, and waits until
    they are gone: a helper still writing would keep the profile from being
    removed."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    deadline = time.time() + WAIT_SECONDS
    while time.time() < deadline:
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)


class Chromium:
    """Chromium run headless, spoken to over --remote-debugging-pipe."""

    def __init__(self, program, profile):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def give_pipes():
            # The browser reads commands on fd 3 and answers on fd 4.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self._process = start_browser(
            [program, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--remote-debugging-pipe", "--window-size=1000,700", "--user-data-dir=" + profile, "about:blank"],
            profile, give_pipes)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._last_id = 0
        self._contexts = {}  # frame id -> id of the frame's main script context
        self._session = None

    def close(self):
        stop_browser(self._process)
        os.close(self._to_browser)
        os.close(self._from_browser)

    def _read_message(self, timeout):
        while b"\0" not in self._buffer:
            ready, _, _ = select.select([self._from_browser], [], [], max(0.0, timeout))
            if not ready:
                return None
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise Failure("the browser ended")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def _note_event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.executionContextCreated":
            context = params["context"]
            if context.get("auxData", {}).get("isDefault"):
                self._contexts[context["auxData"]["frameId"]] = context["id"]
        elif method == "Runtime.executionContextDestroyed":
            gone = params.get("executionContextId")
            self._contexts = {frame: id for frame, id in self._contexts.items() if id != gone}
        elif method == "Runtime.executionContextsCleared":
            self._contexts = {}

    def call(self, method, params=None, session=True):
        self._last_id += 1
        message = {"id": self._last_id, "method": method, "params": params or {}}
        if session and self._session:
            message["sessionId"] = self._session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            answer = self._read_message(deadline - time.time())
            if answer is None:
                break
            if answer.get("id") == self._last_id:
                if "error" in answer:
                    raise Failure(f"{method}: {answer['error'].get('message')}")
                return answer.get("result", {})
            self._note_event(answer)
        raise Failure(f"no answer to {method}")

    def pump_events(self):
        while (message := self._read_message(0.05)) is not None:
            self._note_event(message)

    def open(self, url):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        self._session = self.call("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                                  session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Page.navigate", {"url": url})

    def frames(self):
        """Every frame as (name, url, frame id), the top frame first."""
        found = []

        def walk(node):
            frame = node["frame"]
            found.append((frame.get("name", ""), frame.get("url", ""), frame["id"]))
            for child in node.get("childFrames", []):
                walk(child)

        walk(self.call("Page.getFrameTree")["frameTree"])
        return found

    def evaluate(self, frame_id, expression, as_object=False):
        self.pump_events()
        context = self._contexts.get(frame_id)
        if context is None:
            raise Failure("the frame has no script context yet")
        result = self.call("Runtime.evaluate", {"expression": expression, "contextId": context,
                                                "returnByValue": not as_object})
        if "exceptionDetails" in result:
            raise Failure(result["exceptionDetails"].get("text", "script error"))
        return result["result"] if as_object else result["result"].get("value")

    def box(self, frame_id, expression):
        """The element's border box on the screen: left, top, width, height."""
        element = self.evaluate(frame_id, expression, as_object=True)
        if element.get("subtype") == "null" or "objectId" not in element:
            raise Failure("no such element: " + expression)
        quad = self.call("DOM.getBoxModel", {"objectId": element["objectId"]})["model"]["border"]
        xs, ys = quad[0::2], quad[1::2]
        return min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)

    def click_at(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})


class WebSocket:
    """The client side of a WebSocket, text frames only, as BiDi needs it."""

    def __init__(self, host, port, path):
        self._socket = socket.create_connection((host, port), timeout=WAIT_SECONDS)
        key = base64.b64encode(os.urandom(16)).decode()
        self._socket.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                              f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                              "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        self._buffer = b""
        while b"\r\n\r\n" not in self._buffer:
            chunk = self._socket.recv(4096)
            if not chunk:
                raise Failure("the browser closed the connection")
            self._buffer += chunk
        head, self._buffer = self._buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise Failure("no WebSocket: " + head.split(b"\r\n")[0].decode(errors="replace"))

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        elif len(payload) < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self._socket.sendall(header + mask + masked)

    def _take(self, count, timeout):
        self._socket.settimeout(max(0.01, timeout))
        while len(self._buffer) < count:
            chunk = self._socket.recv(1 << 20)
            if not chunk:
                raise Failure("the browser closed the connection")
            self._buffer += chunk
        taken, self._buffer = self._buffer[:count], self._buffer[count:]
        return taken

    def receive(self, timeout):
        """The next text message, or None when none came within timeout."""
        try:
            message = b""
            while True:
                first, second = self._take(2, timeout)
                length = second & 0x7F
                if length == 126:
                    length = struct.unpack(">H", self._take(2, WAIT_SECONDS))[0]
                elif length == 127:
                    length = struct.unpack(">Q", self._take(8, WAIT_SECONDS))[0]
                message += self._take(length, WAIT_SECONDS)
                if first & 0x80:
                    return message.decode()
        except socket.timeout:
            return None

    def close(self):
        self._socket.close()


class Firefox:
    """Firefox run headless, spoken to over WebDriver BiDi."""

    def __init__(self, program, profile):
        self._port = free_port()
        self._process = start_browser(
            [program, "--headless", "--no-remote", "--profile", profile, "--width", "1000", "--height", "700",
             f"--remote-debugging-port={self._port}", "about:blank"], profile)
        deadline = time.time() + WAIT_SECONDS * 3
        while True:
            try:
                self._socket = WebSocket("127.0.0.1", self._port, "/session")
                break
            except (OSError, Failure):
                if time.time() > deadline:
                    self.close()
                    raise Failure("Firefox offers no WebDriver BiDi")
                time.sleep(0.2)
        self._last_id = 0
        self.call("session.new", {"capabilities": {}})
        self._top = self.call("browsingContext.getTree", {"maxDepth": 0})["contexts"][0]["context"]

    def close(self):
        try:
            self._socket.close()
        except AttributeError:
            pass
        stop_browser(self._process)

    def call(self, method, params=None):
        self._last_id += 1
        self._socket.send(json.dumps({"id": self._last_id, "method": method, "params": params or {}}))
        deadline = time.time() + WAIT_SECONDS
        while time.time() < deadline:
            text = self._socket.receive(deadline - time.time())
            if text is None:
                break
            answer = json.loads(text)
            if answer.get("id") == self._last_id:
                if answer.get("type") == "error":
                    raise Failure(f"{method}: {answer.get('error')} {answer.get('message', '')}")
                return answer.get("result", {})
        raise Failure(f"no answer to {method}")

    def open(self, url):
        self.call("browsingContext.navigate", {"context": self._top, "url": url, "wait": "complete"})

    def _frame_tree(self):
        """Every frame as (name, url, frame id, parent frame id or None)."""
        found = []

        def walk(context, parent):
            name = ""
            if parent:
                try:
                    name = self.evaluate(context["context"], "window.name")
                except Failure:
                    pass
            found.append((name, context.get("url", ""), context["context"], parent))
            for child in context.get("children") or []:
                walk(child, context["context"])

        for top in self.call("browsingContext.getTree", {"root": self._top})["contexts"]:
            walk(top, None)
        return found

    def frames(self):
        return [(name, url, frame) for name, url, frame, _ in self._frame_tree()]

    def evaluate(self, frame_id, expression):
        result = self.call("script.evaluate", {"expression": expression, "target": {"context": frame_id},
                                               "awaitPromise": False})
        if result.get("type") == "exception":
            raise Failure(result.get("exceptionDetails", {}).get("text", "script error"))
        return plain_value(result.get("result", {}))

    def box(self, frame_id, expression):
        """The element's box on the screen, from its box in its own frame and
        the boxes of the frame elements around it (each asked for in the
        frame that holds it, as none may look into another)."""
        rect = self.evaluate(frame_id, f"(function (e) {{ var r = e.getBoundingClientRect(); "
                                       f"return [r.left, r.top, r.width, r.height]; }})({expression})")
        if rect is None:
            raise Failure("no such element: " + expression)
        left, top, width, height = rect
        tree = {frame: (name, parent) for name, _, frame, parent in self._frame_tree()}
        frame = frame_id
        while tree[frame][1]:
            name, parent = tree[frame]
            offset = self.evaluate(parent, f"(function (e) {{ var r = e.getBoundingClientRect(); "
                                           f"return [r.left + e.clientLeft, r.top + e.clientTop]; }})"
                                           f"(document.getElementsByName({json.dumps(name)})[0])")
            left, top = left + offset[0], top + offset[1]
            frame = parent
        return left, top, width, height

    def click_at(self, x, y):
        self.call("input.performActions", {"context": self._top, "actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": int(round(x)), "y": int(round(y))},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})


def plain_value(remote):
    """A BiDi remote value as the Python value it stands for."""
    kind, value = remote.get("type"), remote.get("value")
    if kind == "array":
        return [plain_value(item) for item in value]
    if kind == "object":
        return {plain_value(key) if isinstance(key, dict) else key: plain_value(item) for key, item in value}
    if kind in ("string", "number", "boolean"):
        return value
    return None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SiteUser:
    def __init__(self, browser):
        self.browser = browser

    def frame(self, name):
        for frame_name, url, frame_id in self.browser.frames():
            if frame_name == name:
                return frame_id, url
        raise Failure(f"no frame {name}")

    def page_frame(self):
        """The frame that shows a converted page, however deep it lies."""
        for _, url, frame_id in self.browser.frames():
            match = PAGE_FILE.search(url.split("#")[0].split("?")[0])
            if match:
                return frame_id, int(match.group(1))
        raise Failure("no page is shown")

    def wait(self, what, test):
        deadline = time.time() + WAIT_SECONDS
        last_error = None
        while time.time() < deadline:
            try:
                value = test()
                if value:
                    return value
            except Failure as error:
                last_error = error
            time.sleep(0.1)
        raise Failure(f"waiting for {what}" + (f" ({last_error})" if last_error else ""))

    def value(self, frame_name, expression):
        return self.browser.evaluate(self.frame(frame_name)[0], expression)

    def page_loaded(self, number):
        frame_id, shown = self.page_frame()
        return shown == number and self.browser.evaluate(frame_id, "document.readyState") == "complete"

    def wait_for_page(self, number, after):
        self.wait(f"page {number} after {after}", lambda: self.page_loaded(number))

    def click(self, frame_id, expression):
        left, top, width, height = self.browser.box(frame_id, expression)
        self.browser.click_at(left + width / 2, top + height / 2)

    def click_in(self, frame_name, expression):
        self.click(self.frame(frame_name)[0], expression)

    def first_span_width(self):
        """The first span's width in screen pixels. A zoom from outside the
        page (the viewer's) shows inside it as a device pixel ratio, one from
        inside (the page's own) in the element's size."""
        frame_id, _ = self.page_frame()
        return self.browser.evaluate(
            frame_id, "devicePixelRatio * document.querySelector('span').getBoundingClientRect().width")


# The start page reloads the left frame once, three seconds after it loaded.
LEFT_FRAME_RELOAD_SECONDS = 3.5


def check_site(user):
    user.wait("the start page", lambda: user.page_loaded(1))
    time.sleep(LEFT_FRAME_RELOAD_SECONDS)
    user.wait("the page index", lambda: user.value("lbottom", "document.querySelectorAll('#pages a').length") == 3)
    user.wait("the page count", lambda: user.value("ltop", "document.getElementById('pageCount').textContent")
              == " of 3")

    link_text = "Array.prototype.find.call(document.querySelectorAll('span'), " \
                "function (s) { return s.textContent.indexOf('Last page') >= 0; })"
    user.wait("the page's text", lambda: user.click(user.page_frame()[0], link_text) or True)
    user.wait_for_page(3, "a click on the text of a link")

    user.click_in("ltop", "document.getElementById('first')")
    user.wait_for_page(1, "First")
    user.click_in("ltop", "document.getElementById('next')")
    user.wait_for_page(2, "Next")
    unzoomed = user.first_span_width()
    user.click_in("ltop", "document.getElementById('zoomIn')")
    user.wait("the zoom", lambda: abs(user.first_span_width() / unzoomed - 1.1) < 0.03)
    user.click_in("ltop", "document.getElementById('next')")
    user.wait_for_page(3, "Next when zoomed")
    user.wait("the zoom on the next page", lambda: abs(user.first_span_width() / unzoomed - 1.1) < 0.03)

    user.click_in("lbottom", "document.querySelectorAll('#pages a')[0]")
    user.wait_for_page(1, "a click in the page index")
    user.click_in("lbottom", "document.getElementById('bookmarks')")
    user.wait("the bookmark tree", lambda: user.frame("lbottom")[1].endswith("pg_bmark.htm") and
              user.value("lbottom", "document.querySelectorAll('#tree a').length") > 0)
    user.click_in("lbottom", "document.querySelector('.folder.closed .toggle')")
    user.wait("the folder to open", lambda: user.value("lbottom", "document.querySelector('.folder.closed')") is None)
    user.click_in("lbottom", "Array.prototype.find.call(document.querySelectorAll('#tree a'), "
                             "function (a) { return a.textContent === 'Leaf <3>'; })")
    user.wait_for_page(3, "a click in the bookmark tree")
    user.wait("the zoom after the tree", lambda: abs(user.first_span_width() / unzoomed - 1.1) < 0.03)


BROWSERS = {"chromium": (Chromium, "/usr/bin/chromium"), "firefox": (Firefox, "/usr/bin/firefox-esr")}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in BROWSERS:
        print(__doc__, file=sys.stderr)
        return 2
    kind, program = BROWSERS[sys.argv[1]]
    with tempfile.TemporaryDirectory(prefix="drive-site-") as profile:
        try:
            browser = kind(program, profile)
        except Failure as error:
            print(f"SITE-CHECK: FAIL {error}")
            return 0
        try:
            browser.open(sys.argv[2])
            check_site(SiteUser(browser))
            print("SITE-CHECK: PASS")
        except Failure as error:
            print(f"SITE-CHECK: FAIL {error}")
        finally:
            browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
