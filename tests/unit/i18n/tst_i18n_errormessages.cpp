// Raw error texts from the service and the network become user messages.

#include <QTest>

#include "i18n/errormessages.h"

using namespace velko::i18n;

// Maps raw error texts to message keys, then to texts in a given language.
class TestErrorMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Which rule decides; an empty key means the text is shown as received.
    void rules_data()
    {
        // Rules are tried in a fixed order. The rows marked "wins over" hold texts that match two
        // rules and show which one comes first.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");

        // Empty text gets its own key instead of being shown as an empty message.
        QTest::newRow("empty") << "" << "unknown_error";
        QTest::newRow("gmail not connected") << "Gmail not connected" << "gmail_not_connected";
        // Matching ignores case and finds the phrase anywhere in the text.
        QTest::newRow("outlook not connected, any case") << "Error: OUTLOOK NOT CONNECTED for user" << "outlook_not_connected";
        QTest::newRow("gmail credentials incomplete") << "Gmail credentials are incomplete" << "gmail_expired";
        QTest::newRow("reconnect gmail") << "Token revoked, please reconnect Gmail" << "gmail_expired";
        QTest::newRow("outlook credentials incomplete") << "Outlook credentials are incomplete" << "outlook_expired";
        QTest::newRow("reconnect outlook") << "Please reconnect Outlook" << "outlook_expired";
        QTest::newRow("expired and refresh failed") << "Credentials are expired and refresh failed" << "credentials_expired_refresh_failed";
        // "expired" alone does not match, because the rule needs "refresh failed" as well.
        QTest::newRow("expired alone is plain") << "Credentials are expired" << "";
        QTest::newRow("no sent mail") << "No sent emails found for user 42" << "no_sent_emails";
        QTest::newRow("too few mails") << "Not enough emails to analyse" << "not_enough_emails";
        QTest::newRow("mailbox mismatch code") << "EMAIL_ACCOUNT_MISMATCH" << "email_account_mismatch";
        QTest::newRow("mailbox mismatch in Danish") << "Mailen tilhører ikke din nuværende forbindelse" << "email_account_mismatch";
        // The text matches both the mismatch phrase and the Danish "Ingen" of the no-connection
        // rule. The mismatch rule is checked first.
        QTest::newRow("mismatch wins over no connection") << "Ingen svar: din nuværende forbindelse" << "email_account_mismatch";
        QTest::newRow("no connection code") << "no_integration_connected" << "no_integration_connected";
        QTest::newRow("no connection in Danish") << "Ingen aktiv forbindelse" << "no_integration_connected";
        QTest::newRow("connection refused") << "connect: connection refused" << "connection_refused";
        QTest::newRow("econnrefused") << "ECONNREFUSED 127.0.0.1:8000" << "connection_refused";
        // "dial tcp" is checked before "timeout", so the text counts as refused even though it
        // contains "timeout".
        QTest::newRow("dial tcp wins over timeout") << "dial tcp 10.0.0.1:443: i/o timeout" << "connection_refused";
        QTest::newRow("request timeout") << "Request Timeout" << "timeout";
        QTest::newRow("timed out") << "The operation timed out" << "timeout";
        QTest::newRow("network error") << "Network Error" << "network_error";
        QTest::newRow("failed to fetch") << "TypeError: Failed to fetch" << "network_error";
        QTest::newRow("no such host") << "lookup api.example: no such host" << "network_error";
        QTest::newRow("cors") << "Blocked by CORS policy" << "network_error";
        QTest::newRow("context canceled") << "context canceled" << "context_cancelled";
        QTest::newRow("context deadline") << "context deadline exceeded" << "context_cancelled";
        QTest::newRow("failed to proxy") << "failed to proxy request" << "proxy_error";
        QTest::newRow("proxy error") << "Proxy Error" << "proxy_error";
        QTest::newRow("bad gateway in capitals") << "502 BAD GATEWAY" << "proxy_error";
        QTest::newRow("internal server error") << "Internal Server Error" << "server_error";
        // Status codes are matched as plain substrings, so "500" inside "a1500b" counts as a
        // server error.
        QTest::newRow("500 inside an id") << "Draft a1500b could not be stored" << "server_error";
        // "500" is checked before "404".
        QTest::newRow("500 wins over 404") << "Error 404 for id 500" << "server_error";
        QTest::newRow("service unavailable") << "Service Unavailable" << "service_unavailable";
        QTest::newRow("503") << "Status 503" << "service_unavailable";
        // A gateway timeout and 504 map to "timeout", not to the proxy or unavailable keys.
        QTest::newRow("gateway timeout") << "Gateway Timeout" << "timeout";
        QTest::newRow("504") << "Status 504" << "timeout";
        QTest::newRow("404") << "404" << "feature_not_available";
        QTest::newRow("page not found") << "Page Not Found" << "feature_not_available";
        QTest::newRow("not found") << "User not found" << "feature_not_available";
        QTest::newRow("short plain text") << "Kunne ikke gemme kunden" << "";
        // The length limit lies between 149 and 150: 149 characters are shown as received, and 150
        // or more become generic_error.
        QTest::newRow("40 chars are plain") << QString(40, u'x') << "";
        QTest::newRow("149 chars are plain") << QString(149, u'x') << "";
        QTest::newRow("150 chars are too long") << QString(150, u'x') << "generic_error";
        QTest::newRow("160 chars are too long") << QString(160, u'x') << "generic_error";
        // Short text that contains "http", "tcp" or "dial" in lower case becomes generic_error.
        // "redial" matches because "dial" is found inside it.
        QTest::newRow("short with http") << "see http docs" << "generic_error";
        QTest::newRow("short with tcp") << "tcp reset" << "generic_error";
        QTest::newRow("short with dial") << "redial failed" << "generic_error";
        // This match is case-sensitive, unlike the rules above, so "HTTP" and "Dial" stay plain.
        QTest::newRow("HTTP in capitals is plain") << "HTTP status unknown" << "";
        QTest::newRow("Dial in capitals is plain") << "Dial failed" << "";
    }
    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(errorMessageKey(text), key);
        // mapErrorMessage returns the text itself when no key applies, and the message for the key
        // otherwise.
        QCOMPARE(mapErrorMessage(text), key.isEmpty() ? text : getErrorMessage(key));
    }

    // The messages users read, in their language.
    void messages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("timeout en") << "Request Timeout" << "en" << "The request took too long. Please try again.";
        // "BAD GATEWAY" anywhere in the text selects the proxy message, here in Danish.
        QTest::newRow("bad gateway da") << "Upstream said BAD GATEWAY" << "da"
                                        << "Kunne ikke oprette forbindelse til tjenesten. Prøv venligst igen om et øjeblik.";
        QTest::newRow("dial tcp da") << "dial tcp 127.0.0.1:5432: connect" << "da"
                                     << "Tjenesten er midlertidigt utilgængelig. Prøv venligst igen om et øjeblik.";
        QTest::newRow("long da") << QString(160, u'y') << "da"
                                 << "Der opstod en fejl ved kommunikation med serveren. Prøv venligst igen.";
        // A null language calls the overload without a language, which answers in Danish. The
        // empty text maps to unknown_error.
        QTest::newRow("default language is Danish") << "" << QString() << "Der opstod en ukendt fejl. Prøv venligst igen.";
        // Text that no rule matches is returned unchanged, whatever the language.
        QTest::newRow("plain text stays in any language") << "Kunden findes allerede" << "de" << "Kunden findes allerede";
    }
    void messages()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // isNull, not isEmpty, picks the overload, so only the row with QString() exercises the
        // default language.
        QCOMPARE(language.isNull() ? mapErrorMessage(text) : mapErrorMessage(text, language), expected);
    }

    void getErrorMessageFallbacks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // The fallback depends on which part is unknown. A known key in an unknown language reads
        // English. An unknown key reads generic_error in the given language, or in Danish if the
        // language is unknown too.
        QTest::newRow("sv") << "timeout" << "sv" << "Begäran tog för lång tid. Försök igen.";
        QTest::newRow("no") << "network_error" << "no"
                            << "Det er et problem med nettverkstilkoblingen. Sjekk internettforbindelsen din og prøv igjen.";
        QTest::newRow("de") << "generic_error" << "de"
                            << "Bei der Kommunikation mit dem Server ist ein Fehler aufgetreten. Bitte versuchen Sie es erneut.";
        QTest::newRow("unknown language reads English") << "timeout" << "fr" << "The request took too long. Please try again.";
        QTest::newRow("unknown key, sv") << "no_such_key" << "sv" << "Ett fel uppstod vid kommunikationen med servern. Försök igen.";
        QTest::newRow("unknown key and language") << "no_such_key" << "fr"
                                                  << "Der opstod en fejl ved kommunikation med serveren. Prøv venligst igen.";
        // Keys are case-sensitive: "TIMEOUT" is not found, so the English generic_error text is
        // returned.
        QTest::newRow("key is case-sensitive") << "TIMEOUT" << "en" << "An error occurred while communicating with the server. Please try again.";
    }
    void getErrorMessageFallbacks()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(getErrorMessage(key, language), expected);
    }
};

// A QCoreApplication without a GUI is enough, since nothing here needs a window.
QTEST_GUILESS_MAIN(TestErrorMessages)
#include "tst_i18n_errormessages.moc"
