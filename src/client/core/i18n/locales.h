#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace velko::i18n {

// The locale of an interface language: "da" da-DK, "en" en-US, "no" nb-NO, "sv" sv-SE,
// "de" de-DE; any other code en-US (not Danish: numbers and dates of an unknown language
// read best in the most widely understood form).
[[nodiscard]] QString localeName(QStringView language);
[[nodiscard]] QLocale locale(QStringView language);

// A number as the language writes it: grouped, with at most `maxDecimals` decimals and no
// trailing zeros (1234.5 in "no" is "1 234,5").
[[nodiscard]] QString formatNumber(double value, QStringView language, int maxDecimals = 3);
[[nodiscard]] QString formatInteger(qint64 value, QStringView language);

// An amount of money as the language writes it, rounded to `decimals` (none by default):
// 148500 DKK is "148.500 kr." in "da" and "DKK 148,500" in "en". A currency that is not the
// locale's own shows its code.
[[nodiscard]] QString formatCurrency(double value, QStringView currency, QStringView language, int decimals = 0);

// A number the user typed, read with the language's own separators: in "da" "100.000" is
// 100000 and "100.000,50" is 100000.5; in "en" "100,000.50" is 100000.5. Group separators
// stand only between whole groups of three digits (a plain space serves where the language
// groups with spaces); at most one decimal separator. Anything else, and an empty text, is
// unreadable (nullopt): a guess could send a hundredth of the amount meant.
[[nodiscard]] std::optional<double> readNumber(QStringView text, QStringView language);

[[nodiscard]] QString formatDate(QDate date, QStringView language, QLocale::FormatType format = QLocale::ShortFormat);
[[nodiscard]] QString formatTime(QTime time, QStringView language, QLocale::FormatType format = QLocale::ShortFormat);
// Shown in the machine's time zone.
[[nodiscard]] QString formatDateTime(const QDateTime &dateTime, QStringView language,
                                     QLocale::FormatType format = QLocale::ShortFormat);
// A date in a pattern of QLocale's format letters ("d. MMMM yyyy"), with the language's
// month and day names.
[[nodiscard]] QString formatDate(QDate date, QStringView language, const QString &pattern);

} // namespace velko::i18n
