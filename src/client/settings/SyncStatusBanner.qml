import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Settings

// The synchronisation's state across the top of a screen: what the service is doing with
// the mailbox while it runs, and the outcome once it completed (until dismissed).
Rectangle {
    id: banner

    // Whether the screen shows the banner at all; only then does it subscribe.
    property bool active: true
    // The dashboard shows the summary card for a completion instead.
    property bool hideCompleted: false

    readonly property var view: SyncStatus.banner
    readonly property bool completed: view.completed === true
    readonly property bool shown: active && (SyncStatus.isSyncing || (SyncStatus.isCompletionVisible && !hideCompleted))
    readonly property string tone: !completed ? "accent" : view.outcome === "completed_success" ? "success" : "warning"

    objectName: "syncStatusBanner"
    visible: shown
    implicitHeight: shown ? content.implicitHeight + 2 * Tokens.space.sm : 0
    color: Tokens.toneSoft(tone)

    Accessible.role: Accessible.AlertMessage
    Accessible.name: view.title + " " + view.text

    SyncStatusSubscription {
        active: banner.active
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: Tokens.space.md
        anchors.rightMargin: Tokens.space.xs
        spacing: Tokens.space.sm

        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Spinner {
                anchors.centerIn: parent
                visible: !banner.completed
                color: Tokens.toneColor(banner.tone)
            }
            Icon {
                anchors.centerIn: parent
                visible: banner.completed
                name: banner.view.outcome === "completed_success" ? "check-circle-fill" : "exclamation-triangle-fill"
                color: Tokens.toneColor(banner.tone)
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "syncBannerTitle"
                width: parent.width
                variant: "label"
                text: banner.view.title
            }
            Label {
                objectName: "syncBannerText"
                width: parent.width
                tone: "muted"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                text: banner.view.text
            }
        }
        IconButton {
            objectName: "syncBannerDismiss"
            Layout.alignment: Qt.AlignTop
            visible: banner.completed
            size: "small"
            iconName: "x-lg"
            text: qsTranslate("sync", "close")
            onClicked: SyncStatus.dismiss()
        }
    }

    // Running: a bar moving along the bottom edge.
    ProgressBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 2
        visible: !banner.completed
        indeterminate: true
        tone: banner.tone
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        visible: banner.completed
        color: Qt.rgba(Tokens.toneColor(banner.tone).r, Tokens.toneColor(banner.tone).g, Tokens.toneColor(banner.tone).b, 0.25)
    }
}
