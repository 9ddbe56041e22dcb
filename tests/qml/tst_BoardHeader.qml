import QtQuick
import QtQuick.Controls
import QtTest
import OrvoKanban
import OrvoKanbanTest
import "Find.js" as Find

// The board header alone over a stand-in of the board model: the backlog's
// name and total, the filters writing into the model, "My tickets" and its
// state, and the stacked layout of a narrow window.
Item {
    id: root
    width: 1800
    height: 400

    // The board, where the keys are while nothing in the header was chosen by Tab.
    Item {
        id: board
        y: 300
        width: 10
        height: 10
    }

    // What the header reads of the board model, and what it calls.
    component BoardStandIn: QtObject {
        id: stub
        property bool hasBacklog: true
        property string backlogName: "Mobile app"
        property var backlogID: 53
        property var total: 57
        property bool hideDone: false
        property var assignee: undefined
        property var currentMemberID: 2
        property string search: ""
        property var members: StandIns.members([{ userId: 1, userName: "Ada Lovelace" },
                                                { userId: 2, userName: "Grace <b>Hopper</b>" },
                                                { userId: 3, userName: "Linus" }], stub)
        property int toggles: 0
        function toggleMyTickets() {
            ++toggles
            assignee = assignee === currentMemberID ? undefined : currentMemberID
        }
    }
    // The stand-in lives and goes with its header.
    Component {
        id: headerComponent
        BoardHeader {
            model: BoardStandIn {}
        }
    }

    TextMetrics { id: metrics }

    TestCase {
        name: "BoardHeader"
        when: windowShown

        function makeHeader(overrides, width) {
            const header = createTemporaryObject(headerComponent, root, { width: width || 1600 })
            verify(header)
            for (const key in overrides)
                header.model[key] = overrides[key]
            waitForRendering(header)
            return header
        }
        function control(header, name) {
            const found = Find.first(header, item => item.Accessible.name === name && item.visible)
            verify(found, name)
            return found
        }
        function box(item) {
            return item.mapToItem(root, 0, 0, item.width, item.height)
        }

        // The name is plain text; without a backlog the header reads "My board".
        function test_titleAndTotal_data() {
            return [
                { tag: "a backlog", hasBacklog: true, name: "Mobile app", total: 57, shown: "Mobile app", count: "57 tickets" },
                { tag: "markup", hasBacklog: true, name: "<b>x</b>", total: 1, shown: "<b>x</b>", count: "1 ticket" },
                { tag: "image", hasBacklog: true, name: "<img src=\"file:///etc/passwd\">x", total: 0, shown: "<img src=\"file:///etc/passwd\">x", count: "0 tickets" },
                { tag: "no backlog", hasBacklog: false, name: "", total: 0, shown: "My board", count: "0 tickets" }
            ]
        }
        function test_titleAndTotal(data) {
            const header = makeHeader({ hasBacklog: data.hasBacklog, backlogName: data.name, total: data.total })
            const title = findChild(header, "backlogName")
            compare(title.text, data.shown)
            compare(title.textFormat, Text.PlainText)
            compare(title.Accessible.role, Accessible.Heading)
            metrics.font = title.font
            metrics.text = data.shown
            fuzzyCompare(title.implicitWidth, metrics.advanceWidth, 1)
            verify(Find.plain(header, data.count), data.count)
            header.model.total = data.total + 2
            verify(Find.plain(header, (data.total + 2) + " tickets"))
        }

        // One row while the name keeps the room of a short one beside whole
        // filters; stacked below that, the title group above, both at the left inset.
        function test_compactLayout_data() {
            return [
                { tag: "wide", width: 1800, name: "Mobile app", compact: false },
                { tag: "wide, long name", width: 1400, name: "The backlog of the mobile application team ".repeat(6), compact: false },
                { tag: "at the board's narrowest", width: 900, name: "Mobile app", compact: true },
                { tag: "narrow, long name", width: 950, name: "x".repeat(400), compact: true }
            ]
        }
        function test_compactLayout(data) {
            const header = makeHeader({ backlogName: data.name }, data.width)
            const title = findChild(header, "backlogName")
            const filters = control(header, "Hide done").parent
            const search = control(header, "Search by ticket ID, key or title")
            const titleBox = box(title)
            const filtersBox = box(filters)
            // The filters are always whole and inside the header.
            fuzzyCompare(filters.width, filters.implicitWidth, 1)
            verify(box(search).x + search.width <= header.width - 20 + 0.5, "the search field is inside")
            verify(titleBox.x + titleBox.width <= header.width - 20 + 0.5,
                   "the name is inside: " + JSON.stringify(titleBox) + " " + title.implicitWidth)
            if (header.compact) {
                verify(filtersBox.y >= titleBox.y + titleBox.height, "stacked, the title above")
                fuzzyCompare(filtersBox.x, 20, 0.5)
                fuzzyCompare(titleBox.x, 20, 0.5)
                verify(header.implicitHeight > 2 * filters.implicitHeight)
            } else {
                verify(filtersBox.x >= titleBox.x + titleBox.width, "side by side")
                fuzzyCompare(filtersBox.x + filtersBox.width, header.width - 20, 1)
                // The name keeps at least a short name's room, or all it needs.
                verify(title.width >= Math.min(title.implicitWidth, 180) - 0.5)
            }
            compare(title.truncated, title.implicitWidth > title.width + 0.5)
            compare(header.compact, data.compact)
        }

        // Between one row and two: a pixel narrower than the widest stacked width.
        function test_compactFlipsOnceAsTheHeaderNarrows() {
            const header = makeHeader({}, 1600)
            let flips = 0
            let last = header.compact
            for (let width = 1600; width >= 800; width -= 10) {
                header.width = width
                if (header.compact !== last) {
                    ++flips
                    last = header.compact
                }
            }
            compare(flips, 1)
            verify(header.compact)
            header.width = 1600
            verify(!header.compact)
        }

        // "My tickets": active exactly for one's own assignee, disabled for a
        // user who is no member; Q on its key cap.
        function test_myTickets_data() {
            return [
                { tag: "everyone", member: 2, assignee: undefined, enabled: true, mine: false },
                { tag: "oneself", member: 2, assignee: 2, enabled: true, mine: true },
                { tag: "another member", member: 2, assignee: 3, enabled: true, mine: false },
                { tag: "not a member", member: undefined, assignee: undefined, enabled: false, mine: false }
            ]
        }
        function test_myTickets(data) {
            const header = makeHeader({ currentMemberID: data.member, assignee: data.assignee })
            const toggle = control(header, "My tickets")
            compare(toggle.enabled, data.enabled)
            compare(toggle.Accessible.role, Accessible.CheckBox)
            compare(toggle.Accessible.checked, data.mine)
            compare(header.mine, data.mine)
            compare(toggle.background.color, data.mine ? Qt.color("white") : Qt.rgba(1, 1, 1, 0.13))
            const cap = Find.first(toggle, item => item.text === "Q")
            verify(cap)
            verify(cap.font.bold)
            compare(cap.font.pixelSize, 10)
            compare(cap.font.family, "monospace")
            compare(cap.color, Find.first(toggle, item => item.text === "My tickets").color, "the cap is in the toggle's ink")

            board.forceActiveFocus()
            mouseClick(toggle)
            compare(header.model.toggles, data.enabled ? 1 : 0)
            verify(board.activeFocus, "a click leaves the keys with the board")
            if (data.enabled)
                compare(header.mine, !data.mine)
        }

        // The filters write into the model; a click leaves the keys with the
        // board; the assignee picker follows the model.
        function test_filtersWriteTheModel() {
            const header = makeHeader({})
            const hideDone = control(header, "Hide done")
            board.forceActiveFocus()
            mouseClick(hideDone)
            verify(header.model.hideDone)
            verify(board.activeFocus)
            header.model.hideDone = false
            verify(!hideDone.checked)

            const picker = control(header, "Assignee")
            compare(picker.currentIndex, 0)
            compare(picker.displayText, "Everyone")
            header.model.assignee = 2
            compare(picker.currentIndex, 2)
            compare(picker.displayText, "Grace <b>Hopper</b>")
            picker.activated(3)
            compare(header.model.assignee, 3)
            picker.activated(0)
            compare(header.model.assignee, null)
        }

        // The search field writes every keystroke; Esc clears it, then gives the keys back.
        function test_searchField() {
            const header = makeHeader({})
            const search = control(header, "Search by ticket ID, key or title")
            const dismissed = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"searchDismissed\" }", root)
            dismissed.target = header
            header.focusSearch()
            verify(search.activeFocus)
            keyClick(Qt.Key_M)
            compare(header.model.search, "m")
            keyClick(Qt.Key_O)
            compare(header.model.search, "mo")
            keyClick(Qt.Key_Escape)
            compare(header.model.search, "")
            compare(search.text, "")
            compare(dismissed.count, 0)
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 1)
            header.model.search = "login"
            compare(search.text, "login")
        }

        // Tab walks the filters in their order, each showing its ring.
        function test_tabWalksTheFiltersWithARing() {
            const header = makeHeader({})
            const names = ["Hide done", "My tickets", "Assignee", "Search by ticket ID, key or title"]
            control(header, names[0]).forceActiveFocus(Qt.TabFocusReason)
            for (let i = 0; i < names.length; ++i) {
                const owner = Find.first(header, item => item.Accessible.name === names[i])
                verify(owner.activeFocus, names[i] + " has the keys")
                const ring = Find.first(owner, item => item.control === owner)
                verify(ring && ring.visible, names[i] + " shows its ring")
                if (i + 1 < names.length)
                    keyClick(Qt.Key_Tab)
            }
        }
    }
}
