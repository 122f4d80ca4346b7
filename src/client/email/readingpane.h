#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <functional>
#include <optional>

#include "calendarday.h"
#include "listemail.h"
#include "mailattachments.h"
#include "mailforward.h"
#include "mailrelationship.h"
#include "mailsuggestions.h"
#include "mailtext.h"
#include "readingpanerules.h"
#include "replyrules.h"

// The pane is defined over three files (showing, its side material, its actions).
Q_DECLARE_LOGGING_CATEGORY(lcPane)

namespace velko {

class Api;
class Bridge;
class InboxController;
class Toasts;

struct ReadingPaneDeps
{
    Api *api = nullptr;
    Toasts *toasts = nullptr;
    Bridge *bridge = nullptr;              // the host's save command
    InboxController *inbox = nullptr;
    std::function<QString()> language;
    std::function<bool()> crmShown;        // deals and customers are part of the product
    std::function<QDate()> today;          // the calendar day view's "today"; the clock's when unset
};

// The reading pane: the opened mail completed from the service, its body prepared off the
// interface thread, its conversation or quoted parts, summary, meeting answer and the
// reply-suggestion bar. It composes the parts that change for their own reasons:
//   MailAttachments   the attachments and their download
//   MailSuggestions   suggested tasks, deals and bookings
//   MailForward       the forward panel
//   MailRelationship  the relationship panel
// Opens are numbered; answers of an older open are dropped at every step.
class ReadingPane : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasEmail READ hasEmail NOTIFY emailChanged)
    Q_PROPERTY(QVariantMap email READ email NOTIFY emailChanged)
    Q_PROPERTY(bool loadingBody READ loadingBody NOTIFY emailChanged)
    // Set when the open mail could not be read (its text, possibly empty); retryDetail asks again.
    Q_PROPERTY(bool detailFailed READ detailFailed NOTIFY emailChanged)
    Q_PROPERTY(QString detailError READ detailError NOTIFY emailChanged)
    Q_PROPERTY(QString bodyKind READ bodyKind NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyHtml READ bodyHtml NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyPreview READ bodyPreview NOTIFY bodyChanged)
    Q_PROPERTY(QVariantList parts READ parts NOTIFY bodyChanged)
    Q_PROPERTY(QVariantList conversation READ conversation NOTIFY bodyChanged)
    Q_PROPERTY(QString replyTargetId READ replyTargetId NOTIFY bodyChanged)
    Q_PROPERTY(int currentMember READ currentMember NOTIFY bodyChanged)
    Q_PROPERTY(QVariantList navigator READ navigator NOTIFY bodyChanged)
    Q_PROPERTY(velko::CalendarDay *calendarDay READ calendarDay CONSTANT)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY bodyChanged)
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY attachmentsChanged)
    Q_PROPERTY(int suggestedTaskCount READ suggestedTaskCount NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantList suggestedTasks READ suggestedTasks NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantList suggestedDeals READ suggestedDeals NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantList suggestedBookings READ suggestedBookings NOTIFY suggestionsChanged)
    Q_PROPERTY(QString suggestionBusyId READ suggestionBusyId NOTIFY suggestionsChanged)
    Q_PROPERTY(bool suggestionsLoading READ suggestionsLoading NOTIFY suggestionsChanged)
    Q_PROPERTY(bool autoExtractTasks READ autoExtractTasks NOTIFY suggestionsChanged)
    Q_PROPERTY(bool extractingTasks READ extractingTasks NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantMap linkedDeal READ linkedDeal NOTIFY emailChanged)
    Q_PROPERTY(bool meetingBusy READ meetingBusy NOTIFY emailChanged)
    Q_PROPERTY(QVariantList replyEntries READ replyEntries NOTIFY replyMaterialChanged)
    Q_PROPERTY(bool replyMaterialLoading READ replyMaterialLoading NOTIFY replyMaterialChanged)
    Q_PROPERTY(bool draftPending READ draftPending NOTIFY replyMaterialChanged)
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(int replyLevel READ replyLevel NOTIFY replyLevelChanged)
    Q_PROPERTY(QString forwardTo READ forwardTo WRITE setForwardTo NOTIFY forwardChanged)
    Q_PROPERTY(QString forwardCc READ forwardCc WRITE setForwardCc NOTIFY forwardChanged)
    Q_PROPERTY(QString forwardMessage READ forwardMessage WRITE setForwardMessage NOTIFY forwardChanged)
    Q_PROPERTY(QString forwardSubject READ forwardSubject NOTIFY forwardChanged)
    Q_PROPERTY(QString forwardError READ forwardError NOTIFY forwardChanged)
    Q_PROPERTY(bool forwardSending READ forwardSending NOTIFY forwardChanged)
    Q_PROPERTY(QString relationshipAddress READ relationshipAddress NOTIFY relationshipChanged)
    Q_PROPERTY(bool relationshipLoading READ relationshipLoading NOTIFY relationshipChanged)
    Q_PROPERTY(QVariantMap relationship READ relationship NOTIFY relationshipChanged)
    Q_PROPERTY(QVariantMap customer READ customer NOTIFY relationshipChanged)
    Q_PROPERTY(QVariantMap relationshipView READ relationshipView NOTIFY relationshipChanged)

public:
    static constexpr qsizetype MatchTextLimit = mail::MatchTextLimit;
    static constexpr qsizetype ShownTextLimit = mail::ShownTextLimit;
    using BodyView = mail::BodyView;

    explicit ReadingPane(ReadingPaneDeps deps, QObject *parent = nullptr);
    ~ReadingPane() override;

    [[nodiscard]] bool hasEmail() const { return m_email.has_value(); }
    [[nodiscard]] QVariantMap email() const;
    [[nodiscard]] const std::optional<mail::ListEmail> &current() const { return m_email; }
    [[nodiscard]] bool loadingBody() const { return m_loadingBody; }
    [[nodiscard]] QString bodyKind() const { return m_bodyKind; }
    [[nodiscard]] QString bodyHtml() const { return m_bodyKind == QLatin1String("html") ? m_body : QString(); }
    [[nodiscard]] QString bodyText() const { return m_bodyText.left(ShownTextLimit); }
    [[nodiscard]] QString bodyPreview() const { return m_bodyText.left(2000); }
    [[nodiscard]] QVariantList parts() const { return m_parts; }
    [[nodiscard]] QVariantList conversation() const;
    [[nodiscard]] QString replyTargetId() const { return m_replyTargetId; }
    // The conversation member last chosen (by opening it, its card or the navigator).
    [[nodiscard]] int currentMember() const { return m_currentMember; }
    // The navigator's buttons: {index, number, tooltip, current}, or {gap: true} where
    // members are skipped.
    [[nodiscard]] QVariantList navigator() const;
    [[nodiscard]] CalendarDay *calendarDay() const { return m_calendarDay; }
    [[nodiscard]] QVariantMap summary() const;
    [[nodiscard]] QVariantList attachments() const { return m_attachments.list(); }
    [[nodiscard]] int suggestedTaskCount() const { return m_suggestions.taskCount(); }
    [[nodiscard]] QVariantList suggestedTasks() const { return m_suggestions.tasks(); }
    [[nodiscard]] QVariantList suggestedDeals() const { return m_suggestions.deals(); }
    [[nodiscard]] QVariantList suggestedBookings() const { return m_suggestions.bookings(); }
    [[nodiscard]] QString suggestionBusyId() const { return m_suggestions.busyId(); }
    [[nodiscard]] bool suggestionsLoading() const { return m_suggestions.loading(); }
    [[nodiscard]] bool autoExtractTasks() const { return m_suggestions.autoExtract(); }
    [[nodiscard]] bool extractingTasks() const { return m_suggestions.extracting(); }
    [[nodiscard]] QVariantMap linkedDeal() const { return m_linkedDeal; }
    [[nodiscard]] bool meetingBusy() const { return m_meetingBusy; }
    [[nodiscard]] QVariantList replyEntries() const;
    [[nodiscard]] bool replyMaterialLoading() const { return m_replyLoading; }
    [[nodiscard]] bool draftPending() const { return m_draft.has_value(); }
    [[nodiscard]] QString mode() const { return m_mode; }
    [[nodiscard]] QString forwardTo() const { return m_forward.to(); }
    void setForwardTo(const QString &value) { m_forward.setTo(value); }
    [[nodiscard]] QString forwardCc() const { return m_forward.cc(); }
    void setForwardCc(const QString &value) { m_forward.setCc(value); }
    [[nodiscard]] QString forwardMessage() const { return m_forward.message(); }
    void setForwardMessage(const QString &value) { m_forward.setMessage(value); }
    [[nodiscard]] QString forwardSubject() const;
    [[nodiscard]] QString forwardError() const { return m_forward.error(); }
    [[nodiscard]] bool forwardSending() const { return m_forward.sending(); }
    [[nodiscard]] QString relationshipAddress() const { return m_relationship.address(); }
    [[nodiscard]] bool relationshipLoading() const { return m_relationship.loading(); }
    [[nodiscard]] QVariantMap relationship() const { return m_relationship.record(); }
    [[nodiscard]] QVariantMap customer() const { return m_relationship.customer(); }
    // The panel's texts and lists, worked out from the record and the customer.
    [[nodiscard]] QVariantMap relationshipView() const { return m_relationship.view(); }

    // What a reply to the pane's mail answers: the message chosen in the conversation, else
    // the newest member, else the opened mail.
    struct ReplyContext
    {
        QString emailId;       // where generation requests go
        QString targetSender;  // the chosen message's sender; empty when none was chosen
        QString targetContent;
        draft::ReplyMessage message;
        QString ownAddress;    // the mailbox the mail arrived in
        QString openedSender;  // the opened mail's sender address
    };
    [[nodiscard]] ReplyContext replyContext() const;
    [[nodiscard]] const QVariantList &quickActions() const { return m_quickActions; }
    [[nodiscard]] const QVariantList &faqMatches() const { return m_faqMatches; }
    [[nodiscard]] const QVariantList &knowledgeMatches() const { return m_knowledgeMatches; }
    [[nodiscard]] const QVariantList &websiteMatches() const { return m_websiteMatches; }
    [[nodiscard]] const std::optional<QVariantMap> &pendingDraft() const { return m_draft; }
    // The reply panel takes the pane's place.
    void showReply();
    // The reply panel closed: the chosen message and the earlier draft are forgotten; a sent
    // reply also reloads the list.
    void finishReply(bool sent);

    // A list mail shown as it is, without asking for its details.
    void show(const mail::ListEmail &email);
    // A mail opened: details, conversation, reply material, attachments, suggestions.
    void open(const mail::ListEmail &email, bool byIdOnly);
    Q_INVOKABLE void retryDetail();
    [[nodiscard]] bool detailFailed() const { return m_detailFailed; }
    [[nodiscard]] QString detailError() const { return m_detailError; }
    Q_INVOKABLE void clear();

    Q_INVOKABLE void archive();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void respondToMeeting(const QString &status);
    Q_INVOKABLE void downloadAttachment(const QString &attachmentId);
    Q_INVOKABLE void loadSuggestions();
    Q_INVOKABLE void extractTasks();
    Q_INVOKABLE void acceptTask(const QString &taskId);
    Q_INVOKABLE void rejectTask(const QString &taskId);
    Q_INVOKABLE void acceptAllTasks();
    Q_INVOKABLE void rejectAllTasks();
    Q_INVOKABLE void acceptDeal(const QString &dealId);
    Q_INVOKABLE void rejectDeal(const QString &dealId);
    Q_INVOKABLE void acceptBooking(const QString &bookingId);
    Q_INVOKABLE void rejectBooking(const QString &bookingId);
    Q_INVOKABLE void chooseReplyTarget(const QString &emailId);
    // The navigator: the member becomes the current one and the view scrolls to its card.
    Q_INVOKABLE void showMember(int index);
    // The calendar day view for the pane's mail.
    Q_INVOKABLE void openCalendarDay();

    Q_INVOKABLE void openForward();
    Q_INVOKABLE void closePanel();
    Q_INVOKABLE void sendForward();
    [[nodiscard]] Q_INVOKABLE QString forwardBodyText() const;

    // `name` is the name the caller knows the address by; it titles the panel.
    Q_INVOKABLE void openRelationship(const QString &address, const QString &name = QString());
    Q_INVOKABLE void closeRelationship() { m_relationship.close(); }

    [[nodiscard]] Q_INVOKABLE QString text(const QString &key) const;
    // How crowded the reply bar is at a pane width: 0 (all labels) to 7 (icons only).
    [[nodiscard]] Q_INVOKABLE static int replyBarLevel(qreal paneWidth);
    [[nodiscard]] int replyLevel() const { return m_replyLevel; }
    Q_INVOKABLE void setPaneWidth(qreal width);

Q_SIGNALS:
    void emailChanged();
    void bodyChanged();
    void attachmentsChanged();
    void suggestionsChanged();
    void replyMaterialChanged();
    void modeChanged();
    void forwardChanged();
    void relationshipChanged();
    // The relationship panel opens (from the pane's header or the reply panel).
    void relationshipRequested();
    void replyLevelChanged();
    // The view goes back to the top of the pane.
    void scrollToTop();
    // The view scrolls the conversation to a member's card.
    void scrollToMember(int index);

private:
    QCoro::Task<> runOpen(mail::ListEmail email, bool byIdOnly, quint64 ticket);
    QCoro::Task<> prepareBody(mail::ListEmail email, quint64 ticket, bool withMatches);
    QCoro::Task<> loadMatches(mail::ListEmail email, QString matchText, quint64 ticket);
    QCoro::Task<> loadConversation(QString id, QString threadId, quint64 ticket);
    QCoro::Task<> loadLinkedDeal(mail::ListEmail email, quint64 ticket);
    QCoro::Task<> loadQuickActions(QString id, quint64 ticket);
    QCoro::Task<> answerMeeting(QString id, QString status, QString previous);
    QCoro::Task<> forward();
    void settle(MailSuggestions::Kind kind, const QString &id, bool accept);
    void loadSideLists(const QString &id, quint64 ticket);

    [[nodiscard]] QString language() const;
    void setBody(const mail::ListEmail &email, bool withMatches = false);
    void applyBodyView(const BodyView &view);
    void resetForSelection();
    void setMode(const QString &mode);

    ReadingPaneDeps m_deps;
    quint64 m_ticket = 0;
    std::optional<mail::ListEmail> m_email;
    bool m_loadingBody = false;
    bool m_detailFailed = false;
    QString m_detailError;
    QString m_bodyKind = QStringLiteral("empty");
    QString m_body;
    QString m_bodyText;
    QVariantList m_parts;
    QList<mail::ListEmail> m_conversation;
    QList<QString> m_memberTexts;
    QString m_conversationThread;
    QString m_replyTargetId;
    int m_currentMember = 0;
    CalendarDay *m_calendarDay = nullptr;
    MailAttachments m_attachments;
    MailSuggestions m_suggestions;
    MailForward m_forward;
    MailRelationship m_relationship;
    QVariantMap m_linkedDeal;
    bool m_meetingBusy = false;
    QVariantList m_quickActions;
    QVariantList m_faqMatches;
    QVariantList m_knowledgeMatches;
    QVariantList m_websiteMatches;
    bool m_replyLoading = false;
    bool m_quickLoading = false;
    std::optional<QVariantMap> m_draft;
    QString m_mode = QStringLiteral("reading");
    int m_replyLevel = 0;
};

} // namespace velko
