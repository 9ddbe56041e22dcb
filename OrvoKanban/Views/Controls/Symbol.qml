import QtQuick
import QtQuick.Controls.impl
import QtQuick.Shapes

// A symbol in the text colour it is given: the icon theme's symbolic icon when
// the theme has one, else our own drawing of it: a named outline (`shape`) or
// filled SVG markup on a 24-unit grid (`drawing`).
Item {
    id: symbol

    property string iconName
    // The drawing used without a theme icon: "download", "warning", "check",
    // "person" or "drive".
    property string shape
    // SVG elements on a 24 by 24 grid, painted in the tint.
    property string drawing
    // Symbolic theme icons take it as well as the drawing.
    property color tint

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Graphic

    readonly property var drawings: ({
        // A rounded square holding a downward arrow.
        "download": "M 7.5 3 H 16.5 A 4.5 4.5 0 0 1 21 7.5 V 16.5 A 4.5 4.5 0 0 1 16.5 21 H 7.5 "
                    + "A 4.5 4.5 0 0 1 3 16.5 V 7.5 A 4.5 4.5 0 0 1 7.5 3 Z "
                    + "M 12 7 V 16.5 M 8 12.5 L 12 16.5 L 16 12.5",
        // A triangle with an exclamation mark; the dot is a stroke of no length.
        "warning": "M 12 3 L 21.5 20 H 2.5 Z M 12 9.5 V 14 M 12 17 V 17.05",
        // A check mark in a circle.
        "check": "M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 Z M 7.8 12.4 L 10.8 15.3 L 16.3 9.2",
        // A head and shoulders.
        "person": "M 15.5 8 A 3.5 3.5 0 1 1 8.5 8 A 3.5 3.5 0 1 1 15.5 8 Z "
                  + "M 4.5 20 C 5.5 16 8.5 14 12 14 C 15.5 14 18.5 16 19.5 20",
        // A drive: a flat box with a light.
        "drive": "M 4 14 L 6.5 6 H 17.5 L 20 14 V 18 A 1.5 1.5 0 0 1 18.5 19.5 H 5.5 A 1.5 1.5 0 0 1 4 18 Z "
                 + "M 4 14 H 20 M 16.5 16.8 V 16.85"
    })

    IconImage {
        id: themed
        anchors.fill: parent
        name: symbol.iconName
        // The markup stands in where the theme has no such icon.
        source: symbol.drawing === "" ? ""
            : "data:image/svg+xml;utf8," + encodeURIComponent(
                  "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
                  + symbol.drawing + "</svg>")
        color: symbol.tint
        sourceSize: Qt.size(symbol.width, symbol.height)
        // Out of Qt's pixmap cache, which outlives every window (see Icon).
        cache: false
    }

    // Drawn on a 24-unit grid, scaled to the symbol's size.
    Shape {
        anchors.fill: parent
        visible: themed.status !== Image.Ready && symbol.shape !== ""
        antialiasing: true

        ShapePath {
            readonly property real unit: Math.min(symbol.width, symbol.height) / 24

            scale: Qt.size(unit, unit)
            strokeColor: symbol.tint
            strokeWidth: Math.max(1.25, 2 * unit)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: symbol.drawings[symbol.shape] || ""
            }
        }
    }
}
