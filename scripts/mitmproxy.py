#!/usr/bin/python3
"""A man in the middle of a MariaDB link, for the link's tests: it records every byte a client
sends it (decrypted, where it gets to decrypt) and never relays a login.

  mitmproxy.py MODE --listen HOST:PORT --upstream HOST:PORT --record FILE
               [--cert PEM --key PEM]

It takes the real server's greeting from UPSTREAM, then:
  strip-tls   passes the greeting on with the TLS capability removed and records what follows
  tls         keeps the greeting, takes the client's TLS request and answers the TLS handshake
              with CERT/KEY (a certificate the client should refuse), recording what it decrypts
  clear-auth  keeps the greeting, records the client's login and asks it to switch to the
              clear-text plugin (which hands the password over as it is), recording the answer

One line "ready" on standard output once it listens; it serves clients one after another until
killed. The record file gets every client's bytes appended.
"""

import argparse
import socket
import ssl
import struct

CLIENT_SSL = 0x0800


def read_packet(sock):
    """One protocol packet (header and payload), or b"" when the peer closed."""
    header = b""
    while len(header) < 4:
        chunk = sock.recv(4 - len(header))
        if not chunk:
            return b""
        header += chunk
    length = header[0] | header[1] << 8 | header[2] << 16
    payload = b""
    while len(payload) < length:
        chunk = sock.recv(length - len(payload))
        if not chunk:
            return header + payload
        payload += chunk
    return header + payload


def greeting(upstream):
    host, port = upstream.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as server:
        return bytearray(read_packet(server))


def without_tls(packet):
    """The greeting with CLIENT_SSL cleared in the lower capability flags."""
    payload = packet[4:]
    # protocol version, server version (NUL-terminated), thread id, 8 bytes of scramble, a filler
    at = payload.index(0, 1) + 1 + 4 + 8 + 1
    flags = struct.unpack_from("<H", payload, at)[0] & ~CLIENT_SSL
    struct.pack_into("<H", payload, at, flags)
    return packet[:4] + payload


def record_rest(sock, out):
    sock.settimeout(10)
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return
            out.write(data)
            out.flush()
    except (OSError, ssl.SSLError):
        return


def serve(client, args, out):
    hello = greeting(args.upstream)
    if args.mode == "strip-tls":
        client.sendall(without_tls(hello))
        record_rest(client, out)
    elif args.mode == "tls":
        client.sendall(hello)
        request = read_packet(client)  # the client's TLS request: capabilities only
        out.write(request)
        out.flush()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        try:
            secured = context.wrap_socket(client, server_side=True)
        except (OSError, ssl.SSLError):
            return
        record_rest(secured, out)
    else:  # clear-auth
        client.sendall(hello)
        login = read_packet(client)
        out.write(login)
        out.flush()
        sequence = (login[3] + 1) & 0xFF if login else 2
        switch = b"\xfe" + b"mysql_clear_password\x00"
        client.sendall(struct.pack("<I", len(switch))[:3] + bytes([sequence]) + switch)
        record_rest(client, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["strip-tls", "tls", "clear-auth"])
    parser.add_argument("--listen", required=True)
    parser.add_argument("--upstream", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    host, port = args.listen.rsplit(":", 1)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((host, int(port)))
    listener.listen(8)
    print("ready", flush=True)
    with open(args.record, "ab") as out:
        while True:
            client, _ = listener.accept()
            with client:
                try:
                    serve(client, args, out)
                except OSError:
                    pass


if __name__ == "__main__":
    main()
