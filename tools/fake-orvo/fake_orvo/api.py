"""The Orvo API routes, answered from the current fixture."""

import base64
import binascii
import json
from urllib.parse import unquote

from .web import HttpError, Response, Router

COMMENTS_PER_PAGE = 10
BACKLOGS_PER_PAGE = 12
BOARD_PER_PAGE = 10
TICKETS_PER_PAGE = 25

SUMMARY_KEYS = ("id", "name", "description", "project_name", "ticket_count", "can_view")
STATUS_KEYS = ("key", "name", "color", "position")
MEMBER_KEYS = ("user_id", "user_name", "user_email")
COMPACT_TICKET_KEYS = ("id", "backlog_id", "title", "status", "issue_key", "priority",
                       "assignee_id", "assignee_name", "due_date", "comment_count", "progress",
                       "updated_at", "attachment_count")
ATTACHMENT_KEYS = ("id", "file_name", "content_type", "byte_size", "url", "deleted_at")
COMMENT_KEYS = ("id", "author_id", "body", "body_format", "body_html", "created_at",
                "updated_at", "deleted_at")

router = Router()


def _pick(obj, keys):
    return {k: obj.get(k) for k in keys}


def _pages(count, size):
    return -(-count // size)


def _pagination(page, size, count):
    return {"current_page": page, "total_pages": _pages(count, size), "total_count": count}


# --- session ---------------------------------------------------------------

def _cookie_values(request, name):
    for header in request.header_all("Cookie"):
        for part in header.split(";"):
            key, sep, value = part.strip().partition("=")
            if sep and key == name:
                yield value.strip().strip('"')


def check_session(fixture, request):
    want = fixture.session
    for raw in _cookie_values(request, "auth_cookie"):
        try:
            session = json.loads(unquote(raw))
        except ValueError:
            continue
        if (isinstance(session, dict) and session.get("access-token") == want["access-token"]
                and session.get("client") == want["client"]):
            return
    raise HttpError(401, "You need to sign in")


# --- wire forms --------------------------------------------------------------

def backlog_summary(fixture, backlog):
    out = _pick(backlog, SUMMARY_KEYS)
    if out["ticket_count"] is None:
        board = fixture.board(backlog["id"])
        out["ticket_count"] = len(board.tickets) if board else 0
    if out["can_view"] is None:
        out["can_view"] = True
    return out


def backlog_wire(board):
    backlog = board.backlog
    return {
        "id": backlog.get("id", _maybe_int(board.key)),
        "name": backlog.get("name"),
        "ticket_statuses": [_pick(s, STATUS_KEYS) for s in board.statuses],
        "members": [_pick(m, MEMBER_KEYS) for m in backlog.get("members", [])],
    }


def compact_ticket(fixture, board, ticket):
    out = _pick(ticket, COMPACT_TICKET_KEYS)
    if out["backlog_id"] is None:
        out["backlog_id"] = board.backlog.get("id", _maybe_int(board.key))
    if out["comment_count"] is None:
        out["comment_count"] = len(fixture.comments_for(ticket["id"]))
    if out["attachment_count"] is None:
        out["attachment_count"] = len(ticket.get("attachments") or [])
    return out


def full_ticket(fixture, board, ticket):
    out = compact_ticket(fixture, board, ticket)
    out["description"] = ticket.get("description")
    out["description_format"] = ticket.get("description_format") or "markdown"
    out["attachments"] = [_pick(a, ATTACHMENT_KEYS) for a in ticket.get("attachments") or []]
    comments, pagination = _comment_page(fixture, ticket["id"], 0)
    out["comments"] = comments
    out["comments_pagination"] = pagination
    return out


def _maybe_int(text):
    try:
        return int(text)
    except ValueError:
        return text


# --- comment cursors ---------------------------------------------------------
# Opaque to clients on purpose: they must pass back exactly what they were given.

def _encode_cursor(ticket_id, offset):
    return base64.urlsafe_b64encode(f"{ticket_id}:{offset}".encode()).decode().rstrip("=")


def _decode_cursor(cursor, ticket_id, count):
    try:
        text = base64.urlsafe_b64decode(cursor + "=" * (-len(cursor) % 4)).decode()
        tid, offset = text.split(":")
        offset = int(offset)
    except (binascii.Error, UnicodeDecodeError, ValueError):
        raise HttpError(400, "Invalid cursor") from None
    if tid != str(ticket_id) or not 0 <= offset <= count:
        raise HttpError(400, "Invalid cursor")
    return offset


def _comment_page(fixture, ticket_id, offset):
    comments = fixture.comments_for(ticket_id)
    end = offset + COMMENTS_PER_PAGE
    page = [_pick(c, COMMENT_KEYS) for c in comments[offset:end]]
    pagination = {
        "per_page": COMMENTS_PER_PAGE,
        "total_count": len(comments),
        "next_cursor": _encode_cursor(ticket_id, end) if end < len(comments) else None,
    }
    return page, pagination


# --- routes --------------------------------------------------------------------

@router.route("GET", "/api/v1/backlogs")
def list_backlogs(app, request):
    fixture = app.fixture
    page = request.int_arg("page", 1, minimum=1)
    per_page = request.int_arg("per_page", BACKLOGS_PER_PAGE, minimum=1)
    by_id = {str(b["id"]): b for b in fixture.backlogs}
    first = []
    for raw in request.args("bookmarked_ids[]"):
        if raw in by_id and raw not in first:
            first.append(raw)
    ordered = [by_id[i] for i in first] + [b for b in fixture.backlogs if str(b["id"]) not in first]
    start = (page - 1) * per_page
    return Response.json({
        "data": [backlog_summary(fixture, b) for b in ordered[start:start + per_page]],
        "meta": {"pagination": _pagination(page, per_page, len(ordered))},
    })


def _filtered_tickets(fixture, board, request):
    tickets = list(board.tickets)
    order = request.arg("order")
    if order == "position_asc":
        tickets.sort(key=lambda t: (t.get("position") is None, t.get("position") or 0))
    elif order:
        raise HttpError(400, f"unsupported order: {order}")

    status_not = request.arg("q[status_not_eq]")
    if status_not is not None:
        tickets = [t for t in tickets if t.get("status") != status_not]
    status_eq = request.arg("q[status_eq]")
    if status_eq is not None:
        tickets = [t for t in tickets if t.get("status") == status_eq]
    id_eq = request.arg("q[id_eq]")
    if id_eq is not None:
        tickets = [t for t in tickets if str(t["id"]) == id_eq]
    text = request.arg("q[search_by_issue_no_or_title]")
    if text:
        needle = text.casefold()
        tickets = [t for t in tickets
                   if needle in (t.get("title") or "").casefold()
                   or needle in (t.get("issue_key") or "").casefold()]
    assignees = request.args("q[assignee_id_in][]")
    if assignees:
        wanted = set(assignees)
        tickets = [t for t in tickets if str(t.get("assignee_id")) in wanted]
    return tickets


@router.route("GET", "/api/v1/tickets")
def list_tickets(app, request):
    fixture = app.fixture
    backlog_id = request.arg("q[backlog_id_eq]")
    if not backlog_id:
        raise HttpError(400, "q[backlog_id_eq] is required")
    board = fixture.board(backlog_id)
    if board is None:
        raise HttpError(404, "Not found")
    if request.arg("view_mode") == "board" and app.churn.applies(board):
        with app.churn.lock:
            app.churn.step(board)
            return _ticket_list(fixture, board, request)
    return _ticket_list(fixture, board, request)


def _ticket_list(fixture, board, request):
    tickets = _filtered_tickets(fixture, board, request)
    wire = lambda t: compact_ticket(fixture, board, t)
    custom = {"selected_backlog": backlog_wire(board)}

    if request.arg("view_mode") == "board":
        size = request.int_arg("board_per_page", BOARD_PER_PAGE, minimum=1)
        data, columns = [], {}
        for status in board.statuses:
            in_column = [t for t in tickets if t.get("status") == status["key"]]
            data.extend(wire(t) for t in in_column[:size])
            columns[status["key"]] = _pagination(1, size, len(in_column))
        total = sum(c["total_count"] for c in columns.values())
        pages = max([1] + [c["total_pages"] for c in columns.values()])
        meta = {"pagination": {"current_page": 1, "total_pages": pages, "total_count": total},
                "board_pagination": columns}
        return Response.json({"data": data, "custom_data": custom, "meta": meta})

    page = request.int_arg("page", 1, minimum=1)
    status_eq = request.arg("q[status_eq]")
    size = request.int_arg("per_page", BOARD_PER_PAGE if status_eq is not None else TICKETS_PER_PAGE,
                           minimum=1)
    start = (page - 1) * size
    pagination = _pagination(page, size, len(tickets))
    meta = {"pagination": pagination}
    if status_eq is not None:
        # One column of the board, as a client asks for when it loads more of it.
        meta["board_pagination"] = {status_eq: pagination}
    return Response.json({"data": [wire(t) for t in tickets[start:start + size]],
                          "custom_data": custom, "meta": meta})


@router.route("GET", "/api/v1/tickets/<ticket_id>")
def show_ticket(app, request, ticket_id):
    fixture = app.fixture
    board, ticket = fixture.ticket(ticket_id)
    if ticket is None:
        raise HttpError(404, "Not found")
    return Response.json({"data": full_ticket(fixture, board, ticket)})


@router.route("GET", "/api/v1/ticket_comments")
def list_comments(app, request):
    fixture = app.fixture
    ticket_id = request.arg("ticket_id")
    if not ticket_id:
        raise HttpError(400, "ticket_id is required")
    board, ticket = fixture.ticket(ticket_id)
    if ticket is None:
        raise HttpError(404, "Not found")
    cursor = request.arg("cursor") or ""
    count = len(fixture.comments_for(ticket["id"]))
    offset = _decode_cursor(cursor, ticket["id"], count) if cursor else 0
    comments, pagination = _comment_page(fixture, ticket["id"], offset)
    return Response.json({"data": comments, "meta": {"pagination": pagination}})
