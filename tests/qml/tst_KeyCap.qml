import QtQuick
import QtTest
import OrvoKanban
import "Find.js" as Find

// A key cap of the shortcuts help alone: its text in runs, the arrows it draws
// itself as large as the letters beside them, its size and what a screen
// reader hears.
Rectangle {
    id: root
    width: 400
    height: 200
    color: "white"

    Component {
        id: capComponent
        KeyCap {
            x: 20
            y: 20
        }
    }

    TextMetrics { id: metrics }

    TestCase {
        name: "KeyCap"
        when: windowShown

        function makeCap(text) {
            const cap = createTemporaryObject(capComponent, root, { text: text })
            verify(cap)
            return cap
        }
        function runsOf(cap) {
            return Find.all(cap, item => item.arrow !== undefined && item.sideways !== undefined)
        }

        // Letters in runs of text; each arrow a run of its own, drawn.
        function test_runs_data() {
            return [
                { tag: "letters", keys: "Ctrl R", runs: [["Ctrl R", ""]] },
                { tag: "letter and arrow", keys: "J / \u2193", runs: [["J / ", ""], ["\u2193", "down"]] },
                { tag: "up", keys: "K / \u2191", runs: [["K / ", ""], ["\u2191", "up"]] },
                { tag: "two arrows", keys: "\u2190 / \u2192", runs: [["\u2190", "left"], [" / ", ""], ["\u2192", "right"]] },
                { tag: "arrows only", keys: "\u2191\u2193", runs: [["\u2191", "up"], ["\u2193", "down"]] },
                { tag: "other arrows stay text", keys: "\u21e7 \u2194", runs: [["\u21e7 \u2194", ""]] }
            ]
        }
        function test_runs(data) {
            const cap = makeCap(data.keys)
            const runs = runsOf(cap)
            compare(runs.length, data.runs.length)
            let width = 0
            for (let i = 0; i < runs.length; ++i) {
                compare(runs[i].modelData.text, data.runs[i][0])
                compare(runs[i].arrow, data.runs[i][1])
                const label = Find.first(runs[i], item => item.textFormat !== undefined)
                const shape = Find.first(runs[i], item => item.head !== undefined)
                compare(label.visible, data.runs[i][1] === "")
                compare(shape.visible, data.runs[i][1] !== "")
                width += runs[i].implicitWidth
            }
            // The cap holds its runs, inset 10 and 6.
            fuzzyCompare(cap.implicitWidth, width + 20, 0.01)
            compare(cap.Accessible.role, Accessible.StaticText)
            compare(cap.Accessible.name, data.keys)
        }

        // A key text is shown as it stands, in the cap's bold monospace.
        function test_textIsPlain_data() {
            return [
                { tag: "markup", keys: "<b>Q</b>" },
                { tag: "entity", keys: "Ctrl &lt;" },
                { tag: "image", keys: "<img src=\"file:///etc/passwd\">" }
            ]
        }
        function test_textIsPlain(data) {
            const cap = makeCap(data.keys)
            const label = Find.first(cap, item => item.textFormat !== undefined && item.visible)
            compare(label.textFormat, Text.PlainText)
            compare(label.text, data.keys)
            verify(label.font.bold)
            compare(label.font.family, "monospace")
            compare(label.font.pixelSize, 13)
            metrics.font = label.font
            metrics.text = data.keys
            fuzzyCompare(label.implicitWidth, metrics.advanceWidth, 1)
            fuzzyCompare(cap.implicitWidth, metrics.advanceWidth + 20, 1)
        }

        // A longer key text makes a wider cap; every cap is as tall as a line and its inset.
        function test_capsGrowWithTheirText() {
            const small = makeCap("Q")
            const wide = makeCap("J / K in task")
            verify(wide.implicitWidth > small.implicitWidth)
            compare(wide.implicitHeight, small.implicitHeight)
            metrics.font = small.font
            metrics.text = "Q"
            verify(small.implicitHeight >= metrics.height + 12 - 0.5)
            compare(small.radius, 6)
            compare(small.color, Theme.faintFill)
        }

        // The ink of an arrow stands on the line a letter stands on and is about
        // as tall as the letter; the sideways ones about as long.
        function test_arrowsAreAsLargeAsTheLetters_data() {
            return [
                { tag: "down", keys: "H\u2193", sideways: false },
                { tag: "up", keys: "H\u2191", sideways: false },
                { tag: "left", keys: "H\u2190", sideways: true },
                { tag: "right", keys: "H\u2192", sideways: true }
            ]
        }
        function test_arrowsAreAsLargeAsTheLetters(data) {
            const cap = makeCap(data.keys)
            cap.color = "white"
            waitForRendering(cap)
            const image = grabImage(cap)
            const runs = runsOf(cap)
            compare(runs.length, 2)
            const ink = run => {
                const box = run.mapToItem(cap, 0, 0, run.width, run.height)
                let top = -1, bottom = -1, left = -1, right = -1
                for (let y = Math.max(0, Math.floor(box.y) - 4); y < Math.min(cap.height, box.y + box.height + 4); ++y) {
                    for (let x = Math.floor(box.x); x < Math.min(cap.width, box.x + box.width); ++x) {
                        if (image.red(x, y) < 128) {
                            top = top < 0 ? y : top
                            bottom = y
                            left = left < 0 ? x : Math.min(left, x)
                            right = Math.max(right, x)
                        }
                    }
                }
                return { top: top, bottom: bottom, height: bottom - top + 1, width: right - left + 1 }
            }
            const letter = ink(runs[0])
            const arrow = ink(runs[1])
            verify(letter.height > 4 && arrow.height > 0, JSON.stringify([letter, arrow]))
            if (data.sideways) {
                verify(Math.abs(arrow.width - letter.height) <= 2, JSON.stringify([letter, arrow]))
                verify(arrow.top >= letter.top - 1 && arrow.bottom <= letter.bottom + 1
                       && Math.abs(arrow.top + arrow.bottom - letter.top - letter.bottom) <= 3,
                       "centred on the letter's height " + JSON.stringify([letter, arrow]))
            } else {
                verify(Math.abs(arrow.bottom - letter.bottom) <= 1, "on the letter's line " + JSON.stringify([letter, arrow]))
                verify(Math.abs(arrow.height - letter.height) <= 2, "as tall as the letter " + JSON.stringify([letter, arrow]))
            }
        }
    }
}
