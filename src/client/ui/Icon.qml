import QtQuick
import Velko.Ui // the module's C++ types are not seen through the implicit directory import

// A Bootstrap icon by name (see VELKO_UI_ICONS), tinted with one colour. Decorative: the
// control that holds it carries the accessible name.
Image {
    id: icon

    property string name
    property color color: Tokens.colors.text
    property int size: Tokens.layout.icon

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    fillMode: Image.PreserveAspectFit
    source: Assets.icon(name, color)
    visible: name.length > 0
    Accessible.ignored: true
}
