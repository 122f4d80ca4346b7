// The reply panel's rules that decide who gets a reply, what the recipient line says, how
// pre-analysis answers are written and which quick actions the suggestion row offers.

#include <QTest>

#include "replyrules.h"

using namespace velko::draft;

namespace {

// Joins type and address as "type:email", so both order and the to/cc split can be compared as
// plain strings.
QStringList addresses(const QList<ReplyRecipient> &list)
{
    QStringList out;
    for (const ReplyRecipient &r : list)
        out.append(r.type + ':' + r.email);
    return out;
}

QStringList actionsOf(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &v : list)
        out.append(v.toMap().value("action").toString());
    return out;
}

// The upper-cased name stands in as the label; the icon is empty unless given.
QVariantMap action(const QString &name, const QString &icon = {})
{
    return {{"action", name}, {"label", name.toUpper()}, {"icon", icon}};
}

} // namespace

class TestReplyRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recipients_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("cc");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("mode");

        // The user's own address in To is left out, leaving one recipient and the mode "reply".
        QTest::newRow("single sender") << "jens@holm.dk" << QStringList{"me@firm.dk"} << QStringList{} << "me@firm.dk"
                                       << QStringList{"to:jens@holm.dk"} << "reply";
        QTest::newRow("others on to and cc, own and sender left out, case-blind once")
            << "Jens@Holm.dk" << QStringList{"ME@firm.dk", "eva@x.dk", "jens@holm.dk"} << QStringList{"eva@X.dk", "bo@y.dk"}
            << "me@firm.dk" << QStringList{"to:Jens@Holm.dk", "to:eva@x.dk", "cc:bo@y.dk"} << "reply_all";
        // The newest mail of a thread is often the user's own: answering it writes to the
        // people it went to, never to the user.
        QTest::newRow("own message answers its recipients")
            << "me@firm.dk" << QStringList{"jens@holm.dk"} << QStringList{"eva@x.dk"} << "Me@Firm.dk"
            << QStringList{"to:jens@holm.dk", "cc:eva@x.dk"} << "reply_all";
        // With an empty own address nothing is filtered, so sender and To both stay and the mode
        // is "reply_all".
        QTest::newRow("unknown own mailbox keeps everyone") << "a@b.dk" << QStringList{"c@d.dk"} << QStringList{} << ""
                                                            << QStringList{"to:a@b.dk", "to:c@d.dk"} << "reply_all";
        // Empty and whitespace-only addresses are dropped from To and CC.
        QTest::newRow("blank addresses dropped") << "a@b.dk" << QStringList{" ", ""} << QStringList{""} << "me@x.dk"
                                                 << QStringList{"to:a@b.dk"} << "reply";
    }
    void recipients()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, to);
        QFETCH(QStringList, cc);
        QFETCH(QString, own);
        QFETCH(QStringList, expected);
        QFETCH(QString, mode);
        const QList<ReplyRecipient> list = replyRecipients({from, "Name", to, cc}, own);
        QCOMPARE(addresses(list), expected);
        // In these rows one recipient gives "reply" and more than one gives "reply_all".
        QCOMPARE(defaultReplyMode(list), mode);
    }

    void recipientsLabel_data()
    {
        QTest::addColumn<int>("toCount");
        QTest::addColumn<int>("ccCount");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        // In reply mode only the first recipient is named, whatever the total count.
        QTest::newRow("reply names the first") << 3 << 1 << "reply" << "Person 1";
        // p3 has a blank name, so its address is shown; the padded names of the others are
        // trimmed.
        QTest::newRow("all of up to three") << 3 << 0 << "reply_all" << "Person 1, Person 2, p3@x.dk";
        // Seven entries: two To names are shown, "+ 3" counts the remaining To entries and the CC
        // entries are counted apart.
        QTest::newRow("more than three, with cc") << 5 << 2 << "reply_all" << "Person 1, Person 2 + 3 (CC: 2)";
        // With no To entries the CC entries are listed by address, and the CC count is still
        // added.
        QTest::newRow("only cc entries count as the list") << 0 << 2 << "reply_all" << "cc1@x.dk, cc2@x.dk (CC: 2)";
        QTest::newRow("nobody: the fallback") << 0 << 0 << "reply_all" << "fallback@x.dk";
    }
    void recipientsLabel()
    {
        QFETCH(int, toCount);
        QFETCH(int, ccCount);
        QFETCH(QString, mode);
        QFETCH(QString, expected);
        QList<ReplyRecipient> list;
        // The third To entry gets a whitespace-only name, which makes the label fall back to its
        // address.
        for (int i = 1; i <= toCount; ++i)
            list.append({QString("p%1@x.dk").arg(i), i == 3 ? QString("  ") : QString(" Person %1 ").arg(i), "to"});
        for (int i = 1; i <= ccCount; ++i)
            list.append({QString("cc%1@x.dk").arg(i), QString(), "cc"});
        QCOMPARE(velko::draft::recipientsLabel(list, mode, "fallback@x.dk"), expected);
    }

    void clarificationAnswers()
    {
        // A question with an empty answer is left out, and each kept pair becomes "- question:
        // answer".
        const QString lines = clarificationLines({{"Hvilken pris?", "5000 kr"}, {"Gyldighed?", ""}, {"Levering?", "Uge 12"}});
        QCOMPARE(lines, QString("- Hvilken pris?: 5000 kr\n- Levering?: Uge 12"));
        // The notes are trimmed and the answers follow a blank line and the heading "Yderliger
        // info:".
        QCOMPARE(notesWithAnswers("  Tilbud ", lines),
                 QString("Tilbud\n\nYderliger info:\n- Hvilken pris?: 5000 kr\n- Levering?: Uge 12"));
        // With no answers only the trimmed notes come back, with no heading.
        QCOMPARE(notesWithAnswers(" Tilbud ", QString()), QString("Tilbud"));
    }

    void furtherQuickActions()
    {
        // "__auto__" is not expected in either result below.
        const QVariantList actions{action("thanks"),
                                   action("reply_from_notes"),
                                   action("document_search"),
                                   action("faq"),           // covered by the FAQ entry
                                   action("website_info"),
                                   action("schedule_meeting_response"),
                                   action("deal_info"),
                                   action("calendar_thing", "calendar"), // covered by its icon
                                   action("confirm"),
                                   action("__auto__")};
        // Tools first in their fixed order, then plain suggestions as they came, notes last.
        QCOMPARE(actionsOf(velko::draft::furtherQuickActions(actions, {0.9, 0.5, true})),
                 (QStringList{"schedule_meeting_response", "document_search", "website_info", "thanks", "deal_info", "confirm"}));
        // A knowledge action under 0.3 is dropped; without the CRM no deal action; notes at the end.
        QCOMPARE(actionsOf(velko::draft::furtherQuickActions(actions, {0.9, 0.2, false})),
                 (QStringList{"schedule_meeting_response", "website_info", "thanks", "confirm", "reply_from_notes"}));
        // An empty action list falls back to a single "reply" action.
        QCOMPARE(actionsOf(velko::draft::furtherQuickActions({}, {})), QStringList{"reply"});
        // The fallback applies only to empty input: a list holding only a covered action gives an
        // empty result.
        QCOMPARE(actionsOf(velko::draft::furtherQuickActions({action("faq")}, {})), QStringList{});
    }

    void rowLevelsAndSaveText()
    {
        // 480 and above give level 0; the level rises as the width shrinks, with 340 still 1, 220
        // still 2 and 219 already 3.
        QCOMPARE(suggestionRowLevel(480), 0);
        QCOMPARE(suggestionRowLevel(479), 1);
        QCOMPARE(suggestionRowLevel(340), 1);
        QCOMPARE(suggestionRowLevel(220), 2);
        QCOMPARE(suggestionRowLevel(219), 3);
        // Generic server errors, in English or in Danish, and an empty message are replaced by the
        // fallback; a specific message is passed through unchanged.
        QCOMPARE(saveFailureText("Internal Server Error", "fallback"), QString("fallback"));
        QCOMPARE(saveFailureText("Fejl på serveren", "fallback"), QString("fallback"));
        QCOMPARE(saveFailureText("Mailen findes ikke", "fallback"), QString("Mailen findes ikke"));
        QCOMPARE(saveFailureText("", "fallback"), QString("fallback"));
    }
};

// A QCoreApplication is enough, because these rules use no widgets.
QTEST_GUILESS_MAIN(TestReplyRules)
#include "tst_draft_replyrules.moc"
