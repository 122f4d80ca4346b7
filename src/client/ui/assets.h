#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace velko::ui {

// Addresses of the drawn assets (tinted icons, shadows) and the embedded typeface. Created
// once per engine on first use: that is when the engine gets its image providers and the
// application its fonts, so no caller has to install them. (A plugin hook would not do:
// Qt 6.4 initialises a static QML plugin only for the first engine that imports it.)
class Assets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    static Assets *create(QQmlEngine *engine, QJSEngine *);
    // For engines that show images before any QML asked for this singleton.
    static void install(QQmlEngine *engine);

    [[nodiscard]] QString fontFamily() const;
    Q_INVOKABLE [[nodiscard]] QUrl icon(const QString &name, const QColor &color) const;
    Q_INVOKABLE [[nodiscard]] QUrl shadow(int radius, int blur) const;

private:
    Assets() = default;
};

} // namespace velko::ui
