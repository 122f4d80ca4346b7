// Reading answers: the message of an error body, the value of a success body, the toast
// for a failed call and which renewal failures cost the refresh token.

#include <QJsonDocument>
#include <QTest>

#include "apierrornotice.h"
#include "i18n/errormessages.h"
#include "jsontext.h"
#include "renewalfailure.h"
#include "responsebody.h"

using namespace velko;

// Each slot pair below runs one free function of the response-reading code against a table of
// rows.
class TestResponses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorMessage_data();
    void errorMessage();
    void detailOrMessage_data();
    void detailOrMessage();
    void errorTextIsMappedOnce_data();
    void errorTextIsMappedOnce();
    void successBody_data();
    void successBody();
    void notice_data();
    void notice();
    void renewalFailureKeepsOrRemovesTheRefreshToken_data();
    void renewalFailureKeepsOrRemovesTheRefreshToken();
};

void TestResponses::errorMessage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("parseFailed");

    // A JSON object embedded in surrounding text is found and read; the text before and after it
    // is ignored.
    QTest::newRow("leading text then JSON") << QByteArray("upstream said: {\"detail\":\"Gmail NOT connected\"} (req 4)")
                                            << 400 << "Bad Request" << "Gmail NOT connected" << false;
    // Inside a detail object, message is preferred over error. If neither is present, the detail
    // object itself is given as JSON text.
    QTest::newRow("detail object with message")
        << QByteArray(R"({"detail":{"message":"Kvote opbrugt","error":"quota"}})") << 429 << "" << "Kvote opbrugt" << false;
    QTest::newRow("detail object with error only") << QByteArray(R"({"detail":{"error":"quota"}})") << 429 << ""
                                                   << "quota" << false;
    QTest::newRow("detail object with neither") << QByteArray(R"({"detail":{"code":3}})") << 400 << "" << R"({"code":3})"
                                                << false;
    // The order detail, message, error holds whatever the key order in the body. An empty detail
    // does not count and falls through to message.
    QTest::newRow("detail before message before error")
        << QByteArray(R"({"error":"e","message":"m","detail":"d"})") << 400 << "" << "d" << false;
    QTest::newRow("an empty detail gives way to message")
        << QByteArray(R"({"detail":"","message":"m","error":"e"})") << 400 << "" << "m" << false;
    QTest::newRow("error last") << QByteArray(R"({"error":"e"})") << 500 << "" << "e" << false;
    QTest::newRow("a list of details as JSON text") << QByteArray(R"({"detail":[{"loc":"body"}]})") << 422 << ""
                                                    << R"([{"loc":"body"}])" << false;
    QTest::newRow("no known field: the object's JSON text") << QByteArray(R"({"code":1})") << 500 << ""
                                                            << R"({"code":1})" << false;
    QTest::newRow("plain text") << QByteArray("Bad Gateway") << 502 << "Bad Gateway" << "Bad Gateway" << false;
    // This is the only row with a parse failure: braces are present but do not parse, so the
    // message is the whole body and parseError is set.
    QTest::newRow("braces that do not parse: the body text")
        << QByteArray("oops {not json}") << 500 << "" << "oops {not json}" << true;
    // A closing brace before the opening one is not treated as JSON, so there is no parse error
    // and the body is returned as it is.
    QTest::newRow("closing before opening brace") << QByteArray("} then {") << 500 << "" << "} then {" << false;
    // An empty body gives "API error: <status> <status text>", with "Unknown error" standing in
    // for an empty status text.
    QTest::newRow("empty body") << QByteArray() << 503 << "Service Unavailable" << "API error: 503 Service Unavailable"
                                << false;
    QTest::newRow("empty body without status text") << QByteArray() << 500 << "" << "API error: 500 Unknown error"
                                                    << false;
    QTest::newRow("UTF-8 and a byte-order mark") << QByteArray("\xEF\xBB\xBF{\"detail\":\"Ugyldig værdi\"}") << 400 << ""
                                                 << "Ugyldig værdi" << false;
}

void TestResponses::errorMessage()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, statusText);
    const ErrorBodyMessage result = extractErrorMessage(body, status, statusText);
    QTEST(result.message, "message");
    // Only whether parseError is non-empty is checked, not its wording.
    QTEST(!result.parseError.isEmpty(), "parseFailed");
}

// Uploads and sign-in read only `detail` and `message`; anything else is the status text.
void TestResponses::detailOrMessage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("detail") << QByteArray(R"({"detail":"For stor fil","message":"m"})") << "For stor fil";
    QTest::newRow("detail object with message") << QByteArray(R"({"detail":{"message":"Kvote"}})") << "Kvote";
    QTest::newRow("message") << QByteArray(R"({"message":"Email taken"})") << "Email taken";
    // An error field is not read here, so the result falls back to "API error: " followed by the
    // status text passed in.
    QTest::newRow("error is not read") << QByteArray(R"({"error":"e"})") << "API error: Bad Request";
    // A body that is not JSON is returned unchanged.
    QTest::newRow("not JSON: the body") << QByteArray("<h1>502</h1>") << "<h1>502</h1>";
    QTest::newRow("empty") << QByteArray() << "API error: Bad Request";
}

void TestResponses::detailOrMessage()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(velko::detailOrMessage(body, u"Bad Request"), expected);
}

void TestResponses::errorTextIsMappedOnce_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    // The expected text comes from i18n::getErrorMessage itself, so the row follows the
    // translation tables and not a fixed string. The phrase is matched regardless of letter case
    // and even inside leading text.
    QTest::newRow("known service phrase, any letter case")
        << QByteArray("Error: {\"detail\":\"GMAIL not connected\"}") << "da"
        << i18n::getErrorMessage("gmail_not_connected", u"da");
    QTest::newRow("in the user's language") << QByteArray(R"({"detail":"gmail not connected"})") << "de"
                                            << i18n::getErrorMessage("gmail_not_connected", u"de");
    // A message that matches no known phrase passes through unmapped.
    QTest::newRow("a short plain message passes") << QByteArray(R"({"message":"Navnet er optaget"})") << "da"
                                                  << "Navnet er optaget";
}

void TestResponses::errorTextIsMappedOnce()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, language);
    QTEST(errorBodyText(body, 400, u"Bad Request", language), "text");
}

void TestResponses::successBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("contentLength");
    QTest::addColumn<QByteArray>("body");
    // contentLength holds the raw header bytes, and an empty array stands for no header.
    QTest::addColumn<QString>("json"); // "null" for no result

    const QByteArray json = "application/json";
    // A 204 gives no result even when a body is present, and a Content-Length of "0" does the same
    // on any status.
    QTest::newRow("204 even with a body") << 204 << json << QByteArray() << QByteArray("{\"a\":1}") << "null";
    QTest::newRow("201 with length 0") << 201 << json << QByteArray("0") << QByteArray() << "null";
    QTest::newRow("length 0 on 200") << 200 << json << QByteArray("0") << QByteArray("{\"a\":1}") << "null";
    QTest::newRow("201 with a body") << 201 << json << QByteArray("7") << QByteArray("{\"a\":1}") << R"({"a":1})";
    // Only the media type application/json counts. It is matched case-insensitively and parameters
    // are allowed, but text/html, a missing type and application/problem+json all give no result.
    QTest::newRow("text/html") << 200 << QByteArray("text/html; charset=utf-8") << QByteArray()
                               << QByteArray("<html>{}</html>") << "null";
    QTest::newRow("no content type") << 200 << QByteArray() << QByteArray() << QByteArray("{\"a\":1}") << "null";
    QTest::newRow("JSON with parameters, any case") << 200 << QByteArray("Application/JSON; charset=utf-8")
                                                    << QByteArray() << QByteArray("[1,\"æ\"]") << R"([1,"æ"])";
    QTest::newRow("problem+json is not application/json")
        << 200 << QByteArray("application/problem+json") << QByteArray() << QByteArray("{}") << "null";
    // A body of white space, ASCII or Unicode, counts as empty.
    QTest::newRow("blank body") << 200 << json << QByteArray() << QByteArray(" \r\n\t") << "null";
    QTest::newRow("body of Unicode spaces") << 200 << json << QByteArray() << QByteArray("\xC2\xA0\xE3\x80\x80") << "null";
    // Invalid JSON and two values both give no result rather than an error.
    QTest::newRow("invalid JSON") << 200 << json << QByteArray() << QByteArray("{\"a\":") << "null";
    QTest::newRow("two values") << 200 << json << QByteArray() << QByteArray("1,2") << "null";
    // Top-level scalars are accepted, and white space around them is ignored.
    QTest::newRow("top-level number") << 200 << json << QByteArray() << QByteArray(" 42 ") << "42";
    QTest::newRow("top-level string") << 200 << json << QByteArray() << QByteArray("\"ok\"") << R"("ok")";
    QTest::newRow("top-level true") << 200 << json << QByteArray() << QByteArray("true") << "true";
    QTest::newRow("byte-order mark") << 200 << json << QByteArray() << QByteArray("\xEF\xBB\xBF{\"a\":[]}")
                                     << R"({"a":[]})";
}

void TestResponses::successBody()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, contentLength);
    QFETCH(QByteArray, body);
    // The result is compared as serialized JSON text, with "null" marking the rows that give no
    // result.
    QTEST(jsontext::serialize(successBodyValue(status, contentType, contentLength, body)), "json");
}

void TestResponses::notice_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("retry");

    // Forms and failure kinds are stored in the rows as int and cast back in notice.
    const int send = int(ReportedErrorForm::SendFailure), object = int(ReportedErrorForm::ErrorObject),
              plain = int(ReportedErrorForm::PlainText);
    const int none = int(ApiResult::Failure::None), network = int(ApiResult::Failure::Network),
              unauthorized = int(ApiResult::Failure::Unauthorized), timeout = int(ApiResult::Failure::Timeout);
    const QString lost = "Forbindelse mistet";
    const QString lostText = "Kunne ikke oprette forbindelse til serveren. Tjek din internetforbindelse.";
    const QString unknown = "Ukendt fejl";
    const QString danishNetworkText = i18n::getErrorMessage("network_error", u"da");

    // Connection-lost notices are the only ones in this table that offer a retry.
    QTest::newRow("send failure naming fetch") << "TypeError: Failed to fetch" << send << "" << none << lost << lostText
                                               << true;
    // Failure::Network alone decides the outcome, even though the Danish text contains no
    // connection word.
    QTest::newRow("network kind, Danish text without the word")
        << danishNetworkText << object << "Kunne ikke hente" << network << lost << lostText << true;
    QTest::newRow("connection words, any case") << "503 Service Unavailable" << object << "" << none << lost
                                                << lostText << true;
    // "Bad Gateway" is checked before the server-fault rule that the 500 would otherwise trigger.
    QTest::newRow("bad gateway beats the 500 rule") << "Bad Gateway (500)" << object << "" << none << lost << lostText
                                                    << true;
    QTest::newRow("unauthorized") << "Invalid token" << object << "" << none << "Godkendelsesfejl"
                                  << "Din session er udløbet. Log ind igen." << false;
    // The Unauthorized kind decides the outcome, even though the German text matches no known
    // phrase.
    QTest::newRow("unauthorized kind in another language")
        << "Sitzung abgelaufen" << object << "" << unauthorized << "Godkendelsesfejl"
        << "Din session er udløbet. Log ind igen." << false;
    QTest::newRow("server fault") << "Internal Server Error" << object << "" << none << "Serverfejl"
                                  << "Der opstod en fejl på serveren. Prøv igen senere." << false;
    // A short, plain message is shown in place of the fallback, under the generic title.
    QTest::newRow("short text replaces the fallback") << "Navnet er optaget" << object << "Kunne ikke gemme" << none
                                                      << unknown << "Navnet er optaget" << false;
    // A Timeout failure keeps its own text, under the generic title.
    QTest::newRow("a timeout keeps its own text") << "Anmodningen udløb. Prøv igen." << object << "" << timeout
                                                  << unknown << "Anmodningen udløb. Prøv igen." << false;
    // Text that looks like JSON is never shown; the fallback is used instead.
    QTest::newRow("JSON text gives the fallback") << R"({"detail":"x"})" << object << "Kunne ikke gemme" << none
                                                  << unknown << "Kunne ikke gemme" << false;
    // The length limit falls between these two rows: 200 characters give the fallback, 199 are
    // shown as they are.
    QTest::newRow("200 characters give the fallback") << QString(200, u'x') << object << "Kunne ikke gemme" << none
                                                      << unknown << "Kunne ikke gemme" << false;
    QTest::newRow("199 characters are shown") << QString(199, u'x') << object << "Kunne ikke gemme" << none << unknown
                                              << QString(199, u'x') << false;
    // With both the text and the fallback empty, a generic unexpected-error text is shown.
    QTest::newRow("no fallback, empty text") << "" << object << "" << none << unknown
                                             << "Der opstod en uventet fejl. Prøv igen." << false;
    // For PlainText only the connection list is checked, so "Unauthorized" does not give the
    // authentication notice.
    QTest::newRow("plain text meets only the connection list")
        << "Unauthorized" << plain << "Kunne ikke gemme" << none << unknown << "Kunne ikke gemme" << false;
    QTest::newRow("plain text that says offline") << "You are offline" << plain << "" << none << lost << lostText
                                                  << true;
}

void TestResponses::notice()
{
    QFETCH(QString, error);
    QFETCH(int, form);
    QFETCH(QString, fallback);
    QFETCH(int, failure);
    const ApiErrorNotice notice = classifyApiError(error, ReportedErrorForm(form), fallback, ApiResult::Failure(failure));
    QTEST(notice.title, "title");
    QTEST(notice.text, "text");
    QTEST(notice.offersRetry, "retry");
}

void TestResponses::renewalFailureKeepsOrRemovesTheRefreshToken_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("removes");

    // Among the status codes here, only 401 removes the refresh token; 400 and 503 keep it.
    QTest::newRow("answered 401") << int(renewalFailureForStatus(401)) << true;
    QTest::newRow("answered 400") << int(renewalFailureForStatus(400)) << false;
    QTest::newRow("answered 503") << int(renewalFailureForStatus(503)) << false;
    QTest::newRow("success without token") << int(RenewalFailure::NoToken) << false;
    QTest::newRow("offline") << int(RenewalFailure::Offline) << false;
    QTest::newRow("host not found") << int(RenewalFailure::HostNotFound) << false;
    QTest::newRow("connection refused") << int(RenewalFailure::ConnectionRefused) << false;
    QTest::newRow("timed out") << int(RenewalFailure::TimedOut) << false;
    QTest::newRow("cancelled") << int(RenewalFailure::Cancelled) << false;
    QTest::newRow("other send failure") << int(RenewalFailure::OtherSendFailure) << false;
    // A TLS failure removes the token, while every other send failure listed keeps it.
    QTest::newRow("TLS failure") << int(RenewalFailure::TlsFailure) << true;
}

void TestResponses::renewalFailureKeepsOrRemovesTheRefreshToken()
{
    QFETCH(int, failure);
    QTEST(removesRefreshToken(RenewalFailure(failure)), "removes");
}

QTEST_GUILESS_MAIN(TestResponses)
#include "tst_transport_responses.moc"
