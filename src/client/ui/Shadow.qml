import QtQuick
import Velko.Ui // the module's C++ types are not seen through the implicit directory import

// A soft shadow under a rounded item, drawn from one pre-blurred image per radius and blur.
// Fill the item it belongs under (anchors.fill) and sit behind it (z below).
BorderImage {
    id: shadow

    property ShadowSpec spec: Tokens.elevation.popover
    property int cornerRadius: Tokens.radius.card
    readonly property int slice: 2 * spec.blur + cornerRadius

    anchors.fill: parent
    anchors.margins: -spec.blur
    anchors.topMargin: -spec.blur + spec.offsetY
    anchors.bottomMargin: -spec.blur - spec.offsetY
    source: Assets.shadow(cornerRadius, spec.blur)
    border.left: slice
    border.right: slice
    border.top: slice
    border.bottom: slice
    opacity: spec.opacity
    cache: true
}
