#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace velko {

class LanguageManager;
class ThemeManager;

// The page header's global controls besides the bell: the theme button, which steps
// light → dark → system → light, and the compact language picker.
class HeaderController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString themeIcon READ themeIcon NOTIFY themeChanged)
    // "Skift til " and the next theme's name in lower case.
    Q_PROPERTY(QString themeToolTip READ themeToolTip NOTIFY themeChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY languageChanged)
    Q_PROPERTY(QString languageToolTip READ languageToolTip NOTIFY languageChanged)
    // [{code: "da", label: "DA", name: "Dansk"}, ...], each name in its own language.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    // Both must outlive the controller; `language` may be null (Danish texts, no picker).
    HeaderController(ThemeManager *theme, LanguageManager *language, QObject *parent = nullptr);

    [[nodiscard]] QString themeIcon() const;
    [[nodiscard]] QString themeToolTip() const;
    [[nodiscard]] QString languageCode() const;
    [[nodiscard]] QString languageLabel() const { return languageCode().toUpper(); }
    [[nodiscard]] QString languageToolTip() const;
    [[nodiscard]] static QVariantList languages();

    // The theme's name ("Lyst tema") in a language.
    [[nodiscard]] static QString themeName(const QString &theme, QStringView language);

    Q_INVOKABLE void cycleTheme();

Q_SIGNALS:
    void themeChanged();
    void languageChanged();

private:
    QPointer<ThemeManager> m_theme;
    QPointer<LanguageManager> m_language;
};

} // namespace velko
