import QtQuick
import QtQuick.Controls
import "PlainText.js" as PlainText

// One line of text that came from the service or the user: shown as it
// stands, never read as markup (so it cannot load an image, draw a link or
// change its size), cut to what a line can show and elided at its box.
// Set `plainText`; `text` is the part laid out.
Label {
    property string plainText

    text: PlainText.cut(plainText)
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
}
