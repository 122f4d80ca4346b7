// Raw error texts from the service and the network become user messages.

#include <QTest>

#include "i18n/errormessages.h"

using namespace velko::i18n;

class TestErrorMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Which rule decides; an empty key means the text is shown as received.
    void rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");

        QTest::newRow("empty") << "" << "unknown_error";
        QTest::newRow("1 gmail") << "Gmail not connected" << "gmail_not_connected";
        QTest::newRow("2 outlook, any case") << "Error: OUTLOOK NOT CONNECTED for user" << "outlook_not_connected";
        QTest::newRow("3 gmail incomplete") << "Gmail credentials are incomplete" << "gmail_expired";
        QTest::newRow("3 reconnect gmail") << "Token revoked, please reconnect Gmail" << "gmail_expired";
        QTest::newRow("4 outlook incomplete") << "Outlook credentials are incomplete" << "outlook_expired";
        QTest::newRow("4 reconnect outlook") << "Please reconnect Outlook" << "outlook_expired";
        QTest::newRow("5 both halves") << "Credentials are expired and refresh failed" << "credentials_expired_refresh_failed";
        QTest::newRow("5 one half only") << "Credentials are expired" << "";
        QTest::newRow("6") << "No sent emails found for user 42" << "no_sent_emails";
        QTest::newRow("7") << "Not enough emails to analyse" << "not_enough_emails";
        QTest::newRow("8 code") << "EMAIL_ACCOUNT_MISMATCH" << "email_account_mismatch";
        QTest::newRow("8 danish") << "Mailen tilhører ikke din nuværende forbindelse" << "email_account_mismatch";
        QTest::newRow("8 before 9") << "Ingen svar: din nuværende forbindelse" << "email_account_mismatch";
        QTest::newRow("9 code") << "no_integration_connected" << "no_integration_connected";
        QTest::newRow("9 danish") << "Ingen aktiv forbindelse" << "no_integration_connected";
        QTest::newRow("10 refused") << "connect: connection refused" << "connection_refused";
        QTest::newRow("10 econnrefused") << "ECONNREFUSED 127.0.0.1:8000" << "connection_refused";
        QTest::newRow("10 dial tcp before 11") << "dial tcp 10.0.0.1:443: i/o timeout" << "connection_refused";
        QTest::newRow("11 timeout") << "Request Timeout" << "timeout";
        QTest::newRow("11 timed out") << "The operation timed out" << "timeout";
        QTest::newRow("12 network error") << "Network Error" << "network_error";
        QTest::newRow("12 failed to fetch") << "TypeError: Failed to fetch" << "network_error";
        QTest::newRow("12 no such host") << "lookup api.example: no such host" << "network_error";
        QTest::newRow("12 cors") << "Blocked by CORS policy" << "network_error";
        QTest::newRow("13 canceled") << "context canceled" << "context_cancelled";
        QTest::newRow("13 deadline") << "context deadline exceeded" << "context_cancelled";
        QTest::newRow("14 failed to proxy") << "failed to proxy request" << "proxy_error";
        QTest::newRow("14 proxy error") << "Proxy Error" << "proxy_error";
        QTest::newRow("14 bad gateway in capitals") << "502 BAD GATEWAY" << "proxy_error";
        QTest::newRow("15 internal") << "Internal Server Error" << "server_error";
        QTest::newRow("15 500 inside an id") << "Draft a1500b could not be stored" << "server_error";
        QTest::newRow("15 before 18") << "Error 404 for id 500" << "server_error";
        QTest::newRow("16 unavailable") << "Service Unavailable" << "service_unavailable";
        QTest::newRow("16 503") << "Status 503" << "service_unavailable";
        QTest::newRow("17 gateway timeout") << "Gateway Timeout" << "timeout";
        QTest::newRow("17 504") << "Status 504" << "timeout";
        QTest::newRow("18 404") << "404" << "feature_not_available";
        QTest::newRow("18 page not found") << "Page Not Found" << "feature_not_available";
        QTest::newRow("18 not found") << "User not found" << "feature_not_available";
        QTest::newRow("19 short plain") << "Kunne ikke gemme kunden" << "";
        QTest::newRow("19 40 chars") << QString(40, u'x') << "";
        QTest::newRow("19 149 chars") << QString(149, u'x') << "";
        QTest::newRow("20 150 chars") << QString(150, u'x') << "generic_error";
        QTest::newRow("20 160 chars") << QString(160, u'x') << "generic_error";
        QTest::newRow("20 short with http") << "see http docs" << "generic_error";
        QTest::newRow("20 short with tcp") << "tcp reset" << "generic_error";
        QTest::newRow("20 short with dial") << "redial failed" << "generic_error";
        QTest::newRow("19 HTTP in capitals is plain") << "HTTP status unknown" << "";
        QTest::newRow("19 Dial in capitals is plain") << "Dial failed" << "";
    }
    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(errorMessageKey(text), key);
        QCOMPARE(mapErrorMessage(text), key.isEmpty() ? text : getErrorMessage(key));
    }

    // The messages users read, in their language.
    void messages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("timeout en") << "Request Timeout" << "en" << "The request took too long. Please try again.";
        QTest::newRow("bad gateway da") << "Upstream said BAD GATEWAY" << "da"
                                        << "Kunne ikke oprette forbindelse til tjenesten. Prøv venligst igen om et øjeblik.";
        QTest::newRow("dial tcp da") << "dial tcp 127.0.0.1:5432: connect" << "da"
                                     << "Tjenesten er midlertidigt utilgængelig. Prøv venligst igen om et øjeblik.";
        QTest::newRow("long da") << QString(160, u'y') << "da"
                                 << "Der opstod en fejl ved kommunikation med serveren. Prøv venligst igen.";
        QTest::newRow("default language is Danish") << "" << QString() << "Der opstod en ukendt fejl. Prøv venligst igen.";
        QTest::newRow("plain text stays in any language") << "Kunden findes allerede" << "de" << "Kunden findes allerede";
    }
    void messages()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(language.isNull() ? mapErrorMessage(text) : mapErrorMessage(text, language), expected);
    }

    void getErrorMessageFallbacks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sv") << "timeout" << "sv" << "Begäran tog för lång tid. Försök igen.";
        QTest::newRow("no") << "network_error" << "no"
                            << "Det er et problem med nettverkstilkoblingen. Sjekk internettforbindelsen din og prøv igjen.";
        QTest::newRow("de") << "generic_error" << "de"
                            << "Bei der Kommunikation mit dem Server ist ein Fehler aufgetreten. Bitte versuchen Sie es erneut.";
        QTest::newRow("unknown language reads English") << "timeout" << "fr" << "The request took too long. Please try again.";
        QTest::newRow("unknown key, sv") << "no_such_key" << "sv" << "Ett fel uppstod vid kommunikationen med servern. Försök igen.";
        QTest::newRow("unknown key and language") << "no_such_key" << "fr"
                                                  << "Der opstod en fejl ved kommunikation med serveren. Prøv venligst igen.";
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

QTEST_GUILESS_MAIN(TestErrorMessages)
#include "tst_i18n_errormessages.moc"
