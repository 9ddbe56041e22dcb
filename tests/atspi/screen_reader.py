#!/usr/bin/python3
"""Orvo Kanban as a screen reader meets it, through AT-SPI.

    screen_reader.py --app ORVO_KANBAN --fake-orvo FAKE_ORVO --switch environment|desktop

Run inside a session bus of its own (dbus-run-session) on an X server of its
own (xvfb-run). It starts the desktop's accessibility bus (at-spi-bus-launcher),
fake-orvo and the program, all with a temporary home, and reads the program
with pyatspi as an assistive technology does: the tree, the focus events, and
the keys a user presses (sent through XTest). The program learns that
assistive technology is on from QT_LINUX_ACCESSIBILITY_ALWAYS_ON
(--switch environment) or from the desktop's switch on the accessibility bus,
org.a11y.Status IsEnabled (--switch desktop).

Exit code 0 when every check holds, 1 otherwise. Every wait has a deadline.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

DEADLINE = 20.0  # seconds for anything to happen
STARTING = 2 * DEADLINE  # for the program's start and the web engine's, under a sanitizer on a busy machine
PAGE_SIZE = 10  # cards of a column on the board's first page
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# What a user operates; each must have a name and a role.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
    "password text", "list", "list item", "menu", "menu item", "check menu item",
    "radio menu item", "scroll bar", "slider", "spin button", "page tab", "link", "tree",
    "tree item", "table", "table cell", "dial",
}
# What only shows something; shown, it must say something too, or stay out of the tree.
DISPLAY_ROLES = {"label", "image", "icon", "static", "heading", "caption"}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, seconds=DEADLINE):
    """Runs the main loop (D-Bus replies and signals, AT-SPI events) until
    predicate() answers, at most for seconds."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {seconds:.0f} s")
        context.iteration(True)


class Session:
    """The desktop of one run: accessibility bus, service, program, display."""

    def __init__(self, home):
        self.home = Path(home)
        self.processes = []
        self.environment = dict(os.environ)
        for name, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                             ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run"),
                             ("TMPDIR", "tmp")):
            path = self.home / folder
            path.mkdir(mode=0o700)
            self.environment[name] = str(path)
        # The launcher keeps the desktop's switches in memory, not in a dconf file.
        self.environment["GSETTINGS_BACKEND"] = "memory"
        for name in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY",
                     "QTWEBENGINE_CHROMIUM_FLAGS", "QT_LOGGING_RULES"):
            self.environment.pop(name, None)
        # This process reads the same folders (libatspi, GLib).
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR",
                     "GSETTINGS_BACKEND"):
            os.environ[name] = self.environment[name]

    def start(self, program, arguments, environment=None, **options):
        process = subprocess.Popen([program] + arguments, env=environment or self.environment, **options)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                if process.stdin:
                    process.stdin.close()
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(10)


def session_bus_call(bus, destination, path, interface, method, parameters, reply_type=None):
    from gi.repository import GLib, Gio
    reply = bus.call_sync(destination, path, interface, method, parameters,
                          GLib.VariantType(reply_type) if reply_type else None,
                          Gio.DBusCallFlags.NONE, int(DEADLINE * 1000), None)
    return reply.unpack() if reply else None


class Desktop:
    """pyatspi and the keyboard, as a screen reader and its user have them."""

    def __init__(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        import pyatspi
        from Xlib import X, XK, display
        from Xlib.ext import xtest
        self.Atspi, self.GLib, self.pyatspi = Atspi, GLib, pyatspi
        self.X, self.XK, self.xtest = X, XK, xtest
        self.display = display.Display()
        pyatspi.setTimeout(int(DEADLINE * 1000), int(DEADLINE * 1000))
        self.events = []
        pyatspi.Registry.registerEventListener(
            self.heard, "object:state-changed:focused", "focus:", "object:active-descendant-changed",
            "window:activate")

    # --- events ---------------------------------------------------------------

    def heard(self, event):
        # As a screen reader takes it in: the object's role, name and
        # description, read when the event comes.
        entry = {"type": event.type, "detail": event.detail1, "source": event.source}
        try:
            source = event.source
            entry.update(role=source.getRoleName(), name=source.name or "", description=source.description or "")
            if event.type == "object:active-descendant-changed" and event.any_data:
                child = event.any_data
                entry.update(source=child, role=child.getRoleName(), name=child.name or "",
                             description=child.description or "")
        except Exception as error:  # the object went while the event travelled
            entry.update(role="", name="", description="", error=str(error))
        self.events.append(entry)

    @staticmethod
    def gains(event):
        return (event["type"] == "object:state-changed:focused" and event["detail"] == 1) \
            or event["type"] in ("focus:", "object:active-descendant-changed")

    def announcements(self, since=None):
        """The objects the focus went to, in order, as (role, name, description,
        source); one that had it already (since) is not heard again."""
        heard = []
        last = since
        for event in self.events:
            if self.gains(event) and event["source"] != last:
                heard.append((event["role"], event["name"], event["description"], event["source"]))
                last = event["source"]
        return heard

    wait_for = staticmethod(wait_for)

    def announced_after(self, action, what, accept=lambda role, name, description: True):
        """Does action, then waits for the focus to go somewhere accept() takes."""
        # The rest of an earlier announcement (its focus: after its state
        # change) may still come: it is no news.
        had = [event["source"] for event in self.events if self.gains(event)]
        since = had[-1] if had else None
        self.events.clear()
        action()

        def found():
            for role, name, description, source in self.announcements(since):
                if accept(role, name, description):
                    return role, name, description, source
            return None
        try:
            return self.wait_for(what, found)
        except Failure as failure:
            heard = [f"{r} '{n}'" for r, n, _, _ in self.announcements(since)]
            raise Failure(f"{failure}; heard {heard}") from None

    # --- the tree ---------------------------------------------------------------

    def application(self, pid):
        desktop = self.pyatspi.Registry.getDesktop(0)

        def found():
            for application in desktop:
                try:
                    if application and application.get_process_id() == pid:
                        return application
                except Exception:
                    pass
            return None
        application = self.wait_for("the program on the accessibility bus", found, STARTING)
        # Read from the program every time, never from libatspi's copy.
        application.set_cache_mask(self.Atspi.Cache.NONE)
        return application

    def walk(self, node, limit=20000):
        """Every object under node, the node first, in reading order."""
        stack = [node]
        count = 0
        while stack and count < limit:
            current = stack.pop()
            count += 1
            yield current
            try:
                children = [current.getChildAtIndex(i) for i in range(current.childCount)]
            except Exception:
                continue
            stack.extend(child for child in reversed(children) if child is not None)

    def states(self, node):
        return {self.pyatspi.stateToString(s) for s in node.getState().getStates()}

    def extents(self, node):
        try:
            box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            return None
        return box.x, box.y, box.width, box.height

    def ancestors(self, node):
        up = node.parent
        while up is not None:
            yield up
            if up.getRoleName() == "application":
                return
            up = up.parent

    # --- the keyboard -------------------------------------------------------------

    def focus_window(self, pid, title):
        """Gives the program's window the keyboard, as a window manager does."""
        root = self.display.screen().root
        pid_atom = self.display.intern_atom("_NET_WM_PID")

        def windows(window):
            for child in window.query_tree().children:
                yield child
                yield from windows(child)

        def found():
            for window in windows(root):
                try:
                    owner = window.get_full_property(pid_atom, self.X.AnyPropertyType)
                    if owner and owner.value[0] == pid and window.get_wm_name() == title \
                            and window.get_attributes().map_state == self.X.IsViewable:
                        return window
                except Exception:
                    pass
            return None
        window = self.wait_for(f"the window '{title}' shown", found)
        window.set_input_focus(self.X.RevertToParent, self.X.CurrentTime)
        self.display.sync()

    def key(self, name, *modifiers):
        codes = [self.display.keysym_to_keycode(self.XK.string_to_keysym(m)) for m in modifiers]
        codes.append(self.display.keysym_to_keycode(self.XK.string_to_keysym(name)))
        for code in codes:
            self.xtest.fake_input(self.display, self.X.KeyPress, code)
        for code in reversed(codes):
            self.xtest.fake_input(self.display, self.X.KeyRelease, code)
        self.display.sync()


# --- the checks ----------------------------------------------------------------------


def unnamed(desktop, root):
    """Every shown control without a name or role, and every shown label or image
    that says nothing, one line each."""
    faults = []
    for node in desktop.walk(root):
        try:
            role = node.getRoleName()
            states = desktop.states(node)
        except Exception:
            continue
        if "showing" not in states:
            continue
        above = [a.getRoleName() for a in desktop.ancestors(node)]
        if role == "document web" or "document web" in above:
            continue  # the page is checked on its own
        if "combo box" in above:
            continue  # a combo box's field speaks through the combo box
        name = (node.name or "").strip()
        # Qt names no password field: a screen reader says its description.
        spoken = (name or (node.description or "").strip()) if role == "password text" else name
        if role in CONTROL_ROLES and not spoken:
            faults.append(f"{role} without a name at {desktop.extents(node)}")
        elif role in ("unknown", "invalid") and ({"focusable", "focused"} & states) and not name:
            faults.append(f"control of unknown role at {desktop.extents(node)}")
        elif role in DISPLAY_ROLES and not name and node.childCount == 0:
            faults.append(f"{role} that says nothing at {desktop.extents(node)}, in "
                          f"{node.parent.getRoleName()} '{node.parent.name}'")
    return faults


def on_screen(desktop, node, frame):
    """Why the object is not to be seen where it is, or None."""
    box = desktop.extents(node)
    if not box or box[2] <= 0 or box[3] <= 0:
        return f"no extents: {box}"
    x, y, w, h = box
    cx, cy = x + w / 2, y + h / 2
    for up in desktop.ancestors(node):
        outer = desktop.extents(up)
        if not outer or outer[2] <= 0 or outer[3] <= 0:
            continue
        ox, oy, ow, oh = outer
        if not (ox - 1 <= cx <= ox + ow + 1 and oy - 1 <= cy <= oy + oh + 1):
            return f"at {box}, outside {up.getRoleName()} '{up.name}' at {outer}"
    fx, fy, fw, fh = desktop.extents(frame)
    if not (fx <= cx <= fx + fw and fy <= cy <= fy + fh):
        return f"at {box}, outside the window at {(fx, fy, fw, fh)}"
    return None


def column_of(desktop, card):
    for up in desktop.ancestors(card):
        if up.getRoleName() == "list" and re.search(r", \d+ tickets?$", up.name or ""):
            return up.name
    return None


def document_text(desktop, document):
    """What the page says: every text in reading order, and its headings and named images."""
    texts, headings, images = [], [], []
    for node in desktop.walk(document):
        try:
            role = node.getRoleName()
            name = node.name or ""
        except Exception:
            continue
        if role == "heading":
            headings.append(name)
        elif role in ("image", "push button") and name:
            images.append(name)
        if node.childCount == 0 and name:
            texts.append(name)
    return " ".join(" ".join(texts).split()), headings, images


def fixture_with_a_comment(source):
    """The demo fixture, its first ticket with a comment that holds an image of no text."""
    fixture = json.loads(Path(source).read_text())
    fixture["comments"]["1001"] = [{
        "id": 90001, "author_id": 7,
        "body": "Tried it offline on the train: drafts **survive a restart**.\n\n![](/files/train-photo.png)",
        "body_format": "markdown", "body_html": None,
        "created_at": "2026-12-10T09:30:00Z", "updated_at": "2026-12-10T09:30:00Z", "deleted_at": None,
    }]
    return fixture


def run(args, home):
    session = Session(home)
    from gi.repository import GLib, Gio
    # The main loop wakes at least this often, so that every wait sees its deadline.
    GLib.timeout_add(50, lambda: True)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    errors = home / "program.err"
    try:
        # The desktop's accessibility bus, as a session starts it.
        launched = []
        Gio.bus_watch_name_on_connection(bus, "org.a11y.Bus", Gio.BusNameWatcherFlags.NONE,
                                         lambda *_: launched.append(True), None)
        session.start(LAUNCHER, ["--launch-immediately"], stdout=subprocess.DEVNULL)
        wait_for("the accessibility bus (at-spi-bus-launcher)", lambda: launched)
        program_environment = dict(session.environment)
        if args.switch == "environment":
            program_environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        else:
            # As the desktop's accessibility setting turns it on.
            session_bus_call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                             GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))))
            status = session_bus_call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                      "GetAll", GLib.Variant("(s)", ("org.a11y.Status",)), "(a{sv})")[0]
            expect(status.get("IsEnabled") is True, f"the desktop's switch did not turn on: {status}")

        desktop = Desktop()

        # The service, with a fixture of this run's own.
        fixture = home / "fixture.json"
        fixture.write_text(json.dumps(fixture_with_a_comment(Path(args.fake_orvo).parent / "demo-fixture.json")))
        state = home / "service"
        service = session.start("/usr/bin/python3", [args.fake_orvo, "--state", str(state), "--port", "0",
                                                     "--fixture", str(fixture), "--exit-with-stdin"],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        ready = state / "ready.json"
        desktop.wait_for("fake-orvo ready", lambda: ready.exists() or service.poll() is not None)
        expect(service.poll() is None, "fake-orvo stopped")
        served = json.loads(ready.read_text())
        preferences = Path(session.environment["XDG_CONFIG_HOME"]) / "Orvo Kanban"
        preferences.mkdir(mode=0o700)
        (preferences / "preferences.json").write_text(json.dumps({
            "apiURL": served["api_url"], "websiteURL": served["origins"][0], "backlogID": 53,
            "pageSize": PAGE_SIZE, "timeout": 30.0}))
        session_file = home / "session.json"
        session_file.write_text(json.dumps(json.loads(fixture.read_text())["session"]))
        program_environment["ORVO_KANBAN_EXTRA_CA_CERTS"] = served["ca"]
        program_environment["QT_QPA_PLATFORM"] = "xcb"
        with errors.open("wb") as stream:
            program = session.start(args.app, ["--session-file", str(session_file)], environment=program_environment,
                                    stderr=stream)

        check_the_program(desktop, program, fixture, served)
    except Failure:
        session.stop()
        if errors.exists():
            print("The program's standard error, its end:", *errors.read_text(errors="replace").splitlines()[-40:],
                  sep="\n  ")
        raise
    finally:
        session.stop()
    # A sanitizer's report on the way (under the asan preset) fails the run too.
    reports = [line for line in errors.read_text(errors="replace").splitlines()
               if "runtime error:" in line or "Sanitizer" in line]
    expect(not reports, "the program reported:\n  " + "\n  ".join(reports[:20]))


def check_the_program(desktop, program, fixture_path, served):
    fixture = json.loads(fixture_path.read_text())
    board = fixture["boards"]["53"]
    statuses = {s["key"]: s["name"] for s in board["backlog"]["ticket_statuses"]}
    by_name = {f'{t["issue_key"]} {t["title"]}': t for t in board["tickets"]}
    columns = {}
    for ticket in sorted(board["tickets"], key=lambda t: t["position"]):
        columns.setdefault(ticket["status"], []).append(ticket)

    application = desktop.application(program.pid)

    def frame(title):
        for window in application:
            if window is not None and window.getRoleName() in ("frame", "dialog", "window") and window.name == title:
                return window
        return None

    board_window = desktop.wait_for("the board window", lambda: frame("Orvo Kanban"), STARTING)
    desktop.wait_for("the board's cards", lambda: any(
        node.getRoleName() == "push button" and (node.name or "") in by_name for node in desktop.walk(board_window)),
        STARTING)

    # 1. Every control a user meets on the board is named and has a role.
    faults = unnamed(desktop, board_window)
    expect(not faults, "the board window:\n  " + "\n  ".join(faults))
    print("ok   every shown control of the board window has a name and a role")

    # 2. The highlight is heard as it moves: the card, its column and its mark.
    desktop.announced_after(lambda: desktop.focus_window(program.pid, "Orvo Kanban"), "the board window's focus",
                            lambda role, name, _: role == "list" and name == "Board")

    def highlighted_cards():
        return [node.name for node in desktop.walk(board_window)
                if node.getRoleName() == "push button" and node.name in by_name
                and "selected" in desktop.states(node)]

    heard_cards = []

    def move(key, ticket):
        wanted = f'{ticket["issue_key"]} {ticket["title"]}'
        role, name, description, source = desktop.announced_after(
            lambda: desktop.key(key), f"the card after {key}",
            lambda role, name, _: role == "push button" and name in by_name)
        expect(name == wanted, f"{key}: heard '{name}', the highlight is on {highlighted_cards()}")
        expect("selected" in desktop.states(source), f"{key}: '{name}' is heard but not selected")
        column = column_of(desktop, source)
        expect(column and column.startswith(statuses[ticket["status"]] + ", "),
               f"{key}: '{name}' heard in column '{column}', not {statuses[ticket['status']]}")
        heard_cards.append(name)
        return description

    backlog, todo = columns["backlog"], columns["todo"]
    move("Right", backlog[0])
    move("Down", backlog[1])
    move("Down", backlog[2])
    move("Right", todo[2])
    move("Up", todo[1])
    move("Left", backlog[1])
    move("Up", backlog[0])
    print(f"ok   the highlight is heard as it moves: {' | '.join(heard_cards)}")

    # A changed card is heard with its mark.
    changed = backlog[1]
    change_ticket(served, changed["id"], {"title": changed["title"] + " (revised)"})
    changed = dict(changed, title=changed["title"] + " (revised)")
    by_name[f'{changed["issue_key"]} {changed["title"]}'] = changed
    desktop.key("r", "Control_L")
    desktop.wait_for("the refreshed card", lambda: any(
        node.name == f'{changed["issue_key"]} {changed["title"]}' for node in desktop.walk(board_window)))
    description = move("Down", changed)
    expect("changed since the last refresh" in description,
           f"the changed card was heard without its mark: '{description}'")
    print(f"ok   a changed card is heard with its mark: '{description}'")

    # 3. Tab never lands on something out of sight.
    move("Up", backlog[0])
    walked = []
    for _ in range(40):
        role, name, _, source = desktop.announced_after(lambda: desktop.key("Tab"), "the focus after Tab")
        where = on_screen(desktop, source, board_window)
        expect(where is None, f"Tab landed on {role} '{name}' {where}")
        walked.append(name)
        if role == "list" and name == "Board":
            break
    expect(walked and walked[-1] == "Board", f"Tab did not come round to the board: {walked}")
    print(f"ok   Tab walks only what is on screen: {' | '.join(walked)}")

    # 4. The ticket window: heard as it opens and at each J and K, and its page read.
    ticket = backlog[0]
    ticket_name = f'{ticket["issue_key"]} {ticket["title"]}'
    ticket_title = f'{ticket["issue_key"]} · {ticket["title"]}'
    role, name, description, _ = desktop.announced_after(
        lambda: desktop.key("Return"), "the ticket window",
        lambda role, name, _: name == ticket_name and role != "push button")
    expect(statuses[ticket["status"]] in description, f"the ticket window said '{description}' of its column")
    detail = desktop.wait_for("the ticket window", lambda: frame(ticket_title))
    faults = unnamed(desktop, detail)
    expect(not faults, "the ticket window:\n  " + "\n  ".join(faults))
    print("ok   every shown control of the ticket window has a name and a role")

    def page():
        for node in desktop.walk(detail):
            if node.getRoleName() == "document web":
                return node
        return None

    comment = fixture["comments"][str(ticket["id"])][0]
    author = next(m["user_name"] for m in board["backlog"]["members"] if m["user_id"] == comment["author_id"])
    wanted_texts = ["write and edit tickets without a connection", "Tried it offline on the train"]
    wanted_images = ["Pending badge on a draft", "offline-badge.png", "sync-flow.jpg", "train-photo.png"]

    def page_read():
        document = page()
        if document is None:
            return None
        text, headings, images = document_text(desktop, document)
        complete = all(t in text for t in wanted_texts) and "Description" in headings \
            and any(h.startswith(author + ", ") for h in headings) and all(i in images for i in wanted_images)
        return (document, text, headings, images) if complete else None

    try:
        document, text, headings, images = desktop.wait_for("the ticket page in the tree", page_read, STARTING)
    except Failure:
        document = page()
        found = document_text(desktop, document) if document else ("no document", [], [])
        raise Failure(f"the ticket page reads: {found[0][:400]!r}; headings {found[1]}; images {found[2]}") from None
    expect(document.name == "Description and comments", f"the page is named '{document.name}'")
    print(f"ok   the page is read: headings {headings}; images {images}")

    following = changed
    for key, shown in (("j", following), ("k", ticket)):
        wanted = f'{shown["issue_key"]} {shown["title"]}'
        role, name, description, _ = desktop.announced_after(
            lambda: desktop.key(key), f"the ticket after {key}",
            lambda role, name, _: role != "push button" and name in by_name)
        expect(name == wanted, f"{key} in the ticket window: heard '{name}', not '{wanted}'")
        expect(statuses[shown["status"]] in description, f"{key}: heard '{description}' of its column")
    print("ok   J and K in the ticket window are heard")
    desktop.wait_for("the ticket page in the tree again", page_read)

    # Tab in the ticket window stays on what is on screen too.
    walked = []
    first = None
    for _ in range(30):
        role, name, _, source = desktop.announced_after(lambda: desktop.key("Tab"), "the focus after Tab")
        if source == first:
            break
        first = first or source
        where = on_screen(desktop, source, frame(ticket_title) or detail)
        expect(where is None, f"Tab in the ticket window landed on {role} '{name}' {where}")
        walked.append(f"{role} '{name}'")
    print(f"ok   Tab in the ticket window walks only what is on screen: {' | '.join(walked)}")

    # Closed, the board has the keys again and says where the highlight is.
    desktop.key("Escape")
    desktop.wait_for("the ticket window closed", lambda: frame(ticket_title) is None)
    desktop.announced_after(lambda: desktop.focus_window(program.pid, "Orvo Kanban"),
                            "the board after the ticket window",
                            lambda role, name, _: role == "push button" and name == ticket_name)
    print("ok   closing the ticket window is heard as the highlighted card")

    # "Load more" is the column's last row for the keys: the last card loaded
    # says so, and Down there loads the next page and is heard on its first card.
    loaded = PAGE_SIZE
    expect(len(backlog) > loaded, f"the backlog column has all its {len(backlog)} cards on its first page")
    for row in range(1, loaded):
        description = move("Down", changed if backlog[row]["id"] == changed["id"] else backlog[row])
    expect("Down loads them" in description, f"the last card loaded says '{description}'")
    move("Down", backlog[loaded])
    print(f"ok   Down on the last card loaded ('{description}') loads and is heard on the next")

    check_the_menus(desktop, board_window)


def actions_of(desktop, node):
    """The object's actions as (name, key binding) pairs."""
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [(action.getName(i), action.getKeyBinding(i) or "") for i in range(action.nActions)]


def press(desktop, node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    expect("Press" in names, f"'{node.name}' cannot be pressed: {names}")
    action.doAction(names.index("Press"))


def check_the_menus(desktop, board_window):
    """The menus as a screen reader meets them: titles and entries named
    without the mnemonic marker, pressable, their keys as key bindings; and
    worked from the keyboard."""
    def titles():
        found = {}
        for node in desktop.walk(board_window):
            if node.getRoleName() == "menu item" and node.parent is not None \
                    and node.parent.getRoleName() == "menu bar":
                found[node.name] = node
        return found

    def seen():
        """What the menus look like in the tree, for a failure's message."""
        return [f"{n.getRoleName()} '{n.name}' in {n.parent.getRoleName() if n.parent else None}"
                for n in desktop.walk(board_window)
                if n.getRoleName() in ("menu bar", "popup menu", "menu", "menu item", "check menu item")]

    try:
        shown = desktop.wait_for("the menu bar's titles", lambda: titles() if len(titles()) >= 3 else None)
    except Failure as failure:
        raise Failure(f"{failure}; the tree has {seen()}") from None
    expect(list(shown) == ["File", "View", "Help"], f"the menu bar holds {list(shown)}")
    for name, node in shown.items():
        actions = dict(actions_of(desktop, node))
        expect("Press" in actions, f"the menu '{name}' has the actions {actions}")
        expect(actions["Press"] == f"Alt+{name[0]}", f"the menu '{name}' is bound to '{actions['Press']}'")

    def entries():
        """The entries of the open menu."""
        found = {}
        for node in desktop.walk(board_window):
            if node.getRoleName() in ("menu item", "check menu item", "check box") \
                    and "showing" in desktop.states(node) \
                    and any(up.getRoleName() == "popup menu" for up in desktop.ancestors(node)):
                found[node.name] = node
        return found

    # Alt+F opens File; its entries say what they do and which keys run them.
    # The keys come in one batch, as from a screen reader passing them on.
    desktop.key("f", "Alt_L")
    try:
        opened = desktop.wait_for("the File menu open after Alt+F", lambda: entries() or None)
    except Failure as failure:
        raise Failure(f"{failure}; the tree has {seen()}") from None
    bindings = {}
    for name, node in opened.items():
        expect("&" not in name, f"a menu entry is named '{name}'")
        actions = dict(actions_of(desktop, node))
        expect("Press" in actions, f"the entry '{name}' has the actions {actions}")
        bindings[name] = actions["Press"]
    expect(bindings.get("Refresh Board") == "Ctrl+R" and bindings.get("Quit") == "Ctrl+Q",
           f"the File menu's entries and keys: {bindings}")
    print(f"ok   the menus are named and pressable, with their keys: {bindings}")

    # Down moves along the entries; Esc closes the menu.
    role, name, _, _ = desktop.announced_after(lambda: desktop.key("Down"), "the first entry after Down",
                                               lambda role, name, _: name in opened)
    expect(name == "Refresh Board", f"Down in the File menu went to '{name}'")
    desktop.key("Escape")
    desktop.wait_for("the File menu closed", lambda: not entries())

    def showing(role, name):
        return any(node.getRoleName() == role and node.name == name and "showing" in desktop.states(node)
                   for node in desktop.walk(board_window))

    # Alt+H, Down and Return open the shortcuts help.
    desktop.key("h", "Alt_L")
    desktop.wait_for("the Help menu open after Alt+H", lambda: "Keyboard Shortcuts" in entries())
    expect(dict(actions_of(desktop, entries()["Keyboard Shortcuts"])).get("Press") == "?",
           "the entry 'Keyboard Shortcuts' does not give '?' as its key")
    desktop.key("Down")
    desktop.key("Return")
    desktop.wait_for("the shortcuts help after Return", lambda: showing("dialog", "Keyboard shortcuts"))
    desktop.key("Escape")
    desktop.wait_for("the shortcuts help closed", lambda: not showing("dialog", "Keyboard shortcuts"))
    print("ok   Alt+F and Alt+H open the menus, the arrows and Return work them")

    # The Press action, as a screen reader's user runs a menu: the title opens
    # it, the entry runs its command.
    press(desktop, titles()["File"])
    desktop.wait_for("the File menu open after its Press", lambda: "Backlogs…" in entries())
    press(desktop, entries()["Backlogs…"])
    desktop.wait_for("the backlog picker after the entry's Press", lambda: showing("dialog", "Backlogs"))
    expect(not entries(), f"the menu stayed open after its entry ran: {list(entries())}")
    desktop.key("Escape")
    desktop.wait_for("the backlog picker closed", lambda: not showing("dialog", "Backlogs"))
    print("ok   a menu and its entry run from their Press actions")


def change_ticket(served, ticket_id, fields):
    """Changes fields of one ticket on the service, through its control API."""
    import ssl
    import urllib.request
    request = urllib.request.Request(f'{served["origins"][0]}/_control/tickets/{ticket_id}',
                                     data=json.dumps(fields).encode(), method="PATCH",
                                     headers={"Content-Type": "application/json"})
    trust = ssl.create_default_context(cafile=served["ca"])
    with urllib.request.urlopen(request, context=trust, timeout=DEADLINE) as reply:
        expect(reply.status == 204, f"the service refused the change: {reply.status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--fake-orvo", required=True)
    parser.add_argument("--switch", choices=("environment", "desktop"), required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="orvo-screen-reader-") as home:
        try:
            run(args, Path(home))
        except Failure as failure:
            print(f"FAIL {failure}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
