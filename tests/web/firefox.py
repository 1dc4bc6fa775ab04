"""Debian's headless Firefox ESR driven through its own remote protocol, Marionette, over a
socket on 127.0.0.1 (no driver to install): the same calls as chromium.Chromium, so that a test
plays the same way in both."""
import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

FIREFOX = os.environ.get("FIREFOX", "/usr/bin/firefox-esr")


class FirefoxError(RuntimeError):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Firefox:
    """One browser with one page, `width` x `height` CSS pixels at `scale` device pixels each
    (the scale is the profile's: fixed for the browser's life)."""

    kind = "firefox"

    def __init__(self, width, height, scale=1):
        if not os.access(FIREFOX, os.X_OK):
            raise FirefoxError(f"no Firefox at {FIREFOX}: run tools/setup --web")
        self.profile = tempfile.mkdtemp(prefix="moolark-firefox-")
        port = free_port()
        prefs = {
            "marionette.port": port,
            "layout.css.devPixelsPerPx": str(scale),
            # Touch events on a desktop, as a phone's browser sends them.
            "dom.w3c_touch_events.enabled": 1,
            "browser.shell.checkDefaultBrowser": False, "browser.startup.homepage_override.mstone": "ignore",
            "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.reportingpolicy.firstRun": False,
            "app.update.disabledForTesting": True, "browser.aboutwelcome.enabled": False,
            # Nothing of its own on the closed network.
            "network.captive-portal-service.enabled": False, "network.connectivity-service.enabled": False,
            "browser.safebrowsing.update.enabled": False, "extensions.update.enabled": False,
            "services.settings.server": "http://127.0.0.1:1/",
            # Service workers on a plain http address of this machine, as on https.
            "dom.serviceWorkers.testing.enabled": True,
        }
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for key, value in prefs.items():
                f.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--marionette", "--no-remote", "-profile", self.profile,
             f"--window-size={width},{height}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=60)
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.close()
                    raise FirefoxError("Firefox did not open its Marionette port")
                time.sleep(0.1)
        self._buffer = b""
        self._next_id = 1
        self._receive()  # the greeting
        self.call("WebDriver:NewSession", capabilities={"alwaysMatch": {"pageLoadStrategy": "none"}})
        self.scale = scale
        self.console = []  # Firefox gives Marionette no console: the page's own log is read at close
        self.resize(width, height, scale)

    # --- protocol --------------------------------------------------------------------------
    def _receive(self):
        """One message: its length in digits, a colon, then that many bytes of JSON."""
        while True:
            if b":" in self._buffer:
                length, rest = self._buffer.split(b":", 1)
                if len(rest) >= int(length):
                    self._buffer = rest[int(length):]
                    return json.loads(rest[:int(length)])
            self._read()

    def _read(self):
        chunk = self.socket.recv(1 << 16)
        if not chunk:
            raise FirefoxError("Firefox closed its Marionette connection")
        self._buffer += chunk

    def call(self, command, **params):
        message_id = self._next_id
        self._next_id += 1
        body = json.dumps([0, message_id, command, params]).encode()
        self.socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            reply = self._receive()
            if reply[0] == 1 and reply[1] == message_id:
                break
        if reply[2]:
            raise FirefoxError(f"{command}: {reply[2].get('message') or reply[2].get('error')}")
        return reply[3]

    # --- the page --------------------------------------------------------------------------
    def resize(self, width, height, scale=None):
        if scale is not None and scale != self.scale:
            raise FirefoxError("Firefox keeps the pixel ratio it was started with")
        self.width, self.height = width, height
        for _ in range(3):  # the window's frame is not the page's: measure it, then correct
            inner = self.evaluate("[window.innerWidth, window.innerHeight]")
            rect = self.call("WebDriver:GetWindowRect")
            if inner == [width, height]:
                return
            self.call("WebDriver:SetWindowRect", width=rect["width"] + width - inner[0],
                      height=rect["height"] + height - inner[1])
            time.sleep(0.2)

    def open(self, url):
        try:
            self.evaluate("window.oldDocument = true")
        except FirefoxError:
            pass
        self.call("WebDriver:Navigate", url=url)
        self.wait_for("!window.oldDocument", what="the new document")

    def reload(self):
        self.evaluate("window.oldDocument = true")
        self.call("WebDriver:Refresh")
        self.wait_for("!window.oldDocument", what="the new document")

    def evaluate(self, expression):
        """The value of a script expression (promises awaited); raises on a script error."""
        return self.call("WebDriver:ExecuteScript", script=f"return ({expression});", args=[])["value"]

    def wait_for(self, expression, timeout=60, what=None):
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except FirefoxError:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                log = self._page_log()[-5:]
                raise FirefoxError(f"timed out waiting for {what or expression}; the page said: {log}")
            time.sleep(0.02)

    def _page_log(self):
        try:
            return self.evaluate("window.moolark ? moolark.errors.slice() : []") or []
        except FirefoxError:
            return []

    def screenshot(self):
        """The page's pixels (at its pixel ratio) as PNG bytes."""
        return base64.b64decode(self.call("WebDriver:TakeScreenshot", full=False, hash=False)["value"])

    # --- input, in CSS pixels from the top-left ---------------------------------------------
    def _act(self, source):
        self.call("WebDriver:PerformActions", actions=[source])

    def touch(self, kind, x, y):
        step = {"touchStart": [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"},
                               {"type": "pointerDown", "button": 0}],
                "touchMove": [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"}],
                "touchEnd": [{"type": "pointerUp", "button": 0}]}[kind]
        self._act({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"}, "actions": step})

    def mouse(self, kind, x, y):
        step = {"mousePressed": [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"},
                                 {"type": "pointerDown", "button": 0}],
                "mouseMoved": [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"}],
                "mouseReleased": [{"type": "pointerUp", "button": 0}]}[kind]
        self._act({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": step})

    def key(self, name, code, key_code):
        value = {"Escape": "\ue00c"}.get(name, name)
        self._act({"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": value},
                                                                {"type": "keyUp", "value": value}]})

    def close(self):
        self.console = [("log", line) for line in self._page_log()] if hasattr(self, "socket") else []
        try:
            self.call("Marionette:Quit")
        except (FirefoxError, OSError, AttributeError):
            pass
        if hasattr(self, "socket"):
            self.socket.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
