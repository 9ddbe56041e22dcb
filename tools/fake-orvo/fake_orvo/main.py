"""Command line: fake-orvo --state DIR [--port 0] [--fixture FILE]."""

import argparse
import datetime
import json
import os
import signal
import sys
import threading
from pathlib import Path

from .app import App
from .certs import BAD_KINDS, CertificateError, ensure_bad_certificate, ensure_certificates
from .fixture import Fixture, FixtureError, shift_dates_to
from .server import bind_origins, make_ssl_context

DEMO_FIXTURE = Path(__file__).resolve().parent.parent / "demo-fixture.json"


class _Stop(Exception):
    pass


def _stop(signum, frame):
    raise _Stop()


def _write_atomically(path: Path, text):
    # Readers poll for this file: they must never see it half written.
    tmp = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    with open(tmp, "w") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="fake-orvo",
                                     description="Stand-in Orvo HTTPS server for tests and demos.")
    parser.add_argument("--state", required=True, type=Path,
                        help="folder for certificates and ready.json (created if missing)")
    parser.add_argument("--port", type=int, default=0,
                        help="port for both 127.0.0.1 and 127.0.0.2 (0: any free one)")
    parser.add_argument("--fixture", type=Path, default=None,
                        help=f"JSON fixture to serve (default: {DEMO_FIXTURE.name})")
    parser.add_argument("--certificate-kind", choices=("valid",) + BAD_KINDS, default="valid",
                        help="serve a certificate clients must refuse: self-signed (not from ca.pem), "
                             "expired (from ca.pem) or wrong-host (from ca.pem, for another host name)")
    parser.add_argument("--dates-from-today", action="store_true",
                        help="move every date of the fixture by whole days so that its newest change is "
                             "today's (the demo's board keeps its look; tests keep the dates as written)")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="stop when standard input closes (the starting process is gone)")
    return parser.parse_args(argv)


def _stop_when_stdin_closes():
    # A test that crashes never stops its server; its end closes our stdin.
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    os.kill(os.getpid(), signal.SIGTERM)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    state = args.state.resolve()
    state.mkdir(parents=True, exist_ok=True)
    ready = state / "ready.json"
    ready.unlink(missing_ok=True)  # a leftover would announce a server that is gone

    try:
        fixture = Fixture.from_file(args.fixture or DEMO_FIXTURE)
        if args.dates_from_today:
            shift_dates_to(fixture.data, datetime.date.today())
        certs = ensure_certificates(state)
        leaf = None
        if args.certificate_kind != "valid":
            leaf = ensure_bad_certificate(state, certs, args.certificate_kind)
        context = make_ssl_context(certs, leaf)
        port, servers = bind_origins(args.port, App(fixture), context)
    except (FixtureError, CertificateError) as e:
        print(f"fake-orvo: {e}", file=sys.stderr)
        return 2
    except OSError as e:
        print(f"fake-orvo: cannot listen on port {args.port}: {e.strerror or e}", file=sys.stderr)
        return 1
    for server in servers:
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                         name=f"serve-{server.server_address[0]}", daemon=True).start()
    # Only now: shutdown() would wait forever on a server that never started serving.
    signal.signal(signal.SIGTERM, _stop)
    signal.signal(signal.SIGINT, _stop)
    if args.exit_with_stdin:
        threading.Thread(target=_stop_when_stdin_closes, name="stdin-watch", daemon=True).start()
    try:
        # The API origin is an address, not localhost: where localhost names ::1
        # as well (Debian's /etc/hosts), Qt 6.4 races both families and then
        # reports a dropped connection as a time-out, so the connection
        # faults would not end the same way on every machine.
        origins = [f"https://127.0.0.1:{port}", f"https://127.0.0.2:{port}"]
        api_url = f"{origins[0]}/api/v1"
        _write_atomically(ready, json.dumps({
            "port": port, "pid": os.getpid(), "ca": str(certs.ca.resolve()),
            "api_url": api_url, "origins": origins,
        }, indent=2) + "\n")
        print(f"fake-orvo ready {api_url}", flush=True)
        while True:
            signal.pause()
    except _Stop:
        pass
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        for server in servers:
            server.shutdown()
            server.server_close()
        ready.unlink(missing_ok=True)
    if args.exit_with_stdin:
        # The stdin watcher still blocks in read(); ending the interpreter
        # normally would trip over its lock.
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(0)
    return 0
