import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtWebEngine
import OrvoKanban
import OrvoKanban.Preview

// The rendered description and comments of one ticket: the renderer page in a
// web view of its own, fed through the preview controller. Every change of
// the document hands it to the controller, which renders new content only.
Item {
    id: preview

    property string source
    property string format
    property AttachmentImageStore imageStore: null
    readonly property alias controller: controller
    readonly property alias webView: web

    signal loadMoreComments()
    signal navigateTicket(int direction)
    signal imagesChosen(var selection)

    onSourceChanged: controller.show(source, format)
    onFormatChanged: controller.show(source, format)
    Component.onCompleted: controller.show(source, format)

    MarkdownPreviewController {
        id: controller
        imageStore: preview.imageStore
        onLoadMoreComments: preview.loadMoreComments()
        onNavigateTicket: direction => preview.navigateTicket(direction)
        onImagesChosen: selection => preview.imagesChosen(selection)
        onRunScript: (script, call) => web.runJavaScript(script, result => {
            if (call !== 0)
                controller.scriptFinished(call, result === undefined || result === null ? "" : String(result))
        })
    }

    WebEngineView {
        id: web
        anchors.fill: parent
        profile: controller.profile
        webChannel: controller.channel
        // The page's own background from the first frame: no flash of the
        // window's colour before the page has drawn.
        backgroundColor: Theme.pageBackground
        url: controller.pageURL
        Accessible.name: qsTr("Description and comments")

        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localStorageEnabled: false
        settings.pluginsEnabled: false
        settings.autoLoadIconsForPage: false
        settings.navigateOnDropEnabled: false
        settings.focusOnNavigationEnabled: false

        onLoadingChanged: info => {
            if (info.status === WebEngineView.LoadSucceededStatus)
                controller.pageLoadFinished(true)
            else if (info.status === WebEngineView.LoadFailedStatus)
                controller.pageLoadFinished(false)
        }
        // Every navigation is decided here: the engine follows what is left alone.
        onNavigationRequested: request => {
            if (controller.acceptNavigation(request.url, request.isMainFrame,
                                            request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation))
                request.accept()
            else
                request.reject()
        }
        onNewWindowRequested: request => controller.newWindowRequested(request.requestedUrl, request.userInitiated)
        onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => controller.consoleMessage(message)
        onFeaturePermissionRequested: (securityOrigin, feature) => web.grantFeaturePermission(securityOrigin, feature, false)
        // Killed for its memory or crashed: what it showed is gone.
        onRenderProcessTerminated: (terminationStatus, exitCode) => controller.renderProcessTerminated()
    }

    // In place of the blank page a dead renderer leaves.
    ColumnLayout {
        anchors.centerIn: parent
        visible: controller.stopped
        spacing: 10
        Label {
            objectName: "pageStopped"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("The page stopped unexpectedly.")
            Accessible.role: Accessible.AlertMessage
        }
        Button {
            objectName: "pageRetryButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Retry")
            onClicked: {
                controller.retry()
                web.reload()
            }
        }
    }
}
