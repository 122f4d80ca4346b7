/*
 * Declares the plain records that describe a demo mailbox's mail and the accessors that return
 * them. Threads name their senders by Person key, which person() resolves. Each message in a
 * thread carries its own attachments, suggestions and optional meeting. The strings of
 * newsletters, invoices and notices hold placeholders that are expanded when the mail is built.
 * The inquirer, job, town and phrase lists are combined through fillJob into customer questions.
 */
#pragma once

// The words of the demo mailbox: its people, conversations, newsletters, invoices
// and notices. demo_mailbox.cpp turns them into mail.

#include "http.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko::mail::demo {

// How a person's mail program writes and quotes.
enum class Style { Outlook, Gmail, Apple, IPhone };

// key is what MessageSpec::from and InvoiceSpec::from refer to; style decides the signature, the
// HTML shape and how replies quote.
struct Person {
    const char *key = "";
    const char *name = "";
    const char *email = "";
    const char *company = "";
    const char *phone = "";
    Style style = Style::Apple;
    // Relationship record; nullptr type: not a contact worth one.
    const char *type = nullptr;
    const char *subtype = nullptr;
    const char *title = nullptr;
    // strength, sentiment, trend, topics and fact go into the contact row, and only when type is
    // set; unused topic slots stay null and are skipped.
    double strength = 0.5;
    double sentiment = 0.0;
    const char *trend = "stable";
    std::array<const char *, 3> topics{};
    const char *fact = nullptr;
};

enum class FileKind { Pdf, Png, Text };

// kind picks the attachment format: Pdf uses title and content as heading and lines, Png uses only
// the two colours, and Text sends content as it is.
struct FileSpec {
    FileKind kind = FileKind::Text;
    std::string filename;
    std::string title;    // PDF heading
    std::string content;  // PDF lines or the text file
    std::string summary;
    // The two colours of a generated PNG; the other kinds ignore them.
    std::uint32_t colourFrom = 0x8899AA;
    std::uint32_t colourTo = 0xDDCCBB;
};

// data is copied into the suggestion. A task gets a due_date and a booking gets start_time and
// end_time from days, hour and minutes; any other kind passes data unchanged.
struct Suggest {
    const char *kind;  // task, deal, booking
    json data;
    int days = 1;      // due in (task) or starts in (booking) days
    int hour = 9;
    int minutes = 60;
};

// days, hour and minute give the local start, which moves to Monday when it falls on a weekend;
// minutes is the length.
struct MeetingSpec {
    int days = 2;
    int hour = 9;
    int minute = 0;
    int minutes = 60;
    const char *location = "";
    const char *response = nullptr;  // accepted, declined, tentativelyAccepted
    bool cancelled = false;
};

struct MessageSpec {
    const char *from;  // a person's key, or "me"
    // How long before generation the message arrived, before it is squeezed into daytime.
    int minutesAgo;
    // Paragraphs separated by blank lines, which may hold the {me}, {me_full} and {them}
    // placeholders.
    const char *body;
    const char *summary = nullptr;
    std::vector<FileSpec> files = {};
    std::vector<Suggest> suggestions = {};
    std::optional<MeetingSpec> meeting = std::nullopt;
    bool unread = false;
    bool draft = false;
    bool forward = false;
};

// When customFolder is set, the thread's incoming messages go there instead of folder; the owner's
// messages always go to sent.
struct ThreadSpec {
    const char *subject = "";
    bool english = false;
    const char *category = "Kunde";
    std::vector<const char *> labels = {};
    std::vector<const char *> tags = {};
    const char *priority = "medium";
    bool starred = false;
    bool needsReply = false;
    const char *folder = "inbox";
    const char *customFolder = nullptr;
    std::vector<MessageSpec> messages = {};
};

struct NewsletterIssue {
    // May contain {n}, which is replaced by the ISO week of the issue's arrival.
    const char *subject;
    const char *headline;
    const char *intro;
    std::array<std::array<const char *, 2>, 3> articles;  // title, text
    const char *summary;
};

struct NewsletterSpec {
    const char *key;
    const char *senderName;
    const char *senderEmail;
    const char *host;  // where its images and links live
    bool english;
    const char *category;  // Newsletter, Marketing
    int offsetMinutes;
    std::vector<NewsletterIssue> issues;
};

// subject, filename, body and summary may contain {n} for the invoice number, and body and summary
// also {amount}. count invoices are spaced everyDays apart, starting offsetMinutes ago.
struct InvoiceSpec {
    const char *from;
    const char *subject;
    const char *filename;
    const char *body;
    const char *summary;
    const char *category;
    const char *customFolder;
    int firstNumber;
    int count;
    int everyDays;
    int offsetMinutes;
};

// subject, body and summary may contain {amount}, a random sum drawn for each notice.
struct NoticeSpec {
    const char *key;
    const char *senderName;
    const char *senderEmail;
    const char *subject;
    const char *body;
    const char *summary;
    const char *category;
    int count;
    int everyDays;
    int offsetMinutes;
};

struct Inquirer {
    std::string name;
    std::string email;
    std::string phone;
    bool english;
};

// The same job in Danish (da) and English (en); the inquiry's language picks one.
struct Job {
    std::string da;
    std::string en;
};

const std::vector<Person> &people();
const Person &person(std::string_view key);
const std::vector<ThreadSpec> &scriptedThreads();
const std::vector<NewsletterSpec> &newsletters();
const std::vector<InvoiceSpec> &invoices();
const std::vector<NoticeSpec> &notifications();

extern const std::vector<Inquirer> kInquirers;
extern const std::vector<Job> kJobs;
extern const std::vector<std::string> kTowns;
extern const std::vector<std::string> kInquiryDa, kInquiryEn, kAnswerDa, kAnswerEn, kThanksDa, kThanksEn;

std::string fillJob(const std::string &text, const std::string &job, const std::string &town);
std::string newsletterHtml(const NewsletterSpec &n, const NewsletterIssue &issue, const std::string &key);
std::string newsletterText(const NewsletterSpec &n, const NewsletterIssue &issue);
// 148500 → "148.500"
std::string thousands(int value);

} // namespace velko::mail::demo
