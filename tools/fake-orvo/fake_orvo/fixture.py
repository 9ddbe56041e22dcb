"""The data being served: checked once on load and indexed for the request handlers."""

import datetime
import json
import re


class FixtureError(ValueError):
    pass


def _need(condition, message):
    if not condition:
        raise FixtureError(message)


DATED_KEYS = ("created_at", "updated_at", "due_date")
_DATE = re.compile(r"^(\d{4})-(\d{2})-(\d{2})")


def _dates(value):
    """Every (dict, key, date) of the dated fields under value."""
    if isinstance(value, dict):
        for key, item in value.items():
            if key in DATED_KEYS and isinstance(item, str) and (match := _DATE.match(item)):
                try:
                    yield value, key, datetime.date(*map(int, match.groups()))
                except ValueError:
                    pass
            else:
                yield from _dates(item)
    elif isinstance(value, list):
        for item in value:
            yield from _dates(item)


def shift_dates_to(data, today):
    """Moves every date of the data by whole days, so that its newest change
    is today's: a demo keeps its recent, due and overdue tickets however long
    ago its fixture was written. Times of day and zones stay as written."""
    found = list(_dates(data))
    changes = [date for _, key, date in found if key == "updated_at"]
    if not changes:
        return data
    offset = today - max(changes)
    for holder, key, date in found:
        holder[key] = (date + offset).isoformat() + holder[key][10:]
    return data


class Board:
    def __init__(self, key, data):
        _need(isinstance(data, dict), f"boards.{key} must be an object")
        backlog = data.get("backlog")
        _need(isinstance(backlog, dict), f"boards.{key}.backlog must be an object")
        statuses = backlog.get("ticket_statuses", [])
        _need(isinstance(statuses, list) and all(isinstance(s, dict) and "key" in s for s in statuses),
              f"boards.{key}.backlog.ticket_statuses must be a list of objects with a key")
        tickets = data.get("tickets", [])
        _need(isinstance(tickets, list) and all(isinstance(t, dict) and "id" in t for t in tickets),
              f"boards.{key}.tickets must be a list of objects with an id")
        self.key = key
        self.backlog = backlog
        # sorted() is stable: equal or missing positions keep fixture order.
        self.statuses = sorted(statuses, key=lambda s: (s.get("position") is None, s.get("position") or 0))
        self.tickets = tickets


class Fixture:
    def __init__(self, data):
        _need(isinstance(data, dict), "a fixture is a JSON object")
        session = data.get("session")
        _need(isinstance(session, dict) and isinstance(session.get("access-token"), str)
              and isinstance(session.get("client"), str),
              "session must be an object with string access-token and client")
        backlogs = data.get("backlogs", [])
        _need(isinstance(backlogs, list) and all(isinstance(b, dict) and "id" in b for b in backlogs),
              "backlogs must be a list of objects with an id")
        boards = data.get("boards", {})
        _need(isinstance(boards, dict), "boards must be an object keyed by backlog id")
        comments = data.get("comments", {})
        _need(isinstance(comments, dict) and all(isinstance(c, list) for c in comments.values()),
              "comments must be an object of lists keyed by ticket id")

        self.data = data
        self.session = session
        self.backlogs = backlogs
        self.boards = {str(key): Board(str(key), value) for key, value in boards.items()}
        self.comments = {str(key): value for key, value in comments.items()}
        self.tickets = {}
        for board in self.boards.values():
            for ticket in board.tickets:
                tid = str(ticket["id"])
                _need(tid not in self.tickets, f"ticket id {tid} appears twice")
                self.tickets[tid] = (board, ticket)

    @classmethod
    def from_bytes(cls, raw):
        try:
            data = json.loads(raw)
        except (ValueError, UnicodeDecodeError) as e:
            raise FixtureError(f"not valid JSON: {e}") from None
        return cls(data)

    @classmethod
    def from_file(cls, path):
        try:
            with open(path, "rb") as f:
                return cls.from_bytes(f.read())
        except OSError as e:
            raise FixtureError(f"cannot read {path}: {e.strerror}") from None

    def board(self, backlog_id):
        return self.boards.get(str(backlog_id))

    def ticket(self, ticket_id):
        return self.tickets.get(str(ticket_id), (None, None))

    def comments_for(self, ticket_id):
        return self.comments.get(str(ticket_id), [])
