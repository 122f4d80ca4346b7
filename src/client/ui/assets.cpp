#include "assets.h"

#include <QQmlEngine>

#include "imageproviders.h"

namespace velko::ui {

Assets *Assets::create(QQmlEngine *engine, QJSEngine *)
{
    install(engine);
    return new Assets;
}

void Assets::install(QQmlEngine *engine)
{
    loadFonts();
    if (!engine)
        return;
    // Checking first means a second install on the same engine adds nothing.
    if (!engine->imageProvider(QStringLiteral("icon")))
        engine->addImageProvider(QStringLiteral("icon"), new IconProvider);
    if (!engine->imageProvider(QStringLiteral("shadow")))
        engine->addImageProvider(QStringLiteral("shadow"), new ShadowProvider);
}

QString Assets::fontFamily() const
{
    return QStringLiteral("Inter");
}

QUrl Assets::icon(const QString &name, const QColor &color) const
{
    if (name.isEmpty())
        return {};
    // An opaque colour gives "#rrggbb" and a translucent one "#aarrggbb"; mid(1) drops the '#',
    // which IconProvider puts back. For example, red at alpha 128 becomes "80ff0000".
    const QString hex = color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
    return QUrl(QStringLiteral("image://icon/%1/%2").arg(name, hex.mid(1)));
}

QUrl Assets::shadow(int radius, int blur) const
{
    return QUrl(QStringLiteral("image://shadow/%1/%2").arg(radius).arg(blur));
}

} // namespace velko::ui
