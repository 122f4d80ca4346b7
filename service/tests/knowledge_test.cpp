/*
 * Tests the knowledge feature from two sides: the extraction, archive, routing and chunking
 * helpers are called directly, and upload, search, sharing, mailbox and reply behaviour is
 * exercised over HTTP through a TestService. Direct tests feed file bytes to extractFiles and
 * check the texts and per-file errors it returns. The service tests go through the Knowledge
 * fixture, which holds one signed-in Session and prefixes "/api" to every path. Asynchronous
 * uploads are followed by polling the job status until it reads "completed" or "failed", so a job
 * test depends on the service running jobs in the background while the test sleeps between polls.
 */
#include "jobs/runner.h"
#include "knowledge/extract.h"
#include "knowledge/pdf_writer.h"
#include "knowledge/store.h"
#include "knowledge/text.h"
#include "knowledge/zip.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

namespace velko::test {
namespace {

using namespace std::chrono_literals;
using knowledge::extractFiles;
using knowledge::writeZip;

// Builds the smallest .docx the extractor accepts: a zip with a content-types entry and
// word/document.xml. The XML holds one run with the given text, a w:tab, a space-preserving run
// holding an &amp; entity, and a second paragraph. The expected output "text\t& mere\nAndet
// afsnit" therefore shows that a tab element becomes a tab, the entity is decoded and a paragraph
// break becomes a newline.
std::string docx(const std::string &text)
{
    return writeZip({{"[Content_Types].xml", "<Types/>"},
                     {"word/document.xml", "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r><w:t>" + text
                                               + "</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\">&amp; mere"
                                                 "</w:t></w:r></w:p><w:p><w:r><w:t>Andet afsnit</w:t></w:r></w:p>"
                                                 "</w:body></w:document>"}});
}

// A single RFC 822 message with CRLF line ends and a Q-encoded UTF-8 Subject. It is used on its
// own as an .eml file and also as the first message of the mbox case.
const std::string kMail = "From: Kunde <kunde@example.dk>\r\nTo: mette@holmogsoen.dk\r\nSubject: =?UTF-8?Q?Sp=C3=B8rgsm=C3=A5l?=\r\n"
                          "Date: Mon, 2 Mar 2026 09:30:00 +0100\r\nMessage-ID: <a1@example.dk>\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\nHvad koster en tagrende i zink?\r\n";

// ---- Reading each kind of file ---------------------------------------------------------------

TEST(KnowledgeExtract, ReadsEachKindOfFile)
{
    // The mbox starts with a "From " separator line before kMail and has a second separator before
    // the next message. The second message's body has a ">From " line, which should come out
    // unquoted as "From the garden side".
    const std::string mbox = "From kunde@example.dk Mon Mar  2 09:30:00 2026\n" + kMail
        + "\nFrom anden@example.dk Tue Mar  3 10:00:00 2026\nFrom: Anden <anden@example.dk>\nSubject: Carport\n\n"
          "Kan I bygge en carport?\n>From the garden side, please.\n";
    // One extraction case: the upload name, its raw bytes, the fileType the extractor must report,
    // and a substring the extracted text must contain.
    struct Case {
        std::string filename;
        std::string bytes;
        std::string type;
        std::string contains;
    } cases[] = {
        {"noter.txt", "Garanti \xE6\xF8\xE5 i fem \xE5r", "txt", "Garanti æøå i fem år"},  // windows-1252
        {"guide.md", "# Terrasse\r\n\r\nBrug A4-skruer.", "md", "Brug A4-skruer."},
        {"priser.pdf", knowledge::simplePdf({"Prisliste 2026", "Timepris tømrer: 595 kr."}), "pdf", "Timepris tømrer: 595 kr."},
        {"garanti.docx", docx("Fem års garanti"), "docx", "Fem års garanti\t& mere\nAndet afsnit"},
        {"mail.eml", kMail, "eml", "Hvad koster en tagrende i zink?"},
        {"arkiv.mbox", mbox, "mbox", "From the garden side"},
        {"uden-endelse", "Bare tekst uden filendelse", "txt", "Bare tekst"},
        {"forkert-navn.bin", knowledge::simplePdf({"Skjult PDF"}), "pdf", "Skjult PDF"},  // the bytes decide
    };
    // Each case is extracted alone. SCOPED_TRACE tags failures with the filename, and the ASSERT
    // prints the first extraction error when no text came back. The "uden-endelse" case shows that
    // a name without an extension falls back to txt. The "forkert-navn.bin" case shows that the
    // type is chosen from the content, not the extension.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filename);
        const auto read = extractFiles({{c.filename, c.bytes}});
        ASSERT_EQ(read.texts.size(), 1u) << (read.errors.empty() ? "" : read.errors[0].error);
        EXPECT_EQ(read.texts[0].fileType, c.type);
        EXPECT_NE(read.texts[0].text.find(c.contains), std::string::npos) << read.texts[0].text;
    }
    // The mbox holds both mails, the second with its ">From " line unquoted.
    const auto box = extractFiles({{"arkiv.mbox", mbox}});
    // Both messages must land in one text with each Subject labelled "Emne:". The first label must
    // show the Q-encoded subject decoded.
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_NE(box.texts[0].text.find("Emne: Spørgsmål"), std::string::npos);
    EXPECT_NE(box.texts[0].text.find("Emne: Carport"), std::string::npos);
}

// The CSV uses ';' as its separator and a header naming question and answer columns; the third
// column is ignored. The quoted answer contains a ';' and doubled quotes, which must come out as
// one field with single quotes, and the unquoted second row keeps its comma.
TEST(KnowledgeExtract, CsvWithQuestionAndAnswerColumnsGivesPairs)
{
    const auto read = extractFiles(
        {{"faq.csv", "Spørgsmål;Svar;Kategori\n\"Giver I garanti?\";\"Ja; 5 år, \"\"AB Forbruger\"\"\";Garanti\n"
                     "Kører I til Aarhus?;Ja, hele Østjylland;Område\n"}});
    ASSERT_EQ(read.texts.size(), 1u);
    const auto &pairs = read.texts[0].csvPairs;
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "Giver I garanti?");
    EXPECT_EQ(pairs[0].second, "Ja; 5 år, \"AB Forbruger\"");
    EXPECT_EQ(pairs[1].second, "Ja, hele Østjylland");
}

TEST(KnowledgeExtract, UnreadableFilesAreListedOneByOneWhileTheOthersAreRead)
{
    // Four files fail for different reasons: empty, an unrecognised binary, an image and a PDF
    // header with no body. The test expects each failure as its own error, in input order, each
    // with a non-empty message, while ok.txt is still read.
    const auto read = extractFiles({{"tom.txt", ""},
                                    {"gammel.doc", std::string("\xD0\xCF\x11\xE0", 4) + "binary"},
                                    {"billede.png", "\x89PNG\r\n\x1a\n"},
                                    {"ødelagt.pdf", "%PDF-1.4 not really"},
                                    {"ok.txt", "Læsbar tekst"}});
    ASSERT_EQ(read.texts.size(), 1u);
    EXPECT_EQ(read.texts[0].filename, "ok.txt");
    std::vector<std::string> names;
    for (const auto &e : read.errors) {
        names.push_back(e.filename);
        EXPECT_FALSE(e.error.empty());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tom.txt", "gammel.doc", "billede.png", "ødelagt.pdf"}));
}

// ---- Hostile archives ------------------------------------------------------------------------

// A stored zip whose central directory marks `linkName` as a Unix symbolic link.
std::string withSymlink(const std::string &linkName, const std::string &target)
{
    // The stored (uncompressed) archive holds the link entry, whose content is the target path,
    // and an ordinary text file. The ordinary file lets the test check that the rest of the
    // archive is still read.
    std::string zip = writeZip({{linkName, target}, {"ok.txt", "almindelig tekst"}}, false);
    // Offsets are counted from the first central-directory header, which belongs to the link entry
    // because it was written first.
    const auto central = zip.find(std::string("PK\x01\x02", 4));
    zip[central + 5] = 3;  // made by Unix
    // 0120777 is the Unix symlink file type with rwxrwxrwx permissions. Zip keeps Unix mode bits
    // in the top 16 bits of the 32-bit external attributes at header offset 38, written here
    // little-endian.
    const std::uint32_t mode = 0120777u << 16;
    for (int i = 0; i < 4; ++i)
        zip[central + 38 + i] = char((mode >> (8 * i)) & 0xff);
    return zip;
}

// Every case must yield at least one error containing the expected phrase, and texts.size() must
// equal the count in the case. The symlink case expects 1 because ok.txt beside the link is still
// read.
TEST(KnowledgeArchives, HostileArchivesAreCappedAndNeverTouchTheDisk)
{
    const auto before = std::filesystem::current_path();
    // 20 MiB of one repeated byte compresses to a tiny archive. It is the extracted-to-compressed
    // ratio, not the upload size, that must trigger "expands too much".
    const std::string bomb = writeZip({{"zeros.txt", std::string(20 * 1024 * 1024, '0')}});
    ASSERT_LT(bomb.size(), 200u * 1024) << "the bomb must be small to be one";
    // An archive inside an archive inside the upload: three zip levels around deep.txt, one more
    // than the two levels accepted further down.
    const std::string nested3 = writeZip({{"l2.zip", writeZip({{"l3.zip", writeZip({{"deep.txt", "dybt"}})}})}});
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 30; ++i)
        many.emplace_back("f" + std::to_string(i) + ".txt", "x");
    // Only the entry cap is lowered, to 20, so the 30-entry archive trips "more than 20 entries"
    // while the other cases keep the default limits.
    knowledge::ExtractLimits tight;
    tight.zip.maxEntries = 20;

    struct Case {
        const char *name;
        std::string archive;
        knowledge::ExtractLimits limits;
        std::size_t texts;
        std::string errorHas;
    } cases[] = {
        {"ratio bomb", bomb, {}, 0, "expands too much"},
        {"nested three deep", nested3, {}, 0, "nested"},
        {"too many entries", writeZip(many), tight, 0, "more than 20 entries"},
        {"symbolic link", withSymlink("link.txt", "/etc/passwd"), {}, 1, "Symbolic links"},
        {"not a zip", "PK\x03\x04 and then nothing", {}, 0, "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = extractFiles({{"upload.zip", c.archive}}, c.limits);
        EXPECT_EQ(read.texts.size(), c.texts);
        ASSERT_FALSE(read.errors.empty());
        EXPECT_NE(read.errors[0].error.find(c.errorHas), std::string::npos) << read.errors[0].error;
    }

    // Names that climb out of a folder, or are absolute, are only names: the text is
    // read, its document is called by the last segment, and nothing is written.
    const auto climbing = extractFiles({{"up.zip", writeZip({{"../../etc/cron.d/evil.txt", "klatretekst"},
                                                             {"/abs/olute.md", "# absolut"},
                                                             {"a\\..\\..\\win.txt", "windows"}})}});
    ASSERT_EQ(climbing.texts.size(), 3u);
    EXPECT_EQ(climbing.texts[0].filename, "evil.txt");
    EXPECT_EQ(climbing.texts[1].filename, "olute.md");
    EXPECT_EQ(climbing.texts[2].filename, "win.txt");
    EXPECT_FALSE(std::filesystem::exists(before.parent_path().parent_path() / "etc" / "cron.d" / "evil.txt"));
    EXPECT_FALSE(std::filesystem::exists("/abs/olute.md"));

    // Two levels are read; the sizes an archive claims are not trusted.
    const auto twoLevels = extractFiles({{"a.zip", writeZip({{"b.zip", writeZip({{"inner.txt", "indre"}})}})}});
    ASSERT_EQ(twoLevels.texts.size(), 1u);
    EXPECT_EQ(twoLevels.texts[0].text, "indre");
    std::string lying = writeZip({{"big.txt", std::string(4 * 1024 * 1024, 'a')}});
    const auto central = lying.find(std::string("PK\x01\x02", 4));
    // Offset 24 of the central header is the uncompressed size. Setting it to 10 while the entry
    // really inflates to 4 MiB must produce one error and no text, so the extractor has to measure
    // the bytes it inflates rather than trust the header.
    lying[central + 24] = 10, lying[central + 25] = 0, lying[central + 26] = 0, lying[central + 27] = 0;
    const auto liar = extractFiles({{"liar.zip", lying}});
    EXPECT_TRUE(liar.texts.empty());
    ASSERT_EQ(liar.errors.size(), 1u);
}

// ---- Routing, chunks, summary ----------------------------------------------------------------

TEST(KnowledgeText, RoutesQuestionAnswerTextToFaqsAndProseToChunks)
{
    // Three question formats in one text: "Spørgsmål:/Svar:", "Q:/A:" and a markdown heading
    // ending in '?' with the answer on the next line. All three must be found, and text made only
    // of pairs is routed to Faq.
    const std::string faqText = "Spørgsmål: Giver I garanti?\nSvar: Ja, 5 år.\n\nQ: Kører I til Aarhus?\nA: Ja.\n"
                                "\n## Hvad koster en terrasse?\nFra 1.450 kr. pr. m².\n";
    const auto pairs = knowledge::qaPairs(faqText);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].question, "Hvad koster en terrasse?");
    EXPECT_EQ(pairs[2].answer, "Fra 1.450 kr. pr. m².");
    EXPECT_EQ(knowledge::routeOf(faqText, pairs), knowledge::Route::Faq);

    // Twelve paragraphs of about 230 bytes each, separated by blank lines and with no question
    // pairs. They give a text long enough to need several chunks and route to Knowledge; with the
    // FAQ text appended the route becomes Both.
    std::string prose;
    for (int i = 0; i < 12; ++i)
        prose += "Afsnit " + std::to_string(i) + " om montering af strøer og brædder med rustfrie skruer. "
            + std::string(150, 'x') + ".\n\n";
    const std::string mixed = prose + faqText;
    EXPECT_EQ(knowledge::routeOf(mixed, knowledge::qaPairs(mixed)), knowledge::Route::Both);
    EXPECT_EQ(knowledge::routeOf(prose, knowledge::qaPairs(prose)), knowledge::Route::Knowledge);

    // With paragraphs of about 230 bytes and a chunk cap of 800, each chunk holds whole
    // paragraphs. So every chunk must begin at a paragraph start ("Afsnit").
    const auto chunks = knowledge::chunkText(prose);
    ASSERT_GT(chunks.size(), 1u);
    for (const auto &chunk : chunks) {
        EXPECT_LE(chunk.size(), 800u);
        EXPECT_TRUE(chunk.starts_with("Afsnit")) << "cut on a paragraph border";
    }
    // One paragraph far past the size is cut at sentences, never inside a letter.
    std::string wall;
    // Each sentence is 28 bytes in UTF-8, three letters taking two bytes, so the wall is 5600
    // bytes with no paragraph break. Chunks may grow to 1200 bytes but must end on a '.', which
    // proves the cuts fall after sentences and never split a multi-byte letter.
    for (int i = 0; i < 200; ++i)
        wall += "Blåbærgrød æder ørred. ";
    for (const auto &chunk : knowledge::chunkText(wall)) {
        EXPECT_LE(chunk.size(), 1200u);
        EXPECT_EQ(chunk.back(), '.');
    }
    // The summary of the prose must be non-empty and at most 520 bytes.
    const std::string summary = knowledge::summarise(prose);
    EXPECT_FALSE(summary.empty());
    EXPECT_LE(summary.size(), 520u);
}

// ---- The job runner ----------------------------------------------------------------------------

struct Knowledge {
    // Fault injection is always enabled so tests can register job faults. stepMs becomes
    // jobStepMs, the pause between job phases. With seed set, the fixture logs in as the
    // configured demo user on seeded demo data; otherwise it signs up a fresh account.
    explicit Knowledge(bool seed = false, int stepMs = 0)
        : svc(TestService::Setup{.faultInjection = true,
                                 .seedDemo = seed,
                                 .configure = [stepMs](Options &o) { o.jobStepMs = stepMs; }})
    {
        me = seed ? svc.login(svc.options().demoEmail, svc.options().demoPassword) : svc.signup("viden@example.dk");
    }
    TestService svc;
    Session me;

    // Fails the test when the status differs from the expected one, but still returns the reply's
    // data so callers can go on reading it.
    json get(const std::string &path, int status = 200)
    {
        auto reply = svc.get("/api" + path, me.token);
        EXPECT_EQ(reply.status, status) << path << " " << reply.body;
        return reply.data();
    }
    Reply send(const std::string &method, const std::string &path, const json &body = nullptr)
    {
        return svc.send(method, "/api" + path, body, me.token);
    }
    // Posts the files to the async route in smart mode and expects 202. It returns the job id, or
    // "" when the reply has none, in which case the later status polls fail visibly.
    std::string startUpload(const std::vector<std::pair<std::string, std::string>> &files)
    {
        auto reply = svc.uploadFiles("/api/knowledge/upload-async?mode=smart", files, me.token);
        EXPECT_EQ(reply.status, 202) << reply.body;
        return reply.data().value("job_id", "");
    }
    // Polls the job until it ends; the statuses seen, in order, without repeats.
    std::vector<std::string> follow(const std::string &jobId, json *last)
    {
        std::vector<std::string> seen;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            *last = get("/knowledge/upload-status/" + jobId);
            const std::string status = last->value("status", "?");
            if (seen.empty() || seen.back() != status)
                seen.push_back(status);
            if (status == "completed" || status == "failed")
                break;
            std::this_thread::sleep_for(5ms);
        }
        return seen;
    }
};

TEST(KnowledgeJobs, UploadJobWalksThePhasesInOrderAndReportsTheResult)
{
    // A 40 ms pause between phases against 5 ms polling lets the poll see at least four distinct
    // statuses.
    Knowledge k(false, 40);
    const std::string qa = "Spørgsmål: Giver I garanti?\nSvar: Ja, 5 år på arbejdet.\n\n"
                           "Spørgsmål: Kører I til Aarhus?\nSvar: Ja, hele Østjylland.\n";
    // Three inputs, each ending differently: the Q&A text becomes two FAQs, the PDF one document,
    // and the .exe one error.
    const std::string id = k.startUpload({{"faq.txt", qa},
                                          {"priser.pdf", knowledge::simplePdf({"Timepris tømrer 595 kr."})},
                                          {"virus.exe", "MZ\x90\x00binary"}});
    json last;
    const auto seen = k.follow(id, &last);
    const std::vector<std::string> order = {"pending", "uploading", "analyzing", "routing", "processing", "completed"};
    // Every status seen belongs to the order and comes after the one before it.
    std::size_t at = 0;
    // at only moves forward, so statuses must appear in the listed order, with skips allowed. For
    // seen {pending, analyzing, completed}, at goes 0, 2, 5. For {analyzing, pending}, at stops at
    // 2, then runs past the end looking for pending, and the ASSERT fails.
    for (const auto &status : seen) {
        while (at < order.size() && order[at] != status)
            ++at;
        ASSERT_LT(at, order.size()) << "out of order or unknown: " << status;
    }
    EXPECT_EQ(seen.back(), "completed");
    EXPECT_GE(seen.size(), 4u) << "the pause between phases lets a poll see them";
    const json result = last["result"];
    EXPECT_EQ(result["faq_count"], 2);
    EXPECT_EQ(result["document_count"], 1);
    EXPECT_GE(result["total_chunks"], 1);
    ASSERT_EQ(result["errors"].size(), 1u);
    EXPECT_EQ(result["errors"][0]["filename"], "virus.exe");
    EXPECT_EQ(last["progress_percent"], 100);

    // Both ends show in the lists; another account sees neither the job nor the entries.
    EXPECT_EQ(k.get("/faq-templates").size(), 2u);
    // faq.txt went only to FAQ templates, so the single document listed is the PDF.
    EXPECT_EQ(k.get("/knowledge/documents")[0]["filename"], "priser.pdf");
    const Session other = k.svc.signup("anden@example.dk");
    // The job id belongs to another tenant, so the status route answers 404 rather than revealing
    // that the job exists.
    EXPECT_EQ(k.svc.get("/api/knowledge/upload-status/" + id, other.token).status, 404);
    EXPECT_TRUE(k.svc.get("/api/faq-templates", other.token).data().empty());
}

TEST(KnowledgeJobs, FaultSwitchFailsTheNextJobAtTheChosenPhaseAndNothingReadableFailsToo)
{
    Knowledge k;
    // Registers a one-shot fault for the routing phase of knowledge-upload jobs, method "JOB". The
    // next such job must fail with the given detail as its error, with no result and nothing
    // stored.
    ASSERT_EQ(k.svc.send("POST", "/api/__admin/faults",
                         {{"path", "/jobs/knowledge-upload/routing"}, {"method", "JOB"}, {"status", 500},
                          {"detail", "Routing broke"}})
                  .status,
              201);
    json last;
    auto seen = k.follow(k.startUpload({{"a.txt", "Tekst om tagrender"}}), &last);
    EXPECT_EQ(seen.back(), "failed");
    EXPECT_EQ(last["error"], "Routing broke");
    EXPECT_FALSE(last.contains("result"));
    EXPECT_TRUE(k.get("/knowledge/documents").empty()) << "nothing stored from a failed job";

    // The rule was used up: the next job runs through.
    k.follow(k.startUpload({{"a.txt", "Tekst om tagrender"}}), &last);
    EXPECT_EQ(last["status"], "completed");

    // A job whose files are all unreadable fails, naming them, instead of "completed" with nothing.
    k.follow(k.startUpload({{"x.exe", "MZ\x01"}, {"tom.txt", ""}}), &last);
    EXPECT_EQ(last["status"], "failed");
    EXPECT_NE(last["error"].get<std::string>().find("x.exe"), std::string::npos);

    // The direct route answers the same, with the refusal as an error status.
    auto direct = k.svc.uploadFiles("/api/knowledge/upload-v2?mode=smart", {{"x.exe", "MZ\x01"}}, k.me.token);
    EXPECT_EQ(direct.status, 422);
    // The comma-separated header "question,answer" is recognised as well as the ';' variant,
    // giving one FAQ and no document.
    direct = k.svc.uploadFiles("/api/knowledge/upload-v2?mode=smart",
                               {{"faq.csv", "question,answer\nHvad koster det?,Det kommer an på opgaven\n"}},
                               k.me.token);
    ASSERT_EQ(direct.status, 200) << direct.body;
    EXPECT_EQ(direct.data()["faq_count"], 1);
    EXPECT_EQ(direct.data()["document_count"], 0);
    // A multipart part named "document" instead of "files" is refused with 422.
    EXPECT_EQ(k.svc.upload("/api/knowledge/upload-async", "document", "a.txt", "tekst", k.me.token).status, 422)
        << "the files travel as \"files\" parts";
}

TEST(KnowledgeJobs, JobsRunningAtAStopAreMarkedFailedAtTheNextStart)
{
    Knowledge k;
    {
        auto db = k.svc.database().lease();
        // Inserts one job still running in the analyzing phase and one already completed for the
        // same account. failInterrupted must fail only the running one, setting kInterruptedError
        // as its error.
        db->exec("INSERT INTO jobs (tenant_id, user_id, kind, status, phase, created_at, updated_at)"
                 " VALUES (?, ?, 'knowledge-upload', 'running', 'analyzing', 1, 1),"
                 " (?, ?, 'knowledge-upload', 'completed', 'completed', 1, 1)",
                 std::int64_t(std::stoll(k.me.tenantId)), std::int64_t(std::stoll(k.me.userId)),
                 std::int64_t(std::stoll(k.me.tenantId)),
                 std::int64_t(std::stoll(k.me.userId)));
        jobs::failInterrupted(*db, 100);
    }
    // A new lease is taken after the scope above has released the first. Rows are read by id, so
    // the running job comes first.
    auto db = k.svc.database().lease();
    auto st = db->query("SELECT status, error FROM jobs ORDER BY id");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "failed");
    EXPECT_EQ(st.text(1), jobs::kInterruptedError);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "completed") << "finished jobs stay as they were";
}

// ---- Search, sharing, resolved mails -----------------------------------------------------------

TEST(KnowledgeSearch, FindsEnabledChunksAndFaqsOfTheCallerWithSnippets)
{
    Knowledge k;
    // The guide has a short opening paragraph, six 700-byte filler paragraphs and a final sentence
    // about screws. With chunks capped near 800 bytes, the screw sentence cannot share chunk 0,
    // hence the chunk_index > 0 check.
    std::string guide = "# Terrasse\n\nStrøer monteres med højst 50 cm afstand.\n\n";
    for (int i = 0; i < 6; ++i)
        guide += std::string(700, 'z') + "\n\n";
    guide += "Brug rustfrie A4-skruer, to pr. strø, og forbor ved enderne.\n";
    auto up = k.svc.uploadFiles("/api/knowledge/upload-v2?mode=document", {{"guide.md", guide}}, k.me.token);
    ASSERT_EQ(up.status, 200) << up.body;
    ASSERT_EQ(k.send("POST", "/faq-templates",
                     {{"question", "Hvilke skruer bruger I?"}, {"answer_template", "Rustfrie A4-skruer."},
                      {"category", nullptr}, {"keywords", {"skruer"}}})
                  .status,
              201);

    // Searches everything (scope "all") and expects 200 for each query. The odd queries below must
    // therefore only be treated as text and never cause an error status.
    auto search = [&](const std::string &query) {
        auto reply = k.send("POST", "/knowledge/search", {{"query", query}, {"scope", "all"}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.data();
    };
    const json hits = search("rustfrie skruer");
    // Exactly one document chunk and the one FAQ must match. For the FAQ hit, sourceId and
    // metadata.faq_template_id must carry the same id.
    ASSERT_EQ(hits.size(), 2u);
    bool sawChunk = false;
    for (const auto &hit : hits) {
        if (hit["type"] == "document") {
            sawChunk = true;
            EXPECT_EQ(hit["title"], "guide.md");
            EXPECT_GT(hit["metadata"]["chunk_index"].get<int>(), 0) << "the chunk near the end";
            EXPECT_NE(hit["snippet"].get<std::string>().find("rustfrie"), std::string::npos);
        } else {
            EXPECT_EQ(hit["type"], "faq");
            EXPECT_EQ(hit["metadata"]["faq_template_id"], hit["sourceId"]);
        }
    }
    EXPECT_TRUE(sawChunk);
    // Parts of compound words are found; query syntax is only text.
    EXPECT_FALSE(search("skrue").empty());
    for (const char *odd : {"\"", "skruer\" OR NEAR(", "*", "a b", "col:skruer", "); DROP TABLE jobs; --"})
        search(odd);

    // A document switched off is not searched; another account finds nothing of ours.
    const std::string docId = k.get("/knowledge/documents")[0]["id"];
    // Once the document is disabled, every remaining hit must be the FAQ. Another account's search
    // must come back empty, and its delete attempt must get 404.
    ASSERT_EQ(k.send("PUT", "/knowledge/documents/" + docId + "/enabled?enabled=false").status, 200);
    for (const auto &hit : search("rustfrie skruer"))
        EXPECT_EQ(hit["type"], "faq");
    const Session other = k.svc.signup("anden@example.dk");
    EXPECT_TRUE(k.svc.send("POST", "/api/knowledge/search", {{"query", "rustfrie"}}, other.token).data().empty());
    EXPECT_EQ(k.svc.send("DELETE", "/api/knowledge/documents/" + docId, nullptr, other.token).status, 404);
}

TEST(KnowledgeDemo, SharingIsLimitedToTheOwnOrganizationAndColleaguesEntriesAreReadOnly)
{
    Knowledge k(true);
    const json org = k.get("/organizations/me");
    const json faqs = k.get("/faq-templates");
    EXPECT_GE(faqs.size(), 15u);
    std::string mine, theirs;
    int disabled = 0;
    // Shared entries come from a colleague and must carry the sharer's name. The first entry not
    // shared becomes the one the user may edit, and every disabled entry is counted.
    for (const auto &f : faqs) {
        if (f["is_organization_shared"] == true) {
            theirs = f["id"];
            EXPECT_EQ(f["shared_by_name"], "Lars Holm");
        } else if (mine.empty()) {
            mine = f["id"];
        }
        disabled += f["enabled"] == false;
    }
    ASSERT_FALSE(theirs.empty());
    EXPECT_GE(disabled, 2);
    // A colleague's shared entry may be neither switched off nor deleted. Sharing one's own entry
    // to an organization id other than one's own is refused with 403.
    EXPECT_EQ(k.send("PATCH", "/faq-templates/" + theirs, {{"enabled", false}}).status, 403);
    EXPECT_EQ(k.send("DELETE", "/faq-templates/" + theirs).status, 403);
    EXPECT_EQ(k.send("PATCH", "/faq-templates/" + mine, {{"organization_id", "999"}}).status, 403);
    // Sharing to the user's own organization must echo that id. Setting organization_id to null
    // afterwards must give null back.
    auto shared = k.send("PATCH", "/faq-templates/" + mine, {{"organization_id", org["id"]}});
    ASSERT_EQ(shared.status, 200) << shared.body;
    EXPECT_EQ(shared.data()["organization_id"], org["id"]);
    EXPECT_EQ(k.send("PATCH", "/faq-templates/" + mine, {{"organization_id", nullptr}}).data()["organization_id"],
              nullptr);

    // Documents: five of the user's own (one failed, one the mailbox), one from Lars.
    const json documents = k.get("/knowledge/documents");
    int own = 0, failed = 0, mailbox = 0;
    std::string pdf;
    // Own documents are those not shared. The seeded data must contain exactly five of them, one
    // failed and one whose filename starts with "Mailbox". The completed PDF found here must
    // expose its stored content and a snippet.
    for (const auto &d : documents) {
        own += d["is_organization_shared"] == false;
        failed += d["processing_status"] == "failed";
        mailbox += d["filename"].get<std::string>().starts_with("Mailbox");
        if (d["file_type"] == "pdf" && d["processing_status"] == "completed")
            pdf = d["id"];
    }
    EXPECT_EQ(own, 5);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(mailbox, 1);
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(k.get("/knowledge/documents/" + pdf + "/content")["content"].get<std::string>().find("595 kr."),
              std::string::npos);
    EXPECT_FALSE(k.get("/knowledge/documents/" + pdf + "?snippet=true")["snippet"].get<std::string>().empty());

    // An account outside the organization cannot share.
    const Session outsider = k.svc.signup("ude@example.dk");
    // An account that belongs to no organization gets 404 from /organizations/me.
    EXPECT_EQ(k.svc.get("/api/organizations/me", outsider.token).status, 404);
}

TEST(KnowledgeDemo, ResolvedMailsComeFromRealDraftsAndFilter)
{
    Knowledge k(true);
    const json all = k.get("/faq-resolved-emails?days=30&limit=100");
    EXPECT_EQ(all["total"], 40);
    ASSERT_EQ(all["emails"].size(), 40u);
    std::set<std::string> drafts;
    for (const auto &row : all["emails"]) {
        // set::insert returns false in .second for a draft id already seen, so each of the 40 rows
        // must point at a different draft, and each row must have used at least one tool.
        EXPECT_TRUE(drafts.insert(row["draft_id"].get<std::string>()).second);
        EXPECT_TRUE(row["faq_tool_used"] == true || row["knowledge_tool_used"] == true
                    || row["website_tool_used"] == true);
    }
    const json counts = all["counts_by_type"];
    const json waitingFaq = k.get("/faq-resolved-emails?status=draft&tool_type=faq");
    ASSERT_FALSE(waitingFaq["emails"].empty());
    // Each waiting FAQ row must carry its FAQ question and a draft id that /drafts resolves to a
    // draft still in "draft" status.
    for (const auto &row : waitingFaq["emails"]) {
        EXPECT_EQ(row["draft_status"], "draft");
        EXPECT_EQ(row["faq_tool_used"], true);
        EXPECT_FALSE(row["faq"]["question"].get<std::string>().empty());
        // The row's draft is a real one the review dialog can open.
        EXPECT_EQ(k.get("/drafts/" + row["draft_id"].get<std::string>())["status"], "draft");
    }
    // The website-filtered total must match the per-type count in the unfiltered reply. An unknown
    // tool_type is refused with 422.
    EXPECT_EQ(k.get("/faq-resolved-emails?tool_type=website")["total"], counts["website"]);
    k.get("/faq-resolved-emails?tool_type=everything", 422);
}

TEST(KnowledgeDemo, MailboxGivesFaqsFromAnsweredQuestionsAndASearchableDocument)
{
    Knowledge k(true);
    // The test expects the gmail provider to be refused with 400 and success false in the body,
    // unlike the outlook requests below.
    auto gmail = k.send("POST", "/faq-templates/from-mailbox", {{"num_emails", 100}, {"provider", "gmail"}});
    EXPECT_EQ(gmail.status, 400);
    EXPECT_EQ(gmail.data()["success"], false);

    const std::size_t before = k.get("/faq-templates").size();
    auto made = k.send("POST", "/faq-templates/from-mailbox", {{"num_emails", 300}, {"provider", "outlook"}});
    ASSERT_EQ(made.status, 200) << made.body;
    const json answer = made.data();
    // created_count cannot exceed qa_pairs_found, and the FAQ list must grow by exactly
    // created_count. Each created question must end in '?' and no answer may contain the "skrev:"
    // marker of quoted mail.
    EXPECT_GT(answer["created_count"].get<int>(), 0);
    EXPECT_GE(answer["qa_pairs_found"].get<int>(), answer["created_count"].get<int>());
    EXPECT_EQ(k.get("/faq-templates").size(), before + answer["created_count"].get<std::size_t>());
    for (const auto &f : answer["faqs"]) {
        EXPECT_EQ(f["question"].get<std::string>().back(), '?');
        EXPECT_EQ(f["answer_template"].get<std::string>().find("skrev:"), std::string::npos) << "no quoted mail";
    }
    // A second run finds the same questions and adds nothing.
    EXPECT_EQ(k.send("POST", "/faq-templates/from-mailbox", {{"num_emails", 300}, {"provider", "outlook"}})
                  .data()["created_count"],
              0);

    // At most num_emails (50) mails may go into the mailbox document, which must yield chunks.
    // Afterwards exactly one "Mailbox" document must exist, the earlier seeded one having been
    // replaced.
    auto sync = k.send("POST", "/knowledge/from-mailbox", {{"num_emails", 50}, {"provider", "outlook"}});
    ASSERT_EQ(sync.status, 200) << sync.body;
    EXPECT_GT(sync.data()["emails_included"].get<int>(), 0);
    EXPECT_LE(sync.data()["emails_included"].get<int>(), 50);
    EXPECT_GT(sync.data()["chunk_count"].get<int>(), 0);
    int mailboxDocuments = 0;
    for (const auto &d : k.get("/knowledge/documents"))
        mailboxDocuments += d["filename"].get<std::string>().starts_with("Mailbox");
    EXPECT_EQ(mailboxDocuments, 1) << "a new sync replaces the earlier mailbox document";
}

TEST(KnowledgeDemo, RepliesAnswerFromEnabledKnowledgeOnlyAndCountItsUse)
{
    Knowledge k(true);
    std::string jens, carport;
    // Picks the first inbox mail from the named sender and the first whose body mentions the
    // carport wish; the two replies below depend on their content.
    for (const auto &m : k.get("/emails?folder=inbox&limit=200")) {
        const std::string body = m["body"];
        if (jens.empty() && m["from_name"] == "Jens Kristensen")
            jens = m["id"];
        if (carport.empty() && body.find("carport med redskabsrum") != std::string::npos)
            carport = m["id"];
    }
    ASSERT_FALSE(jens.empty());
    ASSERT_FALSE(carport.empty());
    auto reply = [&](const std::string &mail) {
        auto answer = k.send("POST", "/emails/" + mail + "/generate-draft", {{"action", "reply"}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.data();
    };
    // Returns the first FAQ whose question starts with the text, or a null json. usage_count is
    // read from a fresh list each time, so the +1 check compares before and after one reply.
    auto faqNamed = [&](const std::string &start) {
        for (const auto &f : k.get("/faq-templates"))
            if (f["question"].get<std::string>().starts_with(start))
                return f;
        return json();
    };

    // Jens asks when the work can start: the entry answers and counts one use.
    const json start = faqNamed("Hvornår kan I gå i gang");
    json answer = reply(jens);
    EXPECT_EQ(answer["faq_tool_used"], true);
    EXPECT_NE(answer["draft_text"].get<std::string>().find("3-4 uger"), std::string::npos);
    EXPECT_EQ(faqNamed("Hvornår kan I gå i gang")["usage_count"], start["usage_count"].get<int>() + 1);
    // Switched off, it is not used.
    ASSERT_EQ(k.send("PATCH", "/faq-templates/" + start["id"].get<std::string>(), {{"enabled", false}}).status, 200);
    // With the entry disabled, its "3-4 uger" answer must not show up in a new draft.
    EXPECT_EQ(reply(jens)["draft_text"].get<std::string>().find("3-4 uger"), std::string::npos);

    // A question no entry answers is answered from a document that shares its words.
    EXPECT_EQ(reply(carport)["knowledge_tool_used"], false);
    ASSERT_EQ(k.svc.uploadFiles("/api/knowledge/upload-v2?mode=smart",
                                {{"carporte.txt", "Carporte\n\nVi bygger carporte med redskabsrum i trykimprægneret "
                                                  "fyr fra 38.000 kr., inklusive tag og tagrender."}},
                                k.me.token)
                  .status,
              200);
    answer = reply(carport);
    EXPECT_EQ(answer["knowledge_tool_used"], true);
    EXPECT_NE(answer["draft_text"].get<std::string>().find("38.000 kr."), std::string::npos) << answer["draft_text"];
    for (const auto &d : k.get("/knowledge/documents"))
        if (d["filename"] == "carporte.txt")
            EXPECT_EQ(d["usage_count"], 1);
    const json knowledgeRows = k.get("/faq-resolved-emails?tool_type=knowledge&status=draft");
    bool listed = false;
    for (const auto &row : knowledgeRows["emails"])
        listed = listed || row["email_id"] == carport;
    EXPECT_TRUE(listed) << "the new draft is a resolved mail";
}

} // namespace
} // namespace velko::test
