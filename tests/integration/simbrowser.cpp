// A stand-in for the user's browser, started the way the desktop starts one (as xdg-open
// with the address). It loads the page, submits its form with the primary button, follows
// web redirects, and hands an address of any other scheme to that scheme's handler, as a
// desktop does with its registered handler. Exit code 0 once the handler took it.
//
// Environment: VELKO_SCHEME_HANDLER (the program for non-web addresses), SIMBROWSER_LOG (a
// file that records each step, for the test to read).

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

void trace(const QString &line)
{
    const QString path = qEnvironmentVariable("SIMBROWSER_LOG");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

QString unescape(QString text)
{
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QString attribute(const QString &tag, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    const auto m = re.match(tag);
    return m.hasMatch() ? unescape(m.captured(1)) : QString();
}

struct Page
{
    int status = 0;
    QUrl location; // a redirect's target
    QByteArray body;
};

Page load(QNetworkAccessManager &nam, QNetworkRequest request, const QByteArray *form = nullptr)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = nam.post(request, *form);
    } else {
        reply = nam.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Page page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty())
        page.location = request.url().resolved(QUrl::fromEncoded(location));
    page.body = reply->readAll();
    reply->deleteLater();
    return page;
}

// The form's fields as the page fills them, plus the primary button's name and value.
QByteArray submission(const QString &html, QUrl *action, const QUrl &base)
{
    static const QRegularExpression formTag(QStringLiteral("<form[^>]*>"));
    static const QRegularExpression inputTag(QStringLiteral("<input[^>]*>"));
    static const QRegularExpression buttonTag(QStringLiteral("<button[^>]*class=\"primary\"[^>]*>"));
    const auto form = formTag.match(html);
    if (!form.hasMatch())
        return {};
    *action = base.resolved(QUrl(attribute(form.captured(0), QStringLiteral("action"))));
    QUrlQuery fields;
    auto inputs = inputTag.globalMatch(html);
    while (inputs.hasNext()) {
        const QString tag = inputs.next().captured(0);
        const QString name = attribute(tag, QStringLiteral("name"));
        if (!name.isEmpty())
            fields.addQueryItem(name, attribute(tag, QStringLiteral("value")));
    }
    const auto button = buttonTag.match(html);
    if (button.hasMatch())
        fields.addQueryItem(attribute(button.captured(0), QStringLiteral("name")), attribute(button.captured(0), QStringLiteral("value")));
    return fields.query(QUrl::FullyEncoded).toUtf8();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QUrl url(QString::fromLocal8Bit(argv[1]));
    trace(QStringLiteral("open ") + url.toString(QUrl::RemoveQuery));
    QNetworkAccessManager nam;
    QByteArray form;
    bool submitted = false;
    for (int step = 0; step < 10; ++step) {
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            trace(QStringLiteral("handler ") + url.toString(QUrl::RemoveQuery));
            const int code = QProcess::execute(qEnvironmentVariable("VELKO_SCHEME_HANDLER"), {url.toString(QUrl::FullyEncoded)});
            trace(QStringLiteral("handler exit %1").arg(code));
            return code == 0 ? 0 : 1;
        }
        const Page page = load(nam, QNetworkRequest(url), submitted ? &form : nullptr);
        trace(QStringLiteral("%1 %2 %3").arg(submitted ? QStringLiteral("POST") : QStringLiteral("GET")).arg(url.path()).arg(page.status));
        submitted = false;
        if (page.location.isValid() && page.status >= 300 && page.status < 400) {
            url = page.location;
            continue;
        }
        if (page.status != 200)
            return 1;
        QUrl action;
        form = submission(QString::fromUtf8(page.body), &action, url);
        if (form.isEmpty())
            return 1;
        url = action;
        submitted = true;
    }
    return 1;
}
