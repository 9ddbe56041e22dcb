import QtQuick
import QtQuick.Controls
import QtTest
import OrvoKanban
import OrvoKanbanTest
import "Find.js" as Find

// One column alone, with the column models the board model would give it:
// its cards and their highlight, "No tickets", "Load more", and that nothing
// in it takes the focus.
Item {
    id: root
    width: 800
    height: 700

    Item {
        id: board
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    TaskScope { id: scope }

    Component {
        id: columnComponent
        KanbanColumn {
            x: 20
            y: 20
            width: 320
            height: 600
        }
    }

    TestCase {
        name: "KanbanColumn"
        when: windowShown

        function rows(count) {
            const made = []
            for (let i = 1; i <= count; ++i)
                made.push({ id: i, issueKey: "MOB-" + i, title: "Ticket <b>" + i + "</b>", assigneeName: "Ada Lovelace" })
            return made
        }

        function makeColumn(count, overrides) {
            const properties = {
                board: null, key: "doing", name: "Doing", color: "#0C66E4", totalCount: 57,
                loadedCount: count, hasMore: false, loadingMore: false,
                tickets: StandIns.tickets(rows(count), root), selection: StandIns.selection(root),
                scope: scope
            }
            for (const key in overrides)
                properties[key] = overrides[key]
            const column = createTemporaryObject(columnComponent, root, properties)
            verify(column)
            return column
        }

        function cardsOf(column) {
            return Find.all(column, item => item.ticketID !== undefined && item.issueKey !== undefined)
        }
        function loadMoreOf(column) {
            return Find.first(column, item => item.Accessible.name === "Load more tickets of " + column.name)
        }

        function test_cardsAndTheirHighlight() {
            const column = makeColumn(3, {})
            tryCompare(column.tickets, "count", 3)
            tryVerify(() => cardsOf(column).length === 3)
            compare(column.Accessible.role, Accessible.List)
            compare(column.Accessible.name, "Doing, 57 tickets")
            const noTickets = Find.first(column, item => item.text === "No tickets")
            verify(!noTickets || !noTickets.visible)
            for (const card of cardsOf(column))
                verify(!card.highlighted)

            StandIns.select(column.selection, 2)
            for (const card of cardsOf(column)) {
                compare(card.highlighted, card.ticketID === 2, card.issueKey)
                compare(card.Accessible.selected, card.ticketID === 2, card.issueKey)
            }
            StandIns.select(column.selection, undefined)
            for (const card of cardsOf(column))
                verify(!card.highlighted)
        }

        function test_anEmptyColumnSaysSo() {
            const column = makeColumn(0, { totalCount: 0 })
            const noTickets = Find.first(column, item => item.text === "No tickets")
            verify(noTickets)
            verify(noTickets.visible)
            compare(cardsOf(column).length, 0)
            verify(!loadMoreOf(column), "a column that holds all it has makes no Load more button")
        }

        // "Load more · loaded/total", only while the column has more, pressed
        // once at a time.
        function test_loadMore_data() {
            return [
                { tag: "all loaded", hasMore: false, loading: false },
                { tag: "more", hasMore: true, loading: false },
                { tag: "loading", hasMore: true, loading: true }
            ]
        }
        function test_loadMore(data) {
            const column = makeColumn(20, { hasMore: data.hasMore, loadingMore: data.loading })
            const button = loadMoreOf(column)
            // Made only while the column has more.
            compare(!!button, data.hasMore)
            if (!data.hasMore)
                return
            verify(button.visible)
            verify(Find.plain(button, "Load more · 20/57"), "the label counts loaded and total")
            compare(button.enabled, !data.loading)
            const spinner = Find.first(button, item => item.running !== undefined)
            compare(spinner.visible, data.loading)
            // The last loaded card says that Down loads the rest.
            const cards = Find.first(column, item => item.model === column.tickets)
            cards.positionViewAtEnd()
            tryVerify(() => cardsOf(column).some(card => card.ticketID === 20))
            const last = cardsOf(column).find(card => card.ticketID === 20)
            verify(last.moreBelow)
            verify(last.Accessible.description.indexOf("More tickets below") >= 0)
        }

        // A highlight that moves to a card out of sight scrolls it into view.
        function test_theHighlightedCardScrollsIntoView() {
            const column = makeColumn(60, {})
            const cards = Find.first(column, item => item.model === column.tickets)
            verify(cards)
            tryVerify(() => cardsOf(column).length > 0)
            compare(cards.contentY, cards.originY - cards.topMargin)
            StandIns.select(column.selection, 45)
            let card = null
            tryVerify(() => (card = cardsOf(column).find(c => c.ticketID === 45 && c.visible)) !== undefined)
            const box = card.mapToItem(cards, 0, 0, card.width, card.height)
            verify(box.y >= 0 && box.y + box.height <= cards.height + 0.5, "the card is in view")
            verify(card.highlighted)
        }

        // Nothing in a column takes the keys from the board: not its header,
        // not its cards, not "Load more".
        function test_nothingTakesTheFocus() {
            const column = makeColumn(5, { hasMore: true })
            tryVerify(() => cardsOf(column).length === 5)
            const takers = []
            for (const item of Find.all(column, item => true)) {
                if (item.activeFocusOnTab)
                    takers.push(String(item) + " is a stop of Tab")
                if (item.focusPolicy !== undefined && item.focusPolicy !== Qt.NoFocus)
                    takers.push(String(item) + " takes the focus (" + item.focusPolicy + ")")
            }
            compare(takers, [])
            board.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(board.activeFocus, "Tab from the board stays on the board")
            // A click on the header or beside the cards leaves the keys where they were.
            for (const [x, y] of [[60, 20], [column.width - 30, 20], [column.width / 2, column.height - 8]]) {
                mouseClick(column, x, y)
                verify(board.activeFocus, "a click at " + x + ", " + y)
            }
        }

        // The column's model reads the dates against its clock (StandIns.now,
        // noon UTC on 4 January 2027) and the cards say what it found.
        function test_cardsReadTheirDates() {
            const made = [
                { id: 1, issueKey: "MOB-1", title: "Late", dueDate: "2027-01-03", updatedAt: "2026-12-12T09:00:00Z" },
                { id: 2, issueKey: "MOB-2", title: "Soon", dueDate: "2027-01-05T08:00:00Z", updatedAt: "2027-01-04" },
                { id: 3, issueKey: "MOB-3", title: "Odd", dueDate: "next week" }
            ]
            const column = makeColumn(3, { tickets: StandIns.tickets(made, root) })
            tryVerify(() => cardsOf(column).length === 3)
            const card = id => cardsOf(column).find(c => c.ticketID === id)
            const dueOf = id => findChild(card(id), "dueDate")
            compare(dueOf(1).text, "overdue · 2027-01-03")
            compare(dueOf(1).color, Theme.overdueInk)
            compare(dueOf(2).text, "due tomorrow")
            compare(dueOf(3).text, "next week")
            compare(dueOf(3).color, card(3).faint)
            compare(card(1).daysUnchanged, 23)
            compare(card(2).daysUnchanged, 0)
            compare(card(3).daysUnchanged, -1)
            const setting = AppPreferences.staleAfterDays
            compare(card(1).stale, setting > 0 && 23 > setting)
            verify(!card(2).stale && !card(3).stale)
        }
    }
}
