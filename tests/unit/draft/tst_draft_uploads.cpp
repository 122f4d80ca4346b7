// Attachment uploads: the 25 MB limit with its message, temporary ids while uploading, the
// service's id afterwards, failures, and removal that deletes at the service only what the
// service holds — including an upload removed while it was still in flight.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "awaittask.h"
#include "fakenetwork.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "uploadlist.h"

using namespace velko;
using namespace velko::draft;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// Each test builds its own fixture. Members are initialised in declaration order, so the client
// can take the two stores, `api` can take the client, `uploads` can take `api`, and the spy can
// watch `uploads`. Moving a member above one it depends on would hand it an object that does not
// exist yet.
struct Fixture
{
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl(QStringLiteral("https://api.example.test/api")), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    UploadList uploads{api};
    QSignalSpy failures{&uploads, &UploadList::failed};
    // Counts successful upload answers. Only the success path raises it, so the first successful
    // upload is "att-1" and the second is "att-2", even when a failed upload came between them.
    int next = 0;
    // Passed as the delay of every upload answer, so a test can see the uploading state before the
    // answer arrives.
    int uploadDelayMs = 50;
    // When set, every request except a DELETE answers 500.
    bool uploadFails = false;

    Fixture()
    {
        // Has to happen before any request, or the client would not use the recorded fake network.
        client.setNetworkAccessManager(&network);
        // Stores an access token under the TOKEN key before any request is made.
        test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("access-1")));
        // DELETEs are answered first and always succeed, whatever `uploadFails` says. Every other
        // request is treated as an upload.
        network.respond = [this](const RecordedRequest &request) {
            if (request.method == "DELETE")
                return FakeAnswer{200, "{}"};
            if (uploadFails)
                return FakeAnswer{500, R"({"detail":"disk full"})", "application/json", "Error", uploadDelayMs};
            ++next;
            // For example, the third successful upload answers
            // {"attachment_id":"att-3","filename":"stored-3.pdf","size":1234}.
            const QByteArray answer = R"({"attachment_id":"att-)" + QByteArray::number(next)
                                      + R"(","filename":"stored-)" + QByteArray::number(next) + R"(.pdf","size":1234})";
            return FakeAnswer{200, answer, "application/json", "OK", uploadDelayMs};
        };
    }
    // The destructor body runs before the members are destroyed, so the client shuts down while
    // the network and stores still exist.
    ~Fixture() { client.shutdown(); }

    // Gives each recorded request as its `line()`, in the order it was sent, so tests can compare
    // the order of requests.
    QStringList lines() const
    {
        QStringList list;
        for (const RecordedRequest &request : network.requests)
            list << request.line();
        return list;
    }
    // The declared size is passed on its own and is not taken from the eight bytes of data. This
    // lets tests pick the size without building a large buffer.
    void add(const QString &name, qint64 size = 10)
    {
        UploadFile file;
        file.name = name;
        file.data = "%PDF-1.4";
        uploads.upload(file, size);
    }
};

} // namespace

class TestDraftUploads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows around the limit: 25 × 1024 × 1024 = 26214400 bytes is accepted, 26214401 bytes is
    // rejected, and 26 × 1024 × 1024 = 27262976 bytes is rejected. A zero-byte file is accepted.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("25 MB exactly") << qint64(25) * 1024 * 1024 << true;
        QTest::newRow("one byte over") << qint64(25) * 1024 * 1024 + 1 << false;
        QTest::newRow("26 MB") << qint64(26) * 1024 * 1024 << false;
        QTest::newRow("empty file") << qint64(0) << true;
    }
    // Goes through `uploadFiles` with a real local file, so the size checked is the size on disk.
    // A rejected file never enters the list, raises exactly one `failed` signal whose message
    // starts with the file name, and sends no request.
    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QFile file(dir.filePath("tilbud.pdf"));
        // `resize` makes the file exactly `size` bytes long without writing the content.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        Fixture f;
        f.uploads.uploadFiles({QUrl::fromLocalFile(file.fileName())});
        // An accepted file is in the list at once, before the service answers.
        QCOMPARE(f.uploads.count(), accepted ? 1 : 0);
        if (accepted) {
            // Polls until the service's answer has replaced the temporary id with "att-1".
            QTRY_COMPARE(f.uploads.readyIds(), QStringList{"att-1"});
            QCOMPARE(f.failures.count(), 0);
        } else {
            QCOMPARE(f.failures.count(), 1);
            QCOMPARE(f.failures.at(0).at(0).toString(), "tilbud.pdf: File too large (max 25 MB)");
            QCOMPARE(f.network.requests.size(), 0);
        }
    }

    // Both uploads start before either answer arrives, because of the 50 ms delay.
    void uploadingThenReady()
    {
        Fixture f;
        // Expected to fire twice in all: once when the first upload starts and once when the last
        // one finishes. It does not fire once per upload.
        QSignalSpy uploading(&f.uploads, &UploadList::uploadingChanged);
        f.add("a.pdf");
        f.add("b.pdf");
        QCOMPARE(f.uploads.count(), 2);
        QVERIFY(f.uploads.isUploading());
        // Entries in flight carry ids that `isTemporaryId` recognises, and each entry gets a
        // different one.
        QVERIFY(UploadList::isTemporaryId(f.uploads.entries().at(0).id));
        QVERIFY(f.uploads.entries().at(0).id != f.uploads.entries().at(1).id);
        // Entries still uploading are left out of `readyIds`.
        QCOMPARE(f.uploads.readyIds(), QStringList());
        QTRY_VERIFY(!f.uploads.isUploading());
        QCOMPARE(uploading.count(), 2);
        QCOMPARE(f.uploads.readyIds(), (QStringList{"att-1", "att-2"}));
        const UploadEntry &entry = f.uploads.entries().at(0);
        // After the answer, the entry holds the service's filename and size ("stored-1.pdf",
        // 1234), not the local name "a.pdf" or the declared size of 10.
        QCOMPARE(entry.filename, "stored-1.pdf");
        QCOMPARE(entry.size, 1234);
        QCOMPARE(f.uploads.data(f.uploads.index(1), UploadList::IdRole).toString(), "att-2");
    }

    // The service's "disk full" detail is not part of the message. Only the file name appears in
    // it.
    void failedUploadIsRemovedAndReported()
    {
        Fixture f;
        f.uploadFails = true;
        f.add("kontrakt.docx");
        QTRY_COMPARE(f.failures.count(), 1);
        QCOMPARE(f.failures.at(0).at(0).toString(), "Failed to upload kontrakt.docx");
        QCOMPARE(f.uploads.count(), 0);
        QVERIFY(!f.uploads.isUploading());
    }

    // Traced: a.pdf is answered as att-1. b.pdf's upload is then sent and it is removed while
    // still in flight. Removing att-1 sends its DELETE at once. When b.pdf's answer names it
    // att-2, that upload is deleted too. This gives four requests: two POSTs, then the DELETE for
    // att-1, then the DELETE for att-2.
    void removal()
    {
        Fixture f;
        f.add("a.pdf");
        QTRY_COMPARE(f.uploads.readyIds(), QStringList{"att-1"});
        f.add("b.pdf");
        const QString temporary = f.uploads.entries().at(1).id;
        f.uploads.remove(temporary); // still in flight: nothing to delete yet
        QCOMPARE(f.uploads.count(), 1);
        // Removing the only upload in flight clears the uploading flag right away, without waiting
        // for its answer.
        QVERIFY(!f.uploads.isUploading());
        f.uploads.remove("att-1");
        QCOMPARE(f.uploads.count(), 0);
        // The removed upload is deleted once the service has named it.
        QTRY_COMPARE(f.lines().size(), 4);
        QCOMPARE(f.lines().mid(2),
                 (QStringList{"DELETE /api/emails/attachments/att-1", "DELETE /api/emails/attachments/att-2"}));
    }

    // Unlike `remove`, `clear` empties the list without asking the service to delete anything.
    // After 20 ms the only request recorded is the original upload.
    void clearSendsNothing()
    {
        Fixture f;
        f.add("a.pdf");
        QTRY_COMPARE(f.uploads.readyIds().size(), 1);
        f.uploads.clear();
        QCOMPARE(f.uploads.count(), 0);
        QTest::qWait(20);
        QCOMPARE(f.lines(), QStringList{"POST /api/emails/attachments/upload"});
    }
};

QTEST_MAIN(TestDraftUploads)
#include "tst_draft_uploads.moc"
