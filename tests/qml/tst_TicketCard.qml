import QtQuick
import QtTest
import OrvoKanban
import "Find.js" as Find

// One card alone, as a column makes it: its texts, its highlight and hover,
// its change mark and counts, and what a screen reader hears.
Item {
    id: root
    width: 600
    height: 600

    Component {
        id: cardComponent
        TicketCard {
            width: 280
        }
    }

    TextMetrics { id: metrics }

    TestCase {
        name: "TicketCard"
        when: windowShown

        function makeCard(overrides) {
            const properties = {
                ticketID: 7, index: 0, issueKey: "MOB-7", title: "Fix the login", priority: "high",
                assigneeName: "Ada Lovelace", dueDate: "", commentCount: null, changeMark: ""
            }
            for (const key in overrides)
                properties[key] = overrides[key]
            const card = createTemporaryObject(cardComponent, root, properties)
            verify(card, "the card was made")
            return card
        }

        // A text of the service shows as it stands: every character drawn,
        // nothing read as markup, in whichever field it arrives.
        function test_hostileTextShowsLiterally_data() {
            const texts = ["<b>x</b>", "<img src=\"file:///etc/passwd\">", "<font size=7>big</font>",
                           "&amp; &lt;i&gt;", "<a href=\"https://example.com\">link</a>"]
            const rows = []
            for (const field of ["title", "issueKey", "priority", "dueDate"]) {
                for (const text of texts)
                    rows.push({ tag: field + " " + text, field: field, text: text })
            }
            return rows
        }
        function test_hostileTextShowsLiterally(data) {
            const overrides = {}
            overrides[data.field] = data.text
            const card = makeCard(overrides)
            // The priority word is shown with its first letters upper-cased.
            const shown = data.field === "priority" ? BoardStyle.priorityTitle(data.text) : data.text
            const label = Find.plain(card, shown)
            verify(label, "a plain text item shows " + shown)
            compare(label.textFormat, Text.PlainText)
            compare(label.text, shown)
            metrics.font = label.font
            metrics.text = shown
            // Drawn as plain text: as wide as all its characters, not the few a
            // rich text would leave. (The key's and priority's boxes are narrower.)
            fuzzyCompare(label.implicitWidth, metrics.advanceWidth, 1)
        }

        // A title wraps inside the card and stops at five lines; the card's
        // height stays what five lines make, however long the title.
        function test_titleWrapsAtTheCardsWidth_data() {
            return [
                { tag: "words", unit: "lorem ipsum ", count: 400 },
                { tag: "one long word", unit: "W", count: 3000 },
                { tag: "Chinese", unit: "看板", count: 800 }
            ]
        }
        function test_titleWrapsAtTheCardsWidth(data) {
            const title = data.unit.repeat(data.count)
            const card = makeCard({ title: title })
            const shorter = makeCard({ title: (data.unit.repeat(Math.max(1, data.count / 40))) })
            const label = Find.plain(card, title)
            verify(label)
            tryVerify(() => label.width > 0)
            verify(label.width <= card.availableWidth + 0.5, "the title keeps to the card")
            verify(label.contentWidth <= label.width + 0.5, "every line fits the title's box")
            compare(label.lineCount, 5)
            verify(label.truncated, "the rest of the title is cut")
            const shortLabel = Find.plain(shorter, shorter.title)
            tryVerify(() => shortLabel.lineCount > 1 && shortLabel.lineCount < 5)
            tryVerify(() => card.implicitHeight > shorter.implicitHeight)
            const longer = makeCard({ title: title + title })
            waitForItemPolished(longer.contentItem)
            tryCompare(longer, "implicitHeight", card.implicitHeight)
        }

        // A long key or priority elides in its place on the top row.
        function test_keyAndPriorityElide() {
            const key = "KEY-" + "9".repeat(300)
            const card = makeCard({ issueKey: key, priority: "p".repeat(300) })
            const keyLabel = Find.plain(card, key)
            const priorityLabel = Find.plain(card, BoardStyle.priorityTitle("p".repeat(300)))
            tryVerify(() => keyLabel.width > 0)
            verify(keyLabel.truncated)
            verify(priorityLabel.truncated)
            for (const label of [keyLabel, priorityLabel]) {
                const box = label.mapToItem(card, 0, 0, label.width, label.height)
                verify(box.x >= card.leftPadding && box.x + box.width <= card.width - card.rightPadding + 0.5,
                       "the label stays inside the card")
            }
        }

        // Whatever the service sends, in every field at once, every text stays
        // inside the card's insets.
        function test_nothingRunsPastTheCard_data() {
            return [
                { tag: "words", unit: "lorem ipsum " },
                { tag: "one long word", unit: "W" },
                { tag: "Chinese", unit: "看板" }
            ]
        }
        function test_nothingRunsPastTheCard(data) {
            const huge = data.unit.repeat(300)
            const card = makeCard({ issueKey: huge, title: huge, priority: huge, dueDate: huge,
                                    commentCount: 123456789012, assigneeName: huge, changeMark: "Changed" })
            waitForRendering(card)
            const texts = Find.all(card, item => item.plainText !== undefined && item.visible)
            verify(texts.length >= 6)
            for (const text of texts) {
                const box = text.mapToItem(card, 0, 0, Math.min(text.width, text.contentWidth), text.height)
                verify(box.x >= card.leftPadding - 0.5 && box.x + box.width <= card.width - card.rightPadding + 0.5,
                       "\"" + text.text.substring(0, 20) + "\" spans " + box.x + " to " + (box.x + box.width))
            }
        }

        // The key ends at the card's right inset; the priority follows its bar.
        function test_topRowPlacesTheKeyRight_data() {
            return [
                { tag: "no mark", mark: "" },
                { tag: "a mark", mark: "Changed" }
            ]
        }
        function test_topRowPlacesTheKeyRight(data) {
            const card = makeCard({ issueKey: "MOB-1234", priority: "critical", changeMark: data.mark })
            const keyLabel = Find.plain(card, "MOB-1234")
            const priorityLabel = Find.plain(card, "Critical")
            waitForItemPolished(card.contentItem)
            fuzzyCompare(keyLabel.width, keyLabel.implicitWidth, 1)
            fuzzyCompare(priorityLabel.width, priorityLabel.implicitWidth, 1)
            verify(!keyLabel.truncated && !priorityLabel.truncated)
            const keyBox = keyLabel.mapToItem(card, 0, 0, keyLabel.width, keyLabel.height)
            fuzzyCompare(keyBox.x + keyBox.width, card.width - card.rightPadding, 0.5)
            const priorityBox = priorityLabel.mapToItem(card, 0, 0, 1, 1)
            fuzzyCompare(priorityBox.x, card.leftPadding + 40 + 6, 0.5)
        }

        // Highlighted: the blue fill and ring, and "selected" for a screen reader.
        // Hovered only: the ring on a white card.
        function test_highlightAndHover() {
            const card = makeCard({ issueKey: "MOB-1", title: "Crash <b>now</b>" })
            // The ring is the card's border, 2 wide; without it the thin card border.
            const fill = card.background
            compare(card.Accessible.role, Accessible.Button)
            compare(card.Accessible.name, "MOB-1 Crash <b>now</b>")
            compare(card.Accessible.selected, false)
            compare(fill.color, Theme.cardFill)
            compare(fill.border.color, Theme.cardBorder)
            compare(fill.border.width, 0.5)

            card.highlighted = true
            compare(card.Accessible.selected, true)
            compare(fill.color, Theme.cardHighlight)
            compare(fill.border.color, Theme.cardRing)
            compare(fill.border.width, 2)

            card.highlighted = false
            mouseMove(card, card.width / 2, card.height / 2)
            tryVerify(() => card.hovered)
            compare(fill.color, Theme.cardFill)
            compare(fill.border.color, Theme.cardRing)
            compare(fill.border.width, 2)
            mouseMove(root, root.width - 2, root.height - 2)
            tryVerify(() => !card.hovered)
            compare(fill.border.color, Theme.cardBorder)
            compare(fill.border.width, 0.5)
        }

        // A click is the card's only action; it leaves the keys where they were.
        function test_clickChoosesWithoutTakingTheFocus() {
            const card = makeCard({})
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"clicked\" }", root)
            spy.target = card
            root.forceActiveFocus()
            mouseClick(card)
            compare(spy.count, 1)
            verify(root.activeFocus, "the keys stay where they were")
            verify(!card.activeFocus)
        }

        // The mark the last refresh left: shown, and heard with what it means.
        function test_changeMark_data() {
            return [
                { tag: "none", mark: "" },
                { tag: "new", mark: "New" },
                { tag: "moved", mark: "Moved" },
                { tag: "changed", mark: "Changed" }
            ]
        }
        function test_changeMark(data) {
            const card = makeCard({ changeMark: data.mark })
            // Made only on a card that has a mark.
            const mark = findChild(card, "changeMark")
            compare(!!mark && mark.visible, data.mark !== "")
            compare(card.Accessible.description, BoardStyle.markDescription(data.mark))
            if (data.mark === "")
                return
            verify(!mark.Accessible.ignored)
            verify(BoardStyle.markDescription(data.mark) !== "")
            compare(mark.Accessible.name, data.mark)
            verify(Find.plain(mark, data.mark))
            // The last loaded card of a column with more says so after its mark.
            card.moreBelow = true
            compare(card.Accessible.description,
                    BoardStyle.markDescription(data.mark) + ". More tickets below: Down loads them")
        }

        // The clock shows only with a due date, the comment count only from one.
        function test_metaRow_data() {
            return [
                { tag: "nothing", dueDate: "", comments: null, clock: false, bubble: false },
                { tag: "no comments", dueDate: "", comments: 0, clock: false, bubble: false },
                { tag: "one comment", dueDate: "", comments: 1, clock: false, bubble: true },
                { tag: "due and many comments", dueDate: "2027-02-01", comments: 120, clock: true, bubble: true }
            ]
        }
        function test_metaRow(data) {
            const card = makeCard({ dueDate: data.dueDate, commentCount: data.comments })
            const clock = Find.first(card, item => item.source !== undefined && String(item.source).endsWith("clock.svg"))
            const bubble = Find.first(card, item => item.source !== undefined && String(item.source).endsWith("comment.svg"))
            verify(clock && bubble)
            compare(clock.parent.visible, data.clock)
            compare(bubble.parent.visible, data.bubble)
            if (data.clock) {
                const date = Find.plain(card, data.dueDate)
                compare(date.Accessible.name, "Due " + data.dueDate)
                waitForItemPolished(card.contentItem)
                verify(!date.truncated, "a date has all the room it needs")
                const dateBox = clock.mapToItem(card, 0, 0, 1, 1)
                fuzzyCompare(dateBox.x, card.leftPadding, 0.5)
            }
            if (data.bubble)
                compare(Find.plain(card, String(data.comments)).Accessible.name,
                        data.comments === 1 ? "1 comment" : data.comments + " comments")
        }

        // The avatar: the initials of the last two words, the whole name for a screen reader.
        function test_avatar_data() {
            return [
                { tag: "two words", name: "Ada Lovelace", initials: "AL" },
                { tag: "spaces around", name: "  ada   lovelace  ", initials: "AL" },
                { tag: "three words", name: "Grace Brewster Hopper", initials: "BH" },
                { tag: "unassigned", name: "Unassigned", initials: "U" },
                { tag: "markup", name: "<b>Bold</b> <i>Name</i>", initials: "<<" }
            ]
        }
        function test_avatar(data) {
            const card = makeCard({ assigneeName: data.name })
            const initials = Find.plain(card, data.initials)
            verify(initials, "the avatar shows " + data.initials)
            compare(initials.textFormat, Text.PlainText)
            compare(initials.parent.Accessible.name, data.name)
        }
    }
}
