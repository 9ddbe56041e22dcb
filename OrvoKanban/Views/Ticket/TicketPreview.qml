import QtQuick
import OrvoKanban
import OrvoKanban.Preview

// The ticket window's preview, in a file of its own so that its module, and
// with it the web engine, is loaded when the first ticket shows, not with the
// board window. The window sets both properties as it loads the preview; the
// page renders nothing before it is ready, so the empty start is not drawn.
MarkdownPreview {
    // The ticket window showing it, and the window's tasks.
    property Item detailView: null
    property TaskScope tasks: null

    objectName: "preview"
    source: detailView ? detailView.context.document : ""
    format: "ticket"
    imageStore: detailView ? detailView.context.imageStore : null
    onLoadMoreComments: detailView.context.loadMoreCommentsIn(tasks)
    onNavigateTicket: direction => detailView.navigate(direction)
    onImagesChosen: selection => detailView.selectedImage = selection
}
