#!/usr/bin/env python3
"""An HTTPS upload endpoint for the upload-command test.

POST /up with a multipart form: the form is parsed with Werkzeug's form parser, the
"image" file's name and size are appended as one JSON line to the record file, and the
answer is {"link": "https://files.example/<name>", "size": <bytes>}.

Arguments: certificate, key, record file. Prints the port it listens on, then serves
until it is terminated.
"""
import http.server
import json
import ssl
import sys

from werkzeug.formparser import parse_form_data

CERT, KEY, RECORD = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        if self.path != "/up":
            self.send_error(404)
            return
        environ = {
            "wsgi.input": self.rfile,
            "REQUEST_METHOD": "POST",
            "CONTENT_TYPE": self.headers.get("Content-Type", ""),
            "CONTENT_LENGTH": self.headers.get("Content-Length", "0"),
        }
        _, form, files = parse_form_data(environ)
        image = files.get("image")
        if image is None:
            self.send_error(400, "no image part")
            return
        data = image.read()
        with open(RECORD, "a", encoding="utf-8") as record:
            record.write(json.dumps({"filename": image.filename, "size": len(data)}) + "\n")
        body = json.dumps({"link": "https://files.example/" + image.filename, "size": len(data)}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
