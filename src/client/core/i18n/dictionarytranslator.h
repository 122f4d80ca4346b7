#pragma once

#include <QString>
#include <QTranslator>

namespace velko::i18n {

class DictionarySet;

// Serves the dictionaries to Qt's translation lookup: the context is the dictionary's name
// and the source text the key, so QML writes qsTranslate("common", "cancel") and C++
// QCoreApplication::translate("common", "cancel"). Nested texts are "group.key".
//
// A key it does not know answers nothing, and Qt then shows the key itself. With a count
// (the n of qsTranslate), "{count}" is filled with the number written for the language.
//
// Changing the language posts a LanguageChange event to the application, which makes a
// QQmlApplicationEngine retranslate; with a plain QQmlEngine call retranslate() yourself.
class DictionaryTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit DictionaryTranslator(QObject *parent = nullptr);
    // `dictionaries` must outlive the translator.
    explicit DictionaryTranslator(const DictionarySet &dictionaries, QObject *parent = nullptr);

    // The language code ("da", "en", …) whose texts it serves.
    [[nodiscard]] QString currentLanguage() const { return m_language; }
    // Unknown codes select Danish.
    void setLanguage(const QString &code);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    [[nodiscard]] bool isEmpty() const override { return false; }

private:
    const DictionarySet &m_dictionaries;
    QString m_language;
};

} // namespace velko::i18n
