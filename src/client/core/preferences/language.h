#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "preferencescontext.h"

namespace velko {

// The interface language: "da", "en", "no", "sv" or "de".
class LanguageManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
public:
    LanguageManager(PreferencesContext context, QStringList systemLanguages, QObject *parent = nullptr);

    [[nodiscard]] QString language() const { return m_language; }
    [[nodiscard]] bool isLoading() const { return m_loading; }

    [[nodiscard]] static const QStringList &supported();
    // The default from the desktop's preferred UI languages ("nb-NO" gives "no").
    [[nodiscard]] static QString defaultFor(const QStringList &uiLanguages);
    // What the profile keeps for a language: the service knows Danish and English only.
    [[nodiscard]] static QString profileLanguage(const QString &code);

    QCoro::Task<> load();
    Q_INVOKABLE void setLanguage(const QString &code);
    QCoro::Task<> setLanguageAsync(QString code);
    // Signed out: back to the desktop's default for this launch, nothing stored or sent.
    void resetToDefault() { choose(m_default); }

Q_SIGNALS:
    void languageChanged();
    void loadingChanged();

private:
    void choose(const QString &code);

    PreferencesContext m_context;
    QString m_default;
    QString m_language;
    bool m_loading = true;
};

} // namespace velko
