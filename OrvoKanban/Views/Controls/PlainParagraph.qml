import QtQuick
import QtQuick.Controls
import "PlainText.js" as PlainText

// A few lines of text that came from the service or the user: plain text as
// PlainLabel is, wrapped at words, and inside a word that is longer than the
// box; past `maximumLineCount` it ends in an ellipsis.
Label {
    property string plainText

    text: PlainText.cut(plainText)
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    elide: Text.ElideRight
}
