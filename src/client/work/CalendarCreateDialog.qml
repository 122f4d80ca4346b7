pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// "Ny begivenhed": title, date, start → end, place, the AI's suggested times, and the
// no-calendar warning. The checks and their messages live in the form.
Dialog {
    id: dialog
    objectName: "calendarCreateDialog"

    readonly property CalendarForm form: Calendar.form

    function tr(key: string): string {
        return qsTranslate("calendar", key);
    }

    title: tr("form.title")
    closeText: tr("form.cancel")
    size: "medium"
    // The open transition can end after another popup (the refusal alert) took the keys;
    // the title field takes them only while the dialog still has them.
    onOpened: if (dialog.activeFocus) titleField.forceActiveFocus()

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        Banner {
            objectName: "calendarFormNoCalendar"
            Layout.fillWidth: true
            visible: !dialog.form.hasCalendar
            tone: "warning"
            title: dialog.tr("form.noCalendar")
            text: dialog.tr("form.noCalendarHint")
            actionText: dialog.tr("form.connect")
            onActionTriggered: {
                dialog.close();
                Calendar.navigate("/integrations");
            }
        }
        TextField {
            id: titleField
            objectName: "calendarFormTitle"
            Layout.fillWidth: true
            placeholderText: dialog.tr("form.titlePlaceholder")
            text: dialog.form.title
            onTextEdited: dialog.form.title = text
            Keys.onReturnPressed: dialog.form.create()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            TextField {
                objectName: "calendarFormDate"
                Layout.fillWidth: true
                label: dialog.tr("form.date")
                text: dialog.form.date
                onTextEdited: dialog.form.date = text
            }
            TextField {
                objectName: "calendarFormStart"
                Layout.preferredWidth: 90
                label: dialog.tr("form.time")
                text: dialog.form.startTime
                onTextEdited: dialog.form.startTime = text
            }
            Label { text: "→"; Layout.alignment: Qt.AlignBottom; Layout.bottomMargin: Tokens.space.xs }
            TextField {
                objectName: "calendarFormEnd"
                Layout.preferredWidth: 90
                label: " "
                text: dialog.form.endTime
                onTextEdited: dialog.form.endTime = text
            }
        }
        TextField {
            objectName: "calendarFormLocation"
            Layout.fillWidth: true
            label: dialog.tr("form.location")
            placeholderText: dialog.tr("form.locationPlaceholder")
            text: dialog.form.location
            onTextEdited: dialog.form.location = text
        }
        Label {
            visible: dialog.form.suggestions.length > 0 || dialog.form.suggesting
            text: dialog.tr("form.suggestions")
            variant: "label"
            tone: "muted"
        }
        Repeater {
            model: dialog.form.suggestions
            delegate: Rectangle {
                id: suggestion
                required property var modelData
                required property int index
                objectName: "calendarSuggestion-" + index
                Layout.fillWidth: true
                implicitHeight: 44
                radius: Tokens.radius.card
                color: suggestionArea.containsMouse ? Tokens.colors.accentSoft : Tokens.colors.surfaceAlt
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Column {
                    x: Tokens.space.sm
                    anchors.verticalCenter: parent.verticalCenter
                    Label { text: suggestion.modelData.label; variant: "label" }
                    Label { text: suggestion.modelData.reason; textFormat: Text.PlainText; variant: "small"; tone: "muted" }
                }
                MouseArea {
                    id: suggestionArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: dialog.form.chooseSuggestion(suggestion.index)
                }
            }
        }
    }

    actions: [
        Button {
            text: dialog.tr("form.cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "calendarFormCreate"
            kind: "primary"
            text: dialog.form.creating ? dialog.tr("form.creating") : dialog.tr("form.create")
            enabled: dialog.form.title.trim() !== "" && !dialog.form.creating
            onClicked: dialog.form.create()
        }
    ]
}
