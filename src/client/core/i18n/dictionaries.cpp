/*
 * Loads translation dictionaries and answers lookups by dictionary, key and language. Each
 * dictionary is a JSON object keyed by language code, holding texts or one level of grouped texts.
 * add() parses one file into a Dictionary holding the source object, a record per language laid
 * over Danish, and a per-key array of texts indexed by language. builtIn() loads every JSON file
 * in the resource directory once. text() falls back to Danish and then to the key, find() does not
 * fall back, and checkDictionary() lists structural and translation problems.
 */
#include "dictionaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QRegularExpression>

// Q_INIT_RESOURCE may not be used inside a namespace.
static void initDictionaryResources()
{
    Q_INIT_RESOURCE(velko_i18n_dictionaries);
}

namespace velko::i18n {

Q_LOGGING_CATEGORY(lcDictionaries, "velko.i18n")

namespace {

// Runs on every lookup: two characters compared, no string comparison machinery.
int languageIndex(QStringView code)
{
    // The indices match the order of languages(): da 0, en 1, no 2, sv 3, de 4, with 0 (Danish) as
    // the fallback everywhere. The match is case-sensitive, so "EN" gives -1.
    if (code.size() != 2)
        return -1;
    const char16_t a = code.at(0).unicode();
    const char16_t b = code.at(1).unicode();
    if (a == u'd' && b == u'a')
        return 0;
    if (a == u'e' && b == u'n')
        return 1;
    if (a == u'n' && b == u'o')
        return 2;
    if (a == u's' && b == u'v')
        return 3;
    if (a == u'd' && b == u'e')
        return 4;
    return -1;
}

// Texts of one language record by flat key ("key" or "group.key").
QHash<QString, QString> flatten(const QJsonObject &record)
{
    QHash<QString, QString> out;
    // Top-level texts keep their key, and texts in a group become "group.key". Arrays, numbers and
    // anything nested deeper are dropped: {"a":"x","g":{"b":"y","c":{}}} gives only "a" and "g.b".
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it->isString()) {
            out.insert(it.key(), it->toString());
        } else if (it->isObject()) {
            const QJsonObject group = it->toObject();
            for (auto inner = group.begin(); inner != group.end(); ++inner) {
                if (inner->isString())
                    out.insert(it.key() + QLatin1Char('.') + inner.key(), inner->toString());
            }
        }
    }
    return out;
}

// `base` with `over` laid on top, one level deep.
QJsonObject overlay(QJsonObject base, const QJsonObject &over)
{
    for (auto it = over.begin(); it != over.end(); ++it) {
        // Groups are merged key by key only when both sides hold an object; otherwise the overlay
        // value replaces the base entry whole, whether it is a text or a group.
        if (it->isObject() && base.value(it.key()).isObject()) {
            QJsonObject group = base.value(it.key()).toObject();
            const QJsonObject inner = it->toObject();
            for (auto i = inner.begin(); i != inner.end(); ++i)
                group.insert(i.key(), i.value());
            base.insert(it.key(), group);
        } else {
            base.insert(it.key(), it.value());
        }
    }
    return base;
}

const QRegularExpression &placeholderPattern()
{
    // A placeholder is "{name}" where the name is identifier-like; "{1}" and "{ a }" do not match
    // and stay as literal text.
    static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    return pattern;
}

} // namespace

const QStringList &languages()
{
    static const QStringList codes{QStringLiteral("da"), QStringLiteral("en"), QStringLiteral("no"),
                                   QStringLiteral("sv"), QStringLiteral("de")};
    return codes;
}

bool isSupportedLanguage(QStringView code)
{
    return languageIndex(code) >= 0;
}

QString resolveLanguage(QStringView code)
{
    // Any unsupported code resolves to Danish.
    return isSupportedLanguage(code) ? code.toString() : QStringLiteral("da");
}

QString danishOrEnglish(QStringView code)
{
    // Only an exact "da" gives Danish; every other code, supported or not, gives English.
    return code == u"da" ? QStringLiteral("da") : QStringLiteral("en");
}

void initResources()
{
    initDictionaryResources();
}

std::size_t DictionarySet::KeyHash::operator()(const QString &key) const noexcept
{
    // 64-bit FNV-1a applied to each UTF-16 code unit of the key.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const QChar c : key) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

const DictionarySet &DictionarySet::builtIn()
{
    // The lambda runs once, on the first call, under C++ static-local initialisation; the
    // resources are registered before ":/velko/i18n" is read.
    static const DictionarySet set = [] {
        initResources();
        QStringList errors;
        DictionarySet loaded = fromDirectory(QStringLiteral(":/velko/i18n"), &errors);
        for (const QString &error : std::as_const(errors))
            qCWarning(lcDictionaries) << "[i18n] Dictionary not loaded:" << error;
        return loaded;
    }();
    return set;
}

DictionarySet DictionarySet::fromDirectory(const QString &path, QStringList *errors)
{
    DictionarySet set;
    const QDir dir(path);
    // Files are read in name order, and each file's name without its last extension becomes the
    // dictionary name. A file that fails is reported and skipped, and the rest still load.
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QFile in(dir.filePath(file));
        QString error;
        if (!in.open(QIODevice::ReadOnly))
            error = in.errorString();
        else
            set.add(QFileInfo(file).completeBaseName(), in.readAll(), &error);
        if (!error.isEmpty() && errors)
            errors->append(file + QStringLiteral(": ") + error);
    }
    return set;
}

bool DictionarySet::add(const QString &name, const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // A syntax error reports Qt's parse message, and valid JSON that is not an object reports "not
    // a JSON object". Nothing is inserted on failure, so an earlier dictionary of the same name
    // stays in place.
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return false;
    }

    Dictionary dict;
    dict.source = doc.object();
    const QStringList &codes = languages();
    const QJsonObject danish = dict.source.value(codes.first()).toObject();
    for (int i = 0; i < LanguageCount; ++i) {
        const QJsonObject own = dict.source.value(codes.at(i)).toObject();
        // Danish is used as it is, and every other language is Danish with its own texts on top.
        // For example, da {"a":"x","b":"y"} and en {"a":"z"} give the en record {"a":"z","b":"y"}.
        dict.records[i] = i == 0 ? danish : overlay(danish, own);
        const QHash<QString, QString> flat = flatten(own);
        for (auto it = flat.begin(); it != flat.end(); ++it)
            dict.texts[it.key()][i] = it.value();
    }
    // A later add under the same name replaces the earlier dictionary.
    m_dictionaries.insert_or_assign(name, std::move(dict));
    return true;
}

QStringList DictionarySet::names() const
{
    QStringList out;
    for (const auto &[name, dict] : m_dictionaries)
        out.append(name);
    // Sorted so that the result does not depend on the map's iteration order.
    out.sort();
    return out;
}

QJsonObject DictionarySet::source(const QString &name) const
{
    const auto it = m_dictionaries.find(name);
    return it == m_dictionaries.end() ? QJsonObject() : it->second.source;
}

QJsonObject DictionarySet::record(const QString &dictionary, QStringView language) const
{
    const auto it = m_dictionaries.find(dictionary);
    if (it == m_dictionaries.end())
        return {};
    // An unknown language falls back to index 0, the Danish record.
    return it->second.records[std::max(0, languageIndex(language))];
}

QString DictionarySet::text(const QString &dictionary, const QString &key, QStringView language) const
{
    const auto dict = m_dictionaries.find(dictionary);
    if (dict == m_dictionaries.end())
        return key;
    const auto entry = dict->second.texts.find(key);
    if (entry == dict->second.texts.end())
        return key;
    const auto &texts = entry->second;
    const int index = languageIndex(language);
    // Requiring index > 0 sends Danish and unknown languages straight to texts[0]. For example,
    // "sv" without a Swedish text gives the Danish text, and with no Danish text either it gives
    // the key itself.
    if (index > 0 && !texts[index].isNull())
        return texts[index];
    return texts[0].isNull() ? key : texts[0];
}

std::optional<QString> DictionarySet::find(const QString &dictionary, const QString &key,
                                           QStringView language) const
{
    // Returns nothing for an unknown language, dictionary or key, or for a language without its
    // own text; unlike text(), there is no Danish fallback.
    const int index = languageIndex(language);
    const auto dict = m_dictionaries.find(dictionary);
    if (index < 0 || dict == m_dictionaries.end())
        return std::nullopt;
    const auto entry = dict->second.texts.find(key);
    if (entry == dict->second.texts.end() || entry->second[index].isNull())
        return std::nullopt;
    return entry->second[index];
}

QJsonObject dictionary(const QString &name, QStringView language)
{
    return DictionarySet::builtIn().record(name, language);
}

QString text(const QString &dictionary, const QString &key, QStringView language)
{
    return DictionarySet::builtIn().text(dictionary, key, language);
}

QString fillPlaceholders(const QString &text, const QHash<QString, QString> &values)
{
    // With no values or no brace there is nothing to replace, so the text is returned as it is.
    if (values.isEmpty() || !text.contains(QLatin1Char('{')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const auto value = values.constFind(match.captured(1));
        // A name with no value is skipped without moving last, so it is copied literally with the
        // next slice: "Hi {name}, {x}" with name=Ana gives "Hi Ana, {x}".
        if (value == values.cend())
            continue;
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += *value;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString fillPlaceholders(const QString &text, const QVariantMap &values)
{
    QHash<QString, QString> texts;
    // Each variant is converted with QVariant::toString; a type it cannot convert becomes an empty
    // text.
    for (auto it = values.begin(); it != values.end(); ++it)
        texts.insert(it.key(), it.value().toString());
    return fillPlaceholders(text, texts);
}

QStringList placeholders(const QString &text)
{
    QStringList names;
    auto it = placeholderPattern().globalMatch(text);
    // Names are listed in order of appearance, with repeats kept.
    while (it.hasNext())
        names.append(it.next().captured(1));
    return names;
}

QStringList checkDictionary(const QString &name, const QJsonObject &dictionary)
{
    QStringList problems;
    const QStringList &codes = languages();
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        // Every top-level key must be one of the language codes.
        if (!codes.contains(it.key()))
            problems.append(QStringLiteral("%1: unknown language \"%2\"").arg(name, it.key()));
    }

    // Every key that any language has, and whether values have the allowed shape.
    QStringList allKeys;
    std::array<QHash<QString, QString>, LanguageCount> flat;
    std::array<bool, LanguageCount> present{};
    for (int i = 0; i < LanguageCount; ++i) {
        const QJsonValue value = dictionary.value(codes.at(i));
        // A missing or non-object language is reported here once; present[i] stays false so that
        // its keys are skipped later.
        if (!value.isObject()) {
            problems.append(QStringLiteral("%1: language \"%2\" missing").arg(name, codes.at(i)));
            continue;
        }
        present[i] = true;
        const QJsonObject record = value.toObject();
        for (auto it = record.begin(); it != record.end(); ++it) {
            if (it->isObject()) {
                const QJsonObject group = it->toObject();
                for (auto inner = group.begin(); inner != group.end(); ++inner) {
                    if (!inner->isString())
                        problems.append(QStringLiteral("%1.%2.%3 (%4): not a text (one level of nesting only)")
                                            .arg(name, it.key(), inner.key(), codes.at(i)));
                }
            } else if (!it->isString()) {
                problems.append(QStringLiteral("%1.%2 (%3): not a text").arg(name, it.key(), codes.at(i)));
            }
        }
        flat[i] = flatten(record);
        for (auto it = flat[i].begin(); it != flat[i].end(); ++it) {
            // allKeys is the union over all present languages, so a key found in only one language
            // is reported as missing from each of the others.
            if (!allKeys.contains(it.key()))
                allKeys.append(it.key());
        }
    }
    allKeys.sort();

    for (const QString &key : std::as_const(allKeys)) {
        const auto danish = flat[0].constFind(key);
        // The Danish text's placeholders are the reference; a key that Danish lacks expects none.
        const QStringList wanted = danish == flat[0].cend() ? QStringList() : placeholders(*danish);
        for (int i = 0; i < LanguageCount; ++i) {
            if (!present[i])
                continue; // reported once for the whole language
            const auto value = flat[i].constFind(key);
            if (value == flat[i].cend()) {
                problems.append(QStringLiteral("%1.%2: missing in \"%3\"").arg(name, key, codes.at(i)));
                continue;
            }
            // A blank text is reported but is still checked for placeholders.
            if (value->trimmed().isEmpty())
                problems.append(QStringLiteral("%1.%2: empty in \"%3\"").arg(name, key, codes.at(i)));
            const QStringList found = placeholders(*value);
            for (const QString &placeholder : wanted) {
                if (!found.contains(placeholder))
                    problems.append(QStringLiteral("%1.%2: placeholder {%3} missing in \"%4\"")
                                        .arg(name, key, placeholder, codes.at(i)));
            }
            // The code fills only what the Danish text names; anything else would show raw.
            for (const QString &placeholder : found) {
                // Extra placeholders are checked only when Danish has the key, and never for
                // Danish itself at index 0.
                if (i > 0 && danish != flat[0].cend() && !wanted.contains(placeholder))
                    problems.append(QStringLiteral("%1.%2: placeholder {%3} in \"%4\" is not in the Danish text")
                                        .arg(name, key, placeholder, codes.at(i)));
            }
        }
    }
    return problems;
}

} // namespace velko::i18n
