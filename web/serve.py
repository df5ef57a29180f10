#!/usr/bin/env python3
"""Serves the built page (build/web) on 127.0.0.1, with HTTP range requests.

    serve.py [--port N] [--no-range] FOLDER

--port 0 picks a free port. The address is printed on the first line.
--no-range answers every request with the whole file, as a server without
range support does (the page then downloads the archive in one piece).
"""

import argparse
import http.server
import os
import re
import sys

RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


class Handler(http.server.SimpleHTTPRequestHandler):
    ranges = True
    extra = {}  # url path -> file path, served beside the folder

    def log_message(self, format, *args):
        pass

    def translate_path(self, path):
        plain = path.split("?", 1)[0].split("#", 1)[0]
        if plain in self.extra:
            return self.extra[plain]
        return super().translate_path(path)

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        if self.ranges:
            self.send_header("Accept-Ranges", "bytes")
        super().end_headers()

    def do_GET(self):
        wanted = self.headers.get("Range")
        path = self.translate_path(self.path)
        if not self.ranges or not wanted or not os.path.isfile(path):
            return super().do_GET()
        match = RANGE.match(wanted.strip())
        size = os.path.getsize(path)
        if not match or (not match.group(1) and not match.group(2)):
            return super().do_GET()
        if match.group(1):
            start = int(match.group(1))
            end = min(int(match.group(2)), size - 1) if match.group(2) else size - 1
        else:  # the last N bytes
            start = max(0, size - int(match.group(2)))
            end = size - 1
        if start >= size or start > end:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(206)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            left = end - start + 1
            while left > 0:
                piece = f.read(min(left, 1 << 20))
                if not piece:
                    break
                self.wfile.write(piece)
                left -= len(piece)


Handler.extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                              **{".wasm": "application/wasm", ".js": "text/javascript",
                                 ".wad": "application/octet-stream", ".WAD": "application/octet-stream"})


def make_server(folder, port=0, ranges=True, extra=None):
    """A threading server on 127.0.0.1 for folder; its address is server.server_address."""
    handler = type("FolderHandler", (Handler,), {"ranges": ranges, "extra": dict(extra or {})})

    def bound(*args, **kwargs):
        return handler(*args, directory=folder, **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), bound)
    server.daemon_threads = True
    return server


def main():
    parser = argparse.ArgumentParser(description="Serve the built page on 127.0.0.1.")
    parser.add_argument("folder", help="the built page, e.g. build/web")
    parser.add_argument("--port", type=int, default=8080, help="port (0: a free one; default 8080)")
    parser.add_argument("--no-range", action="store_true", help="answer range requests with the whole file")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        print("serve.py: %s has no index.html; run make web first" % args.folder, file=sys.stderr)
        return 1
    try:
        server = make_server(args.folder, args.port, not args.no_range)
    except OSError as error:
        print("serve.py: cannot listen on 127.0.0.1:%d: %s" % (args.port, error.strerror), file=sys.stderr)
        return 1
    print("http://127.0.0.1:%d/  (Ctrl+C stops)" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
