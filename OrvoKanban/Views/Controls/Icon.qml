import QtQuick

// One of our own small SVG symbols. Kept out of Qt's pixmap cache, which
// outlives every window and is never emptied; a symbol this size is cheap to draw.
Image {
    cache: false
    fillMode: Image.PreserveAspectFit
}
