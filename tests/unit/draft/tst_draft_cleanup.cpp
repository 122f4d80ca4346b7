// The clean-up of model output: each rule removes the chatter it is meant for, and the
// user's own text that merely looks like it survives unchanged.

#include <QTest>

#include "textcleanup.h"

using namespace velko::draft;

// Each data function fills input and expected columns, and its test slot only calls check, which
// compares cleanDraftText against the expected text.
class TestDraftCleanup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleansChatter_data();
    void cleansChatter() { check(); }
    void keepsUserText_data();
    void keepsUserText() { check(); }
    void lineEndsAndTrim_data();
    void lineEndsAndTrim() { check(); }

private:
    // Has to run first in each data function, because QTest requires every column to be declared
    // before newRow adds a row.
    static void columns()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
    }
    // QFETCH only works inside a test slot whose data function declared these two columns, so this
    // is called from those slots alone.
    static void check()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(cleanDraftText(input), expected);
    }
};

void TestDraftCleanup::cleansChatter_data()
{
    // Rows are grouped by cleanup rule, each with a Danish and an English form where both exist.
    columns();
    // 1. Parenthesised notes
    QTest::newRow("note in parentheses") << "Hej Anna,\n\nVi ses i morgen. (Note: I kept the tone friendly.)\n\nMvh\nBo"
                                         << "Hej Anna,\n\nVi ses i morgen. \n\nMvh\nBo";
    // The note is matched whatever its case, and only the parenthesis goes, so the space before it
    // stays: "dag ." keeps its gap.
    QTest::newRow("Danish note, any case") << "Tak for i dag (bemærk: tonen er uændret)." << "Tak for i dag .";
    // Both spaces around the removed note remain, giving two spaces between the words.
    QTest::newRow("translator's note") << "Hello (Translator's note: formal register) there" << "Hello  there";
    // 2. Remarks about the rewriting
    QTest::newRow("English remark") << "Tak for mødet.\n\n(I have kept the same polite tone as the original.)"
                                    << "Tak for mødet.";
    // The space left before the removed remark at the end disappears in the final trim, leaving
    // "fredag." bare.
    QTest::newRow("Danish remark") << "Vi leverer fredag. (Jeg har bevaret den originale længde og tone)"
                                   << "Vi leverer fredag.";
    // Only the innermost parenthesis holding the remark is removed; the outer one stays with its
    // space before the closing bracket.
    QTest::newRow("innermost parenthesis") << "Se (bilag (this version keeps the facts unchanged)) nu"
                                           << "Se (bilag ) nu";
    // 3. The trailing note
    QTest::newRow("trailing note paragraph") << "Hej Bo,\n\nHer er tilbuddet.\n\nMvh\nAnna\n\nNote: I kept it short.\n"
                                             << "Hej Bo,\n\nHer er tilbuddet.\n\nMvh\nAnna";
    // A "---" rule line just before the trailing note is removed with it.
    QTest::newRow("trailing note after a rule") << "Hej Bo,\n\nTak.\n---\nBemærk: Jeg har forkortet teksten."
                                                << "Hej Bo,\n\nTak.";
    // 4. Lead-in lines
    QTest::newRow("English lead-in") << "Here is the rewritten version:\n\nHi Anna,\n\nThanks." << "Hi Anna,\n\nThanks.";
    // Blank lines before the lead-in and a no-break space inside it do not stop the match, and the
    // lead-in may end with " -" instead of a colon.
    QTest::newRow("lead-in after blank lines, no-break space")
        << "\n\nHere is\u00A0the new draft -\nHi" << "Hi";
    QTest::newRow("Danish lead-in") << "Her er min mail:\n\nHej Bo" << "Hej Bo";
    // A long lead-in that ends in a colon is still removed as one whole line.
    QTest::newRow("long Danish lead-in")
        << "Her er den omskrevne version af din mail med de ønskede ændringer:\nHej Bo" << "Hej Bo";
    QTest::newRow("Nedenfor finder du") << "Nedenfor finder du den omskrevne tekst:\n\nHej" << "Hej";
    // 5. Eager openers
    QTest::newRow("Sure, here") << "Sure! Here's the rephrased paragraph:\n\nWe ship on Monday." << "We ship on Monday.";
    QTest::newRow("Selvfølgelig, her") << "Selvfølgelig! Her er den omskrevne mail:\n\nHej Bo" << "Hej Bo";
    // The opener is removed to the end of its line even though nothing follows the colon on that
    // line.
    QTest::newRow("Klart, jeg") << "Klart, jeg har omskrevet afsnittet:\nVi ses." << "Vi ses.";
    // This opener ends in a full stop rather than a colon and is still removed.
    QTest::newRow("Certainly, I") << "Certainly, I rewrote the paragraph.\n\nDear Bo" << "Dear Bo";
    // 6. Keyword blocks with a list
    QTest::newRow("keyword list before greeting") << "Søgeord:\n- regnskab\n- bogføring\n\nHej Bo,\n\nTak."
                                                  << "Hej Bo,\n\nTak.";
    // A bold heading with "*" bullets, followed by a rule line, is removed as one block.
    QTest::newRow("bold keyword list with rule")
        << "**Website search keywords:**\n* seo\n* ads\n---\n\nHi Bo" << "Hi Bo";
    // 7. Keyword lines
    QTest::newRow("keyword line keeps the next line") << "Hej Bo,\n\nSøgeord: regnskab, bogføring\nMvh Anna"
                                                      << "Hej Bo,\n\nMvh Anna";
    // Upper-case letters, including Ø, still match the keyword line.
    QTest::newRow("upper-case Danish keyword") << "SØGEORD TIL HJEMMESIDE: åbningstider\nHej" << "Hej";
    // 8. A bare keyword heading
    QTest::newRow("heading, then greeting") << "Søgeord:\n\nHej Bo,\n\nTak." << "Hej Bo,\n\nTak.";
    // A heading with no colon is removed when it stands alone on its line.
    QTest::newRow("heading without colon") << "Search keywords for website\nHej" << "Hej";
    // 9. Tool markers
    QTest::newRow("tool marker") << "Hej Bo,\n\n[search_faq tool: åbningstider]\n\nVi har åbent 9-17."
                                 << "Hej Bo,\n\nVi har åbent 9-17.";
    // The indented, bold marker line is dropped, and the single line breaks around it come out as
    // one paragraph break.
    QTest::newRow("indented bold marker") << "Tak.\n  *[check_calendar tool]*  \nVi ses" << "Tak.\n\nVi ses";
    // 10. The subject line
    QTest::newRow("Danish subject") << "Emne: Tilbud\n\nHej Bo" << "Hej Bo";
    QTest::newRow("subject in capitals") << "SUBJECT: Offer\nHi" << "Hi";
    // An empty subject line is removed without treating the greeting below it as the subject.
    QTest::newRow("empty subject keeps the greeting") << "Emne:\n\nHej Bo,\nTak." << "Hej Bo,\nTak.";
    // When the input holds nothing but chatter, the result is the empty string.
    QTest::newRow("only chatter") << "Here is the rewritten version:\n\n(Note: nothing else)\n\n" << "";
}

void TestDraftCleanup::keepsUserText_data()
{
    columns();
    // Writes the input as its own expected value, so every row here asserts that the text comes
    // back unchanged.
    const auto same = [](const char *name, const QString &text) { QTest::newRow(name) << text << text; };
    // An opener inside the body, not at the top of the text, is kept.
    same("opener in the body", "Hej Bo,\n\nSelvfølgelig, jeg sender den nye version i morgen.\n\nMvh Anna");
    // "Ida" starts with I, but the opener rule needs "I" as a whole word.
    same("I must be a word", "Sure, Ida sends the new version tomorrow.");
    // The opener rule does not match a lower-case "i".
    same("i is not I", "Certainly, it is the version we agreed.");
    // A note marker in the middle paragraph is not a trailing note.
    same("NB in the middle", "Hej Bo,\n\nNB: husk kontrakten til mødet.\n\nMvh\nAnna");
    // The trailing-note rule needs the note as a paragraph of its own; a last line attached to a
    // paragraph stays.
    same("Obs as the last line of a paragraph", "Hej Bo,\n\nVi ses.\nObs: kontoret lukker kl. 15");
    same("keyword as a word part", "Søgeordsoptimering er inkluderet i pakken.");
    same("keyword part in the body", "Hej Bo,\n\nSøgeordsanalyse følger.\n\nMvh Anna");
    // A parenthesis that spans a paragraph break is not treated as a note.
    same("note across paragraphs", "Hej (NB: se bilag\n\nMere tekst her) slut");
    same("unclosed remark", "Hej (rephrased but never closed\n\nVi ses)");
    // A remark of a single word is too short to count as chatter.
    same("short remark", "Vi ses (rephrased).");
    same("lead-in words later on", "Hej Bo,\n\nHer er den nye version.\n\nMvh");
    // Lead-in words followed by more text on the same line are ordinary text.
    same("lead-in words with more text", "Here is the revised draft of the contract.");
    same("subject later on", "Hej Bo,\n\nEmne: budget\nMvh");
    // A tool marker is only removed when it fills its whole line.
    same("marker not alone on its line", "Se [search_faq tool] for svar");
}

void TestDraftCleanup::lineEndsAndTrim_data()
{
    columns();
    // Runs of three or more line breaks collapse to exactly two, while a break pair that is
    // already two stays as it is.
    QTest::newRow("three or more breaks become two") << "a\n\n\n\nb\n\n\nc\n\nd" << "a\n\nb\n\nc\n\nd";
    // CR LF and a lone CR are both turned into LF before the runs collapse.
    QTest::newRow("CRLF and CR") << "Hej\r\n\r\n\r\nBo\rTak" << "Hej\n\nBo\nTak";
    // U+2028 counts as a line break, so "Emne: x" becomes a subject line of its own and is
    // removed.
    QTest::newRow("Unicode line separators") << QString::fromUtf8("Emne: x\u2028Hej") << "Hej";
    // A byte-order mark, a no-break space and an ideographic space are all trimmed at the ends
    // along with ordinary whitespace.
    QTest::newRow("JavaScript blanks trimmed") << QString::fromUtf8("\uFEFF\u00A0 Hej \u3000\n") << "Hej";
}

// No application object is created, because cleanDraftText needs no event loop.
QTEST_APPLESS_MAIN(TestDraftCleanup)
#include "tst_draft_cleanup.moc"
