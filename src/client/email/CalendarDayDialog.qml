import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Email

// One day of the user's primary calendars, opened from a mail on the day it talks about.
Dialog {
    id: dialog
    objectName: "calendarDayDialog"
    size: "small"
    readonly property string language: Language.language
    readonly property CalendarDay day: ReadingPane.calendarDay
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("inbox", key);
    }
    title: tr("calendar")
    closeText: tr("close")
    onClosed: dialog.day.close()

    Connections {
        target: dialog.day
        function onShownChanged() {
            if (dialog.day.shown)
                dialog.open();
            else
                dialog.close();
        }
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: Tokens.space.md

        Label {
            objectName: "calendarDayTitle"
            Layout.fillWidth: true
            text: dialog.day.title
            variant: "label"
        }
        // The picker: a day back or forward, or any date typed in.
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            IconButton { objectName: "calendarPreviousDay"; iconName: "chevron-left"; text: dialog.tr("previousDay"); onClicked: dialog.day.moveDays(-1) }
            TextField {
                id: picker
                objectName: "calendarDatePicker"
                Layout.fillWidth: true
                iconName: "calendar"
                inputMask: "9999-99-99"
                text: dialog.day.date
                onEditingFinished: dialog.day.setDate(picker.text)
            }
            IconButton { objectName: "calendarNextDay"; iconName: "chevron-right"; text: dialog.tr("nextDay"); onClicked: dialog.day.moveDays(1) }
        }

        Label {
            objectName: "calendarDayStatus"
            visible: dialog.day.loading || dialog.day.events.length === 0
            text: dialog.day.loading ? dialog.tr("calendarLoading") : dialog.tr("calendarEmpty")
            tone: "muted"
        }
        ListView {
            objectName: "calendarDayEvents"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            visible: !dialog.day.loading && count > 0
            clip: true
            spacing: Tokens.space.xs
            model: dialog.day.loading ? [] : dialog.day.events
            delegate: Rectangle {
                id: event
                required property var modelData
                width: ListView.view.width
                implicitHeight: eventLines.implicitHeight + 2 * Tokens.space.xs
                radius: Tokens.radius.control
                color: Tokens.colors.surfaceAlt
                Rectangle {
                    width: 3
                    height: parent.height - 2 * Tokens.space.xs
                    anchors { left: parent.left; leftMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter }
                    radius: 2
                    color: Tokens.colors.accent
                }
                Column {
                    id: eventLines
                    anchors { left: parent.left; right: parent.right; leftMargin: Tokens.space.lg; rightMargin: Tokens.space.xs
                              verticalCenter: parent.verticalCenter }
                    Label { width: parent.width; text: event.modelData.title; variant: "label" }
                    Row {
                        spacing: Tokens.space.sm
                        Label { text: event.modelData.time; variant: "small"; tone: "muted" }
                        Row {
                            visible: event.modelData.location !== ""
                            spacing: Tokens.space.xxs
                            Icon { name: "geo-alt"; color: Tokens.colors.textSubtle; anchors.verticalCenter: parent.verticalCenter }
                            Label { text: event.modelData.location; variant: "small"; tone: "subtle" }
                        }
                    }
                }
            }
        }
    }
}
