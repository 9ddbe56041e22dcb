.pragma library

// The most of one field that a view lays out. A line, or the few lines of a
// card, shows far less; a field of megabytes would be laid out again on every
// change of the item's width.
var maximumLength = 2000

// The text as it is laid out: whole when short, else its start and "…",
// never cutting a character in two.
function cut(text) {
    if (text === undefined || text === null)
        return ""
    var s = String(text)
    if (s.length <= maximumLength)
        return s
    var end = maximumLength
    var last = s.charCodeAt(end - 1)
    if (last >= 0xD800 && last <= 0xDBFF)
        end -= 1
    return s.slice(0, end) + "\u2026"
}
