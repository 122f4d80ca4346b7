// Sections of a draft: the split, the join, replacing and deleting one, the context sent
// with a section operation, and streamed section text that must stay one section.

#include <QTest>

#include "draftsections.h"

using namespace velko::draft;

class TestDraftSections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one") << "  Hej Bo,\nTak.  " << QStringList{"Hej Bo,\nTak."};
        // Any run of two or more newlines ends a section, while a single newline stays inside one.
        QTest::newRow("runs of two or more") << "a\n\nb\n\n\n\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("single breaks stay") << "a\nb\n\nc" << QStringList{"a\nb", "c"};
        // Blank lines at the start and end produce no empty sections.
        QTest::newRow("outer blank lines") << "\n\n\na\n\nb\n\n\n" << QStringList{"a", "b"};
        // A piece holding only spaces is dropped rather than kept as an empty section.
        QTest::newRow("blank-only piece dropped") << "a\n\n  \n\nb" << QStringList{"a", "b"};
        // CRLF line ends split the same way as plain newlines.
        QTest::newRow("CRLF") << "a\r\n\r\nb" << QStringList{"a", "b"};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sections);
        QCOMPARE(splitSections(text), sections);
        // Joining and splitting again returns the same sections, so joinSections separates with a
        // run that splitSections recognises.
        QCOMPARE(splitSections(joinSections(sections)), sections);
    }

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // The replacement is trimmed, and the whole text is rejoined. The three-newline gap before
        // "c" therefore comes back as a single blank line.
        QTest::newRow("middle, trimmed") << "a\n\nb\n\n\nc" << 1 << "  B\n" << "a\n\nB\n\nc";
        QTest::newRow("first") << "a\n\nb" << 0 << "A" << "A\n\nb";
        QTest::newRow("last") << "a\n\nb" << 1 << "B1\nB2" << "a\n\nB1\nB2";
        // An index outside 0..count-1 returns the text unchanged.
        QTest::newRow("out of range") << "a\n\nb" << 2 << "x" << "a\n\nb";
        QTest::newRow("negative") << "a\n\nb" << -1 << "x" << "a\n\nb";
    }
    void replace()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QCOMPARE(replaceSection(text, index, replacement), expected);
    }

    void remove_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("deletable"); // whether the panel offers the bin at all
        // canDeleteSection depends only on the text. The out-of-range row is still deletable
        // because its text has two sections, even though that call returns the text unchanged.
        QTest::newRow("middle of three") << "a\n\nb\n\nc" << 1 << "a\n\nc" << true;
        QTest::newRow("one section cannot go") << "only\none" << 0 << "only\none" << false;
        // Trailing blank lines add no second section, so deletion is refused and the text comes
        // back untouched, blank lines included.
        QTest::newRow("trailing blank lines are no section") << "only\n\n\n" << 0 << "only\n\n\n" << false;
        QTest::newRow("out of range") << "a\n\nb" << 5 << "a\n\nb" << true;
    }
    void remove()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, expected);
        QFETCH(bool, deletable);
        QCOMPARE(deleteSection(text, index), expected);
        QCOMPARE(canDeleteSection(text), deletable);
    }

    void context_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("expected"); // before, after, old section; empty: invalid
        // before and after are rebuilt from sections joined with one blank line. The four newlines
        // between b and c do not reach the context, which yields "c\n\nd".
        QTest::newRow("middle") << "a\n\nb\n\n\n\nc\n\nd" << 1 << QStringList{"a", "c\n\nd", "b"};
        // Edge sections get an empty before or after string.
        QTest::newRow("first") << "a\n\nb" << 0 << QStringList{"", "b", "a"};
        QTest::newRow("last") << "a\n\nb\n\nc" << 2 << QStringList{"a\n\nb", "", "c"};
        // Index 1 in a one-section text gives an invalid context, and its other fields are not
        // compared.
        QTest::newRow("none") << "a" << 1 << QStringList();
    }
    void context()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QStringList, expected);
        const SectionContext context = sectionContext(text, index);
        QCOMPARE(context.valid, !expected.isEmpty());
        if (context.valid)
            QCOMPARE((QStringList{context.before, context.after, context.oldSection}), expected);
    }

    // A regenerated middle section streaming two paragraphs stays one section of three.
    void streamedSectionStaysOneSection_data()
    {
        QTest::addColumn<QString>("streamed");
        QTest::addColumn<QString>("shown");
        // A blank line between paragraphs collapses to one newline, so the streamed text cannot
        // split the section.
        QTest::newRow("blank line") << "First.\n\nSecond." << "First.\nSecond.";
        // Whitespace-only lines inside a run collapse as well. A single trailing newline is kept
        // as it is.
        QTest::newRow("long run with blanks") << "First.\n \n\t\n\nSecond.\n" << "First.\nSecond.\n";
        QTest::newRow("single break kept") << "First.\nSecond." << "First.\nSecond.";
    }
    void streamedSectionStaysOneSection()
    {
        QFETCH(QString, streamed);
        QFETCH(QString, shown);
        QCOMPARE(collapseBlankLines(streamed), shown);
        // After collapsing, replacing the middle section still leaves three sections.
        const QString text = replaceSection("Hej Bo,\n\nold\n\nMvh", 1, collapseBlankLines(streamed));
        QCOMPARE(splitSections(text).size(), 3);
    }
};

QTEST_APPLESS_MAIN(TestDraftSections)
#include "tst_draft_sections.moc"
