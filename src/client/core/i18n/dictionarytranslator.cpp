/*
 * Serves the dictionary set to Qt's translator lookup. translate() reads the context as the
 * dictionary name and the source text as the key, then looks in the current language and then in
 * Danish. When Qt passes a count, it fills "{count}". setLanguage() keeps only resolved codes and
 * posts a LanguageChange event so Qt re-reads every text.
 */
#include "dictionarytranslator.h"

#include "dictionaries.h"
#include "locales.h"

#include <QCoreApplication>
#include <QEvent>

namespace velko::i18n {

DictionaryTranslator::DictionaryTranslator(QObject *parent)
    : DictionaryTranslator(DictionarySet::builtIn(), parent)
{
}

DictionaryTranslator::DictionaryTranslator(const DictionarySet &dictionaries, QObject *parent)
    : QTranslator(parent)
    , m_dictionaries(dictionaries)
    , m_language(QStringLiteral("da"))
{
}

void DictionaryTranslator::setLanguage(const QString &code)
{
    const QString resolved = resolveLanguage(code);
    // Comparing after resolving means that selecting "xx" while Danish is current posts no event.
    if (resolved == m_language)
        return;
    m_language = resolved;
    if (auto *app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::LanguageChange));
}

QString DictionaryTranslator::translate(const char *context, const char *sourceText, const char *, int n) const
{
    if (!context || !sourceText)
        return {};
    const QString dictionary = QString::fromUtf8(context);
    const QString key = QString::fromUtf8(sourceText);
    // Danish stands in for a text the language lacks, as everywhere else.
    auto found = m_dictionaries.find(dictionary, key, m_language);
    if (!found)
        found = m_dictionaries.find(dictionary, key, u"da");
    if (!found)
        return {};
    // Qt passes -1 when there is no count, so only zero and above trigger filling, with the number
    // formatted for the current language.
    if (n >= 0)
        return fillPlaceholders(*found, QHash<QString, QString>{{QStringLiteral("count"), formatInteger(n, m_language)}});
    return *found;
}

} // namespace velko::i18n
