#!/usr/bin/env python3
"""Serves the browser version on 127.0.0.1: tools/web/serve [DIR] [--port N]

DIR defaults to build/web; port 0 picks a free one. The first line on stdout is the page's
address. Only this machine can reach the server. A file is sent as the brotli or gzip copy
that the build wrote beside it when the browser takes that encoding (Content-Encoding, Vary);
files named after their content are cached for good, everything else is revalidated.
No cross-origin isolation headers: the page runs without threads, so any plain web host can
serve it the same way."""
import argparse
import email.utils
import functools
import http.server
import os
import re
import sys

# moolark.<12 hex digits>.wasm: a new build makes a new name.
HASHED = re.compile(r"\.[0-9a-f]{12}\.[a-z]+$")
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]  # in order of preference


def accepted(header):
    """The content codings an Accept-Encoding header takes (those with q=0 left out)."""
    taken = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = re.search(r"q\s*=\s*([0-9.]+)", params)
        if name and (not q or float(q.group(1)) > 0):
            taken.add(name.strip().lower())
    return taken


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream",
                      ".webmanifest": "application/manifest+json"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path) or path.endswith((".gz", ".br")):
            self.send_error(404, "File not found")
            return None
        encoding, source = None, path
        taken = accepted(self.headers.get("Accept-Encoding"))
        for name, suffix in ENCODINGS:
            if name in taken and os.path.isfile(path + suffix):
                encoding, source = name, path + suffix
                break
        stat = os.stat(source)
        tag = f'"{stat.st_size:x}-{stat.st_mtime_ns:x}-{encoding or "identity"}"'
        if self.headers.get("If-None-Match") == tag:
            self.send_response(304)
            self.send_caching(path, tag)
            self.end_headers()
            return None
        f = open(source, "rb")
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_caching(path, tag)
        self.end_headers()
        return f

    def send_caching(self, path, tag):
        self.send_header("ETag", tag)
        self.send_header("Vary", "Accept-Encoding")
        # A rebuilt page is picked up by the next load; what it names never changes.
        immutable = HASHED.search(os.path.basename(path))
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if immutable else "no-cache")

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def serve(directory, port=0, quiet=False):
    """A server on 127.0.0.1 for `directory`, not yet serving; its address is server_address."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=directory))
    server.daemon_threads = True
    server.quiet = quiet
    return server


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir", nargs="?", default=os.path.join(root, "build", "web"))
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit(f"web-serve: no page in '{args.dir}': run make web first")
    try:
        server = serve(args.dir, args.port)
    except OSError as e:
        sys.exit(f"web-serve: cannot listen on 127.0.0.1:{args.port} [{e.strerror}]; pick another with --port")
    print(f"http://127.0.0.1:{server.server_address[1]}/index.html", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
