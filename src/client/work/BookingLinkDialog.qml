pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// "Nyt booking-link" (or its edit): name, slug after /book/<handle>/, description,
// duration, place and the calendar for bookings; the service's refusal stays in view.
Dialog {
    id: dialog
    objectName: "bookingLinkDialog"

    readonly property BookingLinkForm form: Bookings.form
    readonly property var durations: [15, 30, 45, 60, 90, 120]

    function tr(key: string): string {
        return qsTranslate("bookings", key);
    }

    title: form.editingId !== "" ? tr("form.editTitle") : tr("form.title")
    closeText: tr("form.cancel")
    size: "medium"
    visible: form.open
    onClosed: form.close()

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        TextField {
            objectName: "bookingFormName"
            Layout.fillWidth: true
            label: dialog.tr("form.name")
            placeholderText: dialog.tr("form.namePlaceholder")
            text: dialog.form.name
            onTextEdited: dialog.form.name = text
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.alignment: Qt.AlignBottom
                Layout.bottomMargin: Tokens.space.xs
                text: "/book/" + dialog.form.handle + "/"
                textFormat: Text.PlainText
                tone: "muted"
            }
            TextField {
                objectName: "bookingFormSlug"
                Layout.fillWidth: true
                label: dialog.tr("form.slug")
                placeholderText: dialog.tr("form.slugPlaceholder")
                text: dialog.form.slug
                onTextEdited: dialog.form.slug = text
            }
        }
        TextField {
            objectName: "bookingFormDescription"
            Layout.fillWidth: true
            label: dialog.tr("form.description")
            text: dialog.form.description
            onTextEdited: dialog.form.description = text
        }
        Select {
            objectName: "bookingFormDuration"
            Layout.fillWidth: true
            label: dialog.tr("form.duration")
            model: dialog.durations.map(m => m === 120 ? dialog.tr("form.twoHours") : dialog.tr("form.minutes").arg(m))
            currentIndex: Math.max(0, dialog.durations.indexOf(dialog.form.duration))
            onActivated: (index) => dialog.form.duration = dialog.durations[index]
        }
        TextField {
            objectName: "bookingFormLocation"
            Layout.fillWidth: true
            label: dialog.tr("form.location")
            placeholderText: dialog.tr("form.locationPlaceholder")
            text: dialog.form.location
            onTextEdited: dialog.form.location = text
        }
        Select {
            objectName: "bookingFormCalendar"
            Layout.fillWidth: true
            visible: Bookings.integrations.length > 0
            label: dialog.tr("form.calendar")
            model: Bookings.integrationLabels
            currentIndex: Bookings.integrationIndex(dialog.form.integrationId) + 1
            onActivated: (index) => dialog.form.integrationId = Bookings.integrationIdAt(index - 1)
        }
        Label {
            visible: Bookings.integrations.length > 0
            text: dialog.tr("form.calendarHint")
            variant: "small"
            tone: "subtle"
        }
        ErrorLine {
            objectName: "bookingFormError"
            Layout.fillWidth: true
            visible: dialog.form.error !== ""
            text: dialog.form.error
        }
    }

    actions: [
        Button {
            text: dialog.tr("form.cancel")
            onClicked: dialog.form.close()
        },
        Button {
            objectName: "bookingFormSubmit"
            kind: "primary"
            enabled: dialog.form.canSubmit
            text: dialog.form.busy ? dialog.tr("form.creating")
                : dialog.form.editingId !== "" ? dialog.tr("form.save") : dialog.tr("form.create")
            onClicked: dialog.form.submit()
        }
    ]
}
