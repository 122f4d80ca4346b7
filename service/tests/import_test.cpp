// Mail imported from .eml files (--import-mail), read back through the mail routes
// the client uses.

#include "test_support.h"

#include "clock.h"
#include "mail/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utime.h>

namespace velko::test {
namespace {

namespace fs = std::filesystem;

// The date encoded-words.eml cannot give, so its file time counts.
constexpr std::int64_t kUndatedFileTime = 1767600000;  // 2026-01-05T08:00:00Z

// The fixture folder copied aside, with what git cannot hold: a file time and a file
// over the size limit (sparse, so it costs no disk).
std::string preparedFolder()
{
    char pattern[] = "/tmp/velko-import-test-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    fs::copy(fs::path(VELKO_SERVICE_FIXTURES) / "eml", dir);
    const utimbuf times{kUndatedFileTime, kUndatedFileTime};
    utime((dir / "encoded-words.eml").c_str(), &times);
    { std::ofstream(dir / "huge.eml"); }
    fs::resize_file(dir / "huge.eml", mail::kImportMaxFileBytes + 1);
    return dir.string();
}

struct Imported {
    std::string folder = preparedFolder();
    TestService svc{TestService::Setup{.seedDemo = true}};
    mail::ImportReport report = mail::importMailFolder(svc.database(), folder, svc.options().demoEmail, Clock().now());
    Session me = svc.login(svc.options().demoEmail, svc.options().demoPassword);

    ~Imported() { fs::remove_all(folder); }

    json get(const std::string &path)
    {
        auto reply = svc.get("/api" + path, me.token);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.data();
    }
    // Every list item of the mailbox, the sent folder's included.
    json everything()
    {
        json all = json::array();
        for (int page = 1;; ++page) {
            const json items = get("/emails?folder=all&limit=200&page=" + std::to_string(page));
            if (items.empty())
                return all;
            all.insert(all.end(), items.begin(), items.end());
        }
    }
    json item(const std::string &subject)
    {
        for (const auto &m : everything())
            if (m["subject"] == subject)
                return m;
        ADD_FAILURE() << "no mail " << subject;
        return json::object();
    }
    json detail(const std::string &subject) { return get("/emails/" + item(subject).value("id", "0")); }
};

bool contains(const json &text, const std::string &part)
{
    return text.is_string() && text.get<std::string>().find(part) != std::string::npos;
}

TEST(MailImport, StoresDecodedMailAsTheRoutesReadIt)
{
    Imported imported;
    struct Case {
        std::string subject;
        std::string fromName;
        std::string fromEmail;
        json to;
        json cc;
        std::string direction;
        std::string folder;
        std::string receivedAt;
        std::string inText;
        std::string inHtml;  // empty: the mail has no HTML
        bool hasAttachments;
    };
    const std::vector<Case> cases = {
        // Latin-1 quoted-printable body; a raw latin-1 name in From.
        {"Carport i Hasselager", "Thomas Nørgaard Nielsen", "thomas.nielsen@nielsen-net.dk", {"mette@holmogsoen.dk"},
         json::array(), "incoming", "inbox", "2026-03-10T07:14:00Z",
         "Grunden er på Ørnevej 7 i Hasselager, og\nvi kan være hjemme på fredag", "", false},
        // Written from the mailbox's own address: it was sent.
        {"SV: Carport i Hasselager", "Mette Holm", "mette@holmogsoen.dk", {"thomas.nielsen@nielsen-net.dk"},
         {"soren@holmogsoen.dk"}, "outgoing", "sent", "2026-03-10T10:02:00Z", "Søren tager målebåndet med", "", false},
        // UTF-8 base64 text beside quoted-printable HTML that says latin-1 and holds
        // windows-1252 (euro sign, curly quotes), as Windows mail programs write it.
        {"Forårstilbud på terrassebrædder", "Nordisk Trælast", "nyhedsbrev@nordisktraelast.dk",
         {"mette@holmogsoen.dk"}, json::array(), "incoming", "inbox", "2026-03-09T06:00:00Z",
         "20 % rabat på lærk og cedertræ", "<p>“Terrassebrædder” i lærk: nu 129 € pr. m².</p>", false},
        {"Faktura 2041", "Byggecenter Øst Bogholderi", "faktura@byggecenter-oest.dk", {"mette@holmogsoen.dk"},
         json::array(), "incoming", "inbox", "2026-03-11T12:45:10Z", "Hermed faktura 2041. Betaling netto 30 dage.",
         "<img src=\"cid:logo@byggecenter\">", true},
        // Encoded words over a folded line; an unreadable date gives way to the file's time.
        {"Møde om tilbygning på Skovvej ✓", "Søren Holm", "soren@holmogsoen.dk",
         {"mette@holmogsoen.dk", "kasper@holmogsoen.dk"}, json::array(), "incoming", "inbox", "2026-01-05T08:00:00Z",
         "Kan vi tage mødet om tilbygningen på torsdag?", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subject);
        const json listed = imported.item(c.subject);
        EXPECT_EQ(listed["has_attachments"], c.hasAttachments);
        EXPECT_EQ(listed["is_read"], c.direction == "outgoing");
        EXPECT_FALSE(listed["snippet"].get<std::string>().empty());
        const json m = imported.get("/emails/" + listed.value("id", "0"));
        EXPECT_EQ(m["from_name"], c.fromName);
        EXPECT_EQ(m["from_email"], c.fromEmail);
        EXPECT_EQ(m["to"], c.to);
        EXPECT_EQ(m["cc"], c.cc);
        EXPECT_EQ(m["direction"], c.direction);
        EXPECT_EQ(m["folder"], c.folder);
        EXPECT_EQ(m["source_email"], "mette@holmogsoen.dk");
        EXPECT_EQ(m["received_at"], c.receivedAt);
        EXPECT_TRUE(contains(m["body_text"], c.inText)) << m["body_text"];
        if (c.inHtml.empty()) {
            EXPECT_EQ(m["body_html"], "");
            EXPECT_EQ(m["body"], m["body_text"]);
        } else {
            EXPECT_TRUE(contains(m["body_html"], c.inHtml)) << m["body_html"];
        }
    }
}

TEST(MailImport, KeepsAttachmentsWithTheirBytesAndTheSendersNames)
{
    Imported imported;
    const json mail = imported.detail("Faktura 2041");
    const std::string id = mail.value("id", "0");
    ASSERT_EQ(mail["attachments"].size(), 2u) << mail["attachments"];
    const json logo = mail["attachments"][0];
    const json pdf = mail["attachments"][1];

    EXPECT_EQ(logo["content_type"], "image/png");
    EXPECT_EQ(logo["is_inline"], true);
    EXPECT_EQ(logo["size"], 70);
    // The name is the sender's text, kept as it was written, path-like or not.
    EXPECT_EQ(pdf["filename"], "../../Faktura 2041 Øst.pdf");
    EXPECT_EQ(pdf["content_type"], "application/pdf");
    EXPECT_EQ(pdf["is_inline"], false);

    std::string pdfBytes = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                           "trailer << /Root 1 0 R >>\n%%EOF\n";
    for (int byte = 0; byte < 256; ++byte)
        pdfBytes.push_back(char(byte));
    EXPECT_EQ(pdf["size"], pdfBytes.size());
    auto download = imported.svc.get("/api/emails/" + id + "/attachments/" + pdf.value("id", "0") + "/download",
                                     imported.me.token);
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.body, pdfBytes);
    download = imported.svc.get("/api/emails/" + id + "/attachments/" + logo.value("id", "0") + "/download",
                                imported.me.token);
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.body.substr(0, 8), "\x89PNG\r\n\x1a\n");

    // The logo belongs to the HTML: the attachment views list only the PDF.
    const json summaries = imported.get("/emails/" + id + "/attachments/summaries")["summaries"];
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["filename"], "../../Faktura 2041 Øst.pdf");
}

TEST(MailImport, ThreadsAReplyWithItsParentWhicheverFileComesFirst)
{
    Imported imported;
    // carport-reply.eml sorts before carport-request.eml, so the reply is stored first.
    const json parent = imported.item("Carport i Hasselager");
    const json reply = imported.item("SV: Carport i Hasselager");
    EXPECT_EQ(parent["thread_id"], reply["thread_id"]);
    EXPECT_EQ(parent["thread_count"], 2);
    EXPECT_EQ(reply["last_message_direction"], "outgoing");
    EXPECT_EQ(imported.detail("SV: Carport i Hasselager")["in_reply_to"], "<carport-1@nielsen-net.dk>");

    const json thread = imported.get("/emails/" + parent.value("id", "0") + "/thread")["messages"];
    ASSERT_EQ(thread.size(), 2u);
    EXPECT_EQ(thread[0]["message_id"], "<carport-1@nielsen-net.dk>");
    EXPECT_EQ(thread[1]["message_id"], "<carport-2@holmogsoen.dk>");
    // Mail of its own stays on its own.
    EXPECT_EQ(imported.item("Faktura 2041")["thread_count"], 1);
}

TEST(MailImport, SkipsWhatIsNotAMailWithAReasonAndStoresNothingOfIt)
{
    Imported imported;
    EXPECT_EQ(imported.report.imported, 5);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"broken-boundary.eml", "multipart without parts"},
        {"empty.eml", "empty file"},
        {"huge.eml", "larger than 50 MB"},
        {"junk.eml", "not a mail message"},
        {"truncated.eml", "truncated"},
    };
    ASSERT_EQ(imported.report.skipped.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(imported.report.skipped[i].file, expected[i].first);
        EXPECT_TRUE(contains(imported.report.skipped[i].reason, expected[i].second))
            << expected[i].first << ": " << imported.report.skipped[i].reason;
    }
    for (const auto &m : imported.everything()) {
        EXPECT_NE(m["subject"], "Billeder af vinduerne");
        EXPECT_NE(m["subject"], "Tegning af tilbygningen");
    }
}

TEST(MailImport, ImportingTheSameFolderAgainAddsNothing)
{
    Imported imported;
    const std::size_t before = imported.everything().size();
    // The service imports at every start; the database outlives it.
    const auto again =
        mail::importMailFolder(imported.svc.database(), imported.folder, imported.svc.options().demoEmail, Clock().now());
    EXPECT_EQ(again.imported, 0);
    int known = 0;
    for (const auto &skipped : again.skipped)
        known += contains(skipped.reason, "already in the mailbox") ? 1 : 0;
    // encoded-words.eml has no Message-ID of its own and is known again all the same.
    EXPECT_EQ(known, 5);
    EXPECT_EQ(imported.everything().size(), before);
}

} // namespace
} // namespace velko::test
