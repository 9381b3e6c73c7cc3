#!/usr/bin/python3
"""HTTPS stand-in of the learning service. Usage: learn_server.py CERT KEY LOG ANSWERS.
Each POST is logged to LOG as one JSON line {"path", "body"}. ANSWERS (read anew for every
request) maps a path ("/v1/model") or a path and model ("/v1/model:felder") to a list of
answers; the first whose condition holds is given: {"status", "body"} with optional
"if_lacks" (a member the request must not have), "redirect" (a Location for a 302) or
"huge" (that many bytes of body). Prints the port on the first line and serves until its
standard input closes."""
import json
import sys
from http.server import BaseHTTPRequestHandler

from update_server import serve


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        # The service may sit below a folder: only "/v1/KIND" counts.
        self.path = self.path[self.path.find("/v1/"):]
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            body = json.loads(raw)
        except ValueError:
            body = raw.decode("latin-1")
        with open(sys.argv[3], "a") as log:
            log.write(json.dumps({"path": self.path, "body": body, "raw": raw.decode("latin-1")}) + "\n")
        with open(sys.argv[4]) as f:
            answers = json.load(f)
        model = body.get("model", "") if isinstance(body, dict) else ""
        chosen = None
        for answer in answers.get(self.path + ":" + model, []) + answers.get(self.path, []):
            lacks = answer.get("if_lacks")
            if lacks and isinstance(body, dict) and lacks in body:
                continue
            chosen = answer
            break
        if chosen is None:
            chosen = {"status": 404, "body": {"error": "not_found", "message": "unbekannt"}}
        if "redirect" in chosen:
            self.send_response(302)
            self.send_header("Location", chosen["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "huge" in chosen:
            size = chosen["huge"]
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b" " * 65536
            try:
                while size > 0:
                    self.wfile.write(chunk[:size])
                    size -= len(chunk)
            except OSError:
                pass
            return
        data = chosen["body"].encode() if isinstance(chosen["body"], str) else json.dumps(chosen["body"]).encode()
        self.send_response(chosen.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


if __name__ == "__main__":
    serve(Handler, sys.argv[1], sys.argv[2])
