#!/usr/bin/python3
"""HTTPS stand-in of the support service. Usage: support_server.py CERT KEY LOG.
POST /accept files the report, /known answers that it is already on file, /refuse refuses
it with 422, /stall never answers. Each request body is appended to LOG as one line. Prints
the port on the first line and serves until its standard input closes."""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler

from update_server import serve

STOP = threading.Event()
ANSWERS = {
    "/accept": (200, {"ticket_no": "ZW-1001", "ticket_id": "a1"}),
    "/known": (200, {"ticket_no": "ZW-0042", "already_existed": True}),
    "/refuse": (422, {"error_code": "subject", "error_message": "Betreff zu kurz"}),
}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(sys.argv[3], "ab") as log:
            log.write(body + b"\n")
        if self.path == "/stall":
            STOP.wait(30)
            return
        status, answer = ANSWERS.get(self.path, (404, {}))
        data = json.dumps(answer).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


if __name__ == "__main__":
    serve(Handler, sys.argv[1], sys.argv[2], STOP.set)
