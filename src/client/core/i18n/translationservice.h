#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "apiresult.h"

namespace velko {
class KeyValueStore;
}

namespace velko::i18n {

// Sends Danish texts to the service for translation into `targetLanguage`. The answer's
// data is the `translations` of the service's answer (or the whole answer): an object from
// Danish text to translation, or a list of translations in the order of `texts`.
using TranslateBackend = std::function<QCoro::Task<ApiResult>(QStringList texts, QString targetLanguage)>;

// Translates texts that exist only in Danish (service data, free texts) into the interface
// language at run time. Known translations persist in the plain store, so each text is
// asked for once per language.
class TranslationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool isTranslating READ isTranslating NOTIFY isTranslatingChanged)
    // Changes whenever t() may give other answers; QML bindings read it to re-evaluate.
    Q_PROPERTY(int revision READ revision NOTIFY translationsChanged)

public:
    // `store` (the plain store) must outlive the service.
    TranslationService(KeyValueStore *store, TranslateBackend backend, QObject *parent = nullptr);

    [[nodiscard]] QString language() const { return m_language; }
    // Unknown codes select Danish. A change forgets the translations in memory, and
    // answers still on their way for the old language are dropped.
    void setLanguage(const QString &code);
    [[nodiscard]] bool isTranslating() const { return m_translating > 0; }
    [[nodiscard]] int revision() const { return m_revision; }

    // The translation of a Danish text in the current language when one is known, else the
    // text.
    Q_INVOKABLE QString t(const QString &text) const;
    // Fetches, in the background, translations not yet known or asked for.
    Q_INVOKABLE void preload(const QStringList &texts);

    // Translates now into the current language. In Danish, or when the language changes
    // before the answer arrives, the input comes back unchanged.
    QCoro::Task<QString> translate(QString text);
    QCoro::Task<QStringList> translate(QStringList texts);

    // Every text mapped to its translation into `target` (itself when none is known),
    // through the stored cache and at most one request for the texts missing from it.
    QCoro::Task<QHash<QString, QString>> translateList(QStringList texts, QString target);

Q_SIGNALS:
    void languageChanged();
    void isTranslatingChanged();
    void translationsChanged();

private:
    QCoro::Task<> loadCache();
    QCoro::Task<> saveCache();
    void merge(const QHash<QString, QString> &translations);
    void setTranslating(bool on);

    KeyValueStore *m_store;
    TranslateBackend m_backend;
    QString m_language = QStringLiteral("da");
    // Bumped by every language change; an answer started under another one is stale.
    quint64 m_generation = 0;
    int m_translating = 0;
    int m_revision = 0;
    QHash<QString, QString> m_memory; // for t(), current language only
    QSet<QString> m_pending;          // asked for by preload, not answered yet
    bool m_cacheLoaded = false;
    QHash<QString, QHash<QString, QString>> m_cache; // target code -> Danish -> translation
};

} // namespace velko::i18n
