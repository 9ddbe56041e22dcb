"""The release feed: one JSON document at FEED_PATH whose status and body a test sets.

It is not part of the Orvo API, so it needs no cookie. Its requests are logged
and fault rules apply to them like to any other path (a redirect fault on
another path leads a client here, for example).
"""

import json
import threading

from .web import JSON_TYPE, HttpError, Response, Router

PREFIX = "/feed/"
FEED_PATH = "/feed/release.json"
CONTROL_PATH = "/_control/feed"

SETTING_FIELDS = {"status", "record", "body", "content_type", "headers"}


class ReleaseFeed:
    """The current answer, replaced whole; None until a test sets one (answered 404)."""

    def __init__(self):
        self._lock = threading.Lock()
        self._setting = None

    def set(self, setting):
        with self._lock:
            self._setting = setting

    def current(self):
        with self._lock:
            return self._setting


def parse_setting(data):
    """{"status": 200, "record": <any JSON>} or {"status": 200, "body": "raw text"},
    with optional "content_type" (null: none sent) and "headers": [[name, value], ...]."""
    if not isinstance(data, dict):
        raise HttpError(400, "a feed setting is a JSON object")
    unknown = set(data) - SETTING_FIELDS
    if unknown:
        raise HttpError(400, f"unknown feed field: {sorted(unknown)[0]}")
    status = data.get("status", 200)
    # JSON true/false arrive as bool, which Python counts as int.
    if isinstance(status, bool) or not isinstance(status, int) or not 200 <= status <= 599:
        raise HttpError(400, "status must be an integer from 200 to 599")
    if ("record" in data) == ("body" in data):
        raise HttpError(400, "give exactly one of record and body")
    if "body" in data:
        if not isinstance(data["body"], str):
            raise HttpError(400, "body must be a string")
        body = data["body"].encode("utf-8")
    else:
        body = json.dumps(data["record"], ensure_ascii=False).encode("utf-8")
    content_type = data.get("content_type", JSON_TYPE)
    if content_type is not None and not isinstance(content_type, str):
        raise HttpError(400, "content_type must be a string or null")
    headers = data.get("headers", [])
    if not (isinstance(headers, list) and all(
            isinstance(h, list) and len(h) == 2 and all(isinstance(p, str) for p in h) for h in headers)):
        raise HttpError(400, "headers must be a list of [name, value] strings")
    return {"status": status, "body": body, "content_type": content_type,
            "headers": [tuple(h) for h in headers]}


router = Router()


@router.route("GET", FEED_PATH)
def get_release(app, request):
    setting = app.feed.current()
    if setting is None:
        raise HttpError(404, "Not found")
    return Response(setting["status"], setting["body"], setting["content_type"], list(setting["headers"]))


def put_setting(app, request):
    app.feed.set(parse_setting(request.json()))
    return Response.no_content()


def get_setting(app, request):
    setting = app.feed.current()
    if setting is None:
        return Response.json(None)
    return Response.json({"status": setting["status"], "body": setting["body"].decode("utf-8"),
                          "content_type": setting["content_type"],
                          "headers": [list(h) for h in setting["headers"]]})


def delete_setting(app, request):
    app.feed.set(None)
    return Response.no_content()


def add_control_routes(control):
    control.add("PUT", CONTROL_PATH, put_setting)
    control.add("GET", CONTROL_PATH, get_setting)
    control.add("DELETE", CONTROL_PATH, delete_setting)
