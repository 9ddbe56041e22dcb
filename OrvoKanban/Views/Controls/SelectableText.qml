import QtQuick
import QtQuick.Controls
import "PlainText.js" as PlainText

// Text the user may select and copy (an error, a ticket's title): read-only,
// plain text, wrapped at words and inside a word too long for its line, in
// the palette's colours.
TextEdit {
    property string plainText

    text: PlainText.cut(plainText)
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    readOnly: true
    selectByMouse: true
    color: palette.windowText
    selectionColor: palette.highlight
    selectedTextColor: palette.highlightedText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
