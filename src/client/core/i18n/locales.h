#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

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

[[nodiscard]] QString formatDate(QDate date, QStringView language, QLocale::FormatType format = QLocale::ShortFormat);
[[nodiscard]] QString formatTime(QTime time, QStringView language, QLocale::FormatType format = QLocale::ShortFormat);
// Shown in the machine's time zone.
[[nodiscard]] QString formatDateTime(const QDateTime &dateTime, QStringView language,
                                     QLocale::FormatType format = QLocale::ShortFormat);
// A date in a pattern of QLocale's format letters ("d. MMMM yyyy"), with the language's
// month and day names.
[[nodiscard]] QString formatDate(QDate date, QStringView language, const QString &pattern);

} // namespace velko::i18n
