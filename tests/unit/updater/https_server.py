#!/usr/bin/env python3
"""Loopback HTTPS server for the fetch tests.

usage: https_server.py CERT KEY PORT_FILE
Routes: /bytes/N (declared length), /undeclared/N (length not declared,
body ends when the connection closes), /status/CODE, /redirect-http,
/redirect-https, /redirect-with-body/N (a redirect with a body of its own),
/lying-length/DECLARED/SENT (declares more than it sends), /slow/N/MS (1 KiB
every MS milliseconds), /stall/N (N bytes of a longer body, then silence),
/stall-before (silence from the start). Every body is bytes of "a". Silences
last at most STALL_SECONDS.
"""
import http.server
import os
import ssl
import sys
import time

STALL_SECONDS = 60


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_body(self, code, size, declare=True):
        self.send_response(code)
        if declare:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.write(b"a" * size)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        port = self.server.server_address[1]
        if parts[0] == "bytes":
            self.send_body(200, int(parts[1]))
        elif parts[0] == "undeclared":
            self.send_body(200, int(parts[1]), declare=False)
        elif parts[0] == "status":
            code = int(parts[1])
            if code == 304:
                self.send_response(304)
                self.end_headers()
            else:
                self.send_body(code, 10)
        elif parts[0] == "redirect-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/bytes/10" % port)
            self.end_headers()
        elif parts[0] == "redirect-with-body":
            self.send_response(301)
            self.send_header("Location", "https://127.0.0.1:%d/bytes/10" % port)
            self.send_header("Content-Length", parts[1])
            self.end_headers()
            self.wfile.write(b"a" * int(parts[1]))
        elif parts[0] == "lying-length":
            self.send_response(200)
            self.send_header("Content-Length", parts[1])
            self.end_headers()
            self.wfile.write(b"a" * int(parts[2]))
        elif parts[0] == "slow":
            size, pause = int(parts[1]), int(parts[2]) / 1000
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.flush()
            while size > 0:
                time.sleep(pause)
                chunk = min(size, 1024)
                self.wfile.write(b"a" * chunk)
                self.wfile.flush()
                size -= chunk
        elif parts[0] == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(int(parts[1]) + 1000))
            self.end_headers()
            self.wfile.write(b"a" * int(parts[1]))
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
        elif parts[0] == "stall-before":
            time.sleep(STALL_SECONDS)
        elif parts[0] == "redirect-https":
            self.send_response(302)
            self.send_header("Location", "https://127.0.0.1:%d/bytes/10" % port)
            self.end_headers()
        else:
            self.send_body(404, 0)


def main():
    cert, key, port_file = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    temporary = port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(temporary, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
