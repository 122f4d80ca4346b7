/*
 * Maps interface language codes to fixed locales and formats numbers, money and dates through
 * them. Every function starts from locale(), which reads unknown codes as US English, not Danish.
 * formatNumber() and formatCurrency() adjust QLocale's output by trimming trailing zeros, removing
 * negative zero and placing the symbol. readNumber() parses typed input strictly by rebuilding a
 * plain digit string before converting it.
 */
#include "locales.h"

#include <algorithm>
#include <cmath>

namespace velko::i18n {

// Keep this in step with locale() below: each code must name the same language and country in
// both.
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
    // NaN and infinities go straight to QLocale and skip the zero trimming.
    if (!std::isfinite(value))
        return loc.toString(value);
    QString text = loc.toString(value, 'f', std::max(0, maxDecimals));
    const QString point = loc.decimalPoint();
    // Trimming example in "da" with 3 decimals: 1234.5 becomes "1.234,500" and then "1.234,5". For
    // 2.0, "2,000" loses all its zeros and then the separator as well, giving "2". The maxDecimals
    // check stops a group separator from being mistaken for the point when there are no decimals.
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

QString formatCurrency(double value, QStringView currency, QStringView language, int decimals)
{
    const QLocale loc = locale(language);
    // Decimals are held to 0 to 6 so the power of ten stays small. Non-finite amounts are shown as
    // zero.
    decimals = std::clamp(decimals, 0, 6);
    const double factor = std::pow(10.0, decimals);
    double rounded = std::isfinite(value) ? std::round(value * factor) / factor : 0.0;
    // -0.4 rounds to -0.0, which compares equal to 0.0; assigning a literal 0.0 drops the sign.
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"
    const QString number = loc.toString(rounded, 'f', decimals);
    // Only the locale's own ISO code is replaced by its symbol; any other currency is shown by the
    // code as passed.
    const QString symbol = loc.currencySymbol(QLocale::CurrencyIsoCode) == currency
        ? loc.currencySymbol(QLocale::CurrencySymbol)
        : currency.toString();
    // Where the locale puts the symbol; the space between is ours, so a code such as
    // "DKK" never runs into the digits.
    const bool before = loc.toCurrencyString(1.0, QStringLiteral("#"), 0).startsWith(u'#');
    constexpr QChar kNoBreak(0x00A0);
    return before ? symbol + kNoBreak + number : number + kNoBreak + symbol;
}

std::optional<double> readNumber(QStringView text, QStringView language)
{
    const QLocale loc = locale(language);
    QString s = text.trimmed().toString();
    bool negative = false;
    // Both an ASCII hyphen and the locale's own negative sign are accepted.
    if (s.startsWith(u'-') || s.startsWith(loc.negativeSign())) {
        negative = true;
        s.remove(0, s.startsWith(u'-') ? 1 : loc.negativeSign().size());
    }
    if (s.isEmpty())
        return std::nullopt;
    const QChar decimal = loc.decimalPoint().front();
    const QChar group = loc.groupSeparator().front();
    // When the locale groups with a space of any kind, any whitespace or narrow no-break space
    // counts as a separator, so "100 000" typed with a plain space reads in "no".
    const bool spaceGroups = group.isSpace() || group == QChar(0x00A0) || group == QChar(0x202F);
    const auto isGroup = [&](QChar c) { return c == group || (spaceGroups && (c.isSpace() || c == QChar(0x202F))); };
    const qsizetype point = s.indexOf(decimal);
    // A second decimal separator is refused: "1,2,3" in "da".
    if (point >= 0 && s.indexOf(decimal, point + 1) >= 0)
        return std::nullopt;
    const QString whole = point >= 0 ? s.left(point) : s;
    const QString fraction = point >= 0 ? s.mid(point + 1) : QString();
    // Empty parts fail, so "5," in "da" (empty fraction) and "1..000" (empty group) are refused.
    const auto digitsOnly = [](const QString &part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (point >= 0 && !digitsOnly(fraction))
        return std::nullopt;
    QString digits;
    QStringList groups;
    QString current;
    for (QChar c : whole) {
        if (isGroup(c)) {
            groups.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    groups.append(current);
    // In "da", "100.000" splits into "100" and "000"; the first group has at most three digits and
    // the rest exactly three, giving "100000". "1.00" fails. A single group, with no separator,
    // may have any length.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString &part = groups.at(i);
        if (!digitsOnly(part))
            return std::nullopt;
        if (groups.size() > 1 && (i == 0 ? part.size() > 3 : part.size() != 3))
            return std::nullopt;
        digits += part;
    }
    if (!fraction.isEmpty())
        digits += u'.' + fraction;
    bool ok = false;
    const double value = digits.toDouble(&ok);
    // A digit string too long for a double becomes infinite and is refused.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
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
    // Converts UTC or offset values to the machine's zone before formatting.
    return locale(language).toString(dateTime.toLocalTime(), format);
}

QString formatDate(QDate date, QStringView language, const QString &pattern)
{
    return locale(language).toString(date, pattern);
}

} // namespace velko::i18n
