/*
 * Shows a mail body in a web view within narrow limits. MailRequestGuard sees each request of the
 * view's profile, allows only the data: HTML document and images that mail::isAllowedImageSource
 * accepts, and logs its latest 200 decisions. MailFrameHost creates that profile on demand and
 * passes accepted links to the host. MailDocumentBuilder rebuilds the HTML on a worker thread when
 * its inputs change and keeps only the newest build's result.
 */
#include "mailframe.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEngineUrlRequestInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include "hostconnection.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcMailFrame, "velko.inbox.frame", QtInfoMsg)

namespace velko {

bool MailRequestGuard::allows(int resourceType, const QUrl &url)
{
    switch (resourceType) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        // Only the document the client wrote; links never load inside the view.
        return url.scheme() == u"data"_s && url.path().startsWith(u"text/html"_s);
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
        // Other resource types, such as scripts, styles and subframes, fall to the default case
        // and are refused.
        return mail::isAllowedImageSource(url);
    default:
        return false;
    }
}

void MailRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const bool allowed = allows(int(info.resourceType()), info.requestUrl());
    // The log holds at most 200 entries; the oldest is dropped before each new one.
    if (m_seen.size() >= 200)
        m_seen.removeFirst();
    m_seen.append({int(info.resourceType()), info.requestUrl(), allowed});
    if (allowed)
        return;
    // Only refused requests are counted; each one is blocked rather than redirected.
    ++m_blocked;
    info.block(true);
}

MailFrameHost::MailFrameHost(HostConnection *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

MailFrameHost::~MailFrameHost() = default;

QQuickWebEngineProfile *MailFrameHost::profile()
{
    // The profile is created on first call as a child of this object and is off the record, with a
    // memory cache and no persistent cookies.
    if (!m_profile) {
        m_profile = new QQuickWebEngineProfile(this);
        m_profile->setOffTheRecord(true);
        m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
        m_profile->setSpellCheckEnabled(false);
        m_profile->setUrlRequestInterceptor(&m_guard);
    }
    return m_profile;
}

bool MailFrameHost::openLink(const QUrl &url)
{
    if (!mail::isOpenableLink(url)) {
        qCInfo(lcMailFrame).noquote() << "[Inbox] Refused a link with scheme" << url.scheme();
        return false;
    }
    if (m_host)
        m_host->openExternal(url.toString(QUrl::FullyEncoded));
    return true;
}

int MailFrameHost::frameHeight(qreal contentHeight)
{
    // For example, a content height of 480.3 gives 481 + 20 = 501; 50 gives 100, and 5000 is
    // capped at 2000.
    return std::clamp(int(std::ceil(contentHeight)) + 20, 100, 2000);
}

MailDocumentBuilder::MailDocumentBuilder(QObject *parent)
    : QObject(parent)
{
    connect(this, &MailDocumentBuilder::inputChanged, this, &MailDocumentBuilder::schedule);
}

void MailDocumentBuilder::setBody(const QString &body)
{
    if (body == m_body)
        return;
    m_body = body;
    Q_EMIT inputChanged();
}

void MailDocumentBuilder::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT inputChanged();
}

// Several inputs change together when a mail opens; one build follows them.
void MailDocumentBuilder::schedule()
{
    // Setting the body and the theme in one pass queues a single zero-delay build, which then
    // reads both new values.
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        build();
    });
}

void MailDocumentBuilder::build()
{
    // Each build takes a new generation, so a slower earlier build finishing later is ignored.
    const quint64 generation = ++m_generation;
    // The old HTML is marked not ready at once, so the view stops showing it while the new one is
    // built.
    if (m_ready) {
        m_ready = false;
        Q_EMIT htmlChanged();
    }
    mail::FrameStyle style;
    style.dark = m_dark;
    if (m_textColor.isValid())
        style.text = m_textColor.name();
    if (m_mutedColor.isValid())
        style.muted = m_mutedColor.name();
    if (m_linkColor.isValid())
        style.link = m_linkColor.name();
    if (m_borderColor.isValid())
        style.border = m_borderColor.name();
    if (!m_showQuoted.isEmpty())
        style.showQuoted = m_showQuoted;
    if (!m_hideQuoted.isEmpty())
        style.hideQuoted = m_hideQuoted;
    auto *watcher = new QFutureWatcher<mail::MailDocument>(this);
    connect(watcher, &QFutureWatcher<mail::MailDocument>::finished, this, [this, watcher, generation] {
        // The watcher is released on every finish, including stale ones.
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const mail::MailDocument doc = watcher->result();
        m_html = doc.html;
        m_shortened = doc.shortened;
        m_ready = true;
        Q_EMIT htmlChanged();
    });
    // The body and style are captured by value, so the worker thread never reads the builder's
    // members.
    watcher->setFuture(QtConcurrent::run([body = m_body, style] { return mail::buildMailDocument(body, style); }));
}

} // namespace velko
