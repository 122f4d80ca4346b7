#pragma once

#include <QQuickImageProvider>

namespace velko::ui {

// "image://icon/<name>/<colour>": a Bootstrap icon from the module's resources, drawn at the
// requested size and tinted with one colour (hex without '#', "rrggbb" or "aarrggbb"). Qt Quick
// 6.4 has no colourising effect without extra shader tooling, and tinting while rasterising
// keeps one cached texture per icon, size and colour, shared by every delegate that shows it.
// An unknown name gives no image, which Qt Quick reports as a QML warning.
class IconProvider : public QQuickImageProvider
{
public:
    IconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// "image://shadow/<radius>/<blur>": a soft shadow of a rounded rectangle for a BorderImage,
// blurred once here instead of per frame: Qt Quick 6.4 offers no blur without extra tooling.
// The image is a rectangle of 2 × (radius + blur) + 1 pixels with a margin of `blur` around it;
// its nine-slice borders are 2 × blur + radius.
class ShadowProvider : public QQuickImageProvider
{
public:
    ShadowProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// Adds the embedded Inter faces to the application's fonts (once per process).
void loadFonts();

} // namespace velko::ui
