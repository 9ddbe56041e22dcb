"""Injected misbehaviour: rules matched by request path, each turning the real answer into a bad one.

A rule is plain data; `shape` applies one to a response. New kinds of fault only
need an entry in FIELDS and a few lines in `shape`.
"""

import copy
import itertools
import json
import struct
import threading
import zlib
from http import HTTPStatus

from .web import HttpError, Response

# field -> (accepted JSON types, extra check or None)
FIELDS = {
    "path": (str, lambda v: v.startswith("/")),
    "status": (int, lambda v: 100 <= v <= 599),
    "delay": ((int, float), lambda v: 0 <= v <= 3600),
    "body": (str, None),
    "redirect": (str, None),
    "drop": (str, lambda v: v in ("before-headers", "mid-body")),
    "content_type": (str, None),
    "announce": (int, lambda v: v >= 0),
    "times": (int, lambda v: v >= 1),
    "paging": (str, lambda v: v in PAGING),
    "padding": (int, lambda v: 0 <= v <= MAX_PADDING),
}

# Paging that never ends, each in its own way (see `_repage`).
PAGING = ("fresh-cursor", "absurd-total", "endless")
ABSURD_PAGES = 10 ** 15

# Looks like the start of a real answer, so a client that sniffs the first bytes is not let off.
MALFORMED_BODY = b'{"data": [{"id": 1, "title": "Broken" "status": }], "meta": '


def _retyped(value):
    """Every JSON integer written as its digits in a string: the mistake of a
    server that serialises ids as text. Booleans stay what they are."""
    if isinstance(value, dict):
        return {k: _retyped(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_retyped(v) for v in value]
    if isinstance(value, int) and not isinstance(value, bool):
        return str(value)
    return value


def _with_wrong_types(body):
    try:
        document = json.loads(body)
    except (ValueError, UnicodeDecodeError):
        return body  # only JSON answers have types to get wrong
    return json.dumps(_retyped(document), ensure_ascii=False).encode("utf-8")


BOMB_PADDING = 80 * 1024 * 1024
MAX_PADDING = 1 << 40
BOMB_BLOCK = 1024 * 1024
# body -> (Content-Encoding, zlib's wbits: 31 a gzip stream, 15 a zlib one as HTTP's deflate is)
BOMBS = {"gzip-bomb": ("gzip", 31), "deflate-bomb": ("deflate", 15)}
CUT_BYTES = 12


def _bomb(body, wbits, padding):
    """`body` compressed, then `padding` bytes of white space in the same stream: valid JSON once
    inflated, about a thousandth of that on the wire. Made as it is sent, so gigabytes cost the
    server nothing: after a full flush a block of white space always packs to the same bytes, so
    it is packed once and repeated, and the checksum of the trailer is kept by hand."""
    packer = zlib.compressobj(9, zlib.DEFLATED, wbits)
    gzip = wbits > 15
    checksum = zlib.crc32 if gzip else zlib.adler32
    check = checksum(body)
    yield packer.compress(body) + packer.flush(zlib.Z_FULL_FLUSH)
    block = b" " * BOMB_BLOCK
    packed_block = None
    pending = []
    left = padding
    while left:
        if left >= BOMB_BLOCK:
            piece = block
            if packed_block is None:
                packed_block = packer.compress(block) + packer.flush(zlib.Z_FULL_FLUSH)
            packed = packed_block
        else:
            piece = b" " * left
            packed = packer.compress(piece) + packer.flush(zlib.Z_FULL_FLUSH)
        check = checksum(piece, check)
        left -= len(piece)
        pending.append(packed)
        if len(pending) == 16:  # chunks of about 16 kB
            yield b"".join(pending)
            pending = []
    if gzip:
        trailer = struct.pack("<II", check, (len(body) + padding) & 0xFFFFFFFF)
    else:
        trailer = struct.pack(">I", check)
    end = packer.flush(zlib.Z_FINISH)
    yield b"".join(pending) + end[:-len(trailer)] + trailer


def _endless_json():
    yield b'{"data": ['
    for first in itertools.count(1, 64):
        yield b"".join(b'{"id": %d, "title": "Endless ticket %d", "status": "todo"},' % (i, i)
                       for i in range(first, first + 64))


def _first_page(request):
    """The same request asking for the first page (page 1, no cursor)."""
    first = copy.copy(request)
    first.query = [(k, v) for k, v in request.query if k not in ("page", "cursor")] + [("page", "1")]
    return first


def _repage(body, kind, asked_page, cursor):
    """A JSON answer whose paging leads on for ever: "fresh-cursor" empties `data` and hands out
    a cursor never sent before; "absurd-total" claims 10^15 pages in every pagination of `meta`;
    "endless" (an answer made for page 1) reports the page asked for, out of 10^15."""
    try:
        document = json.loads(body)
    except (ValueError, UnicodeDecodeError):
        return body
    meta = document.get("meta") if isinstance(document, dict) else None
    if not isinstance(meta, dict):
        return body
    paginations = [meta.get("pagination")] + list((meta.get("board_pagination") or {}).values())
    paginations = [p for p in paginations if isinstance(p, dict)]
    if kind == "fresh-cursor":
        if isinstance(document.get("data"), list):
            document["data"] = []
        for p in paginations:
            p["next_cursor"] = cursor
    else:
        for p in paginations:
            p["total_pages"] = ABSURD_PAGES
            if kind == "endless":
                p["current_page"] = asked_page
    return json.dumps(document, ensure_ascii=False).encode("utf-8")


class Fault:
    def __init__(self, fault_id, rule):
        self.id = fault_id
        self.rule = rule
        self.path = rule["path"]
        self.remaining = rule.get("times")  # None: until cleared
        self._cursors = itertools.count(1)

    def matches(self, path):
        if self.path.endswith("*"):
            return path.startswith(self.path[:-1])
        return path == self.path

    @property
    def delay(self):
        return self.rule.get("delay") or 0

    @property
    def drop_before_headers(self):
        return self.rule.get("drop") == "before-headers"

    def shape(self, real, request=None):
        """The answer to send instead; `real` makes the normal answer if it is needed (for
        another request, when given one)."""
        rule = self.rule
        status = rule.get("status")
        if "redirect" in rule:
            code = status if status and 300 <= status < 400 else 302
            response = Response.json({"redirect": rule["redirect"]}, code)
            response.headers.append(("Location", rule["redirect"]))
        elif status is not None:
            if status in (204, 304) or status < 200:
                response = Response(status, b"", None)
            elif status < 400:
                response = Response.json({"status": HTTPStatus(status).phrase}, status)
            else:
                response = Response.error(status)
        elif rule.get("paging") in ("endless", "fresh-cursor") and request is not None:
            # Answered as the first page: a cursor of our own making means nothing to the service.
            response = real(_first_page(request))
        else:
            response = real()

        paging = rule.get("paging")
        if paging and status is None and "redirect" not in rule:
            asked = request.arg("page", "1") if request is not None else "1"
            response.body = _repage(response.body, paging, int(asked) if asked.isdigit() else 1,
                                    f"fresh-{self.id}-{next(self._cursors)}")

        body = rule.get("body")
        if body == "malformed":
            response.body = MALFORMED_BODY
        elif body == "truncated":
            response.delivery = "truncated"
        elif body == "wrong-types":
            response.body = _with_wrong_types(response.body)
        elif body == "empty":
            response.body = b""
            if status is None:
                response.status = 200
        elif body == "gzip-cut":
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            packed = packer.compress(response.body) + packer.flush()
            # Without its trailer and the last bytes of data: a stream that never ends.
            response.body = packed[:-CUT_BYTES]
            response.headers.append(("Content-Encoding", "gzip"))
        elif body in BOMBS:
            encoding, wbits = BOMBS[body]
            response.headers.append(("Content-Encoding", encoding))
            response.delivery = "stream"
            response.stream = _bomb(response.body, wbits, rule.get("padding", BOMB_PADDING))
        elif body == "endless":
            if status is None:
                response.status = 200
            response.delivery = "stream"
            response.stream = _endless_json()
        elif body is not None:
            response.body = body.encode("utf-8")

        if "content_type" in rule:
            response.content_type = rule["content_type"]
        if "announce" in rule:
            response.announced_length = rule["announce"]
        if rule.get("drop") == "mid-body":
            response.delivery = "abort"
        return response

    def describe(self):
        return {"id": self.id, **self.rule, "remaining": self.remaining}


def validate(rule):
    if not isinstance(rule, dict):
        raise HttpError(400, "a fault is a JSON object")
    for name, value in rule.items():
        if name not in FIELDS:
            raise HttpError(400, f"unknown fault field: {name}")
        types, check = FIELDS[name]
        # JSON true/false arrive as bool, which Python counts as int.
        if isinstance(value, bool) or not isinstance(value, types) or (check and not check(value)):
            raise HttpError(400, f"bad value for fault field {name}: {json.dumps(value)}")
    if "path" not in rule:
        raise HttpError(400, "a fault needs a path")
    return rule


class FaultTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = []
        self._ids = itertools.count(1)

    def add(self, rule):
        validate(rule)
        with self._lock:
            fault = Fault(next(self._ids), rule)
            self._faults.append(fault)
            return fault.id

    def clear(self):
        with self._lock:
            self._faults.clear()

    def describe(self):
        with self._lock:
            return [f.describe() for f in self._faults]

    def take(self, path):
        """The oldest rule matching `path`, using up one of its `times`."""
        with self._lock:
            for fault in self._faults:
                if fault.matches(path):
                    if fault.remaining is not None:
                        fault.remaining -= 1
                        if fault.remaining == 0:
                            self._faults.remove(fault)
                    return fault
        return None
