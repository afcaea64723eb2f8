#!/usr/bin/python3
"""A static https server for the tests of the updater's download: one folder, one certificate.
  https-server.py start STATE_DIR FOLDER ADDRESS PORT CERT KEY
  https-server.py stop STATE_DIR
"""
import http.server
import os
import signal
import socket
import ssl
import sys
import time


def start(state, folder, address, port, cert, key):
    os.makedirs(state, exist_ok=True)
    os.makedirs(folder, exist_ok=True)
    pid = os.fork()
    if pid:
        with open(os.path.join(state, "server.pid"), "w") as f:
            f.write(str(pid))
        for _ in range(100):
            try:
                socket.create_connection((address, int(port)), timeout=0.2).close()
                return 0
            except OSError:
                time.sleep(0.1)
        print("the https server did not start", file=sys.stderr)
        return 1
    os.setsid()
    log = open(os.path.join(state, "server.log"), "a")
    os.dup2(log.fileno(), 1)
    os.dup2(log.fileno(), 2)
    handler = lambda *a, **k: http.server.SimpleHTTPRequestHandler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer((address, int(port)), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


def stop(state):
    path = os.path.join(state, "server.pid")
    if os.path.exists(path):
        try:
            os.kill(int(open(path).read()), signal.SIGTERM)
        except (ProcessLookupError, ValueError):
            pass
        os.remove(path)
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["start"] and len(sys.argv) == 8:
        sys.exit(start(*sys.argv[2:]))
    if sys.argv[1:2] == ["stop"] and len(sys.argv) == 3:
        sys.exit(stop(sys.argv[2]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
