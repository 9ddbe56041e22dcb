"""End-to-end tests: the real fake-orvo process, over real TLS on loopback."""

import copy
import datetime
import gzip
import http.client
import json
import os
import selectors
import signal
import socket
import ssl
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from pathlib import Path
from urllib.parse import quote, urlencode

HERE = Path(__file__).resolve().parent
SCRIPT = HERE / "fake-orvo"
START_TIMEOUT = 60  # first start makes an RSA CA and server key

COMPACT_KEYS = {"id", "backlog_id", "title", "status", "issue_key", "priority", "assignee_id",
                "assignee_name", "due_date", "comment_count", "progress", "updated_at",
                "attachment_count"}


def cookie_for(token, client):
    return "auth_cookie=" + quote(json.dumps({"access-token": token, "client": client, "uid": "t@x"}))


GOOD_COOKIE = "theme=dark; " + cookie_for("tok", "cli")


def make_fixture():
    # Statuses listed out of position order, tickets out of position order, so
    # both sorts are really exercised. Column sizes: backlog 12, todo 3,
    # in_progress 0, in_review 1, done 4.
    statuses = [
        {"key": "done", "name": "Done", "color": "30D158", "position": 5},
        {"key": "backlog", "name": "Backlog", "color": "8E8E93", "position": 1},
        {"key": "todo", "name": "To Do", "color": "#0A84FF", "position": 2},
        {"key": "in_progress", "name": "In Progress", "color": "FF9F0A", "position": 3},
        {"key": "in_review", "name": "In Review", "color": "BF5AF2", "position": 4},
    ]
    layout = ["backlog"] * 12 + ["todo"] * 3 + ["in_review"] + ["done"] * 4
    tickets = []
    for i, status in enumerate(layout):
        tid = 100 + i
        tickets.append({
            "id": tid, "backlog_id": 53, "title": f"Ticket number {tid}", "status": status,
            "issue_key": f"MOB-{tid + 100}", "priority": "medium",
            "assignee_id": [5, 6, None][i % 3], "assignee_name": [None, "Bob", None][i % 3],
            "due_date": None, "progress": None, "updated_at": "2026-12-18T09:30:00Z",
            "attachments": [], "description": "# Hi", "description_format": "markdown",
            "position": len(layout) - i,  # reverse of fixture order
        })
    tickets[5]["title"] = "Résumé upload fails on iPad"
    comments = [{"id": n, "author_id": 5, "body": f"comment {n}", "body_format": "markdown",
                 "body_html": f"<p>comment {n}</p>", "created_at": "2026-12-01T10:00:00Z",
                 "updated_at": "2026-12-01T10:00:00Z", "deleted_at": None}
                for n in range(25, 0, -1)]
    backlogs = [{"id": i, "name": f"Backlog {i}", "description": None, "project_name": "P",
                 "ticket_count": 0, "can_view": True} for i in (53, 3, 7, 9, 11)]
    return {
        "session": {"access-token": "tok", "client": "cli", "uid": "t@x", "expiry": "4102444800"},
        "backlogs": backlogs,
        "boards": {"53": {"backlog": {"id": 53, "name": "Mobile App", "ticket_statuses": statuses,
                                      "members": [{"user_id": 5, "user_name": "Al", "user_email": "al@x"},
                                                  {"user_id": 6, "user_name": "Bob", "user_email": "bob@x"}]},
                          "tickets": tickets},
                   "88": {"backlog": {"id": 88, "name": "Other", "ticket_statuses": [], "members": []},
                          "tickets": [{"id": 900, "title": "Elsewhere", "status": "x"}]}},
        "comments": {"100": comments, "101": [dict(c, id=c["id"] + 200) for c in comments[:12]]},
    }


class FakeOrvo:
    """One fake-orvo process; answers parsed JSON, or raw bytes when the body is not JSON."""

    def __init__(self, state, fixture_path=None, args=()):
        self.state = Path(state)
        self.stderr = tempfile.TemporaryFile()
        cmd = [sys.executable, str(SCRIPT), "--state", str(state), "--port", "0", *args]
        if fixture_path:
            cmd += ["--fixture", str(fixture_path)]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.stderr, text=True)
        self.ready_line = self._read_ready_line()
        self.ready = json.loads((self.state / "ready.json").read_text())
        self.port = self.ready["port"]
        self.context = ssl.create_default_context(cafile=self.ready["ca"])

    def _read_ready_line(self):
        deadline = time.monotonic() + START_TIMEOUT
        with selectors.DefaultSelector() as sel:
            sel.register(self.proc.stdout, selectors.EVENT_READ)
            while time.monotonic() < deadline:
                if sel.select(deadline - time.monotonic()):
                    line = self.proc.stdout.readline()
                    if not line:
                        break
                    return line.rstrip("\n")
        self.proc.kill()
        self.proc.wait()
        self.stderr.seek(0)
        raise RuntimeError(f"fake-orvo did not start: {self.stderr.read().decode()}")

    def connect(self, host="127.0.0.1", timeout=10):
        return http.client.HTTPSConnection(host, self.port, context=self.context, timeout=timeout)

    def request(self, method, path, body=None, cookie=GOOD_COOKIE, host="127.0.0.1", conn=None,
                headers=()):
        own = conn is None
        conn = conn or self.connect(host)
        try:
            hdrs = {"Accept": "application/json", **dict(headers)}
            if cookie:
                hdrs["Cookie"] = cookie
            if body is not None and not isinstance(body, bytes):
                body = json.dumps(body).encode()
            conn.request(method, path, body=body, headers=hdrs)
            resp = conn.getresponse()
            raw = resp.read()
            try:
                data = json.loads(raw) if raw else None
            except ValueError:
                data = raw
            return resp.status, resp, data
        finally:
            if own:
                conn.close()

    def get(self, path, query=(), **kw):
        return self.request("GET", path + ("?" + urlencode(query) if query else ""), **kw)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(timeout=20)
        self.proc.stdout.close()
        self.stderr.seek(0)
        err = self.stderr.read().decode()
        self.stderr.close()
        return rc, err


class ServingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.fixture = make_fixture()
        fixture_path = Path(cls.tmp.name) / "fixture.json"
        fixture_path.write_text(json.dumps(cls.fixture))
        cls.server = FakeOrvo(Path(cls.tmp.name) / "state", fixture_path)

    @classmethod
    def tearDownClass(cls):
        rc, err = cls.server.stop()
        cls.tmp.cleanup()
        # Every disconnect the tests caused must have been absorbed quietly.
        if rc != 0 or err:
            raise AssertionError(f"fake-orvo exited {rc}, stderr: {err!r}")

    def setUp(self):
        self.addCleanup(self.server.request, "DELETE", "/_control/faults", cookie=None)

    def tickets(self, *query, **kw):
        return self.server.get("/api/v1/tickets", [("q[backlog_id_eq]", "53"), *query], **kw)

    def test_board_and_column_paging(self):
        s = self.server
        conn = s.connect("127.0.0.2")  # second origin, and several requests on one kept-alive connection
        self.addCleanup(conn.close)
        status, _, body = self.tickets(("order", "position_asc"), ("view_mode", "board"),
                                       ("board_per_page", "5"), conn=conn)
        self.assertEqual(status, 200)
        data = body["data"]
        self.assertEqual([t["status"] for t in data],
                         ["backlog"] * 5 + ["todo"] * 3 + ["in_review"] + ["done"] * 4)
        # position is the reverse of fixture order, so the first backlog page is its last five tickets
        self.assertEqual([t["id"] for t in data[:5]], [111, 110, 109, 108, 107])
        self.assertEqual(set(data[0]), COMPACT_KEYS)
        self.assertEqual(body["meta"]["pagination"], {"current_page": 1, "total_pages": 3, "total_count": 20})
        self.assertEqual(body["meta"]["board_pagination"], {
            "backlog": {"current_page": 1, "total_pages": 3, "total_count": 12},
            "todo": {"current_page": 1, "total_pages": 1, "total_count": 3},
            "in_progress": {"current_page": 1, "total_pages": 0, "total_count": 0},
            "in_review": {"current_page": 1, "total_pages": 1, "total_count": 1},
            "done": {"current_page": 1, "total_pages": 1, "total_count": 4},
        })
        selected = body["custom_data"]["selected_backlog"]
        self.assertEqual([st["key"] for st in selected["ticket_statuses"]],
                         ["backlog", "todo", "in_progress", "in_review", "done"])
        self.assertEqual(selected["members"][1], {"user_id": 6, "user_name": "Bob", "user_email": "bob@x"})
        by_id = {t["id"]: t for t in data}
        self.assertEqual(by_id[111]["comment_count"], 0)

        # Column mode: the last, partial page of one column.
        status, _, body = self.tickets(("order", "position_asc"), ("q[status_eq]", "backlog"),
                                       ("page", "3"), ("per_page", "5"), conn=conn)
        self.assertEqual(status, 200)
        self.assertEqual([t["id"] for t in body["data"]], [101, 100])
        self.assertEqual(body["data"][1]["comment_count"], 25)  # counted from the comments
        page = {"current_page": 3, "total_pages": 3, "total_count": 12}
        self.assertEqual(body["meta"], {"pagination": page, "board_pagination": {"backlog": page}})

        # Backlogs: bookmarks first in the order given, then fixture order; past the end is empty.
        query = [("per_page", "2"), ("bookmarked_ids[]", "9"), ("bookmarked_ids[]", "3")]
        status, _, body = s.get("/api/v1/backlogs", [("page", "1"), *query], conn=conn)
        self.assertEqual([b["id"] for b in body["data"]], [9, 3])
        status, _, body = s.get("/api/v1/backlogs", [("page", "3"), *query], conn=conn)
        self.assertEqual([b["id"] for b in body["data"]], [11])
        status, _, body = s.get("/api/v1/backlogs", [("page", "4"), *query], conn=conn)
        self.assertEqual(body, {"data": [], "meta": {"pagination": {
            "current_page": 4, "total_pages": 3, "total_count": 5}}})

        status, resp, body = self.server.get("/api/v1/tickets", [("q[backlog_id_eq]", "54")], conn=conn)
        self.assertEqual((status, body), (404, {"errors": ["Not found"]}))
        self.assertEqual(resp.getheader("Content-Type"), "application/json; charset=utf-8")

    def test_filters(self):
        board = [("view_mode", "board"), ("board_per_page", "50")]
        _, _, body = self.tickets(("q[status_not_eq]", "done"), *board)
        self.assertNotIn("done", {t["status"] for t in body["data"]})
        self.assertEqual(len(body["data"]), 16)
        self.assertEqual(body["meta"]["board_pagination"]["done"],
                         {"current_page": 1, "total_pages": 0, "total_count": 0})
        self.assertEqual(body["meta"]["pagination"]["total_count"], 16)

        _, _, body = self.tickets(("q[id_eq]", "113"), *board)
        self.assertEqual([t["id"] for t in body["data"]], [113])

        # Case-insensitive, on the title (non-ASCII) or the issue key.
        _, _, body = self.tickets(("q[search_by_issue_no_or_title]", "RÉSUMÉ"), *board)
        self.assertEqual([t["id"] for t in body["data"]], [105])
        _, _, body = self.tickets(("q[search_by_issue_no_or_title]", "mob-21"), *board)
        self.assertEqual(sorted(t["id"] for t in body["data"]), list(range(110, 120)))

        _, _, body = self.tickets(("q[assignee_id_in][]", "5"), ("q[assignee_id_in][]", "6"), *board)
        self.assertEqual(sorted(t["id"] for t in body["data"]),
                         [i for i in range(100, 120) if (i - 100) % 3 != 2])

        # Filters combine.
        _, _, body = self.tickets(("q[assignee_id_in][]", "6"), ("q[status_not_eq]", "backlog"), *board)
        self.assertEqual(sorted(t["id"] for t in body["data"]), [113, 116, 119])

    def test_session_check(self):
        path = "/api/v1/backlogs"
        for cookie in (None, cookie_for("tok", "other-client"), cookie_for("wrong", "cli"),
                       "auth_cookie=not-json", "session=" + quote(json.dumps({"access-token": "tok", "client": "cli"}))):
            with self.subTest(cookie=cookie):
                status, _, body = self.server.get(path, cookie=cookie)
                self.assertEqual((status, body), (401, {"errors": ["You need to sign in"]}))
        # Even unknown API paths want a session first.
        self.assertEqual(self.server.get("/api/v1/nope", cookie=None)[0], 401)
        self.assertEqual(self.server.get(path)[0], 200)
        self.assertEqual(self.server.get("/elsewhere", cookie=None)[:3:2], (404, {"errors": ["Not found"]}))

    def test_status_and_body_faults(self):
        s = self.server
        ok = s.request("POST", "/_control/faults", {"path": "/api/v1/backlogs", "status": 403, "times": 1},
                       cookie=None)
        self.assertEqual(ok[0], 200)
        self.assertIsInstance(ok[2]["id"], int)
        # Applied before the session check, then used up.
        status, _, body = s.get("/api/v1/backlogs")
        self.assertEqual((status, body), (403, {"errors": ["Forbidden"]}))
        self.assertEqual(s.get("/api/v1/backlogs")[0], 200)

        # Prefix rule, made on the other origin, hits the ticket detail only.
        s.request("POST", "/_control/faults", {"path": "/api/v1/tickets/*", "body": "malformed",
                                               "content_type": "text/html"},
                  cookie=None, host="127.0.0.2")
        status, resp, body = s.get("/api/v1/tickets/100")
        self.assertEqual(status, 200)
        self.assertEqual(resp.getheader("Content-Type"), "text/html")
        self.assertIsInstance(body, bytes)  # did not parse as JSON
        self.assertEqual(self.tickets()[0], 200)

        s.request("POST", "/_control/faults", {"path": "/api/v1/backlogs", "redirect": "https://127.0.0.2:1/x",
                                               "status": 307}, cookie=None)
        status, resp, _ = s.get("/api/v1/backlogs")
        self.assertEqual((status, resp.getheader("Location")), (307, "https://127.0.0.2:1/x"))

        status, _, body = s.request("POST", "/_control/faults", {"path": "/x", "drop": "sideways"}, cookie=None)
        self.assertEqual(status, 400)

    def test_wrong_types_and_announced_length(self):
        s = self.server
        _, real_resp, real = s.get("/api/v1/tickets/100")
        real_length = int(real_resp.getheader("Content-Length"))

        def fault(**rule):
            s.request("POST", "/_control/faults", {"times": 1, **rule}, cookie=None)

        # The same answer, every integer turned into text; nothing else moves.
        def retyped(value):
            if isinstance(value, dict):
                return {k: retyped(v) for k, v in value.items()}
            if isinstance(value, list):
                return [retyped(v) for v in value]
            if isinstance(value, int) and not isinstance(value, bool):
                return str(value)
            return value

        fault(path="/api/v1/tickets/100", body="wrong-types")
        status, _, body = s.get("/api/v1/tickets/100")
        self.assertEqual(status, 200)
        self.assertEqual(body["data"]["id"], "100")
        self.assertEqual(body["data"]["comments_pagination"]["per_page"], "10")
        self.assertEqual(body, retyped(real))
        self.assertNotEqual(body, real)
        # Error answers are JSON too; a picture has no types to change.
        fault(path="/api/v1/tickets/101", status=500, body="wrong-types")
        self.assertEqual(s.get("/api/v1/tickets/101")[:3:2], (500, {"errors": ["Internal Server Error"]}))
        _, _, png = s.get("/files/a.png")
        fault(path="/files/a.png", body="wrong-types")
        self.assertEqual(s.get("/files/a.png")[2], png)

        # A length far beyond the body: the client learns it only from the header.
        fault(path="/api/v1/tickets/100", announce=1 << 40)
        conn = s.connect()
        conn.request("GET", "/api/v1/tickets/100", headers={"Cookie": GOOD_COOKIE})
        resp = conn.getresponse()
        self.assertEqual(resp.getheader("Content-Length"), str(1 << 40))
        head = resp.read(real_length)
        self.assertEqual(json.loads(head), real)
        conn.close()
        fault(path="/api/v1/tickets/100", announce=1)
        conn = s.connect()
        conn.request("GET", "/api/v1/tickets/100", headers={"Cookie": GOOD_COOKIE})
        self.assertEqual(conn.getresponse().read(), b"{")
        conn.close()

        # No Content-Type at all.
        fault(path="/api/v1/tickets/100", content_type="")
        status, resp, body = s.get("/api/v1/tickets/100")
        self.assertEqual((status, resp.getheader("Content-Type"), body), (200, None, real))

        for bad in ({"announce": -1}, {"announce": "1"}, {"announce": True}):
            status = s.request("POST", "/_control/faults", {"path": "/x", **bad}, cookie=None)[0]
            self.assertEqual(status, 400, bad)
        self.assertEqual(s.get("/api/v1/tickets/100")[:3:2], (200, real))

    def test_broken_connections_leave_server_healthy(self):
        s = self.server
        s.request("DELETE", "/_control/log", cookie=None)

        def fault(**rule):
            s.request("POST", "/_control/faults", {"times": 1, **rule}, cookie=None)

        fault(path="/api/v1/tickets/100", body="truncated")
        conn = s.connect()
        conn.request("GET", "/api/v1/tickets/100", headers={"Cookie": GOOD_COOKIE})
        resp = conn.getresponse()
        full = int(resp.getheader("Content-Length"))
        with self.assertRaises(http.client.IncompleteRead) as cut:
            resp.read()
        self.assertEqual(len(cut.exception.partial), full // 2)
        conn.close()

        fault(path="/api/v1/tickets/101", drop="before-headers")
        with self.assertRaises((http.client.RemoteDisconnected, ssl.SSLError, ConnectionError)):
            s.get("/api/v1/tickets/101")

        fault(path="/api/v1/tickets/102", drop="mid-body")
        with self.assertRaises((http.client.IncompleteRead, ssl.SSLError, ConnectionError)):
            s.get("/api/v1/tickets/102")

        fault(path="/api/v1/backlogs", body="endless")
        conn = s.connect()
        conn.request("GET", "/api/v1/backlogs", headers={"Cookie": GOOD_COOKIE})
        resp = conn.getresponse()
        self.assertIsNone(resp.getheader("Content-Length"))
        head = resp.read(256 * 1024)
        self.assertEqual(len(head), 256 * 1024)
        self.assertTrue(head.startswith(b'{"data": [{"id": 1,'))
        conn.close()  # walk away mid-stream

        # The client gives up long before the answer would come.
        fault(path="/api/v1/tickets/103", delay=30)
        with self.assertRaises(TimeoutError):
            conn = s.connect(timeout=0.3)
            try:
                conn.request("GET", "/api/v1/tickets/103", headers={"Cookie": GOOD_COOKIE})
                conn.getresponse()
            finally:
                conn.close()

        # The log tells when the client went away during the delay, at once.
        gone = time.monotonic()
        for _ in range(100):
            _, _, log = s.request("GET", "/_control/log", cookie=None)
            if log[-1]["abandoned"]:
                break
            time.sleep(0.05)
        self.assertEqual(log[-1]["path"], "/api/v1/tickets/103")
        self.assertTrue(log[-1]["abandoned"])
        self.assertLess(time.monotonic() - gone, 10)

        for host in ("127.0.0.1", "127.0.0.2"):
            status, _, body = s.get("/api/v1/tickets/104", host=host)
            self.assertEqual((status, body["data"]["id"]), (200, 104))
        _, _, log = s.request("GET", "/_control/log", cookie=None)
        self.assertEqual([e["path"] for e in log],
                         [f"/api/v1/tickets/{n}" for n in (100, 101, 102)] + ["/api/v1/backlogs"]
                         + [f"/api/v1/tickets/{n}" for n in (103, 104, 104)])
        self.assertEqual([e["abandoned"] for e in log], [False] * 4 + [True, False, False])

        # A client that waits gets its answer after the delay, and is not counted as gone.
        fault(path="/api/v1/tickets/105", delay=0.3)
        status, _, body = s.get("/api/v1/tickets/105")
        self.assertEqual((status, body["data"]["id"]), (200, 105))
        _, _, log = s.request("GET", "/_control/log", cookie=None)
        self.assertFalse(log[-1]["abandoned"])

    def test_comment_cursor_paging(self):
        s = self.server
        _, _, body = s.get("/api/v1/tickets/100")
        ticket = body["data"]
        self.assertLessEqual(COMPACT_KEYS | {"description", "description_format", "attachments",
                                             "comments", "comments_pagination"}, set(ticket))
        self.assertEqual((ticket["description"], ticket["description_format"], ticket["attachments"]),
                         ("# Hi", "markdown", []))
        seen = [c["id"] for c in ticket["comments"]]
        self.assertEqual(set(ticket["comments"][0]), {"id", "author_id", "body", "body_format", "body_html",
                                                     "created_at", "updated_at", "deleted_at"})
        pagination = ticket["comments_pagination"]
        self.assertEqual((pagination["per_page"], pagination["total_count"]), (10, 25))
        cursor, pages = pagination["next_cursor"], [len(seen)]
        while cursor:
            status, _, body = s.get("/api/v1/ticket_comments", [("ticket_id", "100"), ("cursor", cursor)])
            self.assertEqual(status, 200)
            seen += [c["id"] for c in body["data"]]
            pages.append(len(body["data"]))
            cursor = body["meta"]["pagination"]["next_cursor"]
        self.assertEqual(pages, [10, 10, 5])
        self.assertEqual(seen, list(range(25, 0, -1)))

        _, _, first = s.get("/api/v1/ticket_comments", [("ticket_id", "100"), ("cursor", "")])
        self.assertEqual([c["id"] for c in first["data"]], list(range(25, 15, -1)))
        # A cursor means nothing for another ticket, even one with as many comments, and garbage is refused.
        _, _, other = s.get("/api/v1/ticket_comments", [("ticket_id", "101")])
        self.assertEqual(len(other["data"]), 10)
        self.assertEqual(other["meta"]["pagination"]["total_count"], 12)
        for cursor in ("%%%", "bm90LWEtY3Vyc29y", first["meta"]["pagination"]["next_cursor"]):
            self.assertEqual(s.get("/api/v1/ticket_comments", [("ticket_id", "101"), ("cursor", cursor)])[0], 400)
        self.assertEqual(s.get("/api/v1/tickets/4242")[0], 404)

    def test_paging_faults(self):
        s = self.server

        def fault(**rule):
            s.request("POST", "/_control/faults", rule, cookie=None)

        _, _, real = s.get("/api/v1/backlogs", [("per_page", "1")])
        fault(path="/api/v1/backlogs", paging="endless", times=2)
        for page in (7, 8):
            _, _, body = s.get("/api/v1/backlogs", [("per_page", "1"), ("page", str(page))])
            self.assertEqual(body["data"], real["data"])
            self.assertEqual((body["meta"]["pagination"]["current_page"],
                              body["meta"]["pagination"]["total_pages"]), (page, 10 ** 15))

        fault(path="/api/v1/tickets", paging="absurd-total", times=2)
        _, _, board = self.tickets(("view_mode", "board"))
        self.assertEqual({p["total_pages"] for p in board["meta"]["board_pagination"].values()}, {10 ** 15})
        self.assertEqual(board["meta"]["pagination"]["total_pages"], 10 ** 15)
        _, _, beyond = self.tickets(("q[status_eq]", "todo"), ("page", "99"))
        self.assertEqual((beyond["data"], beyond["meta"]["pagination"]["current_page"]), ([], 99))

        fault(path="/api/v1/ticket_comments", paging="fresh-cursor", times=3)
        cursors = set()
        cursor = ""
        for _ in range(3):
            status, _, page = s.get("/api/v1/ticket_comments", [("ticket_id", "100"), ("cursor", cursor)])
            self.assertEqual((status, page["data"]), (200, []))
            cursor = page["meta"]["pagination"]["next_cursor"]
            cursors.add(cursor)
        self.assertEqual(len(cursors), 3)
        self.assertEqual(len(s.get("/api/v1/ticket_comments", [("ticket_id", "100")])[2]["data"]), 10)
        self.assertEqual(s.request("POST", "/_control/faults", {"path": "/x", "paging": "sideways"},
                                   cookie=None)[0], 400)

    def test_compression_bombs(self):
        s = self.server
        _, _, real = s.get("/api/v1/tickets/100")
        mib = 1024 * 1024
        inflate = {"gzip": gzip.decompress, "deflate": zlib.decompress}  # both check the trailer
        for encoding in ("gzip", "deflate"):
            # The default padding; one that ends in a partial block; none.
            for padding in (None, 3 * mib + 5, 0):
                with self.subTest(encoding=encoding, padding=padding):
                    rule = {"path": "/api/v1/tickets/100", "body": f"{encoding}-bomb", "times": 1}
                    if padding is not None:
                        rule["padding"] = padding
                    s.request("POST", "/_control/faults", rule, cookie=None)
                    conn = s.connect()
                    conn.request("GET", "/api/v1/tickets/100",
                                 headers={"Cookie": GOOD_COOKIE, "Accept-Encoding": encoding})
                    resp = conn.getresponse()
                    packed = resp.read()
                    conn.close()
                    self.assertEqual(resp.getheader("Content-Encoding"), encoding)
                    self.assertLess(len(packed), 1024 * 1024)
                    inflated = inflate[encoding](packed)
                    expected = 80 * mib if padding is None else padding
                    self.assertEqual(len(inflated) - len(inflated.rstrip()), expected)
                    self.assertEqual(json.loads(inflated), real)

        # A stream cut short, in a body of the announced length.
        s.request("POST", "/_control/faults", {"path": "/api/v1/tickets/100", "body": "gzip-cut", "times": 1},
                  cookie=None)
        conn = s.connect()
        conn.request("GET", "/api/v1/tickets/100", headers={"Cookie": GOOD_COOKIE})
        resp = conn.getresponse()
        packed = resp.read()
        conn.close()
        self.assertEqual((resp.getheader("Content-Encoding"), int(resp.getheader("Content-Length"))),
                         ("gzip", len(packed)))
        unpacker = zlib.decompressobj(31)
        inflated = unpacker.decompress(packed)
        self.assertFalse(unpacker.eof)
        self.assertTrue(json.dumps(real, ensure_ascii=False).encode().startswith(inflated[:100]))

        # A terabyte of padding starts at once: it is made as it is sent.
        s.request("POST", "/_control/faults",
                  {"path": "/api/v1/tickets/100", "body": "gzip-bomb", "padding": 1 << 40, "times": 1},
                  cookie=None)
        conn = s.connect()
        conn.request("GET", "/api/v1/tickets/100", headers={"Cookie": GOOD_COOKIE})
        resp = conn.getresponse()
        unpacker = zlib.decompressobj(31)
        inflated = unpacker.decompress(resp.read(64 * 1024))
        conn.close()
        self.assertGreater(len(inflated), 32 * mib)
        self.assertEqual(json.loads(inflated.rstrip()), real)
        self.assertEqual(s.request("POST", "/_control/faults", {"path": "/x", "padding": -1},
                                   cookie=None)[0], 400)

    def test_log_and_fixture_replacement(self):
        s = self.server
        s.request("DELETE", "/_control/log", cookie=None, host="127.0.0.2")
        raw = ("/api/v1/tickets?q%5Bbacklog_id_eq%5D=53&q%5Bassignee_id_in%5D%5B%5D=6"
               "&view_mode=board&q%5Bassignee_id_in%5D%5B%5D=5&q%5Bsearch_by_issue_no_or_title%5D=caf%C3%A9+au+lait")
        s.request("GET", raw, host="127.0.0.2", headers=[("X-First", "1"), ("X-Second", "2")])
        _, _, log = s.request("GET", "/_control/log", cookie=None)
        self.assertEqual(len(log), 1)  # control calls are not logged
        entry = log[0]
        self.assertEqual((entry["method"], entry["path"], entry["raw_path"]), ("GET", "/api/v1/tickets", raw))
        self.assertEqual(entry["query"], [["q[backlog_id_eq]", "53"], ["q[assignee_id_in][]", "6"],
                                          ["view_mode", "board"], ["q[assignee_id_in][]", "5"],
                                          ["q[search_by_issue_no_or_title]", "café au lait"]])
        self.assertEqual(entry["host"], f"127.0.0.2:{s.port}")
        names = [name for name, _ in entry["headers"]]
        self.assertLess(names.index("X-First"), names.index("X-Second"))
        self.assertIn(["Cookie", GOOD_COOKIE], entry["headers"])

        replacement = copy.deepcopy(self.fixture)
        replacement["session"]["access-token"] = "fresh"
        replacement["backlogs"] = [{"id": 53, "name": "Équipe Café"}]
        self.addCleanup(s.request, "PUT", "/_control/fixture", self.fixture, cookie=None)
        self.assertEqual(s.request("PUT", "/_control/fixture", replacement, cookie=None, host="127.0.0.2")[0], 204)
        self.assertEqual(s.request("GET", "/_control/fixture", cookie=None)[2], replacement)
        self.assertEqual(s.get("/api/v1/backlogs")[0], 401)  # old session no longer valid
        status, _, body = s.get("/api/v1/backlogs", cookie=cookie_for("fresh", "cli"))
        self.assertEqual(body["data"], [{"id": 53, "name": "Équipe Café", "description": None,
                                         "project_name": None, "ticket_count": 20, "can_view": True}])
        # A broken fixture is refused and the current one stays.
        self.assertEqual(s.request("PUT", "/_control/fixture", b"{\"session\": 1}", cookie=None)[0], 400)
        self.assertEqual(s.get("/api/v1/backlogs", cookie=cookie_for("fresh", "cli"))[0], 200)

    def test_ticket_changes_between_refreshes(self):
        s = self.server
        self.addCleanup(s.request, "PUT", "/_control/fixture", self.fixture, cookie=None)

        def board():
            _, _, body = self.tickets(("view_mode", "board"), ("board_per_page", "20"))
            return {t["id"]: t for t in body["data"]}

        before = board()
        self.assertEqual(s.request("PATCH", "/_control/tickets/100",
                                   {"status": "in_progress", "title": "Moved and renamed"},
                                   cookie=None, host="127.0.0.2")[0], 204)
        self.assertEqual(s.request("PATCH", "/_control/tickets/101", {"assignee_id": 6, "assignee_name": "Bob"},
                                   cookie=None)[0], 204)
        self.assertEqual(s.request("POST", "/_control/tickets",
                                   {"id": 500, "backlog_id": 53, "title": "Fresh", "status": "todo"},
                                   cookie=None)[0], 204)
        after = board()
        self.assertEqual((after[100]["status"], after[100]["title"]), ("in_progress", "Moved and renamed"))
        self.assertEqual((after[101]["assignee_id"], after[101]["assignee_name"]), (6, "Bob"))
        self.assertEqual((after[500]["title"], after[500]["status"], after[500]["comment_count"]), ("Fresh", "todo", 0))
        # The new ticket comes last in its column; nothing else changed.
        _, _, todo = self.tickets(("q[status_eq]", "todo"), ("page", "1"), ("per_page", "10"))
        self.assertEqual(todo["data"][-1]["id"], 500)
        self.assertEqual({k: v for k, v in after.items() if k not in (100, 101, 500)},
                         {k: v for k, v in before.items() if k not in (100, 101)})
        _, _, detail = s.get("/api/v1/tickets/100")
        self.assertEqual(detail["data"]["status"], "in_progress")

        # Unknown tickets and boards, and changes that would break the fixture, are refused.
        self.assertEqual(s.request("PATCH", "/_control/tickets/4242", {"title": "x"}, cookie=None)[0], 404)
        self.assertEqual(s.request("PATCH", "/_control/tickets/100", {"id": 7}, cookie=None)[0], 400)
        self.assertEqual(s.request("PATCH", "/_control/tickets/100", [1], cookie=None)[0], 400)
        self.assertEqual(s.request("POST", "/_control/tickets", {"id": 501, "backlog_id": 4242}, cookie=None)[0], 404)
        self.assertEqual(s.request("POST", "/_control/tickets", {"id": 101, "backlog_id": 53}, cookie=None)[0], 400)
        self.assertEqual(board(), after)

    def test_churn_changes_the_next_tickets_before_each_board_answer(self):
        s = self.server
        # Churn changes the served tickets in place: the original fixture comes back after.
        self.addCleanup(s.request, "PUT", "/_control/fixture", self.fixture, cookie=None)
        self.addCleanup(s.request, "DELETE", "/_control/churn", cookie=None)
        board = [("view_mode", "board"), ("board_per_page", "50")]

        def titles():
            status, _, body = self.tickets(*board)
            self.assertEqual(status, 200)
            return {t["id"]: (t["title"], t["updated_at"]) for t in body["data"]}

        before = titles()
        self.assertEqual(s.request("PUT", "/_control/churn", {"backlog_id": 53, "tickets_per_answer": 3},
                                   cookie=None)[0], 204)
        first, second = titles(), titles()
        changed = lambda a, b: sorted(i for i in a if a[i] != b[i])
        fixture_ids = [t["id"] for t in self.fixture["boards"]["53"]["tickets"]]
        self.assertEqual(changed(before, first), sorted(fixture_ids[:3]))
        self.assertEqual(changed(first, second), sorted(fixture_ids[3:6]))
        self.assertTrue(all(first[i][0].endswith(" · revision 1") for i in fixture_ids[:3]))
        # A ticket changed twice keeps one revision suffix.
        for _ in range(len(fixture_ids) // 3):
            last = titles()
        self.assertEqual(last[fixture_ids[0]][0].count("revision"), 1)
        # A column page is not a board answer: it shows the board as the last answer left it.
        _, _, page = self.tickets(("q[status_eq]", "backlog"), ("per_page", "50"))
        self.assertTrue(all(last[t["id"]] == (t["title"], t["updated_at"]) for t in page["data"]))
        self.assertEqual(s.request("PUT", "/_control/churn", {"backlog_id": 53, "tickets_per_answer": 0},
                                   cookie=None)[0], 400)
        self.assertEqual(s.request("DELETE", "/_control/churn", cookie=None)[0], 204)
        self.assertEqual(titles(), titles())

    def test_release_feed(self):
        s = self.server
        self.addCleanup(s.request, "DELETE", "/_control/feed", cookie=None)
        s.request("DELETE", "/_control/log", cookie=None)
        self.assertEqual(s.get("/feed/release.json", cookie=None)[:3:2], (404, {"errors": ["Not found"]}))

        record = {"version": "2.0.0", "download_url": "/downloads/Orvo.zip", "size_bytes": 1}
        setting = {"status": 200, "record": record, "headers": [["Set-Cookie", "seen=1"]]}
        self.assertEqual(s.request("PUT", "/_control/feed", setting, cookie=None, host="127.0.0.2")[0], 204)
        status, resp, body = s.get("/feed/release.json", cookie=None)  # no session needed
        self.assertEqual((status, body), (200, record))
        self.assertEqual(resp.getheader("Content-Type"), "application/json; charset=utf-8")
        self.assertEqual(resp.getheader("Set-Cookie"), "seen=1")
        _, _, log = s.request("GET", "/_control/log", cookie=None)
        self.assertEqual([(e["method"], e["path"]) for e in log], [("GET", "/feed/release.json")] * 2)

        # A raw body and any status; 204 and 304 go without a body.
        s.request("PUT", "/_control/feed", {"status": 503, "body": "down", "content_type": "text/plain"},
                  cookie=None)
        status, resp, body = s.get("/feed/release.json", cookie=None)
        self.assertEqual((status, body, resp.getheader("Content-Type")), (503, b"down", "text/plain"))
        s.request("PUT", "/_control/feed", {"status": 204, "record": record}, cookie=None)
        self.assertEqual(s.get("/feed/release.json", cookie=None)[:3:2], (204, None))

        # Faults apply: a redirect from an old address to the other origin.
        s.request("POST", "/_control/faults", {"path": "/feed/old.json",
                                               "redirect": f"https://127.0.0.2:{s.port}/feed/release.json"},
                  cookie=None)
        status, resp, _ = s.get("/feed/old.json", cookie=None)
        self.assertEqual((status, resp.getheader("Location")), (302, f"https://127.0.0.2:{s.port}/feed/release.json"))

        for bad in ({"status": "200", "body": ""}, {"record": {}, "body": ""}, {"status": 200},
                    {"body": "x", "colour": "red"}, {"body": "x", "headers": [["a"]]}):
            with self.subTest(setting=bad):
                self.assertEqual(s.request("PUT", "/_control/feed", bad, cookie=None)[0], 400)
        self.assertEqual(s.get("/feed/release.json", cookie=None)[0], 204)  # the last good setting stays


    def test_attachment_files(self):
        s = self.server
        # The API origin wants the session like the API does; the other origin is public.
        self.assertEqual(s.get("/files/a.png", cookie=None)[0], 401)
        status, resp, body = s.get("/files/a.png", [("w", "40"), ("h", "30")])
        self.assertEqual((status, resp.getheader("Content-Type")), (200, "image/png"))
        self.assertEqual(body[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", body[16:24]), (40, 30))  # IHDR
        status, resp, body = s.get("/files/b.jpg", [("w", "37"), ("h", "21"), ("bytes", "70000")], cookie=None,
                                   host="127.0.0.2")
        self.assertEqual((status, resp.getheader("Content-Type"), len(body)), (200, "image/jpeg", 70000))
        self.assertEqual((body[:3], body[-2:]), (b"\xff\xd8\xff", b"\xff\xd9"))
        sof = body.index(b"\xff\xc0")
        self.assertEqual(struct.unpack(">HH", body[sof + 5:sof + 9]), (21, 37))
        self.assertEqual(len(s.get("/files/c.png", [("bytes", "1000")], cookie=None, host="127.0.0.2")[2]), 1000)

        # Wrong or missing types, and announced sizes that are not the real ones.
        _, resp, body = s.get("/files/sign-in.html", cookie=None, host="127.0.0.2")
        self.assertEqual(resp.getheader("Content-Type"), "text/html; charset=utf-8")
        _, resp, _ = s.get("/files/a.png", [("type", "text/html")], cookie=None, host="127.0.0.2")
        self.assertEqual(resp.getheader("Content-Type"), "text/html")
        _, resp, _ = s.get("/files/a.png", [("type", "")], cookie=None, host="127.0.0.2")
        self.assertIsNone(resp.getheader("Content-Type"))
        conn = s.connect("127.0.0.2")
        conn.request("GET", "/files/a.png?announce=5000")
        resp = conn.getresponse()
        self.assertEqual(resp.getheader("Content-Length"), "5000")
        with self.assertRaises(http.client.IncompleteRead) as cut:
            resp.read()
        self.assertEqual(cut.exception.partial[:4], b"\x89PNG")
        conn.close()
        conn = s.connect("127.0.0.2")
        conn.request("GET", "/files/a.png?endless=1")
        resp = conn.getresponse()
        self.assertIsNone(resp.getheader("Content-Length"))
        self.assertEqual(len(resp.read(1 << 20)), 1 << 20)
        conn.close()  # walk away mid-stream
        self.assertEqual(s.get("/files/a.pdf", cookie=None, host="127.0.0.2")[0], 404)
        self.assertEqual(s.get("/files/a.png", [("bytes", "10")], cookie=None, host="127.0.0.2")[0], 400)

    def test_redirect_chains(self):
        s = self.server
        s.request("DELETE", "/_control/log", cookie=None)
        other, api = f"https://127.0.0.2:{s.port}", f"https://127.0.0.1:{s.port}"
        status, resp, _ = s.get("/r/3/x.png", [("bytes", "500"), ("code", "307")], cookie=None)
        self.assertEqual((status, resp.getheader("Location")), (307, f"{other}/r/2/x.png?bytes=500&code=307"))
        status, resp, _ = s.get("/r/2/x.png", [("bytes", "500"), ("code", "307")], cookie=None, host="127.0.0.2")
        self.assertEqual((status, resp.getheader("Location")), (307, f"{api}/r/1/x.png?bytes=500&code=307"))
        status, resp, _ = s.get("/r/1/x.png", [("bytes", "500"), ("code", "307")], cookie=None)
        self.assertEqual((status, resp.getheader("Location")), (307, f"{other}/files/x.png?bytes=500"))
        # Staying on one origin, with relative references.
        self.assertEqual(s.get("/r/2/x.png", [("via", "same")], cookie=None, host="127.0.0.2")[1]
                         .getheader("Location"), "../1/x.png?via=same")
        self.assertEqual(s.get("/r/1/x.png", [("via", "same")], cookie=None)[1].getheader("Location"),
                         "/files/x.png")
        for bad in ("/r/0/x.png", "/r/2/x.png?code=300", "/r/2/x.png?via=up"):
            with self.subTest(path=bad):
                self.assertEqual(s.request("GET", bad, cookie=None)[0], 400)
        _, _, log = s.request("GET", "/_control/log", cookie=None)
        self.assertEqual([(e["host"], e["path"]) for e in log[:3]],
                         [(f"127.0.0.1:{s.port}", "/r/3/x.png"), (f"127.0.0.2:{s.port}", "/r/2/x.png"),
                          (f"127.0.0.1:{s.port}", "/r/1/x.png")])

    def test_plain_http_is_logged_and_refused(self):
        s = self.server
        s.request("DELETE", "/_control/log", cookie=None)
        s.get("/api/v1/backlogs")
        with socket.create_connection(("127.0.0.2", s.port), timeout=10) as plain:
            plain.sendall(f"GET /files/a.png?w=3 HTTP/1.1\r\nHost: 127.0.0.2:{s.port}\r\n"
                          f"Cookie: {GOOD_COOKIE}\r\n\r\n".encode())
            answer = b""
            while chunk := plain.recv(4096):
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 400 "), answer)
        _, _, log = s.request("GET", "/_control/log", cookie=None)
        self.assertEqual([(e["scheme"], e["method"], e["path"], e["query"], e["host"]) for e in log],
                         [("https", "GET", "/api/v1/backlogs", [], f"127.0.0.1:{s.port}"),
                          ("http", "GET", "/files/a.png", [["w", "3"]], f"127.0.0.2:{s.port}")])
        # Still serving TLS afterwards.
        self.assertEqual(s.get("/api/v1/backlogs", host="127.0.0.2")[0], 200)


class LifecycleTest(unittest.TestCase):
    def test_certificates_clients_must_refuse(self):
        # Each fails verification against ca.pem for one reason only.
        expected = {"self-signed": 18, "expired": 10, "wrong-host": 62}
        with tempfile.TemporaryDirectory() as tmp:
            state = Path(tmp) / "state"
            for kind, code in expected.items():
                server = FakeOrvo(state, args=("--certificate-kind", kind))
                try:
                    with self.assertRaises(ssl.SSLCertVerificationError) as refused:
                        server.get("/api/v1/backlogs", host="localhost")
                    self.assertEqual(refused.exception.verify_code, code, kind)
                    # Without verification it serves as usual: only the certificate differs.
                    unverified = ssl.create_default_context(cafile=server.ready["ca"])
                    unverified.check_hostname = False
                    unverified.verify_mode = ssl.CERT_NONE
                    conn = http.client.HTTPSConnection("localhost", server.port, context=unverified, timeout=10)
                    status, _, log = server.request("GET", "/_control/log", cookie=None, conn=conn)
                    conn.close()
                    self.assertEqual((status, log), (200, []))  # the refused request never arrived
                    served = ssl.DER_cert_to_PEM_cert(ssl.PEM_cert_to_DER_cert(
                        (state / f"server-{kind}.pem").read_text()))
                    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as raw:
                        with unverified.wrap_socket(raw, server_hostname="localhost") as tls:
                            self.assertEqual(ssl.DER_cert_to_PEM_cert(tls.getpeercert(binary_form=True)), served)
                finally:
                    self.assertEqual(server.stop(), (0, ""))
            # The trusted certificate of the same folder is untouched and still accepted.
            good = FakeOrvo(state)
            try:
                self.assertEqual(good.get("/api/v1/backlogs", cookie=cookie_for("demo-access-token", "demo-client"))[0],
                                 200)
            finally:
                self.assertEqual(good.stop(), (0, ""))

    def test_demo_start_stop_and_certificate_reuse(self):
        with tempfile.TemporaryDirectory() as tmp:
            state = Path(tmp) / "state"
            state.mkdir()
            (state / "ready.json").write_text('{"port": 1}')  # stale, from a crashed run
            server = FakeOrvo(state)
            try:
                ready = server.ready
                port = ready["port"]
                self.assertEqual(server.ready_line, f"fake-orvo ready https://127.0.0.1:{port}/api/v1")
                self.assertEqual(ready, {"port": port, "pid": server.proc.pid, "ca": str((state / "ca.pem").resolve()),
                                         "api_url": f"https://127.0.0.1:{port}/api/v1",
                                         "origins": [f"https://127.0.0.1:{port}", f"https://127.0.0.2:{port}"]})
                for key in ("ca-key.pem", "server-key.pem"):
                    self.assertEqual(stat.S_IMODE(os.stat(state / key).st_mode), 0o600)
                cookie = cookie_for("demo-access-token", "demo-client")
                status, _, body = server.get("/api/v1/tickets", [("q[backlog_id_eq]", "53"), ("view_mode", "board")],
                                             cookie=cookie, host="127.0.0.2")
                self.assertEqual(status, 200)
                self.assertEqual(body["meta"]["pagination"]["total_pages"], 2)
                self.assertEqual([st["key"] for st in body["custom_data"]["selected_backlog"]["ticket_statuses"]],
                                 ["backlog", "todo", "in_progress", "in_review", "done"])
                ca = (state / "ca.pem").read_bytes()
                server_cert = (state / "server.pem").read_bytes()
            finally:
                rc, err = server.stop()
            self.assertEqual((rc, err), (0, ""))
            self.assertFalse((state / "ready.json").exists())

            again = FakeOrvo(state)
            try:
                self.assertEqual((state / "ca.pem").read_bytes(), ca)
                self.assertEqual((state / "server.pem").read_bytes(), server_cert)
                self.assertEqual(again.get("/api/v1/backlogs", cookie=cookie)[0], 200)
            finally:
                self.assertEqual(again.stop(), (0, ""))


class DatesFromTodayTest(unittest.TestCase):
    """The demo's dates move by whole days so that its newest change is today's."""

    def test_every_date_moves_by_the_same_days(self):
        sys.path.insert(0, str(HERE))
        try:
            from fake_orvo.fixture import shift_dates_to
        finally:
            sys.path.remove(str(HERE))
        cases = {
            # name: (fixture part, what it reads after the shift to 2027-01-10)
            "the newest change becomes today, its time kept": (
                {"t": [{"updated_at": "2026-12-18T09:30:00Z"}, {"updated_at": "2026-12-01T10:00:00+01:00"}]},
                {"t": [{"updated_at": "2027-01-10T09:30:00Z"}, {"updated_at": "2026-12-24T10:00:00+01:00"}]}),
            "due dates and comments move too, across a year's end": (
                {"t": [{"updated_at": "2026-12-18", "due_date": "2026-12-30"}],
                 "comments": {"1": [{"created_at": "2026-12-17T08:00:00Z"}]}},
                {"t": [{"updated_at": "2027-01-10", "due_date": "2027-01-22"}],
                 "comments": {"1": [{"created_at": "2027-01-09T08:00:00Z"}]}}),
            "what is no date stays": (
                {"t": [{"updated_at": "2026-12-18", "due_date": None, "title": "2026-12-18"},
                       {"updated_at": "soon"}, {"due_date": "2026-02-30"}]},
                {"t": [{"updated_at": "2027-01-10", "due_date": None, "title": "2026-12-18"},
                       {"updated_at": "soon"}, {"due_date": "2026-02-30"}]}),
            "nothing changed, nothing moves": (
                {"t": [{"due_date": "2026-12-30"}]}, {"t": [{"due_date": "2026-12-30"}]}),
        }
        for name, (data, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(shift_dates_to(copy.deepcopy(data), datetime.date(2027, 1, 10)), expected)

    @staticmethod
    def served_ticket(server, ticket_id, session):
        return server.get(f"/api/v1/tickets/{ticket_id}",
                          cookie=cookie_for(session["access-token"], session["client"]))

    def test_the_demo_serves_todays_dates(self):
        with tempfile.TemporaryDirectory() as tmp:
            server = FakeOrvo(Path(tmp) / "state", args=("--dates-from-today",))
            try:
                _, _, fixture = server.get("/_control/fixture", cookie=None)
                tickets = [t for board in fixture["boards"].values() for t in board["tickets"]]
                self.assertGreater(len(tickets), 20)
                newest = max(t["updated_at"] for t in tickets if t.get("updated_at"))
                self.assertEqual(newest[:10], datetime.date.today().isoformat())
                status, _, body = self.served_ticket(server, tickets[0]["id"], fixture["session"])
                self.assertEqual(status, 200)
                self.assertEqual(body["data"]["updated_at"], tickets[0]["updated_at"])
            finally:
                self.assertEqual(server.stop(), (0, ""))


if __name__ == "__main__":
    unittest.main()
