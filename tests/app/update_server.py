#!/usr/bin/python3
"""HTTPS server for the update download tests. Usage: update_server.py CERT KEY ROUTES LOG.
ROUTES is a JSON file read on every request: {"/path": {"status": 200, "location": "...",
"body": "file", "chunks": 1}}; a path without a route answers 404. Every request path is
appended to LOG. Prints the port on the first line and serves until its standard input closes."""
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(sys.argv[4], "a") as log:
            log.write(self.path + "\n")
        with open(sys.argv[3]) as f:
            route = json.load(f).get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b""
        if "body" in route:
            with open(route["body"], "rb") as f:
                body = f.read()
        self.send_response(route.get("status", 200))
        if "location" in route:
            self.send_header("Location", route["location"])
        self.send_header("Content-Length", str(route.get("length", len(body))))
        self.end_headers()
        step = max(1, len(body) // route.get("chunks", 1))
        try:
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def serve(handler, cert, key, on_stop=None):
    """Serves HTTPS with handler on a free loopback port: prints the port on the first line
    and serves until standard input closes; on_stop runs before the server stops."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    if on_stop:
        on_stop()
    server.shutdown()


def main():
    serve(Handler, sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
