"""Debian's headless Chromium driven through the DevTools protocol over a pipe (no WebSocket,
no driver to install): open a page, evaluate script, send real touch, mouse and key input,
take screenshots."""
import base64
import fcntl
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time

CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")


class ChromiumError(RuntimeError):
    pass


class Chromium:
    """One browser with one page, `width` x `height` CSS pixels at `scale` device pixels each.
    `webgl=False`: a browser without WebGL, as on a machine whose graphics it does not trust.
    The autoplay policy is the browser's own: sound starts with a player's first gesture."""

    kind = "chromium"

    def __init__(self, width, height, scale=1, webgl=True, flags=()):
        if not os.access(CHROMIUM, os.X_OK):
            raise ChromiumError(f"no Chromium at {CHROMIUM}: run tools/setup --web")
        self.profile = tempfile.mkdtemp(prefix="moolark-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def pipes_as_3_and_4():
            # Out of the way first: either end may be 3 or 4 already (and then would keep its
            # close-on-exec flag, or be overwritten by the other).
            high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_browser_r, from_browser_w)]
            for target, fd in zip((3, 4), high):
                os.dup2(fd, target)  # inheritable
                os.close(fd)

        flags = [
            "--headless", "--remote-debugging-pipe", f"--user-data-dir={self.profile}",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--disable-sync",
            "--disable-background-networking", "--disable-component-update", "--disable-default-apps",
            # WebGL on the processor, as on a machine without a graphics card; or none.
            *(["--use-angle=swiftshader", "--enable-unsafe-swiftshader"] if webgl else ["--disable-3d-apis"]),
            # Frames keep coming in a window nobody looks at.
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
            f"--window-size={width},{height}", "--hide-scrollbars", *flags,
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses root otherwise
        self.process = subprocess.Popen([CHROMIUM, *flags, "about:blank"], preexec_fn=pipes_as_3_and_4,
                                        close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 1
        self._replies = {}
        self._reply_ready = threading.Condition()
        self.events = queue.Queue()
        self.console = []  # (type, text) of the page's console, in order
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

        target = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=target["targetId"], flatten=True)["sessionId"]
        for domain in ("Page", "Runtime"):
            self.page(f"{domain}.enable")
        self.resize(width, height, scale)
        self.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    # --- protocol --------------------------------------------------------------------------
    def _read(self):
        buffer = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                message = json.loads(raw)
                if "id" in message:
                    with self._reply_ready:
                        self._replies[message["id"]] = message
                        self._reply_ready.notify_all()
                else:
                    if message.get("method") == "Runtime.exceptionThrown":
                        details = message["params"]["exceptionDetails"]
                        self.console.append(("error", details.get("exception", {}).get("description", details["text"])))
                    if message.get("method") == "Runtime.consoleAPICalled":
                        args = message["params"]["args"]
                        self.console.append((message["params"]["type"],
                                             " ".join(str(a.get("value", a.get("description", ""))) for a in args)))
                    self.events.put(message)
        with self._reply_ready:
            self._reply_ready.notify_all()

    def call(self, method, session=None, timeout=60, **params):
        """Sends one command and waits for its result."""
        message_id = self._next_id
        self._next_id += 1
        message = {"id": message_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._reply_ready:
            while message_id not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise ChromiumError(f"{method}: no answer from Chromium")
                self._reply_ready.wait(left)
            reply = self._replies.pop(message_id)
        if "error" in reply:
            raise ChromiumError(f"{method}: {reply['error'].get('message')}")
        return reply.get("result", {})

    def page(self, method, **params):
        return self.call(method, session=self.session, **params)

    def second_tab(self, url):
        """Opens `url` in a tab of its own; its session for call(..., session=...)."""
        target = self.call("Target.createTarget", url=url)["targetId"]
        session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Runtime.enable", session=session)
        return session

    def evaluate_in(self, session, expression):
        result = self.call("Runtime.evaluate", session=session, expression=expression, returnByValue=True)
        return None if "exceptionDetails" in result else result["result"].get("value")

    # --- the page --------------------------------------------------------------------------
    def add_script(self, source):
        """Runs `source` in every document the page opens from now on, before the page's own."""
        self.page("Page.addScriptToEvaluateOnNewDocument", source=source)

    def resize(self, width, height, scale=1):
        self.width, self.height, self.scale = width, height, scale
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=False)

    def open(self, url):
        """Loads `url`; returns once the new document is the one that answers."""
        self._replace_document(lambda: self.page("Page.navigate", url=url))

    def reload(self):
        self._replace_document(lambda: self.page("Page.reload", ignoreCache=True))

    def _replace_document(self, go):
        try:
            self.evaluate("window.oldDocument = true")
        except ChromiumError:
            pass
        go()
        self.wait_for("!window.oldDocument", what="the new document")

    def evaluate(self, expression):
        """The value of a script expression (promises awaited); raises on a script error."""
        result = self.page("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise ChromiumError(f"{expression}: {details.get('exception', {}).get('description', details.get('text'))}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60, what=None):
        """Waits until `expression` is true in the page; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except ChromiumError:
                value = None  # a page between two documents, or not yet ready
            if value:
                return value
            if time.monotonic() > deadline:
                errors = [text for kind, text in self.console][-5:]
                raise ChromiumError(f"timed out waiting for {what or expression}; the page said: {errors}")
            time.sleep(0.02)

    def screenshot(self):
        """The page's pixels as PNG bytes."""
        data = self.page("Page.captureScreenshot", format="png")["data"]
        return base64.b64decode(data)

    # --- input, in CSS pixels from the top-left ---------------------------------------------
    def touch(self, kind, x, y):
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 0}]
        self.page("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def mouse(self, kind, x, y):
        """A mouse press, drag move or release at (x, y). A press comes after a move there, as a
        real mouse's does (SDL places a button at the last position the mouse moved to)."""
        if kind == "mousePressed":
            self.page("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y, button="none", buttons=0)
        buttons = 0 if kind == "mouseReleased" else 1
        self.page("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", buttons=buttons, clickCount=1)

    def key(self, name, code, key_code, text=None):
        """Presses and releases a key; one that types `text` types it (the page gets keypress)."""
        for kind in ("keyDown", "keyUp"):
            typed = {"text": text} if text and kind == "keyDown" else {}
            self.page("Input.dispatchKeyEvent", type=kind, key=name, code=code, windowsVirtualKeyCode=key_code, **typed)

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except ChromiumError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
