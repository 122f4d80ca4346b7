// The command bridge's argument checking and the host's immediate commands.

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "app/host.h"
#include "bridge.h"
#include "app/webengine.h"
#include "commands/downloads.h"
#include "menus/menutexts.h"
#include "platform/test/testplatform.h"
#include "testhost.h"

using namespace velko;

namespace {

// Runs a bridge call to completion; every command here answers without the event loop,
// the asynchronous ones within a few turns of it.
BridgeResult call(Bridge *bridge, const QString &name, const QJsonObject &args)
{
    // The result lives on this stack frame, and the lambda writes it by reference; passing the
    // bridge as the context object ties the connection to the bridge's lifetime.
    std::optional<BridgeResult> result;
    // The wait's own boolean is dropped because an empty optional after the 5000 ms limit is
    // already turned into a failure below.
    QCoro::connect(bridge->invoke(name, args), bridge, [&](const BridgeResult &r) { result = r; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 5000);
    // A call that never answers becomes an ordinary failed result with the error "no answer", so a
    // test reports it instead of crashing on an empty optional.
    return result.value_or(BridgeResult::failure(QStringLiteral("no answer")));
}

// JSON written with single quotes, to keep the tables readable.
QJsonObject parse(QByteArray json)
{
    // The bytes arrive by value, so replacing every single quote with a double quote edits only
    // this copy; a value cannot contain an apostrophe. Text that is not a JSON object parses to an
    // empty object, which then reaches the command as "no arguments".
    return QJsonDocument::fromJson(json.replace('\'', '"')).object();
}

} // namespace

// Each test gets a fresh host and an empty downloads folder, so files saved by one test never
// clash with the names checked by the next.
class TestBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A new temporary folder replaces the previous one, and the old folder is deleted with its
        // files; each test starts with an empty downloads folder.
        m_downloads = std::make_unique<QTemporaryDir>();
        // The helper fills the two recorder pointers, and the tests later read what the host asked
        // the desktop and the appearance layer to do.
        HostOptions options = test::quietHostOptions(&m_opener, &m_appearance);
        const QString folder = m_downloads->path();
        // The path is copied into the lambda so the resolver does not depend on this local
        // variable after init returns.
        options.downloadsFolder = [folder] { return folder; };
        m_host = std::make_unique<Host>(std::move(options));
        // The test treats start() returning no value as a successful start.
        QVERIFY(!m_host->start().has_value());
    }
    // Destroying the host after each test stops its work before the next init swaps the temporary
    // folder.
    void cleanup() { m_host.reset(); }

    void argumentChecking_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("args");
        // An empty expected argument marks a row that must be accepted; otherwise the error must
        // name both the command and this argument.
        QTest::addColumn<QString>("argument"); // empty: accepted

        QTest::newRow("missing text") << "update_tray_stats" << QByteArray("{'emailsLabel':'a','draftsLabel':'b'}") << "agentsLabel";
        QTest::newRow("number for text") << "update_tray_stats" << QByteArray("{'emailsLabel':1,'draftsLabel':'b','agentsLabel':'c'}") << "emailsLabel";
        QTest::newRow("null for text") << "save_file_to_downloads" << QByteArray("{'filename':null,'data':[]}") << "filename";
        QTest::newRow("data missing") << "save_file_to_downloads" << QByteArray("{'filename':'a'}") << "data";
        // These rows fix the rule for data: it must be an array whose elements are whole numbers
        // from 0 to 255, so 256, -1, 1.5, the text '1' and a bare string are each refused.
        QTest::newRow("data 256") << "save_file_to_downloads" << QByteArray("{'filename':'a','data':[1,256]}") << "data";
        QTest::newRow("data -1") << "save_file_to_downloads" << QByteArray("{'filename':'a','data':[-1]}") << "data";
        QTest::newRow("data 1.5") << "save_file_to_downloads" << QByteArray("{'filename':'a','data':[1.5]}") << "data";
        QTest::newRow("data text element") << "save_file_to_downloads" << QByteArray("{'filename':'a','data':['1']}") << "data";
        QTest::newRow("data not array") << "save_file_to_downloads" << QByteArray("{'filename':'a','data':'hi'}") << "data";
        QTest::newRow("record not object") << "set_menu_texts" << QByteArray("{'texts':'x'}") << "texts";
        QTest::newRow("theme number") << "set_app_appearance" << QByteArray("{'theme':1}") << "theme";
        // A null theme is allowed, while a number for the theme is refused; extra unknown keys are
        // ignored.
        QTest::newRow("theme null accepted") << "set_app_appearance" << QByteArray("{'theme':null}") << "";
        QTest::newRow("extra arguments ignored") << "update_tray_stats" << QByteArray("{'emailsLabel':'a','draftsLabel':'b','agentsLabel':'c','x':1}") << "";
        // The argument with may be left out, but when it is present it must be text.
        QTest::newRow("with omitted") << "open_with_system" << QByteArray("{'path':'https://example.com'}") << "";
        QTest::newRow("with number") << "open_with_system" << QByteArray("{'path':'https://example.com','with':3}") << "with";
    }
    void argumentChecking()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, args);
        QFETCH(QString, argument);
        const BridgeResult result = call(m_host->bridge(), command, parse(args));
        if (argument.isEmpty()) {
            QVERIFY2(result.ok, qPrintable(result.error));
            return;
        }
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(command) && result.error.contains(argument), qPrintable(result.error));
        // A rejected call runs nothing: no file, nothing opened.
        QVERIFY(QDir(m_downloads->path()).isEmpty());
        QVERIFY(m_opener->calls.isEmpty());
    }

    void recordFieldsAreChecked()
    {
        QJsonObject texts;
        // The test gives every known field a text value, so the only possible reason for refusal
        // is the extra key, and that key must be ignored.
        for (const QString &field : MenuTexts::fieldNames())
            texts.insert(field, field.toUpper());
        texts.insert(QStringLiteral("unknownExtra"), 5);
        QVERIFY(call(m_host->bridge(), QStringLiteral("set_menu_texts"), {{QStringLiteral("texts"), texts}}).ok);

        // Setting help to a number makes the record wrong only there, and the error must name that
        // key.
        texts.insert(QStringLiteral("help"), 7);
        const BridgeResult wrongType = call(m_host->bridge(), QStringLiteral("set_menu_texts"), {{QStringLiteral("texts"), texts}});
        QVERIFY(!wrongType.ok);
        QVERIFY(wrongType.error.contains(QLatin1String("help")));
    }

    void unknownCommandIsRejected()
    {
        // The command name is not registered with the bridge, so the bridge must refuse it and
        // echo the name back in the error.
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("open_auth_session"), {});
        QVERIFY(!result.ok);
        QVERIFY(result.error.contains(QLatin1String("open_auth_session")));
    }

    void versionIsTheApplicationVersion()
    {
        // The version is set for the whole process, and the answer must reflect it at call time,
        // so the command reads it at call time.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3"));
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("get_app_version"), {});
        QCOMPARE(result.value.toString(), QStringLiteral("1.0.3"));
    }

    void fileNaming_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("saved");

        QTest::newRow("free name") << QStringList{} << "report.pdf" << "report.pdf";
        // The suffix is inserted before the last extension and counts from 2, skipping each taken
        // number: with a.txt and a (2).txt present, the next save is a (3).txt.
        QTest::newRow("second") << QStringList{"report.pdf"} << "report.pdf" << "report (2).pdf";
        QTest::newRow("third") << QStringList{"a.txt", "a (2).txt"} << "a.txt" << "a (3).txt";
        QTest::newRow("no extension") << QStringList{"notes"} << "notes" << "notes (2)";
        QTest::newRow("double extension") << QStringList{"archive.tar.gz"} << "archive.tar.gz" << "archive.tar (2).gz";
        // A leading dot does not count as an extension, so .env gets its suffix at the end. A
        // trailing dot is dropped, and the existing notes. then yields notes (2).
        QTest::newRow("dot file") << QStringList{".env"} << ".env" << ".env (2)";
        QTest::newRow("trailing dot") << QStringList{"notes."} << "notes." << "notes (2)";
        // Only the last path component is kept, so folder parts, whether relative or absolute,
        // never place the file outside the downloads folder.
        QTest::newRow("parent path") << QStringList{} << "../x.txt" << "x.txt";
        QTest::newRow("absolute path") << QStringList{} << "/etc/passwd" << "passwd";
        // A name that reduces to nothing usable falls back to file. In the last row, "." falls
        // back to file, which is taken, so the result is file (2).
        QTest::newRow("empty name") << QStringList{} << "" << "file";
        QTest::newRow("dot dot") << QStringList{} << ".." << "file";
        QTest::newRow("folder only") << QStringList{} << "sub/" << "file";
        QTest::newRow("taken file") << QStringList{"file"} << "." << "file (2)";
    }
    void fileNaming()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, requested);
        QFETCH(QString, saved);
        QDir dir(m_downloads->path());
        for (const QString &name : existing) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each pre-existing file holds old, so the test can prove later that the save
            // overwrote none of them.
            f.write("old");
        }
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("save_file_to_downloads"),
                                         {{QStringLiteral("filename"), requested}, {QStringLiteral("data"), QJsonArray{104, 105}}});
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value.toString(), dir.filePath(saved));
        QFile file(dir.filePath(saved));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("hi"));
        // Files that were there stay untouched.
        for (const QString &name : existing) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
        QCOMPARE(m_opener->calls.size(), 1);
        // The opener records each call as a kind, a space and the path, so the ending pins the
        // exact saved path whatever the kind.
        QVERIFY(m_opener->calls.first().endsWith(u' ' + dir.filePath(saved)));
    }

    void emptyDataMakesEmptyFile()
    {
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("save_file_to_downloads"),
                                         parse("{'filename':'empty.bin','data':[]}"));
        QVERIFY(result.ok);
        // An empty data array is valid, and the call still creates the file with size zero.
        QCOMPARE(QFileInfo(result.value.toString()).size(), 0);
    }

    void danglingLinkIsNeverFollowed()
    {
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("escaped.txt"));
        QDir dir(m_downloads->path());
        // The link points at a file that does not exist. Following the link would create
        // escaped.txt outside the downloads folder.
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("a.txt"))));
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("save_file_to_downloads"),
                                         parse("{'filename':'a.txt','data':[65]}"));
        QVERIFY(result.ok);
        // QFile::exists follows links, so a dangling link looks absent to it. The expectation here
        // is that the name still counts as taken and the save moves on to a (2).txt.
        QCOMPARE(result.value.toString(), dir.filePath(QStringLiteral("a (2).txt")));
        QVERIFY(!QFile::exists(target));
    }

    // Inside the process a file's bytes travel as they are; the JSON form of the diagnostic
    // mode reaches the same command and writes the same file.
    void bytesTravelAsTheyAre()
    {
        // Because 7 shares no factor with 256, the low byte of i*7 takes every value from 0 to 255
        // within each run of 256 i. For example, i=37 gives 259, which is stored as 3.
        QByteArray bytes(300000, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        std::optional<BridgeResult> result;
        // The third invoke argument carries raw byte arrays next to the JSON arguments, and the
        // command takes data from there without any array of numbers.
        QCoro::connect(m_host->bridge()->invoke(QStringLiteral("save_file_to_downloads"),
                                                {{QStringLiteral("filename"), QStringLiteral("a.bin")}},
                                                {{QStringLiteral("data"), bytes}}),
                       m_host->bridge(), [&](const BridgeResult &r) { result = r; });
        // Writing 300000 bytes may take a few event-loop turns, and QTRY_VERIFY polls until the
        // answer arrives or its default timeout passes.
        QTRY_VERIFY(result.has_value());
        QVERIFY2(result->ok, qPrintable(result->error));
        QFile saved(result->value.toString());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
        // The array form must give an identical file byte for byte, including 0 and 255.
        const BridgeResult viaJson = call(m_host->bridge(), QStringLiteral("save_file_to_downloads"),
                                          parse("{'filename':'b.bin','data':[0,255,7]}"));
        QVERIFY(viaJson.ok);
        QFile second(viaJson.value.toString());
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), QByteArray("\x00\xff\x07", 3));
        // Given as they are, bytes still need their name: a missing argument is refused.
        std::optional<BridgeResult> missing;
        // The raw bytes are filed under another key, so data is missing in both maps and the call
        // must name it.
        QCoro::connect(m_host->bridge()->invoke(QStringLiteral("save_file_to_downloads"),
                                                {{QStringLiteral("filename"), QStringLiteral("c.bin")}},
                                                {{QStringLiteral("other"), bytes}}),
                       m_host->bridge(), [&](const BridgeResult &r) { missing = r; });
        QTRY_VERIFY(missing.has_value());
        QVERIFY(!missing->ok);
        QVERIFY(missing->error.contains(u"data"));
    }

    void webEngineSandboxAsRoot_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QByteArray>("disable");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("turnedOff");
        // The sandbox is switched off only for root and only when neither the disable value nor a
        // --no-sandbox flag already does it; unrelated flags such as --disable-gpu do not count.
        QTest::newRow("root") << true << QByteArray() << QByteArray() << true;
        QTest::newRow("root, other flags") << true << QByteArray() << QByteArray("--disable-gpu") << true;
        QTest::newRow("root, already off by variable") << true << QByteArray("1") << QByteArray() << false;
        QTest::newRow("root, already off by flag") << true << QByteArray() << QByteArray("--no-sandbox") << false;
        QTest::newRow("user keeps the sandbox") << false << QByteArray() << QByteArray() << false;
    }
    void webEngineSandboxAsRoot()
    {
        QFETCH(bool, root);
        QFETCH(QByteArray, disable);
        QFETCH(QByteArray, flags);
        QFETCH(bool, turnedOff);
        // The pure function takes all three inputs as parameters, so each row runs without
        // touching the real user or environment.
        QCOMPARE(webEngineNeedsNoSandbox(root, disable, flags), turnedOff);
    }

    void onlyInertDocumentsAreOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opened");
        QTest::newRow("shell script") << "install.sh" << QByteArray("echo hi") << false;
        QTest::newRow("desktop entry") << "evil.desktop" << QByteArray("[Desktop Entry]") << false;
        QTest::newRow("desktop entry with trailing dot") << "launcher.desktop." << QByteArray("[Desktop Entry]") << false;
        // Trailing dots and spaces must not let a name pass as a harmless extension.
        QTest::newRow("trailing dots and spaces") << "evil.pdf . " << QByteArray("%PDF-1.7") << false;
        QTest::newRow("html with a script") << "faktura.html" << QByteArray("<script>alert(1)</script>") << false;
        QTest::newRow("svg") << "logo.svg" << QByteArray("<svg onload=x()>") << false;
        QTest::newRow("macOS command") << "run.command" << QByteArray("ls") << false;
        QTest::newRow("no extension") << "tool" << QByteArray("#!/bin/sh\nrm -rf ~") << false;
        // The leading bytes are checked against the extension, so content that does not match its
        // name is only revealed, never opened.
        QTest::newRow("ELF binary named pdf") << "invoice.pdf" << QByteArray("\x7f" "ELF\x02\x01") << false;
        QTest::newRow("markup named txt") << "notes.txt" << QByteArray("<html><script>x</script>") << false;
        QTest::newRow("launcher named txt") << "notes.txt" << QByteArray("[Desktop Entry]\nExec=x") << false;
        QTest::newRow("zip named pdf") << "invoice.pdf" << QByteArray("PK\x03\x04rest") << false;
        // Matching content and extension, in any letter case, are what allow the file to be
        // opened.
        QTest::newRow("pdf") << "invoice.pdf" << QByteArray("%PDF-1.7") << true;
        QTest::newRow("pdf in capitals") << "INVOICE.PDF" << QByteArray("%PDF-1.4") << true;
        QTest::newRow("png") << "photo.png" << QByteArray("\x89PNG\r\n\x1a\n....") << true;
        QTest::newRow("jpeg") << "photo.jpeg" << QByteArray("\xFF\xD8\xFF\xE0") << true;
        QTest::newRow("text") << "notes.txt" << QByteArray("hello") << true;
        QTest::newRow("word document") << "tilbud.docx" << QByteArray("PK\x03\x04....") << true;
        QTest::newRow("old excel sheet") << "budget.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") << true;
    }
    void onlyInertDocumentsAreOpened()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, opened);
        QJsonArray data;
        for (char c : content)
            data.append(int(static_cast<unsigned char>(c)));
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("save_file_to_downloads"),
                                         {{QStringLiteral("filename"), name}, {QStringLiteral("data"), data}});
        QVERIFY(result.ok);
        const QString path = result.value.toString();
        // Exactly one desktop call is expected either way: an opened file records file and the
        // path, and any other file records reveal and the path.
        QCOMPARE(m_opener->calls, QStringList{(opened ? QStringLiteral("file ") : QStringLiteral("reveal ")) + path});
        // Whatever the content, the saved file carries no execute permission for owner, group or
        // others.
        QVERIFY(!(QFileInfo(path).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
    }

    // Saved is saved: a desktop with nothing to open the file gets a log line, not a failure.
    void savedEvenWhenNothingOpensIt()
    {
        // With opens set to false the recording opener reports failure, and the save must still
        // succeed and keep the file.
        m_opener->opens = false;
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("save_file_to_downloads"),
                                         parse("{'filename':'kept.txt','data':[104,105]}"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value.toString(), QDir(m_downloads->path()).filePath(QStringLiteral("kept.txt")));
        QVERIFY(QFile::exists(result.value.toString()));
        // The single call shows the host tried once and did not retry or roll back.
        QCOMPARE(m_opener->calls.size(), 1);
    }

    void unresolvedDownloadsFolder()
    {
        // The host is rebuilt so the folder resolver can return an empty path; recorders are not
        // requested this time.
        m_host.reset();
        HostOptions options = test::quietHostOptions();
        options.downloadsFolder = [] { return QString(); };
        m_host = std::make_unique<Host>(std::move(options));
        QVERIFY(!m_host->start().has_value());
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("save_file_to_downloads"), parse("{'filename':'a','data':[1]}"));
        QVERIFY(!result.ok);
        // The fixed prefix of the error is what the test relies on; the part after the colon is
        // not checked.
        QVERIFY(result.error.startsWith(QLatin1String("Could not resolve Downloads directory: ")));
    }

    void openWithSystem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opened");
        // Accepted targets are http and https with a host, mailto and tel. Local files, local
        // paths, javascript, other schemes and a host-less https are refused.
        QTest::newRow("https") << "https://velko.example/help" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("mailto") << "mailto:anna@example.com?subject=Hej" << true;
        QTest::newRow("tel") << "tel:+4512345678" << true;
        // A mailto query asking for an attachment is refused whatever the case of the key, so both
        // attach and Attachment fail.
        QTest::newRow("mailto with attachment") << "mailto:a@example.com?attach=/home/u/.ssh/id_rsa" << false;
        QTest::newRow("mailto with Attachment") << "mailto:a@example.com?Attachment=%2Fetc%2Fpasswd" << false;
        QTest::newRow("local file url") << "file:///etc/passwd" << false;
        QTest::newRow("local path") << "/usr/bin/xterm" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "velko://oauth-callback" << false;
        QTest::newRow("https without host") << "https:///etc" << false;
    }
    void openWithSystem()
    {
        QFETCH(QString, path);
        QFETCH(bool, opened);
        const BridgeResult result = call(m_host->bridge(), QStringLiteral("open_with_system"),
                                         {{QStringLiteral("path"), path}, {QStringLiteral("with"), QStringLiteral("xterm")}});
        // Unlike a failed file open, a refused target is reported as a failed call, so ok must
        // match opened exactly.
        QCOMPARE(result.ok, opened);
        QCOMPARE(m_opener->calls.size(), opened ? 1 : 0);
        if (opened)
            QVERIFY(m_opener->calls.first().startsWith(QLatin1String("url ")));
    }

    void appearance()
    {
        // The host already recorded window calls while it started in init, so they are cleared to
        // compare only what these three calls add.
        m_appearance->calls.clear();
        QVERIFY(call(m_host->bridge(), QStringLiteral("set_app_appearance"), parse("{'theme':'dark'}")).ok);
        QVERIFY(call(m_host->bridge(), QStringLiteral("set_app_appearance"), parse("{'theme':null}")).ok);
        QVERIFY(!call(m_host->bridge(), QStringLiteral("set_app_appearance"), parse("{'theme':'blue'}")).ok);
        // A null theme is recorded as system, and the refused blue theme adds no entry.
        QCOMPARE(m_appearance->calls, (QStringList{QStringLiteral("app dark"), QStringLiteral("app system")}));
    }

    void setupRedrawsTitleBarInItsAppearance()
    {
        // Opposite first, then the real one 50 ms later.
        QCOMPARE(m_appearance->calls.value(0), QStringLiteral("window dark"));
        // QTRY_COMPARE keeps polling up to its default timeout, which covers the delayed second
        // redraw.
        QTRY_COMPARE(m_appearance->calls.value(1), QStringLiteral("window light"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_downloads;
    std::unique_ptr<Host> m_host;
    // Both recorders are filled by the test options helper in init and inspected after each call.
    RecordingOpener *m_opener = nullptr;
    RecordingAppearance *m_appearance = nullptr;
};

QTEST_MAIN(TestBridge)
#include "tst_bridge.moc"
