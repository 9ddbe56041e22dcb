"""Shared state of one fake-orvo process and the routing of requests to answers.

Both listening origins use the same App, so control calls made on either one
affect both.
"""

import copy
import sys
import threading
import traceback

from . import api, feed, files
from .faults import FaultTable
from .fixture import Fixture, FixtureError
from .web import HttpError, Response, Router

CONTROL_PREFIX = "/_control/"
SESSION_PREFIX = "/api/v1/"


class RequestLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []

    def add(self, request, scheme="https"):
        entry = {
            "scheme": scheme,
            "method": request.method,
            "path": request.path,
            "raw_path": request.raw_path,
            "query": [[k, v] for k, v in request.query],
            "headers": [[k, v] for k, v in request.headers],
            "host": request.header("Host"),
            "abandoned": False,
        }
        with self._lock:
            self._entries.append(entry)
        return entry

    def mark_abandoned(self, entry):
        with self._lock:
            entry["abandoned"] = True

    def entries(self):
        with self._lock:
            return [dict(entry) for entry in self._entries]

    def clear(self):
        with self._lock:
            self._entries.clear()


control = Router()


@control.route("GET", "/_control/fixture")
def get_fixture(app, request):
    return Response.json(app.fixture.data)


@control.route("PUT", "/_control/fixture")
def put_fixture(app, request):
    try:
        app.fixture = Fixture.from_bytes(request.body)
    except FixtureError as e:
        raise HttpError(400, f"bad fixture: {e}") from None
    return Response.no_content()


def _changed_fixture(app, change):
    """The fixture with one change made to a copy of it, then put in place whole."""
    data = copy.deepcopy(app.fixture.data)
    change(data)
    try:
        app.fixture = Fixture(data)
    except FixtureError as e:
        raise HttpError(400, f"bad change: {e}") from None


@control.route("PATCH", "/_control/tickets/<ticket_id>")
def patch_ticket(app, request, ticket_id):
    """Changes fields of one ticket, as someone editing it on the service would."""
    fields = request.json()
    if not isinstance(fields, dict) or "id" in fields or "backlog_id" in fields:
        raise HttpError(400, "body must be an object of fields other than id and backlog_id")
    board, _ = app.fixture.ticket(ticket_id)
    if board is None:
        raise HttpError(404, f"no ticket {ticket_id}")

    def change(data):
        for ticket in data["boards"][board.key]["tickets"]:
            if str(ticket["id"]) == ticket_id:
                ticket.update(fields)

    _changed_fixture(app, change)
    return Response.no_content()


@control.route("POST", "/_control/tickets")
def add_ticket(app, request):
    """Adds a ticket to the board of its backlog_id, after the others."""
    ticket = request.json()
    if not isinstance(ticket, dict) or "id" not in ticket:
        raise HttpError(400, "body must be a ticket object with an id")
    key = str(ticket.get("backlog_id"))
    if app.fixture.board(key) is None:
        raise HttpError(404, f"no board for backlog {key}")

    def change(data):
        tickets = data["boards"][key].setdefault("tickets", [])
        positions = [t.get("position") or 0 for t in tickets]
        tickets.append({"position": max(positions, default=0) + 1, **ticket})

    _changed_fixture(app, change)
    return Response.no_content()


@control.route("POST", "/_control/faults")
def add_fault(app, request):
    return Response.json({"id": app.faults.add(request.json())})


@control.route("GET", "/_control/faults")
def list_faults(app, request):
    return Response.json(app.faults.describe())


@control.route("DELETE", "/_control/faults")
def clear_faults(app, request):
    app.faults.clear()
    return Response.no_content()


@control.route("GET", "/_control/log")
def get_log(app, request):
    return Response.json(app.log.entries())


@control.route("DELETE", "/_control/log")
def clear_log(app, request):
    app.log.clear()
    return Response.no_content()


@control.route("PUT", "/_control/churn")
def set_churn(app, request):
    try:
        app.churn.set(request.json())
    except (TypeError, ValueError) as e:
        raise HttpError(400, f"bad churn: {e}") from None
    return Response.no_content()


@control.route("DELETE", "/_control/churn")
def clear_churn(app, request):
    app.churn.set(None)
    return Response.no_content()


feed.add_control_routes(control)


class Churn:
    """A board that changes a few tickets before each of its board answers, as a busy team's does
    between two automatic reloads: the next N tickets in fixture order get a new title revision
    and updated_at. Those tickets are changed in place, under the lock that also covers building
    the answer, so an answer never shows half a change."""

    def __init__(self):
        self.lock = threading.Lock()
        self._backlog = None
        self._per_answer = 0
        self._next = 0
        self._revision = 0

    def set(self, setting):
        if setting is None:
            backlog, per_answer = None, 0
        else:
            backlog, per_answer = str(int(setting["backlog_id"])), int(setting["tickets_per_answer"])
            if per_answer < 1:
                raise ValueError("tickets_per_answer must be at least 1")
        with self.lock:
            self._backlog, self._per_answer, self._next, self._revision = backlog, per_answer, 0, 0

    def applies(self, board):
        return self._backlog is not None and board.key == self._backlog

    def step(self, board):
        """Called with the lock held, before the board answer is built."""
        tickets = board.tickets
        if not tickets:
            return
        self._revision += 1
        for k in range(min(self._per_answer, len(tickets))):
            ticket = tickets[(self._next + k) % len(tickets)]
            title = ticket.get("title") or ""
            ticket["title"] = title.split(" · revision ")[0] + f" · revision {self._revision}"
            ticket["updated_at"] = f"2025-12-01T{(self._revision // 3600) % 24:02d}:" \
                                   f"{(self._revision // 60) % 60:02d}:{self._revision % 60:02d}Z"
        self._next = (self._next + self._per_answer) % len(tickets)


class App:
    def __init__(self, fixture):
        # Replaced whole, never mutated (but for a churning board, see Churn), so readers need no lock.
        self.fixture = fixture
        self.log = RequestLog()
        self.faults = FaultTable()
        self.feed = feed.ReleaseFeed()
        self.churn = Churn()

    @staticmethod
    def _call(router, app, request, check=None):
        try:
            if check:
                check(request)
            handler, params = router.resolve(request.method, request.path)
            return handler(app, request, **params)
        except HttpError as e:
            return Response.error(e.status, e.message)
        except Exception:
            # A bug here, not a client problem: say so loudly, but keep serving.
            traceback.print_exc(file=sys.stderr)
            return Response.error(500)

    def is_control(self, request):
        return request.path.startswith(CONTROL_PREFIX)

    def control(self, request):
        return self._call(control, self, request)

    def answer(self, request):
        """The normal answer to an API request, before any fault is applied."""
        if request.path.startswith(feed.PREFIX):
            return self._call(feed.router, self, request)
        if request.path.startswith(files.PREFIXES):
            return self._call(files.router, self, request)
        fixture = self.fixture
        check = None
        if request.path.startswith(SESSION_PREFIX):
            check = lambda r: api.check_session(fixture, r)
        return self._call(api.router, self, request, check)
