import QtQuick
import QtQuick.Controls
import QtTest
import OrvoKanban
import "Find.js" as Find

// The top of a status column alone: its dot, name and total, and the rule
// that nothing in it takes the focus from the board.
Item {
    id: root
    width: 600
    height: 300

    // Where the keys are before the header is touched: the board, in the window.
    Item {
        id: board
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    Component {
        id: headerComponent
        ColumnHeader {
            y: 40
            width: 300
        }
    }
    Component {
        id: buttonComponent
        Button { text: "Collapse" }
    }

    TextMetrics { id: metrics }

    TestCase {
        name: "ColumnHeader"
        when: windowShown

        function makeHeader(overrides) {
            const properties = { name: "In Progress", statusColor: "#0C66E4", totalCount: 12 }
            for (const key in overrides)
                properties[key] = overrides[key]
            const header = createTemporaryObject(headerComponent, root, properties)
            verify(header)
            return header
        }

        // The items of the header that take the focus: by a click on them, by
        // Tab from the board, or by saying they would.
        function focusTakers(header) {
            const takers = []
            const note = (item, how) => {
                const name = item.Accessible.name || item.text || String(item)
                takers.push(name + " (" + how + ")")
            }
            for (const item of Find.all(header, item => true)) {
                if (item.activeFocusOnTab)
                    note(item, "a stop of Tab")
                if (item.focusPolicy !== undefined && item.focusPolicy !== Qt.NoFocus)
                    note(item, "focus policy " + item.focusPolicy)
            }
            for (const item of Find.all(header, item => item.visible && item.width > 0 && item.height > 0)) {
                board.forceActiveFocus()
                mouseClick(item, item.width / 2, item.height / 2)
                if (!board.activeFocus)
                    note(item, "a click")
            }
            board.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            if (!board.activeFocus)
                takers.push(String(root.Window.activeFocusItem) + " (Tab from the board)")
            board.forceActiveFocus()
            return takers
        }

        // Nothing in a column header takes the keys from the board. The check
        // itself is shown to find a control added to a header.
        function test_nothingTakesTheFocus_data() {
            return [
                { tag: "the header", added: false },
                { tag: "a header with a button added", added: true }
            ]
        }
        function test_nothingTakesTheFocus(data) {
            const header = makeHeader({})
            if (data.added)
                createTemporaryObject(buttonComponent, header)
            waitForRendering(header)
            const takers = focusTakers(header)
            if (data.added)
                verify(takers.length > 0, "the added button is found")
            else
                compare(takers, [], "nothing in a column header takes the focus")
        }

        // The name is plain text and elides beside the badge, which stays whole.
        function test_nameIsPlainAndElides_data() {
            return [
                { tag: "markup", name: "<b>Done</b>", width: 300 },
                { tag: "image", name: "<img src=\"file:///etc/hostname\">", width: 300 },
                { tag: "long", name: "Waiting for the review of the security team ".repeat(20), width: 300 },
                { tag: "narrow", name: "In Progress", width: 110 }
            ]
        }
        function test_nameIsPlainAndElides(data) {
            const header = makeHeader({ name: data.name, totalCount: 123456 })
            header.width = data.width
            const label = Find.plain(header, data.name)
            const badge = findChild(header, "countBadge")
            verify(label && badge)
            compare(label.textFormat, Text.PlainText)
            compare(label.text, data.name.substring(0, label.text.length))
            tryVerify(() => badge.width > 0)
            metrics.font = label.font
            metrics.text = label.text
            fuzzyCompare(label.implicitWidth, metrics.advanceWidth, 1)
            const room = header.width - badge.width - 9 - 2 * header.spacing
            verify(label.width <= room + 0.5, "the name keeps to its room")
            compare(label.truncated, label.implicitWidth > room + 0.5)
            fuzzyCompare(badge.width, badge.implicitWidth, 1)
            verify(badge.x + badge.width <= header.width + 0.5, "the badge stays whole and inside")
        }

        // The badge shows the column's total on the service, and says it in words.
        function test_countBadge_data() {
            return [
                { tag: "none", total: 0, text: "0", heard: "0 tickets" },
                { tag: "one", total: 1, text: "1", heard: "1 ticket" },
                { tag: "many", total: 57, text: "57", heard: "57 tickets" },
                // Counted in words with the locale's digit grouping (the tests run in English).
                { tag: "large", total: 100000, text: "100000", heard: "100,000 tickets" }
            ]
        }
        function test_countBadge(data) {
            const header = makeHeader({ totalCount: data.total })
            const badge = findChild(header, "countBadge")
            compare(badge.text, data.text)
            compare(badge.Accessible.name, data.heard)
            header.totalCount = data.total + 1
            compare(badge.text, String(data.total + 1))
        }

        // The dot takes the service's colour through the board's hex rule.
        function test_statusDot_data() {
            return [
                { tag: "hash", color: "#C9372C", expected: "#c9372c" },
                { tag: "no hash", color: "4BCE97", expected: "#4bce97" },
                { tag: "longer", color: "80FF0000", expected: "#ff0000" },
                { tag: "not hex", color: "teal", expected: "#64748b" },
                { tag: "empty", color: "", expected: "#64748b" }
            ]
        }
        function test_statusDot(data) {
            const header = makeHeader({ statusColor: data.color })
            const dot = findChild(header, "statusDot")
            compare(dot.color, Qt.color(data.expected))
            compare(dot.width, 9)
            compare(dot.height, 9)
        }
    }
}
