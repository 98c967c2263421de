'''A forecast service of the test's own over HTTPS: every GET of /forecast/<position>
answers the JSON document of the file given, and the request line and its Authorization
header are appended to the log file given. Prints its port once it listens.

Usage: forecast_server.py <certificate> <key> <document> <log>
'''

import http.server
import ssl
import sys

certificate, key, document, log = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, 'a', encoding='utf-8') as out:
            out.write(f'{self.path}\t{self.headers.get("Authorization", "")}\n')
        if not self.path.startswith('/forecast/'):
            self.send_error(404)
            return
        with open(document, 'rb') as f:
            body = f.read()
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
