// Searches of a component's visual tree, for the component tests.
.pragma library

// Every item under `root` (itself included) for which `test` holds, in tree order.
function all(root, test) {
    const found = []
    const walk = item => {
        if (!item)
            return
        if (test(item))
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            walk(item.children[i])
    }
    walk(root)
    return found
}

// The first such item, or null.
function first(root, test) {
    const found = all(root, test)
    return found.length > 0 ? found[0] : null
}

// The text item that shows `plainText` (PlainLabel, PlainParagraph), or null.
function plain(root, plainText) {
    return first(root, item => item.plainText === plainText)
}
