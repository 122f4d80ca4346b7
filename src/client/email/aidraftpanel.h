/*
 * Holds the state of the reply panel and hands it to the UI as properties, each property announced
 * by one of a handful of change signals. Settings, addressees, history, progress, questions,
 * upload list and section editor are separate objects; the panel forwards to them or hands them
 * out directly. The long-running work (generation, analysis, draft creation, loading a pending
 * draft, feedback) runs as QCoro coroutines. Each coroutine takes its inputs by value, so they
 * stay intact across every co_await. Saving and sending both go through createDraft; a send then
 * hands the draft to PendingSends. Per-mail text is parked in m_kept, keyed by e-mail id, so one
 * panel can serve whichever mail the reading pane shows.
 */
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "clarifyingquestions.h"
#include "drafthistory.h"
#include "generationprogress.h"
#include "replyaddressees.h"
#include "replyrules.h"
#include "replysettings.h"
#include "sectioneditor.h"
#include "textblocks.h"
#include "uploadlist.h"

// The panel is defined over three files (panel state, generation, saving); they log as one.
Q_DECLARE_LOGGING_CATEGORY(lcDraftPanel)

namespace velko {

// Only pointers to these types are held here, so forward declarations suffice; the implementation
// files include their headers.
class AbortController;
class Api;
class InboxController;
class PendingSends;
class ReadingPane;
class Router;
class Toasts;

// The collaborators the panel is built with, copied into m_deps. The saving code checks sends and
// pane for null before each use, so a panel can run without them.
struct AIDraftPanelDeps
{
    Api *api = nullptr;
    ReadingPane *pane = nullptr;
    PendingSends *sends = nullptr;
    Toasts *toasts = nullptr;
    Router *router = nullptr;
    std::function<QString()> language;
    // In suggestions() an empty function counts as shown, so leaving crmShown unset is treated the
    // same as returning true.
    std::function<bool()> crmShown;
    bool macShortcuts = false;
};

// The reply panel under the reading pane: generates a reply as a stream, lets the user rework
// it section by section or by hand, and saves or sends it. Its parts: ReplySettings (styles,
// profile, reply language), ReplyAddressees (who the reply goes to), the draft library's
// history, progress, questions, uploads and section tools, and the rules in
// replypanelrules.h. The text of every e-mail the user worked on is kept (with its history)
// while the client runs, so that another mail, a list reload or closing the panel never
// loses it.
class AIDraftPanel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString emailId READ emailId NOTIFY openChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QStringList sections READ sections NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY textChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(bool interrupted READ interrupted NOTIFY stateChanged)
    Q_PROPERTY(QString analysis READ analysis NOTIFY stateChanged)
    Q_PROPERTY(QStringList tools READ tools NOTIFY stateChanged)
    Q_PROPERTY(bool editMode READ editMode WRITE setEditMode NOTIFY stateChanged)
    Q_PROPERTY(int selectedSection READ selectedSection WRITE selectSection NOTIFY selectionChanged)
    Q_PROPERTY(bool refineOpen READ refineOpen WRITE setRefineOpen NOTIFY selectionChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(bool notesGenerated READ notesGenerated NOTIFY notesChanged)
    Q_PROPERTY(QVariantList styles READ styles NOTIFY stylesChanged)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY stylesChanged)
    Q_PROPERTY(bool hasPersonalStyles READ hasPersonalStyles NOTIFY stylesChanged)
    Q_PROPERTY(QString replyLanguage READ replyLanguage WRITE setReplyLanguage NOTIFY replyLanguageChanged)
    Q_PROPERTY(QVariantList replyLanguages READ replyLanguages CONSTANT)
    Q_PROPERTY(QString replyMode READ replyMode WRITE setReplyMode NOTIFY recipientsChanged)
    Q_PROPERTY(bool canReplyAll READ canReplyAll NOTIFY recipientsChanged)
    Q_PROPERTY(QString recipientsLabel READ recipientsLabel NOTIFY recipientsChanged)
    Q_PROPERTY(QString senderAddress READ senderAddress NOTIFY recipientsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(bool textEdited READ textEdited NOTIFY textChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int rowLevel READ rowLevel NOTIFY rowLevelChanged)
    Q_PROPERTY(velko::draft::DraftHistory *history READ history CONSTANT)
    Q_PROPERTY(velko::draft::GenerationProgress *progress READ progress CONSTANT)
    Q_PROPERTY(velko::draft::ClarifyingQuestions *questions READ questions CONSTANT)
    Q_PROPERTY(velko::draft::UploadList *uploads READ uploads CONSTANT)
    Q_PROPERTY(velko::draft::SectionEditor *sectionEditor READ sectionEditor CONSTANT)
    // The reply while it streams in, paragraph by paragraph.
    Q_PROPERTY(velko::draft::TextBlocks *liveBlocks READ liveBlocks CONSTANT)

public:
    // Takes the dependencies by value and keeps them in m_deps for the panel's whole life.
    explicit AIDraftPanel(AIDraftPanelDeps deps, QObject *parent = nullptr);
    ~AIDraftPanel() override;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QString mode() const { return m_mode; }
    [[nodiscard]] QString emailId() const { return m_emailId; }
    [[nodiscard]] QString text() const;
    [[nodiscard]] QStringList sections() const;
    // Whitespace alone counts as no text, so a reply of only spaces and line breaks gives false;
    // save() returns early in that case.
    [[nodiscard]] bool hasText() const { return !text().trimmed().isEmpty(); }
    [[nodiscard]] bool generating() const { return m_generating; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString notice() const { return m_notice; }
    [[nodiscard]] bool interrupted() const { return m_interrupted; }
    [[nodiscard]] QString analysis() const { return m_analysis; }
    [[nodiscard]] QStringList tools() const { return m_tools; }
    [[nodiscard]] bool editMode() const { return m_editMode; }
    void setEditMode(bool on);
    [[nodiscard]] int selectedSection() const { return m_selected; }
    [[nodiscard]] bool refineOpen() const { return m_refineOpen; }
    void setRefineOpen(bool open);
    [[nodiscard]] QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    [[nodiscard]] bool notesGenerated() const { return m_notesGenerated; }
    // The style and language getters only forward to m_settings; the UI learns of their changes
    // through stylesChanged and replyLanguageChanged.
    [[nodiscard]] QVariantList styles() const { return m_settings.styles(); }
    [[nodiscard]] QString style() const { return m_settings.style(); }
    void setStyle(const QString &style);
    [[nodiscard]] bool hasPersonalStyles() const { return m_settings.hasPersonalStyles(); }
    [[nodiscard]] QString replyLanguage() const { return m_settings.replyLanguage(); }
    void setReplyLanguage(const QString &language);
    [[nodiscard]] QVariantList replyLanguages() const { return m_settings.replyLanguages(); }
    [[nodiscard]] QString replyMode() const { return m_addressees.mode(); }
    // Only forwards to m_addressees. createDraft reads the same mode, and only "reply_all" adds
    // explicit recipients to the draft.
    void setReplyMode(const QString &mode) { m_addressees.setMode(mode); }
    [[nodiscard]] bool canReplyAll() const { return m_addressees.canReplyAll(); }
    [[nodiscard]] QString recipientsLabel() const;
    [[nodiscard]] QString senderAddress() const;
    [[nodiscard]] bool busy() const;
    // send() does nothing while this is false.
    [[nodiscard]] bool canSend() const;
    [[nodiscard]] bool textEdited() const;
    [[nodiscard]] QString saveError() const { return m_saveError; }
    [[nodiscard]] QVariantMap suggestions() const;
    [[nodiscard]] int rowLevel() const { return m_rowLevel; }
    // Returns a reference into m_addressees, which stays valid only until that list is next
    // rebuilt.
    [[nodiscard]] const QList<draft::ReplyRecipient> &recipients() const { return m_addressees.list(); }

    // These return the addresses of objects the panel holds, so they are valid only as long as the
    // panel exists.
    [[nodiscard]] draft::DraftHistory *history() { return &m_history; }
    [[nodiscard]] draft::GenerationProgress *progress() { return &m_progress; }
    [[nodiscard]] draft::ClarifyingQuestions *questions() { return &m_questions; }
    [[nodiscard]] draft::UploadList *uploads() { return m_uploads; }
    [[nodiscard]] draft::SectionEditor *sectionEditor() { return m_sections; }
    [[nodiscard]] draft::TextBlocks *liveBlocks() { return &m_liveBlocks; }

    // Opens the panel for the reading pane's mail. Options: `mode` ("ai", "notes", "manual"),
    // `quickAction` and `quickActionLabel`, `faqId`, `knowledgeId`, `websiteId`, `calendar`
    // (true), `draftId` and `draftText` (an earlier draft).
    Q_INVOKABLE void openPanel(const QVariantMap &options = {});
    // "Kladde klar": opens the pending draft of the pane's mail with its stored text.
    Q_INVOKABLE void openPendingDraft();
    Q_INVOKABLE void close();
    // Signing out: nothing of this account's replies, styles or profile stays for the next.
    void forgetAccount();

    Q_INVOKABLE void generateAuto();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void suggestAuto();
    Q_INVOKABLE void runQuickAction(const QString &action, const QString &label);
    Q_INVOKABLE void chooseFaq(const QString &id);
    Q_INVOKABLE void chooseKnowledge(const QString &id);
    Q_INVOKABLE void chooseWebsite(const QString &id);
    Q_INVOKABLE void generateCalendar();
    Q_INVOKABLE void switchToNotes();
    Q_INVOKABLE void generateFromNotes();
    Q_INVOKABLE void editNotes();

    Q_INVOKABLE void typed(const QString &text);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void selectSection(int index);
    Q_INVOKABLE void regenerateSection();
    Q_INVOKABLE void refineSection(const QString &instruction);
    Q_INVOKABLE void deleteSection();

    // save() and send() both run createDraft; send() first claims the mail in PendingSends so that
    // only one send of a reply can be in flight.
    Q_INVOKABLE void save();
    Q_INVOKABLE void send();
    // The bin: feedback on the generated draft, then the panel closes and the text is gone.
    Q_INVOKABLE void discard();

    Q_INVOKABLE void setRowWidth(qreal width);
    Q_INVOKABLE void learnStyle();
    // Looks up a UI text by key, for example "save_failed". Inside this class the name hides
    // QObject's static tr.
    [[nodiscard]] Q_INVOKABLE QString tr(const QString &key) const;

Q_SIGNALS:
    void openChanged();
    void modeChanged();
    void textChanged();
    void stateChanged();
    void selectionChanged();
    void notesChanged();
    void stylesChanged();
    void replyLanguageChanged();
    void recipientsChanged();
    void suggestionsChanged();
    void rowLevelChanged();

private:
    // Tells startGeneration which source a reply is generated from.
    enum class Kind { Auto, Faq, Knowledge, Website, Calendar, Notes, QuickAction };
    // The per-mail record stored in m_kept.
    struct Kept;

    void setMode(const QString &mode);
    void keepCurrent();
    void restoreOrReset(const QString &initialText);
    void emailChanged();
    void resetForEmail();
    void refreshRecipients();
    void maybeAutoGenerate();
    void startGeneration(Kind kind, QJsonObject extra = {}, const QString &action = {});
    // Parameters are taken by value rather than by reference, so they stay valid while the
    // coroutine is suspended.
    QCoro::Task<> runGeneration(Kind kind, QJsonObject extra, QString action, quint64 generation);
    // The analysis result is passed on to next. m_afterQuestions can hold a continuation until the
    // clarifying questions are answered.
    void analyzeThen(const QString &action, const QString &label, std::function<void(QString)> next);
    QCoro::Task<> runAnalysis(QJsonObject record, quint64 analysisId, std::function<void(QString)> next);
    void continueAfterQuestions();
    [[nodiscard]] QJsonObject baseContext() const;
    [[nodiscard]] QString targetId() const;
    void runFaq(const QVariantMap &faq);
    void runKnowledge(const QVariantMap &passage);
    void runWebsite(const QVariantMap &page);
    void regenerateAfterChoice();
    // emailId is fixed when the call starts. After each await the code compares it with m_emailId,
    // because the user may have opened another mail in the meantime.
    QCoro::Task<> createDraft(bool thenSend, QString emailId);
    QCoro::Task<> loadPendingDraft(QString emailId, QString draftId, QString pendingText);
    QCoro::Task<> sendFeedback(QString draftId, QString text);
    void abortGeneration();
    void setError(const QString &error);
    [[nodiscard]] QString language() const;

    AIDraftPanelDeps m_deps;
    ReplySettings m_settings;
    ReplyAddressees m_addressees;
    draft::DraftHistory m_history;
    draft::GenerationProgress m_progress;
    draft::ClarifyingQuestions m_questions;
    draft::TextBlocks m_liveBlocks;
    draft::UploadList *m_uploads = nullptr;
    draft::SectionEditor *m_sections = nullptr;

    bool m_open = false;
    // The panel mode, one of "ai", "notes" or "manual", as accepted by openPanel.
    QString m_mode = QStringLiteral("ai");
    QString m_emailId;       // the opened e-mail the panel belongs to
    QString m_liveText;      // the reply while it streams in
    bool m_generating = false;
    QString m_error;
    QString m_notice;
    QString m_saveError;
    bool m_interrupted = false;
    QString m_analysis = QStringLiteral("idle");
    QStringList m_tools;
    bool m_editMode = false;
    // -1 means no section is selected.
    int m_selected = -1;
    bool m_refineOpen = false;
    QString m_notes;
    bool m_notesGenerated = false;
    // The id of the draft the service already holds. An unchanged send reuses it instead of
    // creating a new draft.
    QString m_draftId;
    QString m_generatedText; // the last text a generation wrote, to tell the user's edits apart
    QString m_generatedMode; // the reply mode that generation used
    // True while createDraft is waiting on the service; save() and discard() return early while it
    // is set.
    bool m_creating = false;
    bool m_autoAllowed = false;
    bool m_autoQueued = false;
    QString m_autoAction;
    QString m_autoLabel;

    // The suggestions the user picked. Their "id" fields mark the chosen entries in the suggestion
    // row.
    QVariantMap m_chosenFaq;
    QVariantMap m_chosenKnowledge;
    QVariantMap m_chosenWebsite;

    // Counters for generations and analyses, handed to each coroutine when it starts.
    quint64 m_generation = 0;
    quint64 m_analysisId = 0;
    // A QPointer, so it reads null once the controller has been destroyed.
    QPointer<AbortController> m_abort;
    std::function<void(QString)> m_afterQuestions;

    int m_rowLevel = 0;

    // Keyed by e-mail id. A successful save and a discard both remove the mail's entry; a send
    // stores the current text here again.
    QHash<QString, std::shared_ptr<Kept>> m_kept;
};

} // namespace velko
