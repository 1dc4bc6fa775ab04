#!/usr/bin/env python3
"""Serves the browser version on 127.0.0.1: tools/web/serve [DIR] [--port N]

DIR defaults to build/web; port 0 picks a free one. The first line on stdout is the page's
address. Only this machine can reach the server. No cross-origin isolation headers: the page
runs without threads, so any plain web host can serve it the same way."""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream"}

    def end_headers(self):
        # A rebuilt page is picked up by the next load.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def serve(directory, port=0, quiet=False):
    """A server on 127.0.0.1 for `directory`, not yet serving; its address is server_address."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=directory))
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
