/*
 * Translates Danish source texts into the current language through an asynchronous backend, with a
 * stored cache and an in-memory map. t() answers at once from m_memory. preload() and translate()
 * fill that map through translateList(), which loads the stored cache once and asks the backend
 * only for uncached texts. After any addition it writes the whole cache back. m_generation rises
 * on each language change so late answers for an earlier language are dropped, and m_revision with
 * translationsChanged tells views to re-read.
 */
#include "translationservice.h"

#include "dictionaries.h"
#include "storage/keyvaluestore.h"
#include "storage/storagekeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

namespace velko::i18n {

Q_LOGGING_CATEGORY(lcTranslation, "velko.i18n.translation")

namespace {

// A stored cache with any other version is ignored on load and overwritten by the next save.
const QString CacheVersion = QStringLiteral("2");

// Groups are keyed "da_" plus the target, source language first; loadCache() strips the
// three-character prefix.
QString cacheGroup(const QString &target)
{
    return QStringLiteral("da_") + target;
}

// The pairs of an answer to a request for `asked`.
QHash<QString, QString> answerPairs(const QJsonValue &data, const QStringList &asked)
{
    // Accepts {"translations": object or array}, a bare object keyed by source text, or a bare
    // array in the order asked.
    QJsonValue translations = data;
    if (data.isObject()) {
        const QJsonValue inner = data.toObject().value(QStringLiteral("translations"));
        if (inner.isObject() || inner.isArray())
            translations = inner;
    }
    QHash<QString, QString> pairs;
    if (translations.isObject()) {
        const QJsonObject object = translations.toObject();
        for (const QString &text : asked) {
            const QJsonValue value = object.value(text);
            if (value.isString())
                pairs.insert(text, value.toString());
        }
    } else if (translations.isArray()) {
        const QJsonArray list = translations.toArray();
        // Array answers pair by position, and extra entries are ignored: asking ["Ja", "Nej"] and
        // getting ["Yes"] yields only Ja→Yes.
        for (qsizetype i = 0; i < asked.size() && i < list.size(); ++i) {
            if (list.at(i).isString())
                pairs.insert(asked.at(i), list.at(i).toString());
        }
    }
    return pairs;
}

} // namespace

TranslationService::TranslationService(KeyValueStore *store, TranslateBackend backend, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_backend(std::move(backend))
{
}

void TranslationService::setLanguage(const QString &code)
{
    const QString resolved = resolveLanguage(code);
    if (resolved == m_language)
        return;
    m_language = resolved;
    // The memory holds the old language's texts, and the generation bump makes in-flight preloads
    // discard their answers.
    ++m_generation;
    m_memory.clear();
    m_pending.clear();
    ++m_revision;
    Q_EMIT languageChanged();
    Q_EMIT translationsChanged();
}

QString TranslationService::t(const QString &text) const
{
    // Danish is the source language; in other languages an untranslated text shows in Danish.
    if (m_language == u"da")
        return text;
    return m_memory.value(text, text);
}

void TranslationService::preload(const QStringList &texts)
{
    if (m_language == u"da")
        return;
    QStringList wanted;
    for (const QString &text : texts) {
        // Skips empty texts, texts already known or in flight, and repeats within this call, so
        // each text is requested once.
        if (text.isEmpty() || m_memory.contains(text) || m_pending.contains(text) || wanted.contains(text))
            continue;
        wanted.append(text);
    }
    if (wanted.isEmpty())
        return;
    for (const QString &text : std::as_const(wanted))
        m_pending.insert(text);

    const quint64 generation = m_generation;
    QCoro::connect(translateList(wanted, m_language), this,
                   [this, wanted, generation](const QHash<QString, QString> &translations) {
                       // After a language change the pending marks belong to the new
                       // language; these answers and marks are not ours to touch.
                       if (generation != m_generation)
                           return;
                       for (const QString &text : wanted)
                           m_pending.remove(text);
                       merge(translations);
                   });
}

QCoro::Task<QString> TranslationService::translate(QString text)
{
    QStringList texts;
    texts.append(text);
    const QStringList result = co_await translate(std::move(texts));
    co_return result.value(0, text);
}

QCoro::Task<QStringList> TranslationService::translate(QStringList texts)
{
    if (m_language == u"da" || texts.isEmpty())
        co_return texts;

    // The service may be destroyed while suspended; after each await no member is touched unless
    // self still exists.
    QPointer<TranslationService> self(this);
    const quint64 generation = m_generation;
    setTranslating(true);
    const QHash<QString, QString> translations = co_await translateList(texts, m_language);
    if (!self)
        co_return texts;
    // The counter is lowered before the generation check, so stale answers still end the busy
    // state.
    setTranslating(false);
    if (generation != m_generation)
        co_return texts;

    merge(translations);
    QStringList out;
    out.reserve(texts.size());
    for (const QString &text : std::as_const(texts))
        out.append(translations.value(text, text));
    co_return out;
}

QCoro::Task<QHash<QString, QString>> TranslationService::translateList(QStringList texts, QString target)
{
    QHash<QString, QString> result;
    // Starting from identity means texts the backend leaves out come back unchanged.
    for (const QString &text : std::as_const(texts))
        result.insert(text, text);
    if (target == u"da" || texts.isEmpty())
        co_return result;

    QPointer<TranslationService> self(this);
    co_await loadCache();
    if (!self)
        co_return result;

    QStringList missing;
    {
        const QHash<QString, QString> &known = m_cache[target];
        for (const QString &text : std::as_const(texts)) {
            const auto hit = known.constFind(text);
            // A cached entry equal to its source is treated as missing and asked for again.
            if (hit != known.cend() && *hit != text)
                result.insert(text, *hit);
            else if (!missing.contains(text))
                missing.append(text);
        }
    }
    if (missing.isEmpty())
        co_return result;

    ApiResult answer;
    if (m_backend) {
        answer = co_await m_backend(missing, target);
    } else {
        answer.ok = false;
        answer.error = QStringLiteral("no translation backend");
    }
    if (!self)
        co_return result;
    if (!answer.ok) {
        qCWarning(lcTranslation).noquote() << "[TranslationContext] Translation error:" << answer.error;
        co_return result;
    }

    bool added = false;
    const QHash<QString, QString> pairs = answerPairs(answer.data, missing);
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        // Empty answers and echoes of the source are not cached, so they are requested again
        // later.
        if (it.value().isEmpty() || it.value() == it.key())
            continue;
        result.insert(it.key(), it.value());
        m_cache[target].insert(it.key(), it.value());
        added = true;
    }
    // The cache of every language is kept in memory and written whole, so two requests
    // that end together cannot overwrite each other's additions.
    if (added)
        co_await saveCache();
    co_return result;
}

QCoro::Task<> TranslationService::loadCache()
{
    // Without a store the cache lives only in memory and is never marked as loaded.
    if (m_cacheLoaded || !m_store)
        co_return;
    QPointer<TranslationService> self(this);
    StoreValue stored;
    try {
        stored = co_await m_store->getItem(StorageKeys::TRANSLATION_CACHE);
    } catch (const std::exception &e) {
        qCWarning(lcTranslation) << "[TranslationContext] Error reading cache:" << e.what();
    }
    // Another request may have loaded (and added to) the cache while this one waited.
    if (!self || m_cacheLoaded)
        co_return;
    m_cacheLoaded = true;
    if (!stored)
        co_return;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (!doc.isObject()) {
        qCWarning(lcTranslation).noquote() << "[TranslationContext] Error reading cache:" << error.errorString();
        co_return;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("version")).toString() != CacheVersion)
        co_return;
    const QJsonObject groups = root.value(QStringLiteral("translations")).toObject();
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        // Groups whose source is not Danish are skipped.
        if (!group.key().startsWith(QStringLiteral("da_")))
            continue;
        QHash<QString, QString> &target = m_cache[group.key().mid(3)];
        const QJsonObject entries = group->toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->isString() && !target.contains(it.key()))
                target.insert(it.key(), it->toString());
        }
    }
}

QCoro::Task<> TranslationService::saveCache()
{
    if (!m_store)
        co_return;
    QJsonObject groups;
    for (auto group = m_cache.cbegin(); group != m_cache.cend(); ++group) {
        QJsonObject entries;
        for (auto it = group->cbegin(); it != group->cend(); ++it)
            entries.insert(it.key(), it.value());
        groups.insert(cacheGroup(group.key()), entries);
    }
    const QJsonObject root{{QStringLiteral("version"), CacheVersion}, {QStringLiteral("translations"), groups}};
    try {
        co_await m_store->setItem(QString(StorageKeys::TRANSLATION_CACHE),
                                  QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &e) {
        qCWarning(lcTranslation) << "[TranslationContext] Error saving cache:" << e.what();
    }
}

void TranslationService::merge(const QHash<QString, QString> &translations)
{
    bool changed = false;
    for (auto it = translations.begin(); it != translations.end(); ++it) {
        auto existing = m_memory.find(it.key());
        if (existing == m_memory.end()) {
            m_memory.insert(it.key(), it.value());
            // A new identity entry changes nothing on screen, because t() already returns the key,
            // so it raises no signal.
            changed = changed || it.value() != it.key();
        } else if (*existing != it.value()) {
            *existing = it.value();
            changed = true;
        }
    }
    if (changed) {
        ++m_revision;
        Q_EMIT translationsChanged();
    }
}

void TranslationService::setTranslating(bool on)
{
    const bool before = isTranslating();
    // A counter, so overlapping translate() calls stay busy until the last one ends; the signal
    // fires only when isTranslating() changes value.
    m_translating += on ? 1 : -1;
    if (before != isTranslating())
        Q_EMIT isTranslatingChanged();
}

} // namespace velko::i18n
