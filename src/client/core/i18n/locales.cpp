#include "locales.h"

#include <cmath>

namespace velko::i18n {

QString localeName(QStringView language)
{
    if (language == u"da")
        return QStringLiteral("da-DK");
    if (language == u"no")
        return QStringLiteral("nb-NO");
    if (language == u"sv")
        return QStringLiteral("sv-SE");
    if (language == u"de")
        return QStringLiteral("de-DE");
    return QStringLiteral("en-US");
}

QLocale locale(QStringView language)
{
    if (language == u"da")
        return QLocale(QLocale::Danish, QLocale::Denmark);
    if (language == u"no")
        return QLocale(QLocale::NorwegianBokmal, QLocale::Norway);
    if (language == u"sv")
        return QLocale(QLocale::Swedish, QLocale::Sweden);
    if (language == u"de")
        return QLocale(QLocale::German, QLocale::Germany);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString formatNumber(double value, QStringView language, int maxDecimals)
{
    const QLocale loc = locale(language);
    if (!std::isfinite(value))
        return loc.toString(value);
    QString text = loc.toString(value, 'f', std::max(0, maxDecimals));
    const QString point = loc.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    if (maxDecimals > 0 && at >= 0) {
        qsizetype end = text.size();
        while (end > at + point.size() && text.at(end - 1) == loc.zeroDigit().front())
            --end;
        if (end == at + point.size())
            end = at;
        text.truncate(end);
    }
    // Rounding can leave "-0".
    if (text == loc.negativeSign() + loc.zeroDigit())
        text = loc.zeroDigit();
    return text;
}

QString formatInteger(qint64 value, QStringView language)
{
    return locale(language).toString(value);
}

QString formatDate(QDate date, QStringView language, QLocale::FormatType format)
{
    return locale(language).toString(date, format);
}

QString formatTime(QTime time, QStringView language, QLocale::FormatType format)
{
    return locale(language).toString(time, format);
}

QString formatDateTime(const QDateTime &dateTime, QStringView language, QLocale::FormatType format)
{
    return locale(language).toString(dateTime.toLocalTime(), format);
}

QString formatDate(QDate date, QStringView language, const QString &pattern)
{
    return locale(language).toString(date, pattern);
}

} // namespace velko::i18n
