import QtQuick
import QtWebEngine
import Velko.Core
import Velko.Ui
import Velko.Email

// An untrusted HTML mail in an isolated web view: the client's cleaned document, no
// scripts, no navigation inside the view, links to the desktop after the scheme check,
// nothing fetched but allowed images. The height follows the content (100 to 2000 px).
Item {
    id: frame
    objectName: "mailFrame"

    property string body
    readonly property alias loaded: view.loadedOnce
    readonly property alias documentHtml: document.html
    // The engine could not show the mail (its process ended): the pane shows the text instead.
    readonly property alias failed: view.engineFailed

    implicitHeight: view.measured ? MailFrame.frameHeight(view.contentsSize.height) : 200
    implicitWidth: 400

    MailDocument {
        id: document
        body: frame.body
        dark: Tokens.dark
        textColor: Tokens.colors.text
        mutedColor: Tokens.colors.textMuted
        linkColor: Tokens.colors.accent
        borderColor: Tokens.colors.borderStrong
        showQuoted: qsTranslate("inbox", "showQuoted")
        hideQuoted: qsTranslate("inbox", "hideQuoted")
        onHtmlChanged: {
            if (!ready)
                return;
            view.ownLoadPending = true;
            view.engineFailed = false;
            view.loadHtml(html, "about:blank");
        }
    }

    WebEngineView {
        id: view
        objectName: "mailFrameView"
        property bool measured: false
        // Only the load the client starts itself is let through, once.
        property bool ownLoadPending: false
        property bool loadedOnce: false
        property bool engineFailed: false
        anchors.fill: parent
        profile: MailFrame.profile
        backgroundColor: "transparent"
        // A click reads or selects; the keys stay with the list.
        activeFocusOnPress: false
        settings.javascriptEnabled: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.localStorageEnabled: false
        settings.pluginsEnabled: false
        settings.autoLoadIconsForPage: false
        settings.focusOnNavigationEnabled: false
        settings.webGLEnabled: false
        settings.pdfViewerEnabled: false
        onNavigationRequested: request => {
            const url = request.url.toString();
            if (ownLoadPending && request.isMainFrame && url.startsWith("data:text/html")
                    && request.navigationType !== WebEngineNavigationRequest.LinkClickedNavigation) {
                ownLoadPending = false;
                request.accept();
                return;
            }
            request.reject();
            if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation)
                MailFrame.openLink(request.url);
        }
        onNewWindowRequested: request => MailFrame.openLink(request.requestedUrl)
        onLoadingChanged: info => {
            if (info.status === WebEngineView.LoadSucceededStatus) {
                measured = true;
                loadedOnce = true;
            }
        }
        onContextMenuRequested: request => request.accepted = true
        onRenderProcessTerminated: (status, exitCode) => {
            if (status !== WebEngineView.NormalTerminationStatus) {
                console.info("[Inbox] The mail view's engine ended (" + status + ", " + exitCode + "); showing the text");
                engineFailed = true;
            }
        }
    }
}
