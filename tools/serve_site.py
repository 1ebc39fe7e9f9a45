#!/usr/bin/env python3
"""Serves the assembled site as a server should: each file's precompressed copy (FILE.br, else
FILE.gz, as tools/web.sh makes them) when the browser accepts that encoding, with
Content-Encoding and Vary: Accept-Encoding; otherwise the file itself. Every answer carries the
headers that isolate the page from other sites (Cross-Origin-Opener-Policy: same-origin and
Cross-Origin-Embedder-Policy: require-corp), which the page's shared memory needs.

Usage: python3 tools/serve_site.py DIR PORT [BIND]   (BIND is 127.0.0.1 unless given)"""
import functools
import http.server
import os
import sys

# The encodings the site has copies in, best first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


ISOLATION_HEADERS = (("Cross-Origin-Opener-Policy", "same-origin"),
                     ("Cross-Origin-Embedder-Policy", "require-corp"))


class PrecompressedHandler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        for name, value in ISOLATION_HEADERS:
            self.send_header(name, value)
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        accepted = {part.split(";")[0].strip() for part in
                    self.headers.get("Accept-Encoding", "").split(",")}
        if os.path.isfile(path):
            for encoding, suffix in ENCODINGS:
                if encoding in accepted and os.path.isfile(path + suffix):
                    return self.send_encoded(path, path + suffix, encoding)
        return super().send_head()

    def send_encoded(self, path, encoded_path, encoding):
        try:
            body = open(encoded_path, "rb")
        except OSError:
            return super().send_head()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
        self.end_headers()
        return body

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: python3 tools/serve_site.py DIR PORT [BIND]")
    directory, port = sys.argv[1], int(sys.argv[2])
    bind = sys.argv[3] if len(sys.argv) == 4 else "127.0.0.1"
    handler = functools.partial(PrecompressedHandler, directory=directory)
    http.server.ThreadingHTTPServer((bind, port), handler).serve_forever()


if __name__ == "__main__":
    main()
