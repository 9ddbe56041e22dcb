import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQuick.Shapes
import OrvoKanban

// The keyboard shortcuts of the board and the ticket detail, for reading only.
SheetDialog {
    id: dialog

    // Keys as the user reads them, and what they do, from the table of
    // commands; the keys identify the rows.
    property var shortcuts: BoardKeyCommand.helpRows()


    // The key caps' text. Its monospaced font draws arrows at half the height
    // of its letters, so the caps draw their arrows themselves: the vertical
    // ones as tall as a capital and standing on the line, the sideways ones
    // as long as a capital is tall.
    readonly property font capFont: Qt.font({ family: "monospace", pixelSize: 13, bold: true })
    readonly property var arrowDirections: ({ "\u2190": "left", "\u2191": "up", "\u2192": "right", "\u2193": "down" })
    // A key text in runs: plain text, or one arrow.
    function keyRuns(keys) {
        const runs = []
        let text = ""
        for (const c of keys) {
            const arrow = arrowDirections[c]
            if (arrow === undefined) {
                text += c
                continue
            }
            if (text !== "")
                runs.push({ text: text, arrow: "" })
            text = ""
            runs.push({ text: c, arrow: arrow })
        }
        if (text !== "")
            runs.push({ text: text, arrow: "" })
        return runs
    }
    FontMetrics {
        id: capMetrics
        font: dialog.capFont
        readonly property real capHeight: tightBoundingRect("H").height
        readonly property real stroke: Math.max(1.5, capHeight * 0.19)
    }

    title: "Keyboard shortcuts"
    width: 620
    // A window of the smallest size still shows every row: the list scrolls.
    height: parent ? Math.min(implicitHeight, parent.height - 24) : implicitHeight
    padding: 28


    onAboutToShow: closeButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Symbol {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                iconName: "input-keyboard-symbolic"
                tint: dialog.palette.windowText
                drawing: "<rect x='1.8' y='5.8' width='20.4' height='12.4' rx='2.4' fill='none' stroke='#000' stroke-width='1.6'/>"
                            + "<path d='M5 9h2v2H5zm3.5 0h2v2h-2zm3.5 0h2v2h-2zm3.5 0h2v2h-2zM5 12.5h2v2H5zm12 0h2v2h-2zm-8.5.2h7v1.6h-7z'/>"
                         + "<path d='M19 9h.5v2H19z'/>"
            }
            Label {
                text: "Keyboard shortcuts"
                font.pixelSize: 17
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                id: closeButton
                objectName: "closeButton"
                text: "Close"
                Accessible.name: text
                onClicked: dialog.reject()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.hairline
        }

        Flickable {
            id: rows
            objectName: "shortcutRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: grid.implicitHeight
            Layout.minimumHeight: 60
            contentWidth: width
            contentHeight: grid.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                Accessible.name: "Keyboard shortcuts"
            }

            // The key column takes the width of its widest cap, so every description
            // starts at the same place.
            GridLayout {
                id: grid
                objectName: "shortcutGrid"
                width: rows.width
                columns: 2
                columnSpacing: 24
                rowSpacing: 16

                Repeater {
                    objectName: "keyCaps"
                    model: dialog.shortcuts
                    delegate: Rectangle {
                        required property int index
                        required property var modelData
                        readonly property string text: modelData.keys

                        Layout.row: index
                        Layout.column: 0
                        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        implicitWidth: cap.implicitWidth + 20
                        implicitHeight: cap.implicitHeight + 12
                        radius: 6
                        color: Theme.faintFill
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        Row {
                            id: cap
                            anchors.centerIn: parent
                            Repeater {
                                model: dialog.keyRuns(parent.parent.text)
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
                                        visible: run.arrow === ""
                                        text: run.arrow === "" ? run.modelData.text : ""
                                        textFormat: Text.PlainText
                                        font: dialog.capFont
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
                                            strokeColor: dialog.palette.windowText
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
                }
                Repeater {
                    objectName: "descriptions"
                    model: dialog.shortcuts
                    delegate: PlainParagraph {
                        required property int index
                        required property var modelData

                        Layout.row: index
                        Layout.column: 1
                        Layout.fillWidth: true
                        plainText: modelData.description
                        wrapMode: Text.WordWrap
                        Accessible.name: text
                    }
                }
            }
        }

        Label {
            Layout.fillWidth: true
            text: "Shortcuts are paused while you type. In task details, J / K opens the next / previous card; Esc returns to the board. The selected card has a blue outline."
            wrapMode: Text.WordWrap
            font.pixelSize: 10
            color: Theme.secondaryText
            Accessible.name: text
        }
    }
}
