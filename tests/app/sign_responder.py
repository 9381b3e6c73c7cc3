#!/usr/bin/python3
"""Loopback time-stamp and OCSP responder for the signing tests.

Usage: sign_responder.py FOLDER. POST /tsa answers an RFC 3161 request with `openssl ts -reply`
(FOLDER/tsa.cnf), POST /ocsp an OCSP request with `openssl ocsp` for the CA in FOLDER. Every
request path is appended to FOLDER/requests.log. Prints its port on the first line and ends
when its standard input closes.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

FOLDER = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        with open(os.path.join(FOLDER, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory(dir=FOLDER) as work:
            req, out = os.path.join(work, "req"), os.path.join(work, "out")
            with open(req, "wb") as f:
                f.write(body)
            def path(name):
                return os.path.join(FOLDER, name)
            if self.path == "/tsa":
                cmd = ["openssl", "ts", "-reply", "-config", path("tsa.cnf"), "-queryfile", req, "-out", out]
                kind = "application/timestamp-reply"
            elif self.path == "/ocsp":
                cmd = ["openssl", "ocsp", "-index", path("ca.idx"), "-rsigner", path("ca.crt"), "-rkey", path("ca.key"),
                       "-CA", path("ca.crt"), "-reqin", req, "-respout", out, "-ndays", "1"]
                kind = "application/ocsp-response"
            else:
                self.send_error(404)
                return
            if subprocess.run(cmd, capture_output=True).returncode != 0:
                self.send_error(500)
                return
            with open(out, "rb") as f:
                data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
