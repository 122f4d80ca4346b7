#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>
#include <unordered_map>

namespace velko::i18n {

// The interface languages, Danish first. Danish is also what every unknown code reads.
inline constexpr int LanguageCount = 5;
[[nodiscard]] const QStringList &languages();
[[nodiscard]] bool isSupportedLanguage(QStringView code);
// The code itself when it is one of the five, else "da".
[[nodiscard]] QString resolveLanguage(QStringView code);
// For screen-local tables that exist only in Danish and English.
[[nodiscard]] QString danishOrEnglish(QStringView code);

// Makes the compiled-in dictionaries readable. Loading them calls it too; the application
// only needs it when it reads ":/velko/i18n" itself before anything else here.
void initResources();

// A set of dictionaries, each a table from language code to a record of texts. Records may
// nest one level; nested texts are addressed as "group.key".
class DictionarySet
{
public:
    // The dictionaries compiled into the program, loaded on first use and never changed.
    [[nodiscard]] static const DictionarySet &builtIn();
    // Every "*.json" of a folder, each named after its file.
    [[nodiscard]] static DictionarySet fromDirectory(const QString &path, QStringList *errors = nullptr);

    // Adds (or replaces) one dictionary from its JSON text. Only an unreadable file is
    // refused here; checkDictionary() reports incomplete ones.
    bool add(const QString &name, const QByteArray &json, QString *error = nullptr);

    [[nodiscard]] QStringList names() const;
    [[nodiscard]] bool contains(const QString &name) const { return m_dictionaries.count(name) > 0; }
    // The dictionary exactly as written (for checking).
    [[nodiscard]] QJsonObject source(const QString &name) const;

    // The record of a language (unknown codes read Danish), with Danish standing in for
    // any text the language lacks. An unknown dictionary gives an empty record.
    [[nodiscard]] QJsonObject record(const QString &dictionary, QStringView language) const;
    // One text in a language, else in Danish, else the key itself: a lookup never fails.
    [[nodiscard]] QString text(const QString &dictionary, const QString &key, QStringView language) const;
    // One text in exactly that language, without fallback.
    [[nodiscard]] std::optional<QString> find(const QString &dictionary, const QString &key,
                                              QStringView language) const;

private:
    // Lookups run for every text on screen. Qt's string hash costs several hundred ns
    // per call on the machines measured; FNV-1a over the few UTF-16 units of a key costs
    // a few, and keys come from our own files, so flooding is no concern.
    struct KeyHash
    {
        std::size_t operator()(const QString &key) const noexcept;
    };
    struct Dictionary
    {
        QJsonObject source;
        std::array<QJsonObject, LanguageCount> records; // Danish under each language
        std::unordered_map<QString, std::array<QString, LanguageCount>, KeyHash> texts; // null: absent
    };
    std::unordered_map<QString, Dictionary, KeyHash> m_dictionaries;
};

// Lookups in the built-in dictionaries.
[[nodiscard]] QJsonObject dictionary(const QString &name, QStringView language);
[[nodiscard]] QString text(const QString &dictionary, const QString &key, QStringView language);

// Replaces "{name}" by the value of `name`; placeholders without a value stay as written.
// One pass, so a value that itself contains braces is never expanded again.
[[nodiscard]] QString fillPlaceholders(const QString &text, const QHash<QString, QString> &values);
[[nodiscard]] QString fillPlaceholders(const QString &text, const QVariantMap &values);
// The names of the placeholders in a text, in order of appearance.
[[nodiscard]] QStringList placeholders(const QString &text);

// What is wrong with a dictionary: a language missing, a key that some language lacks or
// leaves empty, a placeholder of the Danish text missing from a translation, nesting deeper
// than one level, values that are not texts. Empty when the dictionary is complete.
[[nodiscard]] QStringList checkDictionary(const QString &name, const QJsonObject &dictionary);

} // namespace velko::i18n
