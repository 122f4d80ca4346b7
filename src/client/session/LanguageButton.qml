import QtQuick
import Velko.Core
import Velko.Ui

// The compact language picker: the current language's flag and code, opening a menu of the
// five interface languages, each with its flag and its own name.
Button {
    id: control

    readonly property int flagSpace: flag.width + Tokens.space.xs - 2
    readonly property string hint: qsTranslate("pageHeader", "language.choose")

    kind: "ghost"
    size: "small"
    text: Language.language.toUpperCase()
    trailingIconName: "chevron-down"
    leftPadding: Tokens.space.xs + flagSpace
    Accessible.name: hint
    Accessible.role: Accessible.ButtonMenu

    onClicked: menu.visible ? menu.close() : menu.popup(control, control.width - menu.width, control.height + Tokens.space.xxs)

    ToolTip {
        text: control.hint
        visible: control.hovered && !menu.visible
    }

    Flag {
        id: flag
        x: Tokens.space.xs
        anchors.verticalCenter: parent.verticalCenter
        code: Language.language
    }

    component LanguageItem: MenuItem {
        id: item

        required property string code
        required property string nativeName
        readonly property bool current: Language.language === code

        objectName: "language-" + code
        text: nativeName
        hint: code.toUpperCase()
        leftPadding: Tokens.space.xs + itemFlag.width + Tokens.space.xs
        font: current ? Tokens.type.bodyStrong : Tokens.type.body
        Accessible.checkable: true
        Accessible.checked: current
        onTriggered: Language.setLanguage(code)

        Flag {
            id: itemFlag
            x: Tokens.space.xs
            anchors.verticalCenter: parent.verticalCenter
            code: item.code
        }
    }

    Menu {
        id: menu

        readonly property var codes: ["da", "en", "no", "sv", "de"]
        readonly property var names: ({ "da": "Dansk", "en": "English", "no": "Norsk", "sv": "Svenska", "de": "Deutsch" })

        width: 180
        onAboutToShow: currentIndex = codes.indexOf(Language.language)

        LanguageItem { code: "da"; nativeName: menu.names.da }
        LanguageItem { code: "en"; nativeName: menu.names.en }
        LanguageItem { code: "no"; nativeName: menu.names.no }
        LanguageItem { code: "sv"; nativeName: menu.names.sv }
        LanguageItem { code: "de"; nativeName: menu.names.de }
    }
}
