#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "preferencescontext.h"

namespace velko {

class SystemTheme;

// The colour theme: the user's choice ("light", "dark", "system"), what it resolves to, and
// the application appearance that follows from it.
class ThemeManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(QString resolvedTheme READ resolvedTheme NOTIFY themeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString nextTheme READ nextTheme NOTIFY themeChanged)
public:
    ThemeManager(PreferencesContext context, SystemTheme *system, QObject *parent = nullptr);

    [[nodiscard]] QString theme() const { return m_theme; }
    [[nodiscard]] QString resolvedTheme() const;
    [[nodiscard]] bool isDark() const { return resolvedTheme() == QLatin1String("dark"); }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    // The theme the switch control moves to: light → dark → system → light.
    [[nodiscard]] QString nextTheme() const;

    [[nodiscard]] static bool isValid(const QString &theme);

    QCoro::Task<> load();
    Q_INVOKABLE void setTheme(const QString &theme);
    QCoro::Task<> setThemeAsync(QString theme);
    Q_INVOKABLE void cycle() { setTheme(nextTheme()); }
    // Signed out: back to the default ("system") for this launch, nothing stored or sent.
    void resetToDefault();

Q_SIGNALS:
    void themeChanged();
    void loadingChanged();

private:
    void choose(const QString &theme);
    void apply();

    PreferencesContext m_context;
    QPointer<SystemTheme> m_system;
    QString m_theme = QStringLiteral("system");
    bool m_loading = true;
    QString m_appliedResolved;
    QString m_appliedChosen;
};

// Before any screen exists: the stored theme sets the application appearance. "dark" or
// "light" is set after its opposite, so that the window's title bar redraws.
QCoro::Task<> applyStartAppearance(LocalStore *plain, Bridge *bridge);

} // namespace velko
