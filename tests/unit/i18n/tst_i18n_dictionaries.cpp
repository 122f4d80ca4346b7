// The dictionaries as shipped, their lookup rules, placeholders, the Qt translator that
// serves them and the language's number and date formats.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

#include "i18n/dictionaries.h"
#include "i18n/dictionarytranslator.h"
#include "i18n/locales.h"

using namespace velko::i18n;

// Runs every case against the dictionaries as shipped, except the check, fallback and placeholder
// cases, which build their own data. The translator cases install a DictionaryTranslator on the
// application, so they need the QCoreApplication that the main macro creates.
class TestDictionaries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every shipped dictionary: all five languages, every key in each, every placeholder of
    // the Danish text kept in each translation.
    void shippedDictionariesAreComplete()
    {
        // builtIn() hands out a reference to the shared set, so no case here owns or changes it.
        const DictionarySet &set = DictionarySet::builtIn();
        // The failure message lists the names that were found, joined by commas, so a missing
        // dictionary shows up in the output.
        QVERIFY2(set.names().size() >= 4, qPrintable(set.names().join(u',')));
        for (const QString &name : set.names()) {
            // checkDictionary returns one line of text for each fault it finds. An empty list
            // means the dictionary passes, and the lines are joined into the failure message so
            // that every fault is reported at once.
            const QStringList problems = checkDictionary(name, set.source(name));
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        }
    }

    // The expected key count of the Danish record in each shipped dictionary. Adding or removing a
    // Danish text means updating its number here.
    void shippedDictionarySizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("keys");
        QTest::newRow("common texts") << "common" << 61;
        QTest::newRow("shared error texts") << "errors" << 44;
        QTest::newRow("error-message table") << "errorMessages" << 19;
        QTest::newRow("sign-in screen") << "login" << 40;
        QTest::newRow("titles of screens without a page header text") << "screens" << 21;
        QTest::newRow("menu and tray texts") << "menu" << 25;
        QTest::newRow("page titles, sidebar and offline banner") << "navigation" << 10;
        QTest::newRow("integrations screen and IMAP dialog") << "integrations" << 84;
        QTest::newRow("synchronisation progress, banner, summary and review") << "sync" << 68;
        QTest::newRow("industry labels and the selector") << "industries" << 31;
        QTest::newRow("draft statuses, tool badges, clarifying questions, reply panel") << "draft" << 94;
        QTest::newRow("inbox list and reading pane") << "inbox" << 224;
    }
    void shippedDictionarySizes()
    {
        QFETCH(QString, name);
        QFETCH(int, keys);
        // Only the Danish record is counted, because the completeness check above already ties
        // every other language to the Danish keys.
        QCOMPARE(dictionary(name, u"da").size(), keys);
    }

    // The check itself, on a small dictionary with one fault of each kind.
    void checkFindsEachFault()
    {
        // Each language carries a single fault. "fr" is unknown, and "de" is absent. In "da",
        // e.deep is a group inside a group, so it is both "not a text" and counted as missing in
        // "da". "en" drops {count} from a and adds one to d. "no" lacks b, "sv" has only a space
        // in b, and c is empty in "sv".
        const QByteArray broken = R"({
            "da": {"a": "{count} emails", "b": "Bar", "c": {"x": "Ja"}, "d": "D", "e": {"deep": {"x": "y"}}},
            "en": {"a": "emails", "b": "Bar", "c": {"x": "Yes"}, "d": "{count} D", "e": {"deep": "x"}},
            "no": {"a": "{count} e-poster", "c": {"x": "Ja"}, "d": "D", "e": {"deep": "x"}},
            "sv": {"a": "{count} e-post", "b": " ", "c": {}, "d": "D", "e": {"deep": "x"}},
            "fr": {"a": "{count} courriels"}
        })";
        // fromJson yields an empty object if the literal does not parse, and the next check
        // catches that before its absence could pass as "no faults".
        const QJsonObject source = QJsonDocument::fromJson(broken).object();
        QVERIFY(!source.isEmpty());
        // The name given here becomes the prefix of every problem line, as in "t.a".
        const QStringList problems = checkDictionary(QStringLiteral("t"), source);
        const QStringList expected{
            R"(t: unknown language "fr")",
            R"(t: language "de" missing)",
            R"(t.e.deep (da): not a text (one level of nesting only))",
            R"(t.e.deep: missing in "da")",
            R"(t.a: placeholder {count} missing in "en")",
            R"(t.b: missing in "no")",
            R"(t.b: empty in "sv")",
            R"(t.c.x: missing in "sv")",
            R"(t.d: placeholder {count} in "en" is not in the Danish text)",
        };
        // Each expected line must appear somewhere, because the order in which problems are
        // reported is not part of the contract.
        for (const QString &problem : expected)
            QVERIFY2(problems.contains(problem), qPrintable(problem + u"\nnot in:\n" + problems.join(u'\n')));
        // The size comparison makes sure there are no extra problems beyond the listed ones, such
        // as a second report for the same fault.
        QVERIFY2(problems.size() == expected.size(), qPrintable(problems.join(u'\n')));
    }

    // Looking up a language that is unknown, empty or written in the wrong case reads Danish. A
    // key or dictionary that is not found gives back the key itself.
    void lookup_data()
    {
        QTest::addColumn<QString>("dictionary");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("da") << "common" << "cancel" << "da" << "Annuller";
        QTest::newRow("en") << "common" << "loading" << "en" << "Loading...";
        QTest::newRow("sv") << "menu" << "window" << "sv" << "Fönster";
        QTest::newRow("unknown code reads Danish") << "common" << "close" << "fr" << "Luk";
        QTest::newRow("empty code reads Danish") << "common" << "justNow" << "" << "Lige nu";
        // "EN" is not treated as "en", so it falls back to Danish "Gem" rather than English.
        QTest::newRow("code is case-sensitive") << "common" << "save" << "EN" << "Gem";
        QTest::newRow("unknown key gives the key") << "common" << "noSuchKey" << "en" << "noSuchKey";
        // The key comes back even when the whole dictionary name is unknown, not only a missing
        // key.
        QTest::newRow("unknown dictionary gives the key") << "nope" << "cancel" << "en" << "cancel";
    }
    void lookup()
    {
        QFETCH(QString, dictionary);
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // text() takes the dictionary, the key and the language code, in that order.
        QCOMPARE(text(dictionary, key, language), expected);
    }

    // A language that lacks a text reads the Danish one, for single texts and whole records;
    // nested texts are reached as "group.key".
    void fallbackAndNesting()
    {
        // A set of its own, so the fallback rules are tested on two small records instead of the
        // shipped texts.
        DictionarySet set;
        // add() reports whether the JSON was accepted. The English record leaves out "only" and
        // "headers.deals" on purpose.
        QVERIFY(set.add(QStringLiteral("nav"), R"({
            "da": {"title": "Kunder", "only": "Kun dansk", "headers": {"tasks": "Dine næste skridt", "deals": "Deals"}},
            "en": {"title": "Customers", "headers": {"tasks": "Your next steps"}}
        })"));
        // English has no "only", so the Danish text is returned.
        QCOMPARE(set.text("nav", "only", u"en"), "Kun dansk");
        QCOMPARE(set.text("nav", "headers.tasks", u"en"), "Your next steps");
        // Fallback works for each key inside a group: "tasks" comes from English and "deals" from
        // Danish in the same group.
        QCOMPARE(set.text("nav", "headers.deals", u"en"), "Deals");
        // find() does not fall back. It returns no value where text() would return Danish, which
        // lets a caller tell a real translation apart.
        QVERIFY(!set.find("nav", "only", u"en").has_value());

        // record() returns the whole English record with the Danish texts merged in wherever
        // English lacks them, and it does this inside groups too.
        const QJsonObject en = set.record("nav", u"en");
        QCOMPARE(en.value("title").toString(), "Customers");
        QCOMPARE(en.value("only").toString(), "Kun dansk");
        QCOMPARE(en.value("headers").toObject().value("tasks").toString(), "Your next steps");
        QCOMPARE(en.value("headers").toObject().value("deals").toString(), "Deals");
        // The record for an unknown language is the Danish record as it stands.
        QCOMPARE(set.record("nav", u"fr"), set.record("nav", u"da"));
    }

    // Only "da" maps to Danish. Every other code maps to English, including the supported "no" and
    // "de" and unknown codes.
    void danishOrEnglishTables_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("da") << "da" << "da";
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("no") << "no" << "en";
        QTest::newRow("de") << "de" << "en";
        QTest::newRow("unknown") << "fr" << "en";
    }
    void danishOrEnglishTables()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(danishOrEnglish(language), expected);
    }

    // Placeholders are {name} with no spaces inside. Values are put in as text, and a name without
    // a value is left as written.
    void placeholdersAreFilled_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << "{count} emails venter" << QVariantMap{{"count", 3}} << "3 emails venter";
        QTest::newRow("two") << "{active}/{total} agenter aktive" << QVariantMap{{"active", 0}, {"total", 7}}
                             << "0/7 agenter aktive";
        // Every occurrence of a placeholder is replaced, not only the first.
        QTest::newRow("repeated") << "{n} og {n}" << QVariantMap{{"n", "x"}} << "x og x";
        QTest::newRow("no value stays") << "{count} af {total}" << QVariantMap{{"count", 2}} << "2 af {total}";
        // Replacement is a single pass: {a} becomes "{b}", and that inserted "{b}" is not filled
        // again. Only the original {b} becomes "B", which gives "{b}B".
        QTest::newRow("value not expanded again") << "{a}{b}" << QVariantMap{{"a", "{b}"}, {"b", "B"}} << "{b}B";
        // "{ count }" has spaces and "{}" has no name, so neither is treated as a placeholder even
        // though "count" has a value.
        QTest::newRow("not a placeholder") << "{ count } {}" << QVariantMap{{"count", 1}} << "{ count } {}";
    }
    void placeholdersAreFilled()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, values);
        QFETCH(QString, expected);
        QCOMPARE(fillPlaceholders(text, values), expected);
    }

    // QML's qsTranslate(dictionary, key) goes through QCoreApplication::translate.
    void translatorServesTheCurrentLanguage()
    {
        // A new translator starts in Danish. That is why "cancel" reads "Annuller" before any
        // language is set.
        DictionaryTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(QCoreApplication::translate("common", "cancel"), "Annuller");

        translator.setLanguage(QStringLiteral("en"));
        QCOMPARE(QCoreApplication::translate("common", "cancel"), "Cancel");
        translator.setLanguage(QStringLiteral("de"));
        QCOMPARE(QCoreApplication::translate("menu", "toggleSidebar"), "Seitenleiste ein-/ausblenden");
        // The fourth argument fills the template's count with the number in German format, so 1234
        // is shown as "1.234".
        QCOMPARE(QCoreApplication::translate("menu", "emailsWaitingTpl", nullptr, 1234), "1.234 E-Mails warten");
        // Unknown keys show as written, so a missing text is visible rather than blank.
        QCOMPARE(QCoreApplication::translate("common", "noSuchKey"), "noSuchKey");

        // An unknown code does not stay in effect. The translator switches to Danish and reports
        // "da" as its language.
        translator.setLanguage(QStringLiteral("fr"));
        QCOMPARE(translator.currentLanguage(), "da");
        QCOMPARE(QCoreApplication::translate("common", "cancel"), "Annuller");
        // The translator is removed before it goes out of scope, so later cases do not translate
        // through a destroyed object.
        QVERIFY(QCoreApplication::removeTranslator(&translator));
    }

    void languageChangeIsAnnounced()
    {
        // Installing a translator in the previous case queued a LanguageChange event. Delivering
        // it now keeps it out of this count.
        QCoreApplication::sendPostedEvents(); // what earlier tests left queued
        DictionaryTranslator translator;
        // Counts only LanguageChange events sent to the application object.
        LanguageChangeCounter counter;
        qApp->installEventFilter(&counter);
        // The language starts as Danish. "sv" is change one and the second "sv" is not a change.
        // "xx" falls back to Danish, which is change two, and the later "da" is not a change. That
        // gives 2.
        translator.setLanguage(QStringLiteral("sv"));
        translator.setLanguage(QStringLiteral("sv"));
        translator.setLanguage(QStringLiteral("xx")); // reads Danish: a change
        translator.setLanguage(QStringLiteral("da")); // already Danish
        // LanguageChange events are posted rather than sent, so the queue must be delivered before
        // counting.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(counter.count, 2);
        // The filter is removed before the counter on the stack is destroyed.
        qApp->removeEventFilter(&counter);
    }

    // Each language maps to a locale: "no" uses nb-NO and unknown codes use en-US. Numbers get at
    // most three decimals, rounded, with trailing zeros and negative zero dropped.
    void numbers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("da") << "da" << 1234.5 << "1.234,5";
        QTest::newRow("en") << "en" << 1234.5 << "1,234.5";
        // nb-NO and sv-SE group thousands with a no-break space, not a plain space.
        QTest::newRow("no uses nb-NO") << "no" << 1234.5 << QStringView(u"1\u00a0234,5").toString();
        QTest::newRow("sv") << "sv" << 1234.5 << QStringView(u"1\u00a0234,5").toString();
        QTest::newRow("de") << "de" << 1234.5 << "1.234,5";
        QTest::newRow("unknown uses en-US") << "fr" << 1234.5 << "1,234.5";
        QTest::newRow("three decimals at most") << "en" << 2.71828 << "2.718";
        QTest::newRow("integer has no decimals") << "da" << 1000000.0 << "1.000.000";
        // 0.9999 rounded to three decimals is 1.000, and once trailing zeros are dropped it prints
        // as "1".
        QTest::newRow("rounds") << "de" << 0.9999 << "1";
        QTest::newRow("negative") << "en" << -1234.25 << "-1,234.25";
        // -0.0001 rounds to zero and prints as "0" without a minus sign.
        QTest::newRow("no negative zero") << "en" << -0.0001 << "0";
    }
    void numbers()
    {
        QFETCH(QString, language);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatNumber(value, language), expected);
    }

    // Money on the deals board: no decimals, the language's grouping, the symbol where the
    // language puts it and never touching the digits.
    void currency_data()
    {
        // The space between the amount and the currency is a no-break space, so the two never
        // split across lines.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // 148500.4 rounds to 148500. In Danish, DKK is written as the symbol "kr." after the
        // amount.
        QTest::newRow("da own currency") << "da" << "DKK" << 148500.4 << QStringView(u"148.500\u00a0kr.").toString();
        QTest::newRow("en code before") << "en" << "DKK" << 148500.0 << QStringView(u"DKK\u00a0148,500").toString();
        // 2499.5 goes up to 2500, so a half rounds up rather than to an even number.
        QTest::newRow("rounds half up") << "en" << "DKK" << 2499.5 << QStringView(u"DKK\u00a02,500").toString();
        // German writes the code "DKK" after the amount, while English puts it before.
        QTest::newRow("de other currency") << "de" << "DKK" << 1800000.0 << QStringView(u"1.800.000\u00a0DKK").toString();
        // -0.2 rounds to zero and shows no minus sign.
        QTest::newRow("zero") << "da" << "DKK" << -0.2 << QStringView(u"0\u00a0kr.").toString();
    }
    void currency()
    {
        QFETCH(QString, language);
        QFETCH(QString, currency);
        QFETCH(double, value);
        QFETCH(QString, expected);
        // The argument order is amount, currency code, language.
        QCOMPARE(formatCurrency(value, currency, language), expected);
    }

    // A typed amount is read by the interface language's separators or refused.
    void readingNumbers_data()
    {
        // Group separators must set off groups of exactly three digits, and the decimal mark must
        // be the language's own. Anything else gives no value rather than a guess.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("expected");
        QTest::newRow("da groups") << "da" << "100.000" << true << 100000.0;
        QTest::newRow("da groups and decimals") << "da" << "100.000,50" << true << 100000.5;
        // Spaces around the text are ignored.
        QTest::newRow("da decimals only") << "da" << " 2,5 " << true << 2.5;
        QTest::newRow("da plain") << "da" << "1800000" << true << 1800000.0;
        QTest::newRow("da millions") << "da" << "1.800.000" << true << 1800000.0;
        QTest::newRow("en groups and decimals") << "en" << "100,000.50" << true << 100000.5;
        QTest::newRow("en decimals") << "en" << "99.95" << true << 99.95;
        // Swedish accepts both a typed space and a no-break space as the group separator.
        QTest::newRow("sv typed space") << "sv" << "100 000,5" << true << 100000.5;
        QTest::newRow("sv no-break space") << "sv" << QStringView(u"12\u00a0500").toString() << true << 12500.0;
        QTest::newRow("de") << "de" << "12.500,75" << true << 12500.75;
        QTest::newRow("negative") << "en" << "-1,250" << true << -1250.0;
        // In Danish "." separates groups, and "5" is a one-digit group, so "100.5" is refused
        // rather than read as 100.5.
        QTest::newRow("da short group") << "da" << "100.5" << false << 0.0;
        QTest::newRow("en comma as decimal") << "en" << "100,5" << false << 0.0;
        QTest::newRow("da en-style") << "da" << "100,000.50" << false << 0.0;
        // Two commas in Danish would be two decimal marks, so the text is refused.
        QTest::newRow("two decimal marks") << "da" << "1,5,0" << false << 0.0;
        // Once a separator is used, the first group may not be longer than three digits.
        QTest::newRow("long first group") << "en" << "1000,000" << false << 0.0;
        QTest::newRow("letters") << "da" << "100 kr" << false << 0.0;
        // Text that holds only spaces is refused, the same as empty text.
        QTest::newRow("empty") << "da" << "  " << false << 0.0;
        // A decimal mark must be followed by digits.
        QTest::newRow("decimal mark alone") << "da" << "100," << false << 0.0;
    }
    void readingNumbers()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, expected);
        // readNumber returns an empty optional for text it refuses.
        const std::optional<double> read = readNumber(text, language);
        QCOMPARE(read.has_value(), readable);
        // The value is only read when one is expected, because dereferencing an empty optional is
        // undefined.
        if (readable)
            QCOMPARE(*read, expected);
    }

    // Locale names and the language's own month names and date order.
    void localesAndDates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // The date is formatted with the language's own month names under the given pattern.
        QTest::newRow("da") << "da" << "da-DK" << "d. MMMM yyyy" << "14. marts 2026";
        QTest::newRow("en") << "en" << "en-US" << "MMMM d, yyyy" << "March 14, 2026";
        QTest::newRow("no") << "no" << "nb-NO" << "d. MMMM yyyy" << "14. mars 2026";
        QTest::newRow("sv") << "sv" << "sv-SE" << "dddd d MMMM" << "lördag 14 mars";
        QTest::newRow("de") << "de" << "de-DE" << "d. MMMM yyyy" << "14. März 2026";
        // Unknown codes use en-US, so the weekday comes out in English.
        QTest::newRow("unknown") << "xx" << "en-US" << "dddd" << "Saturday";
    }
    void localesAndDates()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(localeName(language), locale);
        // 14 March 2026 is a Saturday, which the "dddd" rows print as the weekday name.
        QCOMPARE(formatDate(QDate(2026, 3, 14), language, pattern), expected);
    }

private:
    // An event filter installed on the application that counts the LanguageChange events the
    // translator causes.
    struct LanguageChangeCounter : QObject
    {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == qApp && event->type() == QEvent::LanguageChange)
                ++count;
            // Returning false lets every event carry on to its receiver, so counting changes
            // nothing.
            return false;
        }
    };
};

// Creates a QCoreApplication without a GUI, which installTranslator and the posted events need.
QTEST_GUILESS_MAIN(TestDictionaries)
#include "tst_i18n_dictionaries.moc"
