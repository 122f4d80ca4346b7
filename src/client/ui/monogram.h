#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velko::ui {

// What an avatar without a picture shows: initials and a colour that stays the same for the
// same name on every run and machine.
class Monogram : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Monogram(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // The first letter of the first word and of the last word, upper-cased ("Ada King
    // Lovelace" → "AL", "ada@example.com" → "A"). Leading marks such as quotes or brackets
    // are skipped; a name without letters or digits gives "".
    Q_INVOKABLE [[nodiscard]] static QString initials(const QString &name);

    // An index in [0, count) derived from the name; 0 when count < 1.
    Q_INVOKABLE [[nodiscard]] static int colorIndex(const QString &name, int count);
};

} // namespace velko::ui
