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
                assigneeName: "Ada Lovelace", dueDate: "", commentCount: null, changeMark: "",
                dueState: TicketDays.None, daysUnchanged: -1
            }
            // A date the model could not read, as any of the service's texts here.
            if (overrides.dueDate)
                properties.dueState = TicketDays.Unreadable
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

        // WCAG's contrast ratio of two opaque colours.
        function contrast(a, b) {
            const channel = c => c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
            const luminance = c => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
            const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x)
            return (light + 0.05) / (dark + 0.05)
        }

        // What the card says of its due date, as the model read it against today.
        function test_dueDate_data() {
            const date = "2027-01-03T17:00:00Z"
            return [
                { tag: "overdue", state: TicketDays.Overdue, text: "overdue · " + date,
                  spoken: "Due " + date + ", overdue", warning: true },
                { tag: "today", state: TicketDays.Today, text: "due today", spoken: "due today, " + date },
                { tag: "tomorrow", state: TicketDays.Tomorrow, text: "due tomorrow", spoken: "due tomorrow, " + date },
                { tag: "in two days", state: TicketDays.InTwoDays, text: "due in 2 days",
                  spoken: "due in 2 days, " + date },
                { tag: "later", state: TicketDays.Later, text: date, spoken: "Due " + date },
                { tag: "unreadable", state: TicketDays.Unreadable, text: date, spoken: "Due " + date }
            ].map(row => Object.assign(row, { date: date, warning: row.warning === true }))
        }
        function test_dueDate(data) {
            const card = makeCard({ dueDate: data.date, dueState: data.state })
            const label = findChild(card, "dueDate")
            verify(label)
            verify(label.parent.visible)
            compare(label.text, data.text)
            compare(label.textFormat, Text.PlainText)
            compare(label.Accessible.name, data.spoken)
            compare(Qt.colorEqual(label.color, Theme.overdueInk), data.warning)
            compare(Qt.colorEqual(label.color, card.faint), !data.warning)
            waitForItemPolished(card.contentItem)
            verify(!label.truncated, "the text has the room it needs")
            // The warning reads on the white card and on the highlighted one, as
            // the board's colours are the same in a light and a dark palette.
            for (const highlighted of (data.warning ? [false, true] : [])) {
                card.highlighted = highlighted
                verify(contrast(label.color, card.background.color) >= 4.5,
                       "contrast " + contrast(label.color, card.background.color) + " on " + card.background.color)
            }
        }

        // A card unchanged for longer than the setting is quieter and says for how long.
        function test_unchangedForLong_data() {
            const rows = []
            for (const setting of [0, 7, 14, 30]) {
                for (const days of [-1, 0, 7, 8, 14, 15, 23, 31]) {
                    rows.push({ tag: setting + " setting, " + days + " days", setting: setting, days: days,
                                stale: setting > 0 && days > setting })
                }
            }
            return rows
        }
        function test_unchangedForLong(data) {
            const card = makeCard({ daysUnchanged: data.days, staleAfterDays: data.setting, changeMark: "Moved" })
            const title = Find.plain(card, card.title)
            compare(card.stale, data.stale)
            const said = "No change for " + data.days + " days"
            compare(card.Accessible.description, data.stale ? BoardStyle.markDescription("Moved") + ". " + said
                                                            : BoardStyle.markDescription("Moved"))
            compare(Qt.colorEqual(card.background.color, Theme.quietCardFill), data.stale)
            compare(Qt.colorEqual(title.color, data.stale ? Theme.quietCardInk : card.ink), true)
            verify(contrast(title.color, card.background.color) >= 4.5)
            card.highlighted = true
            compare(card.background.color, Theme.cardHighlight)
            verify(contrast(title.color, card.background.color) >= 4.5, "the title reads on the highlight")
        }

        // The tool tip of a quiet card: made on hover, plain text, gone when the pointer leaves.
        function test_unchangedToolTip() {
            const card = makeCard({ daysUnchanged: 23, staleAfterDays: 14, title: "<b>Old</b>" })
            const tipOf = () => Find.first(card, item => item.item !== undefined && item.active !== undefined
                                                 && item.item && item.item.objectName === "staleToolTip")
            verify(!tipOf(), "no tool tip before the pointer comes")
            mouseMove(card, 8, card.height / 2)
            tryVerify(() => tipOf() !== null)
            const tip = tipOf().item
            compare(tip.plainText, "No change for 23 days")
            compare(tip.contentItem.textFormat, Text.PlainText)
            tryVerify(() => tip.opened, 3000, "the tool tip opens")
            mouseMove(root, root.width - 2, root.height - 2)
            tryVerify(() => tipOf() === null)

            const fresh = makeCard({ daysUnchanged: 3, staleAfterDays: 14 })
            mouseMove(fresh, 8, fresh.height / 2)
            tryVerify(() => fresh.hovered)
            verify(!Find.first(fresh, item => item.item && item.item.objectName === "staleToolTip"))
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
