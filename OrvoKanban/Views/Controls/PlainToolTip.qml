import QtQuick
import QtQuick.Controls
import "PlainText.js" as PlainText

// A tool tip whose text came from the service: the style's own tool tip
// reads its text as markup. Wraps at words, and inside a long one.
ToolTip {
    id: tip
    property string plainText

    text: PlainText.cut(plainText)
    // A long name wraps instead of spanning the window.
    width: Math.min(implicitWidth, 480)
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        color: tip.palette.toolTipText
        wrapMode: Text.Wrap
        maximumLineCount: 8
        elide: Text.ElideRight
    }
}
