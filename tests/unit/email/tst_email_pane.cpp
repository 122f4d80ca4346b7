// The reading pane against a scripted service and a host bridge: opening (details, quoted
// parts, conversation, stale opens), the match requests' capped text, meeting answers,
// attachments saved through the host, suggestions, forwarding, the relationship, the
// conversation navigator and the calendar day view.

#include <QSignalSpy>
#include <QUrlQuery>

#include "emailfixture.h"

using namespace velko;
using test::FakeAnswer;
using test::Fixture;
using test::json;
using test::RecordedRequest;

// Drives a ReadingPane through a Fixture that every slot builds afresh. Service replies are
// scripted in answers, keyed by method and path without the /api prefix that recorded request
// lines carry. Each slot then acts on the pane or inbox and checks pane state, recorded requests,
// files saved through the host and toast titles. QTRY_ checks are used wherever a reply has to
// arrive through the event loop first.
class TestEmailPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionShowsWithoutDetails()
    {
        Fixture f;
        QVERIFY(f.pane->hasEmail());
        QCOMPARE(f.pane->email().value("id").toString(), "1");
        QTRY_COMPARE(f.pane->bodyKind(), "text");
        // The first selection only shows the list mail: no request line ends in the mail's own
        // path, so no detail fetch happens until a row is opened.
        QVERIFY(f.lines("GET /api/emails/1").filter(QRegularExpression("/1$")).isEmpty());
        QTRY_COMPARE(f.lines("/attachments").size(), 1); // after each selection
        QTRY_COMPARE(f.lines("/suggested-tasks").size(), 1);
        QTRY_COMPARE(f.lines("/quick-actions").size(), 1);
    }

    void openingCompletesTheMailAndSplitsQuotes()
    {
        Fixture f;
        // The text is padded with 60000 characters so that it is surely longer than
        // ReadingPane::MatchTextLimit, and it ends in a Danish quote header that should start a
        // second part.
        const QString huge = "<p>Ja tak</p>" + QString("x").repeated(60000)
                             + "<p>Den 3. maj 2024 kl. 10.15 skrev Jens Holm &lt;jens@holm.dk&gt;:</p><p>Kan vi mødes?</p>";
        // body_html is only blanks, so the pane has to fall back to body_text; the answer carries
        // no subject, which lets the check below show that list fields survive the merge.
        f.answers.insert("GET /emails/1", FakeAnswer{200, json(QJsonObject{
            {"id", "1"}, {"body_html", "  "}, {"body_text", huge}, {"to", QJsonArray{"me@firma.dk"}},
            {"summary", "Jens spørger om et møde"},
            {"draft", QJsonObject{{"status", "draft"}, {"id", "d1"}, {"reply_text", "Hej"}}}})});
        f.openRow(0);
        QTRY_COMPARE(f.pane->bodyKind(), "parts");
        QVERIFY(f.lines("GET /api/emails/1").contains("GET /api/emails/1"));
        const QVariantList parts = f.pane->parts();
        // One part holds the reply with the padding, the other holds the quoted words, with the
        // sender name taken from the header and the address left out.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(1).toMap().value("sender").toString(), "Jens Holm");
        QCOMPARE(parts.at(1).toMap().value("text").toString(), "Kan vi mødes?");
        QCOMPARE(f.pane->email().value("subject").toString(), "Tilbud"); // kept from the list mail
        // The "to" array from the details comes out as a plain string.
        QCOMPARE(f.pane->email().value("to").toString(), "me@firma.dk");
        QVERIFY(f.pane->draftPending());
        QCOMPARE(f.pane->summary().value("text").toString(), "Jens spørger om et møde");
        // The match requests carry a capped text, not the whole body.
        QTRY_COMPARE(f.lines("/match").size(), 3);
        const QJsonObject match = f.body("/faq-templates/match");
        QCOMPARE(match.value("email_id").toString(), "1");
        QCOMPARE(match.value("limit").toInt(), 5);
        // Exactly the limit, not less, so the text is cut rather than summarised.
        QCOMPARE(match.value("body").toString().size(), ReadingPane::MatchTextLimit);
        QTRY_VERIFY(!f.pane->replyMaterialLoading());
        QCOMPARE(f.pane->replyEntries().first().toMap().value("kind").toString(), "auto");
        // The list now holds the completed mail, read.
        QVERIFY(f.inbox->findEmail("1")->isRead);
        QTRY_COMPARE(f.lines("POST /api/emails/1/read").size(), 1);
    }

    void conversationAndStaleOpens()
    {
        Fixture f;
        // The trailing 200 holds this answer back (delayMs, reset below), so the second open
        // overtakes it.
        f.answers.insert("GET /emails/1", FakeAnswer{200, json(QJsonObject{{"id", "1"}, {"thread_id", "t"}, {"body", "Ny"}}), "application/json", "OK", 200});
        f.answers.insert("GET /emails/1/thread", FakeAnswer{200, json(QJsonObject{{"messages", QJsonArray{
            QJsonObject{{"id", "0"}, {"body", "<p>Første</p>"}, {"received_at", "2024-03-13T09:00:00Z"}, {"direction", "outgoing"}},
            QJsonObject{{"id", "1"}, {"body", "Ny\n\nSendt fra min iPhone\n\nDen 13. mar. 2024 kl. 10.00 skrev Mig <me@x.dk>:\nFørste"},
                        {"received_at", "2024-03-14T09:00:00Z"}, {"from_name", "Jens Holm"}}}}})});
        f.answers.insert("GET /emails/2", FakeAnswer{200, json(QJsonObject{{"id", "2"}, {"body", "Mødetekst"}})});
        // The first open answers after the second started: its details never show.
        f.openRow(0);
        f.openRow(1);
        QTRY_COMPARE(f.pane->bodyText(), "Mødetekst");
        // Every answer is in and handled, the late first one too.
        QTRY_COMPARE(f.network.handled, int(f.network.requests.size()));
        QCOMPARE(f.pane->email().value("id").toString(), "2");
        // The late first answer names a thread, yet no thread fetch happened, so a stale answer is
        // dropped before it can start follow-up requests.
        QVERIFY(f.lines("/thread").isEmpty());

        // Without the delay the first mail's details now arrive in order, and its thread is
        // fetched and shown as cards.
        f.answers["GET /emails/1"].delayMs = 0;
        f.openRow(0);
        // Cards are newest first: the 14 March mail comes before the 13 March one.
        QTRY_COMPARE(f.pane->bodyKind(), "conversation");
        const QVariantList cards = f.pane->conversation();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.at(0).toMap().value("sender").toString(), "Jens Holm");
        // The outgoing message is labelled "Du" instead of a sender name, and its HTML is reduced
        // to text.
        QCOMPARE(cards.at(1).toMap().value("sender").toString(), "Du");
        QCOMPARE(cards.at(1).toMap().value("text").toString(), "Første");
        QCOMPARE(cards.at(0).toMap().value("text").toString(), "Ny"); // its own words, not the quoted history
        QCOMPARE(f.pane->summary().value("title").toString(), "Trådresume");
    }

    void meetingAnswersAreTakenBackOnFailure()
    {
        Fixture f;
        f.answers.insert("GET /emails/2", FakeAnswer{200, json(QJsonObject{{"id", "2"}, {"message_type", "meetingRequest"}})});
        // The 50 ms delay keeps the first answer in flight long enough to try a second one.
        f.answers.insert("POST /emails/2/meeting-response", FakeAnswer{200, "{}", "application/json", "OK", 50});
        f.openRow(1);
        QTRY_VERIFY(!f.pane->loadingBody());
        QVERIFY(f.pane->email().value("isMeeting").toBool());
        f.pane->respondToMeeting("accepted");
        QVERIFY(f.pane->meetingBusy());
        // The status is shown at once, before the service answers, and "accepted" is sent as the
        // action "accept".
        QCOMPARE(f.pane->email().value("meetingStatus").toString(), "accepted");
        f.pane->respondToMeeting("declined"); // blocked while the first runs
        QTRY_VERIFY(!f.pane->meetingBusy());
        QCOMPARE(f.lines("meeting-response").size(), 1);
        QCOMPARE(f.body("meeting-response"), (QJsonObject{{"action", "accept"}, {"send_response", true}}));

        // A 409 makes the next answer fail, so the pane has to undo its early update.
        f.answers.insert("POST /emails/2/meeting-response", FakeAnswer{409, R"({"detail": "no"})", "application/json", "Conflict"});
        f.pane->respondToMeeting("declined");
        // The inbox row is updated early too, and it is rolled back together with the pane.
        QCOMPARE(f.inbox->findEmail("2")->meetingResponseStatus, "declined");
        QTRY_VERIFY(!f.pane->meetingBusy());
        QCOMPARE(f.pane->email().value("meetingStatus").toString(), "accepted");
        QCOMPARE(f.inbox->findEmail("2")->meetingResponseStatus, "accepted");
    }

    void attachmentsAreSavedThroughTheHostUnderASafeName()
    {
        Fixture f;
        f.answers.insert("GET /emails/1/attachments", FakeAnswer{200, json(QJsonObject{{"attachments", QJsonArray{
            QJsonObject{{"id", "a1"}, {"filename", "faktura\u202Efdp.exe"}, {"size", 1536}}}}})});
        // The payload ends in 0x01 and 0xff so that the check below sees bytes as unsigned numbers
        // (0xff as 255, not -1).
        f.answers.insert("GET /emails/1/attachments/a1/download", FakeAnswer{200, QByteArray("%PDF\x01\xff", 6), "application/pdf"});
        f.openRow(0);
        QTRY_COMPARE(f.pane->attachments().size(), 1);
        // 1536 bytes / 1024 = 1.5, written with a Danish decimal comma.
        QCOMPARE(f.pane->attachments().at(0).toMap().value("size").toString(), "1,5 KB");
        f.pane->downloadAttachment("a1");
        QTRY_COMPARE(f.saved.size(), 1);
        QCOMPARE(f.saved.at(0).value("filename").toString(), "fakturafdp.exe");
        QCOMPARE(f.saved.at(0).value("data").toArray(), (QJsonArray{37, 80, 68, 70, 1, 255}));
        QTRY_COMPARE(f.toastTitles(), QStringList{"Fil downloadet"});

        f.answers.insert("GET /emails/1/attachments/a1/download", FakeAnswer{404, R"({"detail": "gone"})", "application/json", "Not Found"});
        f.pane->downloadAttachment("a1");
        QTRY_VERIFY(f.toastTitles().contains("Kunne ikke downloade fil"));
        // A failed download saves nothing new and only shows the error toast.
        QCOMPARE(f.saved.size(), 1);
    }

    void suggestionsAcceptAndReject()
    {
        Fixture f;
        f.answers.insert("GET /emails/1/suggested-tasks", FakeAnswer{200, json(QJsonObject{{"suggested_tasks", QJsonArray{
            QJsonObject{{"id", "s1"}, {"task_description", "Send tilbud"}, {"priority", "high"}},
            QJsonObject{{"id", "s2"}, {"task_description", "Ring til Jens"}, {"priority", "low"}}}}})});
        f.answers.insert("GET /emails/1/suggested-bookings", FakeAnswer{200, json(QJsonObject{{"suggested_bookings", QJsonArray{
            QJsonObject{{"id", "b1"}, {"title", "Besigtigelse"}, {"attendees", QJsonArray{"Jens", "Eva"}}}}}})});
        f.openRow(0);
        // The count comes from the per-selection fetch; the full lists only fill after
        // loadSuggestions.
        QTRY_COMPARE(f.pane->suggestedTaskCount(), 2);
        f.pane->loadSuggestions();
        QTRY_COMPARE(f.pane->suggestedTasks().size(), 2);
        // Priorities are translated for display ("high" becomes "Høj"), and attendees are joined
        // after a label.
        QCOMPARE(f.pane->suggestedTasks().at(0).toMap().value("priority").toString(), "Høj");
        QCOMPARE(f.pane->suggestedBookings().at(0).toMap().value("attendees").toString(), "Deltagere: Jens, Eva");
        f.pane->acceptTask("s1");
        QCOMPARE(f.pane->suggestionBusyId(), "s1");
        // Ignored while s1 is busy: the recorded lines show one task request only, the accept.
        f.pane->rejectTask("s2"); // other rows wait while one is processed
        QTRY_VERIFY(f.pane->suggestionBusyId().isEmpty());
        QCOMPARE(f.lines("/suggested-tasks/").size(), 1);
        QCOMPARE(f.lines("/suggested-tasks/s1/accept").size(), 1);
        // The accepted task leaves the list, and s2 stays because its reject never ran.
        QCOMPARE(f.pane->suggestedTasks().size(), 1);
        QTRY_COMPARE(f.toastTitles(), QStringList{"Opgave tilføjet"});

        f.answers.insert("POST /bookings/b1/accept", FakeAnswer{409, R"({"detail": "x"})", "application/json", "Conflict"});
        f.pane->acceptBooking("b1");
        QTRY_VERIFY(f.toastTitles().contains("Kunne ikke tilføje begivenhed"));
        // A refused booking stays in the list, so the user can try again.
        QCOMPARE(f.pane->suggestedBookings().size(), 1);
    }

    void forwardingValidatesSendsAndReloads()
    {
        Fixture f;
        f.answers.insert("GET /emails/1", FakeAnswer{200, json(QJsonObject{{"id", "1"}, {"subject", "FW: Tilbud"},
                                                                            {"body_html", "<p>Hej<br>Tekst</p>"}})});
        f.openRow(0);
        QTRY_VERIFY(!f.pane->loadingBody());
        f.pane->openForward();
        QCOMPARE(f.pane->mode(), "forward");
        QVERIFY(f.inbox->panelOpen());
        // The subject is taken unchanged; an existing "FW:" gets no second prefix.
        QCOMPARE(f.pane->forwardSubject(), "FW: Tilbud");
        f.pane->setForwardTo("ikke en adresse");
        f.pane->sendForward();
        QCOMPARE(f.pane->forwardError(), "Indtast en gyldig email");
        // Blanks around the address are trimmed, but the invalid cc still blocks sending with the
        // same message.
        f.pane->setForwardTo(" eva@firma.dk ");
        f.pane->setForwardCc("x@");
        f.pane->sendForward();
        QCOMPARE(f.pane->forwardError(), "Indtast en gyldig email");
        QVERIFY(f.lines("/compose/send").isEmpty());

        f.pane->setForwardCc("");
        f.pane->setForwardMessage("Se her");
        // The count of list loads before sending shows that a successful forward reloads the list
        // exactly once.
        const qsizetype loads = f.lines("GET /api/emails?").size();
        f.pane->sendForward();
        QTRY_COMPARE(f.pane->mode(), "reading");
        const QJsonObject sent = f.body("/compose/send");
        QCOMPARE(sent.value("to").toString(), "eva@firma.dk");
        // An empty cc is left out of the request entirely, not sent as an empty string.
        QVERIFY(!sent.contains("cc"));
        QCOMPARE(sent.value("subject").toString(), "FW: Tilbud");
        // The typed message comes first, then a Danish separator and a header built from the list
        // mail's sender; the HTML body ends as text, with <br> turned into a line break.
        QVERIFY(sent.value("body").toString().startsWith("Se her\n\n\n---------- Oprindelig besked ----------\nFra: Jens Holm <jens@holm.dk>"));
        QVERIFY(sent.value("body").toString().endsWith("Emne: FW: Tilbud\n\nHej\nTekst"));
        QTRY_COMPARE(f.toastTitles(), QStringList{"Videresendt"});
        QTRY_COMPARE(f.lines("GET /api/emails?").size(), loads + 1);
        QVERIFY(!f.inbox->panelOpen());

        // Reloads (a filter, a folder) keep an open panel and its text, even when the new
        // list no longer holds the mail.
        f.pane->openForward();
        f.pane->setForwardMessage("Halvt skrevet");
        // The reloaded list is empty, so the open mail is no longer in it.
        f.answers.insert("GET /emails", FakeAnswer{200, "[]"});
        f.inbox->setUnreadFirst(true);
        // Both a filter change and a folder change reload the list; each is awaited before the
        // next one.
        QTRY_VERIFY(!f.inbox->isLoading());
        f.inbox->chooseFolder("");
        QTRY_VERIFY(!f.inbox->isLoading());
        QCOMPARE(f.pane->mode(), "forward");
        QCOMPARE(f.pane->forwardMessage(), "Halvt skrevet");
        QCOMPARE(f.pane->email().value("id").toString(), "1");

        // A failure stays in the panel.
        f.answers.insert("POST /compose/send", FakeAnswer{400, R"({"detail": "x"})", "application/json", "Bad Request"});
        f.pane->setForwardTo("eva@firma.dk");
        f.pane->sendForward();
        QTRY_COMPARE(f.pane->forwardError(), "Kunne ikke sende. Prøv igen.");
        QCOMPARE(f.pane->mode(), "forward");
        // Escape from the list closes the panel, and a delete key does nothing meanwhile.
        f.inbox->deleteSelected();
        QVERIFY(f.lines("DELETE").isEmpty());
        QVERIFY(f.inbox->escape());
        QCOMPARE(f.pane->mode(), "reading");
    }

    // Leaving the inbox empties the pane; coming back shows a mail beside the highlighted row,
    // never an empty pane.
    void returningToTheInboxShowsAMailAgain()
    {
        Fixture f;
        QTRY_VERIFY(f.pane->hasEmail());
        f.inbox->leave();
        QVERIFY(!f.pane->hasEmail());
        QVERIFY(f.inbox->selectedId().isEmpty());
        f.inbox->enter();
        QTRY_VERIFY(f.pane->hasEmail());
        // The pane shows exactly the mail of the row the inbox has selected again.
        QCOMPARE(f.inbox->selectedId(), f.pane->current()->id);
    }

    // A long conversation: the navigator follows the opened member, a card click and a jump,
    // and a jump asks the view to scroll to the card.
    void navigatorFollowsTheCurrentMember()
    {
        Fixture f;
        QJsonArray members;
        for (int i = 0; i < 12; ++i) {
            // Member i is dated (i + 1) March; member 8 has id "1", so the opened mail is dated 9
            // March.
            members.append(QJsonObject{{"id", i == 8 ? QString("1") : QString("m%1").arg(i)}, {"from_name", QString("Afsender %1").arg(i)},
                                       {"received_at", QDateTime(QDate(2024, 3, 1 + i), QTime(9, 0), QTimeZone::utc()).toString(Qt::ISODate)},
                                       {"body", QString("Besked %1").arg(i)}});
        }
        f.answers.insert("GET /emails/1", FakeAnswer{200, json(QJsonObject{{"id", "1"}, {"thread_id", "t"}, {"body", "Besked 8"}})});
        f.answers.insert("GET /emails/1/thread", FakeAnswer{200, json(QJsonObject{{"messages", members}})});
        f.openRow(0);
        QTRY_COMPARE(f.pane->bodyKind(), "conversation");
        // Newest first: the opened mail (9 March) is the fourth card.
        QCOMPARE(f.pane->currentMember(), 3);
        // The navigator is rendered as one string: gaps become "…" and the current entry gets "*".
        const auto numbers = [&f] {
            QStringList out;
            for (const QVariant &v : f.pane->navigator()) {
                const QVariantMap entry = v.toMap();
                out.append(entry.value("gap").toBool() ? QString("…")
                           : entry.value("number").toString() + (entry.value("current").toBool() ? "*" : ""));
            }
            return out.join(' ');
        };
        // These strings expect the first and last numbers plus two neighbours on each side of the
        // current one, with a gap for whatever lies between.
        QCOMPARE(numbers(), "1 2 3 4* 5 6 … 12");
        const QVariantMap first = f.pane->navigator().first().toMap();
        // The first entry is the newest card, so its tooltip joins that card's sender with its
        // shown date.
        QCOMPARE(first.value("tooltip").toString(), "Afsender 11 - " + f.pane->conversation().first().toMap().value("date").toString());

        QSignalSpy scrolled(f.pane.get(), &ReadingPane::scrollToMember);
        // Index 11 is the last, oldest card (1 March), shown as number 12; the scroll signal
        // carries the zero-based index.
        f.pane->showMember(11);
        QCOMPARE(scrolled.size(), 1);
        QCOMPARE(scrolled.first().first().toInt(), 11);
        QCOMPARE(numbers(), "1 … 10 11 12*");
        f.pane->showMember(12); // no such member: nothing moves
        QCOMPARE(scrolled.size(), 1);
        // m5 is dated 6 March; newest first its index is 11 − 5 = 6, shown as number 7.
        f.pane->chooseReplyTarget("m5"); // a card click: 6 March is the seventh card
        QCOMPARE(numbers(), "1 … 5 6 7* 8 9 … 12");
    }

    // The calendar day view opens on the day the mail names and lists the primary calendars'
    // events of that local day.
    void calendarDayListsThePrimaryCalendarsOfTheMailsDay()
    {
        Fixture f;
        const int year = QDate::currentDate().year();
        f.answers.insert("GET /emails/1", FakeAnswer{200, json(QJsonObject{
            {"id", "1"}, {"subject", "Besigtigelse"}, {"body_text", QString("Kan I komme 31. februar eller 7. maj %1 kl. 10?").arg(year)}})});
        f.answers.insert("GET /calendar/connected", FakeAnswer{200, R"([
            {"id": "mig@firma.dk", "provider": "outlook", "isPrimary": true},
            {"id": "helligdage", "provider": "outlook", "isPrimary": false},
            {"id": "privat@gmail.com", "provider": "gmail", "isPrimary": true}])"});
        const QDate day(year, 5, 7);
        // Builds an event start or end from local time on the tested day, converted to UTC, as the
        // service would send it.
        const auto at = [&day](int h, int m) { return QDateTime(day, QTime(h, m)).toUTC().toString(Qt::ISODate); };
        f.answers.insert("GET /calendar/events", FakeAnswer{200, json(QJsonArray{
            QJsonObject{{"id", "b"}, {"title", "Kundemøde"}, {"start", at(13, 0)}, {"end", at(14, 30)}, {"location", "Vibyvej 41"}},
            QJsonObject{{"id", "a"}, {"title", "Tidligt møde"}, {"start", at(8, 0)}, {"end", at(9, 0)}},
            QJsonObject{{"id", "c"}, {"title", "Ferie"}, {"allDay", true}, {"start", day.toString(Qt::ISODate)}}}),
            "application/json", "OK", 50});
        f.openRow(0);
        QTRY_VERIFY(f.pane->bodyText().contains("maj"));
        CalendarDay *calendar = f.pane->calendarDay();
        f.pane->openCalendarDay();
        QVERIFY(calendar->shown());
        QCOMPARE(calendar->day(), day);
        const QLocale danish(QLocale::Danish, QLocale::Denmark);
        for (const QString &part : {danish.dayName(day.dayOfWeek()), QString("7."), QString("maj"), QString::number(year)})
            QVERIFY2(calendar->title().contains(part), qPrintable(calendar->title()));
        // The events request is in flight right after opening.
        QVERIFY(calendar->loading());
        QTRY_VERIFY(!calendar->loading());
        const QStringList asked = f.lines("/calendar/events");
        QCOMPARE(asked.size(), 1);
        const QUrlQuery query(QUrl(asked.first().section(' ', 1)));
        // Only calendars with isPrimary true are asked for, across providers, joined with a comma.
        QCOMPARE(query.queryItemValue("calendar_ids", QUrl::FullyDecoded), "mig@firma.dk,privat@gmail.com");
        // Start and end span the whole local day, down to the last millisecond.
        QCOMPARE(QDateTime::fromString(query.queryItemValue("start", QUrl::FullyDecoded), Qt::ISODateWithMs), QDateTime(day, QTime(0, 0)));
        QCOMPARE(QDateTime::fromString(query.queryItemValue("end", QUrl::FullyDecoded), Qt::ISODateWithMs),
                 QDateTime(day, QTime(23, 59, 59, 999)));
        QStringList rows;
        for (const QVariant &v : calendar->events())
            rows.append(v.toMap().value("title").toString() + " " + v.toMap().value("time").toString());
        // Rows are ordered all-day first, then by start time; times are shown in local time with
        // an en dash between them.
        QCOMPARE(rows, (QStringList{"Ferie Hele dagen", "Tidligt møde 08:00 – 09:00", "Kundemøde 13:00 – 14:30"}));

        // The picker: an answer for a day already left is dropped.
        calendar->moveDays(1);
        // An impossible date leaves the view on the day reached by moveDays.
        calendar->setDate(QString("%1-02-30").arg(year)); // no such day: stays
        QCOMPARE(calendar->day(), day.addDays(1));
        calendar->setDate(day.addDays(3).toString(Qt::ISODate));
        QTRY_VERIFY(!calendar->loading());
        QCOMPARE(calendar->day(), day.addDays(3));
        QTRY_COMPARE(f.network.handled, int(f.network.requests.size()));
        // Only the first day and the final day sent an events request; the day after 7 May was
        // left before it sent one.
        QCOMPARE(f.lines("/calendar/events").size(), 2); // the day passed through never asked
        // The request is checked by the UTC date of the local midnight, which is the form the
        // query carries.
        QVERIFY(f.lines("/calendar/events").last().contains(QDateTime(day.addDays(3), QTime(0, 0)).toUTC().toString("yyyy-MM-dd")));

        // Without a primary calendar there is nothing to ask for.
        f.answers.insert("GET /calendar/connected", FakeAnswer{200, R"([{"id": "x", "provider": "gmail", "isPrimary": false}])"});
        calendar->moveDays(1);
        QTRY_VERIFY(!calendar->loading());
        QVERIFY(calendar->events().isEmpty());
        // With no primary calendar the view ends up empty without sending another events request.
        QCOMPARE(f.lines("/calendar/events").size(), 2);
        calendar->close();
        QVERIFY(!calendar->shown());
    }

    void relationshipLoadsRecordAndCustomer()
    {
        Fixture f;
        f.answers.insert("GET /relationships/jens@holm.dk", FakeAnswer{200, R"({"relationship_type": "client", "relationship_strength": 0.8})"});
        // The customer is found by email even though the case differs, and its id then fetches the
        // full record.
        f.answers.insert("GET /customers", FakeAnswer{200, R"([{"id": "c9", "email": "JENS@holm.dk", "name": "Jens"}])"});
        f.answers.insert("GET /customers/c9", FakeAnswer{200, R"({"id": "c9", "name": "Jens Holm", "phone": "12345678"})"});
        f.pane->openRelationship("jens@holm.dk");
        QTRY_VERIFY(!f.pane->relationshipLoading());
        QCOMPARE(f.pane->relationship().value("relationship_type").toString(), "client");
        QCOMPARE(f.pane->customer().value("phone").toString(), "12345678");
        // One request searches the customers and one fetches c9.
        QCOMPARE(f.lines("/customers").size(), 2);
    }

    void replyBarLevels()
    {
        // Pairs of width and expected level, including both sides of the 580, 480 and 160
        // boundaries.
        const QList<std::pair<int, int>> cases{{900, 0}, {580, 0}, {579, 1}, {480, 1}, {479, 2}, {400, 2}, {340, 3},
                                               {280, 4}, {220, 5}, {160, 6}, {159, 7}, {0, 7}};
        for (const auto &[width, level] : cases)
            QCOMPARE(ReadingPane::replyBarLevel(width), level);
        // Every entry is an icon at 159 px; the AI entry keeps its label at 160.
        Fixture f;
        QTRY_VERIFY(!f.pane->replyEntries().isEmpty());
        for (const QVariant &entry : f.pane->replyEntries()) {
            if (entry.toMap().value("kind") != "none")
                QVERIFY(entry.toMap().value("iconFrom").toInt() <= 7);
        }
        // An entry turns into an icon once the level reaches its iconFrom; with 7 the first entry
        // keeps its label through level 6.
        QCOMPARE(f.pane->replyEntries().first().toMap().value("iconFrom").toInt(), 7);
    }

    void openByIdThatDoesNotExist()
    {
        Fixture f;
        f.answers.insert("GET /emails/404", FakeAnswer{404, R"({"detail": "Not found"})", "application/json", "Not Found"});
        // An id that comes from a route opens with no list row behind it, so a 404 can only be
        // shown as a toast.
        f.inbox->openRouteId("404");
        QTRY_VERIFY(f.toastTitles().contains("E-mail ikke fundet"));
    }
};

// The pane is tested without a GUI application; QTEST_GUILESS_MAIN runs the slots under a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestEmailPane)
#include "tst_email_pane.moc"
