pragma Singleton
import QtQuick
import Velko.Core
import Velko.Ui // the module's C++ types are not seen through the implicit directory import

// Every colour, size and duration the client draws with, for light and dark. Screens read
// these and write no literals of their own, so a change of look is a change here.
QtObject {
    id: tokens

    readonly property bool dark: Theme.isDark
    // Set from the desktop's accessibility preference: durations fall to zero and decorative
    // loops (skeleton shimmer) stop.
    property bool reducedMotion: false

    readonly property ColorSet colors: ColorSet {
        dark: tokens.dark
    }
    readonly property TypeScale type: TypeScale {}
    readonly property SpaceScale space: SpaceScale {}
    readonly property RadiusScale radius: RadiusScale {}
    readonly property MotionScale motion: MotionScale {
        reduced: tokens.reducedMotion
    }
    readonly property LayoutSizes layout: LayoutSizes {}
    readonly property ElevationScale elevation: ElevationScale {
        dark: tokens.dark
    }

    // Tones name meanings ("success", "danger") or the named extra colours ("purple", "teal");
    // "error" is the toast service's word for "danger". Unknown tones read as neutral.
    function toneColor(tone: string): color {
        switch (tone) {
        case "accent": return colors.accent
        case "success": case "green": return colors.success
        case "warning": return colors.warning
        case "danger": case "error": return colors.danger
        case "info": case "blue": return colors.info
        case "purple": return colors.purple
        case "teal": return colors.teal
        case "rose": return colors.rose
        case "orange": return colors.orange
        default: return colors.textMuted
        }
    }
    function toneSoft(tone: string): color {
        switch (tone) {
        case "accent": return colors.accentSoft
        case "success": case "green": return colors.successSoft
        case "warning": return colors.warningSoft
        case "danger": case "error": return colors.dangerSoft
        case "info": case "blue": return colors.infoSoft
        case "purple": return colors.purpleSoft
        case "teal": return colors.tealSoft
        case "rose": return colors.roseSoft
        case "orange": return colors.orangeSoft
        default: return colors.surfaceAlt
        }
    }

    component ColorSet: QtObject {
        property bool dark

        readonly property color bg: dark ? "#0B0B0E" : "#F7F7F8"
        readonly property color surface: dark ? "#141418" : "#FFFFFF"
        readonly property color surfaceAlt: dark ? "#1C1C22" : "#F1F1F3"
        readonly property color surfacePressed: dark ? "#25252C" : "#E7E7EA"
        readonly property color border: dark ? "#2A2A32" : "#E4E4E7"
        readonly property color borderStrong: dark ? "#3A3A44" : "#D4D4D8"
        readonly property color text: dark ? "#F4F4F5" : "#18181B"
        readonly property color textMuted: dark ? "#A1A1AA" : "#52525B"
        readonly property color textSubtle: dark ? "#8B8B94" : "#71717A"

        readonly property color accent: dark ? "#818CF8" : "#4F46E5"
        readonly property color accentHover: dark ? "#A5B4FC" : "#4338CA"
        readonly property color accentPressed: dark ? "#C7D2FE" : "#3730A3"
        readonly property color accentSoft: dark ? "#1E1B4B" : "#EEF2FF"
        readonly property color textOnAccent: dark ? "#0B0B0E" : "#FFFFFF"

        readonly property color success: dark ? "#4ADE80" : "#16A34A"
        readonly property color successSoft: dark ? "#052E16" : "#DCFCE7"
        readonly property color warning: dark ? "#FBBF24" : "#D97706"
        readonly property color warningSoft: dark ? "#451A03" : "#FEF3C7"
        readonly property color danger: dark ? "#F87171" : "#DC2626"
        readonly property color dangerSoft: dark ? "#450A0A" : "#FEE2E2"
        readonly property color dangerHover: dark ? "#FCA5A5" : "#B91C1C"
        readonly property color textOnDanger: dark ? "#0B0B0E" : "#FFFFFF"
        readonly property color info: dark ? "#60A5FA" : "#2563EB"
        readonly property color infoSoft: dark ? "#172554" : "#DBEAFE"

        // Named colours for tool badges, quick actions, deal stages and priorities.
        readonly property color purple: dark ? "#A78BFA" : "#7C3AED"
        readonly property color purpleSoft: Qt.rgba(purple.r, purple.g, purple.b, 0.12)
        readonly property color teal: dark ? "#2DD4BF" : "#0D9488"
        readonly property color tealSoft: Qt.rgba(teal.r, teal.g, teal.b, 0.12)
        readonly property color rose: dark ? "#FB7185" : "#E11D48"
        readonly property color roseSoft: Qt.rgba(rose.r, rose.g, rose.b, 0.12)
        readonly property color orange: dark ? "#FB923C" : "#EA580C"
        readonly property color orangeSoft: Qt.rgba(orange.r, orange.g, orange.b, 0.12)
        readonly property color blue: info
        readonly property color blueSoft: infoSoft
        readonly property color green: success
        readonly property color greenSoft: successSoft

        // Popovers, menus and toasts sit above the surface; in dark they are lifted by tone.
        readonly property color popover: dark ? "#1A1A20" : "#FFFFFF"
        readonly property color popoverHover: dark ? "#26262E" : "#F1F1F3"
        readonly property color tooltip: dark ? "#3A3A44" : "#18181B"
        readonly property color textOnTooltip: dark ? "#F4F4F5" : "#FAFAFA"
        readonly property color scrim: dark ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0.07, 0.07, 0.09, 0.32)
        readonly property color selection: Qt.rgba(accent.r, accent.g, accent.b, dark ? 0.4 : 0.22)
        readonly property color shimmer: dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(1, 1, 1, 0.7)
        readonly property color focusRing: accent
        readonly property color knob: "#FFFFFF"
    }

    // Sizes in pixels; line heights are fixed per style. Tabular figures would need font
    // features, which arrive with Qt 6.6.
    component TypeScale: QtObject {
        readonly property string family: Assets.fontFamily
        readonly property font caption: Qt.font({ family: family, pixelSize: 11, weight: Font.Medium })
        readonly property font small: Qt.font({ family: family, pixelSize: 12, weight: Font.Normal })
        readonly property font body: Qt.font({ family: family, pixelSize: 13, weight: Font.Normal })
        readonly property font bodyStrong: Qt.font({ family: family, pixelSize: 13, weight: Font.DemiBold })
        readonly property font bodyLarge: Qt.font({ family: family, pixelSize: 14, weight: Font.Normal })
        readonly property font label: Qt.font({ family: family, pixelSize: 13, weight: Font.Medium })
        readonly property font subtitle: Qt.font({ family: family, pixelSize: 16, weight: Font.DemiBold })
        readonly property font title: Qt.font({ family: family, pixelSize: 20, weight: Font.DemiBold })
        readonly property font display: Qt.font({ family: family, pixelSize: 28, weight: Font.DemiBold })

        function font(variant: string): font {
            switch (variant) {
            case "caption": return caption
            case "small": return small
            case "bodyStrong": return bodyStrong
            case "bodyLarge": return bodyLarge
            case "label": return label
            case "subtitle": return subtitle
            case "title": return title
            case "display": return display
            default: return body
            }
        }
        function lineHeight(variant: string): int {
            switch (variant) {
            case "caption": case "small": return 16
            case "bodyLarge": return 22
            case "subtitle": return 24
            case "title": return 28
            case "display": return 36
            default: return 20
            }
        }
    }

    // The 8 px rhythm with its half steps.
    component SpaceScale: QtObject {
        readonly property int xxs: 4
        readonly property int xs: 8
        readonly property int sm: 12
        readonly property int md: 16
        readonly property int lg: 20
        readonly property int xl: 24
        readonly property int xxl: 32
        readonly property int xxxl: 40
    }

    component RadiusScale: QtObject {
        readonly property int control: 6
        readonly property int card: 8
        readonly property int dialog: 12
        // Larger than any pill or avatar; Rectangle clamps it to half the shorter side.
        readonly property int full: 9999
    }

    component MotionScale: QtObject {
        property bool reduced
        readonly property int fast: reduced ? 0 : 120    // hover, press
        readonly property int medium: reduced ? 0 : 180  // panels, sidebar
        readonly property int slow: reduced ? 0 : 240    // dialogs
        readonly property int easing: Easing.OutCubic
    }

    component LayoutSizes: QtObject {
        readonly property int sidebarCollapsed: 64
        readonly property int sidebarExpanded: 240
        readonly property int pageHeader: 64
        readonly property int contentMaxWidth: 1040
        readonly property int listPane: 380
        readonly property int listPaneMin: 320
        readonly property int listPaneMax: 520
        readonly property int mailRow: 64
        readonly property int row: 40
        readonly property int sidePanel: 440
        readonly property int dialogSmall: 480
        readonly property int dialogMedium: 640
        readonly property int dialogLarge: 880
        readonly property int windowMinWidth: 900
        readonly property int windowMinHeight: 600
        readonly property int controlSmall: 28
        readonly property int controlMedium: 32
        readonly property int controlLarge: 40
        readonly property int field: 36
        readonly property int icon: 16
        readonly property int iconSidebar: 20
        readonly property int toastWidth: 360
        readonly property int banner: 40
    }

    // Borders carry panes and cards; shadows only popovers, menus, toasts and dialogs.
    component ElevationScale: QtObject {
        id: elevation
        property bool dark
        readonly property ShadowSpec popover: ShadowSpec {
            blur: 12; offsetY: 4; opacity: elevation.dark ? 0.5 : 0.12
        }
        readonly property ShadowSpec toast: ShadowSpec {
            blur: 18; offsetY: 6; opacity: elevation.dark ? 0.55 : 0.14
        }
        readonly property ShadowSpec dialog: ShadowSpec {
            blur: 32; offsetY: 12; opacity: elevation.dark ? 0.6 : 0.18
        }
    }
}
