"""Small request/response model and a table-driven router, independent of the socket layer."""

import json
import re
from dataclasses import dataclass, field
from http import HTTPStatus
from typing import Callable, Iterator, Optional
from urllib.parse import parse_qsl, unquote, urlsplit

JSON_TYPE = "application/json; charset=utf-8"


class HttpError(Exception):
    def __init__(self, status, message=None):
        super().__init__(message)
        self.status = status
        self.message = message or HTTPStatus(status).phrase


class Request:
    def __init__(self, method, target, headers, body=b""):
        self.method = method
        self.raw_path = target
        self.headers = headers  # list of (name, value), in the order received
        self.body = body
        split = urlsplit(target)
        self.path = unquote(split.path) or "/"
        # Order and repeats matter (bookmarked_ids[], assignee_id_in[]), so no dict.
        self.query = parse_qsl(split.query, keep_blank_values=True)

    def header(self, name):
        name = name.lower()
        return next((v for k, v in self.headers if k.lower() == name), None)

    def header_all(self, name):
        name = name.lower()
        return [v for k, v in self.headers if k.lower() == name]

    def arg(self, name, default=None):
        return next((v for k, v in self.query if k == name), default)

    def args(self, name):
        return [v for k, v in self.query if k == name]

    def int_arg(self, name, default, minimum=None):
        raw = self.arg(name)
        if raw is None or raw == "":
            return default
        try:
            value = int(raw)
        except ValueError:
            raise HttpError(400, f"{name} must be an integer") from None
        if minimum is not None and value < minimum:
            raise HttpError(400, f"{name} must be at least {minimum}")
        return value

    def json(self):
        try:
            return json.loads(self.body)
        except (ValueError, UnicodeDecodeError):
            raise HttpError(400, "body must be JSON") from None


@dataclass
class Response:
    status: int = 200
    body: bytes = b""
    content_type: Optional[str] = JSON_TYPE
    headers: list = field(default_factory=list)
    # How the bytes leave: "full"; "truncated" (half the announced body, then a clean
    # TLS close); "abort" (half the body, then a TCP close with no TLS close_notify);
    # "stream" (chunked, from `stream`, until the client goes away).
    delivery: str = "full"
    stream: Optional[Iterator[bytes]] = None
    # Content-Length to announce instead of the real one (a full delivery only).
    announced_length: Optional[int] = None

    @classmethod
    def json(cls, obj, status=200):
        return cls(status, json.dumps(obj, ensure_ascii=False).encode("utf-8"))

    @classmethod
    def error(cls, status, message=None):
        return cls.json({"errors": [message or HTTPStatus(status).phrase]}, status)

    @classmethod
    def no_content(cls):
        return cls(204, b"", None)


class Router:
    """Routes are (method, pattern) pairs; `<name>` in a pattern captures one path segment."""

    def __init__(self):
        self._routes = []

    def add(self, method, pattern, handler: Callable):
        regex = re.sub(r"<(\w+)>", r"(?P<\1>[^/]+)", pattern)
        self._routes.append((method, re.compile(f"^{regex}$"), handler))

    def route(self, method, pattern):
        def register(handler):
            self.add(method, pattern, handler)
            return handler
        return register

    def resolve(self, method, path):
        """The handler and its captures, or raises 404/405."""
        allowed = []
        for route_method, regex, handler in self._routes:
            m = regex.match(path)
            if m:
                if route_method == method:
                    return handler, m.groupdict()
                allowed.append(route_method)
        if allowed:
            raise HttpError(405)
        raise HttpError(404, "Not found")
