#!/usr/bin/python3
"""HTTP(S) server for the resource loader tests. Usage: resource_server.py ROUTES LOG [CERT KEY].
ROUTES is a JSON file read on every request: {"/path": {"status": 200, "headers": [["Name", "v"]],
"body": "text", "latin1": true, "hex": "...", "repeat": N, "length": N, "stall": seconds,
"endless": true, "delay": seconds, "echo": true, "gate": N}}; a path without a route answers 404.
With "gate" no answer of the path goes out before N requests for it have come in (60 s at most). A POST is
answered like a GET; with "echo" its body is the request's content type, a line feed and its body. Every request is appended to LOG as one
JSON line {"path": ..., "headers": {...}}. Prints the port on the first line and serves until its
standard input closes."""
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


GATE = threading.Condition()
ARRIVED = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        # Headers and body go out as separate writes: without this each answer waits for a
        # delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def do_POST(self):
        posted = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.do_GET(posted)

    def do_GET(self, posted=None):
        with open(sys.argv[2], "a") as log:
            entry = {"path": self.path, "headers": dict(self.headers.items())}
            if posted is not None:
                entry["method"] = "POST"
                entry["body"] = posted.decode("utf-8", "replace")
            log.write(json.dumps(entry) + "\n")
        with open(sys.argv[1]) as f:
            route = json.load(f).get(self.path.split("?")[0])
        if route is None:
            route = {"status": 404}
        if "hex" in route:
            body = bytes.fromhex(route["hex"])
        elif route.get("echo") and posted is not None:
            body = self.headers.get("Content-Type", "").encode("utf-8") + b"\n" + posted
        else:
            body = route.get("body", "").encode("latin-1" if route.get("latin1") else "utf-8")
        body = body * route.get("repeat", 1)
        if route.get("gate"):
            path = self.path.split("?")[0]
            with GATE:
                ARRIVED[path] = ARRIVED.get(path, 0) + 1
                GATE.notify_all()
                GATE.wait_for(lambda: ARRIVED[path] >= route["gate"], timeout=60)
        time.sleep(route.get("delay", 0))
        try:
            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", []):
                self.send_header(name, value)
            if route.get("endless"):
                self.send_header("Connection", "close")
                self.end_headers()
                chunk = b"x" * 65536
                while True:
                    self.wfile.write(chunk)
            self.send_header("Content-Length", str(route.get("length", len(body))))
            self.end_headers()
            if route.get("stall"):
                self.wfile.write(body[:1])
                self.wfile.flush()
                time.sleep(route["stall"])
                return
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


main()
