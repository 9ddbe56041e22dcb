"""Attachment files on both origins, and redirect chains that hop between them.

GET /files/NAME  a generated file chosen by NAME's extension: .png, .jpg/.jpeg (real
                 images), .html (a sign-in page, as a broken storage link would give).
                 On the API origin (127.0.0.1, localhost) it needs the session cookie
                 like the API; on 127.0.0.2 it is public, like a storage host with
                 signed URLs. Query: w, h (pixels, default 2x2), bytes (pad the file
                 to exactly that size), type (Content-Type sent instead; empty: none),
                 announce (Content-Length sent instead; larger than the body: the
                 connection closes after the body), endless=1 (chunked, never ends).
GET /r/N/NAME    N redirects, then /files/NAME with the same query less via and code.
                 Each hop goes to the other origin with an absolute Location; with
                 via=same it stays and uses relative references.
                 code=301|302|303|307|308 (default 302).
"""

import struct
import zlib
from urllib.parse import urlencode

from . import api
from .web import HttpError, Response, Router

PREFIXES = ("/files/", "/r/")
API_HOST = "127.0.0.1"
OTHER_HOST = "127.0.0.2"
REDIRECT_CODES = (301, 302, 303, 307, 308)
REDIRECT_ARGS = ("via", "code")
MAX_PIXELS = 4096 * 4096
MAX_BYTES = 256 * 1024 * 1024
HTML_PAGE = b"<!DOCTYPE html><html><body><p>Please sign in.</p></body></html>\n"

router = Router()


# --- images --------------------------------------------------------------------

def _png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rgb=(0x0A, 0x84, 0xFF), pad_to=None):
    """A real RGB PNG; pad_to makes it exactly that many bytes with a tEXt chunk."""
    row = b"\x00" + bytes(rgb) * width  # filter type 0 per row
    head = b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    tail = _png_chunk(b"IDAT", zlib.compress(row * height)) + _png_chunk(b"IEND", b"")
    if pad_to is None:
        return head + tail
    keyword = b"Comment\x00"
    filler = pad_to - len(head) - len(tail) - 12 - len(keyword)
    if filler < 0:
        raise HttpError(400, f"a {width}x{height} PNG needs at least {len(head) + len(tail) + 20} bytes")
    return head + _png_chunk(b"tEXt", keyword + b"x" * filler) + tail


# Luminance DC table of ITU T.81 Annex K.3; the AC table holds only end-of-block,
# which is all a picture of one flat grey needs.
_DC_BITS = (0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0)
_DC_VALUES = tuple(range(12))
_AC_BITS = (1,) + (0,) * 15
_AC_VALUES = (0,)


def _huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length, count in enumerate(bits, 1):
        for _ in range(count):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def _segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg(width, height, grey=0x80 + 0x30, pad_to=None):
    """A real baseline greyscale JPEG of one flat grey; pad_to adds COM segments."""
    dc, ac = _huffman_codes(_DC_BITS, _DC_VALUES), _huffman_codes(_AC_BITS, _AC_VALUES)
    bits = []

    def put(code, length):
        bits.extend((code >> i) & 1 for i in range(length - 1, -1, -1))

    # With every quantiser 8, a flat block's quantised DC is its level minus 128.
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    previous = 0
    for _ in range(blocks):
        diff, previous = (grey - 128) - previous, grey - 128
        size = abs(diff).bit_length()
        put(*dc[size])
        if size:
            put(diff if diff > 0 else diff + (1 << size) - 1, size)
        put(*ac[0])
    bits.extend([1] * (-len(bits) % 8))
    scan = bytearray()
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        scan.append(byte)
        if byte == 0xFF:
            scan.append(0)  # byte stuffing

    jfif = _segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    body = b"".join([
        _segment(0xDB, b"\x00" + b"\x08" * 64),
        _segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00"),
        _segment(0xC4, b"\x00" + bytes(_DC_BITS) + bytes(_DC_VALUES)),
        _segment(0xC4, b"\x10" + bytes(_AC_BITS) + bytes(_AC_VALUES)),
        _segment(0xDA, b"\x01\x01\x00\x00\x3f\x00"),
    ]) + bytes(scan) + b"\xff\xd9"
    if pad_to is None:
        return b"\xff\xd8" + jfif + body
    comments, missing = [], pad_to - 2 - len(jfif) - len(body)
    while missing > 0:
        if missing < 4:
            raise HttpError(400, "cannot pad a JPEG by fewer than 4 bytes")
        size = min(missing, 65535 + 2)
        if 0 < missing - size < 4:
            size -= 4  # leave room for one more segment
        comments.append(_segment(0xFE, b"x" * (size - 4)))
        missing -= size
    if missing < 0:
        raise HttpError(400, f"a {width}x{height} JPEG needs at least {pad_to - missing} bytes")
    return b"\xff\xd8" + jfif + b"".join(comments) + body


# --- routes --------------------------------------------------------------------

def _host(request):
    """(host name, port) from the Host header."""
    host = (request.header("Host") or "").lower()
    name, sep, port = host.rpartition(":")
    return (name, port) if sep and port.isdigit() else (host, None)


def _size_arg(request, name, default, maximum, minimum=0):
    value = request.int_arg(name, default, minimum=minimum)
    if value > maximum:
        raise HttpError(400, f"{name} must be at most {maximum}")
    return value


def _endless(first):
    yield first
    filler = b"\x00" * 65536
    while True:
        yield filler


@router.route("GET", "/files/<name>")
def serve_file(app, request, name):
    if _host(request)[0] != OTHER_HOST:
        api.check_session(app.fixture, request)
    width = _size_arg(request, "w", 2, 4096, minimum=1)
    height = _size_arg(request, "h", 2, 4096, minimum=1)
    if width * height > MAX_PIXELS:
        raise HttpError(400, f"at most {MAX_PIXELS} pixels")
    pad_to = _size_arg(request, "bytes", 0, MAX_BYTES) if request.arg("bytes") else None

    extension = name.rpartition(".")[2].lower()
    if extension == "png":
        body, content_type = png(width, height, pad_to=pad_to), "image/png"
    elif extension in ("jpg", "jpeg"):
        body, content_type = jpeg(width, height, pad_to=pad_to), "image/jpeg"
    elif extension == "html":
        body, content_type = HTML_PAGE, "text/html; charset=utf-8"
    else:
        raise HttpError(404, "Not found")

    override = request.arg("type")
    if override is not None:
        content_type = override or None
    response = Response(200, body, content_type)
    if request.arg("endless") == "1":
        response.delivery, response.stream = "stream", _endless(body)
    announce = request.arg("announce")
    if announce:
        response.announced_length = _size_arg(request, "announce", 0, MAX_BYTES)
    return response


@router.route("GET", "/r/<count>/<name>")
def redirect(app, request, count, name):
    try:
        count = int(count)
    except ValueError:
        raise HttpError(404, "Not found") from None
    code = request.int_arg("code", 302)
    via = request.arg("via", "other")
    if count < 1 or code not in REDIRECT_CODES or via not in ("other", "same"):
        raise HttpError(400, "need /r/N/NAME with N >= 1, code 301|302|303|307|308, via other|same")
    query = urlencode(request.query)
    final_query = urlencode([(k, v) for k, v in request.query if k not in REDIRECT_ARGS])
    if count > 1:
        target = f"{count - 1}/{name}" + (f"?{query}" if query else "")
    else:
        target = f"/files/{name}" + (f"?{final_query}" if final_query else "")

    if via == "same":
        # Bare relative from /r/N/NAME to /r/N-1/NAME, path-absolute for the last hop.
        location = f"../{target}" if count > 1 else target
    else:
        host, port = _host(request)
        other = API_HOST if host == OTHER_HOST else OTHER_HOST
        path = f"/r/{target}" if count > 1 else target
        location = f"https://{other}:{port}{path}" if port else f"https://{other}{path}"
    response = Response.json({"redirect": location}, code)
    response.headers.append(("Location", location))
    return response
