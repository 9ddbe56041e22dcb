"""HTTPS listeners: TLS per connection, HTTP/1.1 keep-alive, and the byte-level fault deliveries."""

import select
import socket
import socketserver
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from .web import HttpError, Request, Response

HANDSHAKE_TIMEOUT = 10
IDLE_TIMEOUT = 120
MAX_BODY = 64 * 1024 * 1024
ADDRESSES = ("127.0.0.1", "127.0.0.2")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "fake-orvo/1"
    sys_version = ""
    timeout = IDLE_TIMEOUT  # also bounds a blocked write to a client that stopped reading

    def log_message(self, format, *args):
        pass  # stderr is kept for real crashes

    def handle(self):
        try:
            super().handle()
        except OSError:
            # The client hung up, timed out or broke TLS: routine for a fault injector.
            self.close_connection = True

    def send_error(self, code, message=None, explain=None):
        # Protocol-level errors from the base class, in the same JSON shape as ours.
        self.close_connection = True
        response = Response.error(code, message)
        response.headers.append(("Connection", "close"))
        self._deliver(response)

    def _read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            return self._read_chunked()
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            length = int(length)
            if not 0 <= length <= MAX_BODY:
                raise ValueError
        except ValueError:
            raise HttpError(400, "bad Content-Length") from None
        body = self.rfile.read(length)
        if len(body) < length:
            raise ConnectionResetError("client went away mid-body")
        return body

    def _read_chunked(self):
        parts, total = [], 0
        while True:
            line = self.rfile.readline(1024)
            try:
                size = int(line.split(b";")[0].strip(), 16)
            except ValueError:
                raise HttpError(400, "bad chunked body") from None
            if size == 0:
                while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                    pass  # trailers
                return b"".join(parts)
            total += size
            if total > MAX_BODY:
                raise HttpError(413)
            parts.append(self.rfile.read(size))
            self.rfile.readline(1024)

    def _dispatch(self):
        try:
            body = self._read_body()
        except HttpError as e:
            self.send_error(e.status, e.message)
            return
        request = Request(self.command, self.path, list(self.headers.items()), body)
        app = self.server.app
        if app.is_control(request):
            self._deliver(app.control(request))
            return
        # Logged first, so a request whose client gives up during a delay still shows.
        entry = app.log.add(request)
        fault = app.faults.take(request.path)
        if fault is None:
            self._deliver(app.answer(request))
            return
        if fault.delay and self._client_leaves_within(fault.delay):
            app.log.mark_abandoned(entry)
            self.close_connection = True
            return
        if fault.drop_before_headers:
            self._abort()
            return
        self._deliver(fault.shape(lambda asked=request: app.answer(asked), request))

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = _dispatch

    def _client_leaves_within(self, seconds):
        """Waits out a delay (only this connection's thread waits); True when the
        client closed the connection meanwhile. A client waiting for this answer
        sends nothing more, so anything readable is its close."""
        deadline = time.monotonic() + seconds
        while (remaining := deadline - time.monotonic()) > 0:
            readable, _, _ = select.select([self.connection], [], [], remaining)
            if readable:
                return True
        return False

    def _deliver(self, response):
        no_body = response.status < 200 or response.status in (204, 304)
        self.send_response(response.status)
        if response.content_type and not no_body:
            self.send_header("Content-Type", response.content_type)
        for name, value in response.headers:
            self.send_header(name, value)

        if response.delivery == "stream":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            # An endless stream ends only when a write fails because the client is gone.
            for chunk in response.stream:
                if chunk:  # an empty chunk would end the body
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
            return

        body = b"" if no_body else response.body
        announced = len(body) if response.announced_length is None else response.announced_length
        if not no_body:
            self.send_header("Content-Length", str(announced))
        self.end_headers()
        if response.delivery == "full":
            self.wfile.write(body[:announced])
            if announced > len(body):
                self._close_cleanly()  # the client is left waiting for the rest
        elif response.delivery == "truncated":
            self.wfile.write(body[:len(body) // 2])
            self._close_cleanly()
        elif response.delivery == "abort":
            self.wfile.write(body[:len(body) // 2])
            self._abort()

    def _close_cleanly(self):
        # A proper TLS close_notify: only the Content-Length tells the client it was cut short.
        self.close_connection = True
        try:
            self.connection.settimeout(1)
            self.connection.unwrap()
        except OSError:
            pass

    def _abort(self):
        # TCP close without TLS close_notify, as when a server process dies.
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class TLSServer(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False  # endless-body threads must not hold up shutdown
    request_queue_size = 64

    def __init__(self, address, app, ssl_context):
        self.app = app
        self.ssl_context = ssl_context
        super().__init__(address, Handler)

    def server_bind(self):
        # HTTPServer.server_bind does a reverse DNS lookup we neither need nor can rely on.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def finish_request(self, request, client_address):
        # The handshake runs here, in the connection's own thread, so one slow or
        # broken client cannot stall accept() for everybody else.
        request.settimeout(HANDSHAKE_TIMEOUT)
        # Headers and body go out as separate writes: without this, Nagle's
        # algorithm holds the body back until the client's delayed ACK (40 ms).
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self._refuse_plain_http(request):
            return
        try:
            conn = self.ssl_context.wrap_socket(request, server_side=True)
        except OSError:
            return
        try:
            self.RequestHandlerClass(conn, client_address, self)
        finally:
            self.shutdown_request(conn)

    def _refuse_plain_http(self, request):
        """Logs and refuses a request sent without TLS, so tests can see that none is made."""
        try:
            head = request.recv(8192, socket.MSG_PEEK)
        except OSError:
            return False
        if not head or head[0] == 0x16:  # a TLS handshake record, or nothing yet
            return False
        lines = head.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3 or not parts[2].startswith("HTTP/"):
            return False  # not HTTP either: the handshake fails as it would
        headers = []
        for line in lines[1:]:
            if not line:
                break
            name, _, value = line.partition(":")
            headers.append((name.strip(), value.strip()))
        self.app.log.add(Request(parts[0], parts[1], headers), scheme="http")
        try:
            request.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        except OSError:
            pass
        return True

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)


def make_ssl_context(certs, leaf=None):
    """TLS with the server certificate, or with `leaf` (another one for the server key)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(leaf or certs.server), str(certs.server_key))
    # Say so explicitly: clients that offer h2 (Qt does by default) settle on HTTP/1.1.
    context.set_alpn_protocols(["http/1.1"])
    return context


def bind_origins(port, app, ssl_context, attempts=10):
    """Listeners on 127.0.0.1 and 127.0.0.2 sharing one port number."""
    for attempt in range(attempts):
        first = TLSServer((ADDRESSES[0], port), app, ssl_context)
        chosen = first.server_address[1]
        try:
            second = TLSServer((ADDRESSES[1], chosen), app, ssl_context)
        except OSError:
            first.server_close()
            # A free port on one address may be taken on the other; only worth
            # another try when the OS is choosing.
            if port != 0 or attempt == attempts - 1:
                raise
            continue
        return chosen, [first, second]
