#!/usr/bin/env python3
"""Fixture HTTP server for tests: serves recorded bodies on 127.0.0.1.

Prints its port as the first stdout line, then "REQ <METHOD> <path>" for each request before
answering. --root DIR serves files under DIR (200, or 404 with an HTML page). --routes FILE maps a
path (with query) to {"status": 200, "body": "...", "file": "name under root", "headers": {...},
"delay": seconds, "drip": seconds, "echo": true}; a route wins over a file. A "drip" route sends its body
one byte at a time with that pause before each byte. --tls CERT KEY serves https instead. An "echo" route answers a JSON object
{"method", "path", "headers": {lower-cased name: value}, "body"} describing the request.
--hold-tls: a connection that opens with a TLS handshake is printed as "REQ TLS handshake" and held
open unanswered, as a plain-http server that never answers https leaves a client waiting.
"""
import argparse
import json
import os
import socket
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--routes")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="serve https with this certificate")
    parser.add_argument("--hold-tls", action="store_true", help="hold TLS handshakes open unanswered")
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    routes = {}
    if args.routes:
        with open(args.routes, encoding="utf-8") as f:
            routes = json.load(f)

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def handle(self):
            if args.hold_tls:
                try:
                    first = self.request.recv(1, socket.MSG_PEEK)
                except OSError:
                    return
                if first == b"\x16":  # a TLS record carrying a handshake
                    print("REQ TLS handshake\n", end="", flush=True)
                    try:
                        while self.request.recv(4096):
                            pass
                    except OSError:
                        pass
                    return
            super().handle()

        def answer(self):
            # One write per line: print's separate newline can interleave between handler threads.
            print(f"REQ {self.command} {self.path}" + "\n", end="", flush=True)
            length = int(self.headers.get("Content-Length") or 0)
            request_body = self.rfile.read(length) if length else b""
            route = routes.get(self.path) or routes.get(self.path.split("?")[0])
            status, headers, body = 404, {"Content-Type": "text/html"}, b"<html><body>Not found</body></html>"
            if route is not None:
                time.sleep(route.get("delay", 0))
                status = route.get("status", 200)
                headers = route.get("headers", {})
                if route.get("echo"):
                    body = json.dumps({
                        "method": self.command,
                        "path": self.path,
                        "headers": {k.lower(): v for k, v in self.headers.items()},
                        "body": request_body.decode("utf-8", "replace"),
                    }).encode("utf-8")
                elif "file" in route:
                    with open(os.path.join(root, route["file"]), "rb") as f:
                        body = f.read()
                else:
                    body = route.get("body", "").encode("utf-8")
            else:
                path = os.path.realpath(os.path.join(root, self.path.split("?")[0].lstrip("/")))
                if path.startswith(root + os.sep) and os.path.isfile(path):
                    with open(path, "rb") as f:
                        body = f.read()
                    status, headers = 200, {"Content-Type": "application/octet-stream"}
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command == "HEAD":
                return
            drip = route.get("drip") if route is not None else None
            if not drip:
                self.wfile.write(body)
                return
            try:
                for i in range(len(body)):
                    time.sleep(drip)
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                pass

        do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = answer

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
