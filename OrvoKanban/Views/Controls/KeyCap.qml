import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import OrvoKanban

// A key as the shortcuts help shows it: the key text in bold monospace on a
// faint rounded cap. Its monospaced font draws arrows at half the height of
// its letters, so the cap draws its arrows itself: the vertical ones as tall
// as a capital and standing on the line, the sideways ones as long as a
// capital is tall. Arrows in the text are those four characters.
Rectangle {
    id: keyCap

    property string text
    readonly property font font: Qt.font({ family: "monospace", pixelSize: 13, bold: true })
    readonly property var arrowDirections: ({ "\u2190": "left", "\u2191": "up", "\u2192": "right", "\u2193": "down" })

    // A key text in runs: plain text, or one arrow.
    function runs(keys) {
        const made = []
        let text = ""
        for (const c of keys) {
            const arrow = arrowDirections[c]
            if (arrow === undefined) {
                text += c
                continue
            }
            if (text !== "")
                made.push({ text: text, arrow: "" })
            text = ""
            made.push({ text: c, arrow: arrow })
        }
        if (text !== "")
            made.push({ text: text, arrow: "" })
        return made
    }

    implicitWidth: cap.implicitWidth + 20
    implicitHeight: cap.implicitHeight + 12
    radius: 6
    color: Theme.faintFill
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: capMetrics
        font: keyCap.font
        readonly property real capHeight: tightBoundingRect("H").height
        readonly property real stroke: Math.max(1.5, capHeight * 0.19)
    }

    Row {
        id: cap
        anchors.centerIn: parent
        Repeater {
            model: keyCap.runs(keyCap.text)
            delegate: Item {
                id: run
                required property var modelData
                readonly property string arrow: modelData.arrow
                readonly property bool sideways: arrow === "left" || arrow === "right"
                implicitWidth: arrow === "" ? capMetrics.advanceWidth(modelData.text)
                    : sideways ? capMetrics.capHeight + capMetrics.stroke * 2
                    : Math.max(capMetrics.advanceWidth("M"), capMetrics.capHeight * 0.8)
                implicitHeight: capMetrics.height

                Label {
                    id: runText
                    visible: run.arrow === ""
                    text: run.arrow === "" ? run.modelData.text : ""
                    textFormat: Text.PlainText
                    font: keyCap.font
                }
                Shape {
                    id: arrowShape
                    visible: run.arrow !== ""
                    antialiasing: true
                    // Its box: a capital's height, on the line.
                    readonly property real h: capMetrics.capHeight
                    readonly property real w: run.implicitWidth
                    readonly property real i: capMetrics.stroke / 2
                    readonly property real head: h * 0.42
                    y: capMetrics.ascent - h
                    width: w
                    height: h
                    ShapePath {
                        strokeColor: runText.color
                        strokeWidth: capMetrics.stroke
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg {
                            path: {
                                const w = arrowShape.w, h = arrowShape.h, i = arrowShape.i
                                const a = Math.min(arrowShape.head, w / 2 - i)
                                const cx = w / 2, cy = h / 2
                                switch (run.arrow) {
                                case "down":
                                    return `M ${cx} ${i} L ${cx} ${h - i} M ${cx - a} ${h - i - a} L ${cx} ${h - i} L ${cx + a} ${h - i - a}`
                                case "up":
                                    return `M ${cx} ${h - i} L ${cx} ${i} M ${cx - a} ${i + a} L ${cx} ${i} L ${cx + a} ${i + a}`
                                case "left":
                                    return `M ${w - 2 * i} ${cy} L ${2 * i} ${cy} M ${2 * i + a} ${cy - a} L ${2 * i} ${cy} L ${2 * i + a} ${cy + a}`
                                case "right":
                                    return `M ${2 * i} ${cy} L ${w - 2 * i} ${cy} M ${w - 2 * i - a} ${cy - a} L ${w - 2 * i} ${cy} L ${w - 2 * i - a} ${cy + a}`
                                }
                                return ""
                            }
                        }
                    }
                }
            }
        }
    }
}
