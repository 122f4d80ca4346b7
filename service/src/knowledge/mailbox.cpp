/*
 * Builds knowledge from a connected mailbox's stored mails. connectedMailbox finds the integration
 * row. scanMailbox pairs each recent sent reply with the customer mail it answers, then trims both
 * down with firstQuestion and ownReplyText. storeMailboxDocument joins recent mails into one
 * document through addDocument. Each query filters by the owner's user id, and a body that is
 * blank as text falls back to its HTML turned into text.
 */
#include "knowledge/mailbox.h"

#include "http.h"
#include "mail/store.h"

#include <algorithm>

namespace velko::knowledge {

namespace {

std::string trim(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    return std::string(text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1));
}

bool startsWithAny(const std::string &text, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

} // namespace

std::optional<Mailbox> connectedMailbox(Connection &db, Owner owner, const std::string &provider)
{
    // When several integrations of the provider exist, the one with the lowest id is used.
    auto st = db.query("SELECT id, integration_type, email FROM integrations WHERE user_id = ? AND tenant_id = ?"
                       " AND integration_type = ? ORDER BY id LIMIT 1",
                       owner.userId, owner.tenantId, provider);
    if (!st.step())
        return std::nullopt;
    return Mailbox{st.int64(0), st.text(1), st.text(2)};
}

std::string ownReplyText(const std::string &body)
{
    std::string text = mail::snippetOf(body, 4000);
    // snippetOf joins lines; greetings and sign-offs are found by their words.
    for (std::string_view greeting : {"Hej ", "Hej,", "Kære ", "Hi ", "Hello ", "Dear ", "Goddag "}) {
        if (text.starts_with(greeting)) {
            // The search starts at the greeting's last character, so "Hej," ends at its own comma.
            // For "Hej Anna, tak for svaret", the comma at 8 is under 60, so the trimmed text
            // after it is kept. A greeting with no comma, '!' or newline in the first 60
            // characters stays in.
            const auto end = text.find_first_of(",!\n", greeting.size() - 1);
            if (end != std::string::npos && end < 60)
                text = trim(std::string_view(text).substr(end + 1));
            break;
        }
    }
    for (std::string_view closing : {"Med venlig hilsen", "Venlig hilsen", "Mvh", "Mange hilsner", "De bedste hilsner",
                                     "Best regards", "Kind regards", "Regards", "Vennlig hilsen", "Med vänliga",
                                     "Mit freundlichen"}) {
        // Each closing found after the first character cuts the text there, so the earliest
        // sign-off past the start ends it. A closing at position 0 is not cut, which keeps a reply
        // that is only a sign-off from becoming empty.
        if (const auto at = text.find(closing); at != std::string::npos && at > 0)
            text = trim(std::string_view(text).substr(0, at));
    }
    return text;
}

std::string firstQuestion(const std::string &body)
{
    const std::string text = mail::snippetOf(body, 4000);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' || c == '!' || c == '?') {
            // A mark followed by another character, as in "3.5", does not end a sentence.
            const bool end = i + 1 == text.size() || text[i + 1] == ' ';
            if (!end)
                continue;
            std::string sentence = trim(std::string_view(text).substr(start, i + 1 - start));
            // A greeting glued to the first sentence ("Hej Mette Vi vil gerne...?").
            if (c == '?' && sentence.size() >= 12 && sentence.size() <= 300) {
                if (startsWithAny(sentence, {"Hej ", "Kære ", "Hi ", "Dear "})) {
                    if (const auto comma = sentence.find(','); comma != std::string::npos && comma < 40)
                        sentence = trim(std::string_view(sentence).substr(comma + 1));
                }
                if (!sentence.empty())
                    sentence[0] = char(std::toupper(static_cast<unsigned char>(sentence[0])));
                return sentence;
            }
            start = i + 1;
        }
    }
    return {};
}

MailboxScan scanMailbox(Connection &db, Owner owner, const Mailbox &mailbox, int numEmails)
{
    MailboxScan scan;
    auto sent = db.query("SELECT id, thread_id, received_at, body_text, body_html FROM emails WHERE user_id = ?"
                         " AND tenant_id = ? AND integration_id = ? AND direction = 'outgoing'"
                         " ORDER BY received_at DESC, id DESC LIMIT ?",
                         owner.userId, owner.tenantId, mailbox.integrationId, numEmails);
    struct Sent {
        std::int64_t id, threadId, at;
        std::string body;
    };
    std::vector<Sent> replies;
    while (sent.step()) {
        ++scan.emailsScanned;
        // A sent mail without a thread still counts as scanned, but it cannot be matched to a
        // customer mail.
        if (sent.isNull(1))
            continue;
        std::string body = sent.text(3);
        if (trim(body).empty())
            body = mail::htmlToText(sent.text(4));
        replies.push_back({sent.int64(0), sent.int64(1), sent.int64(2), std::move(body)});
    }
    std::vector<std::int64_t> seen;
    for (const auto &reply : replies) {
        // The customer's mail the reply answers: the newest incoming one before it.
        auto in = db.query("SELECT id, subject, body_text, body_html FROM emails WHERE thread_id = ? AND user_id = ?"
                           " AND direction = 'incoming' AND received_at <= ? ORDER BY received_at DESC, id DESC"
                           " LIMIT 1",
                           reply.threadId, owner.userId, reply.at);
        // A reply with no earlier incoming mail in its thread is dropped before threadsFound is
        // counted.
        if (!in.step())
            continue;
        ++scan.threadsFound;
        const std::int64_t incomingId = in.int64(0);
        // Replies come newest first, so when several answer the same customer mail, only the
        // newest is used; threadsFound still counts the others.
        if (std::find(seen.begin(), seen.end(), incomingId) != seen.end())
            continue;
        seen.push_back(incomingId);
        std::string body = in.text(2);
        if (trim(body).empty())
            body = mail::htmlToText(in.text(3));
        const std::string question = firstQuestion(body);
        const std::string answer = ownReplyText(reply.body);
        // Both parts must be present: with no question sentence, or with a reply under 20 bytes
        // once greeting and sign-off are removed, the pair is skipped.
        if (question.empty() || answer.size() < 20)
            continue;
        scan.answered.push_back({incomingId, in.text(1), question, answer});
    }
    return scan;
}

MailboxDocument storeMailboxDocument(Connection &db, Owner owner, const Mailbox &mailbox, int numEmails,
                                     std::int64_t now)
{
    auto st = db.query("SELECT subject, from_name, from_email, received_at, body_text, body_html, direction FROM emails"
                       " WHERE user_id = ? AND tenant_id = ? AND integration_id = ? AND folder NOT IN ('junk', 'trash')"
                       " ORDER BY received_at DESC, id DESC LIMIT ?",
                       owner.userId, owner.tenantId, mailbox.integrationId, numEmails);
    std::string text;
    MailboxDocument out;
    while (st.step()) {
        std::string body = st.text(4);
        if (trim(body).empty())
            body = mail::htmlToText(st.text(5));
        // Each body is cut by snippetOf to 1500. Mails that end up empty are neither counted nor
        // written.
        const std::string own = mail::snippetOf(body, 1500);
        if (own.empty())
            continue;
        ++out.emailsIncluded;
        // One block per mail, with Danish labels for subject and sender ("Sendt af" for the user's
        // own mails, "Fra" otherwise), the first ten characters of isoTime's text, and the body.
        text += "Emne: " + st.text(0) + "\n" + (st.text(6) == "outgoing" ? "Sendt af: " : "Fra: ") + st.text(1) + " <"
            + st.text(2) + ">\nDato: " + isoTime(st.int64(3)).substr(0, 10) + "\n\n" + own + "\n\n";
    }
    const std::string filename = "Mailbox – " + mailbox.address;
    // Deleting the earlier document of the same name first makes repeated runs replace it rather
    // than pile up. Inside the caller's transaction, the delete and the insert land together.
    db.exec("DELETE FROM knowledge_documents WHERE user_id = ? AND tenant_id = ? AND source = 'mailbox' AND filename = ?",
            owner.userId, owner.tenantId, filename);
    NewDocument document;
    document.filename = filename;
    document.fileType = "mailbox";
    document.sizeBytes = text.size();
    document.text = text;
    document.source = "mailbox";
    document.summary = std::to_string(out.emailsIncluded) + " mails fra " + mailbox.address + " gjort søgbare.";
    const AddedDocument added = addDocument(db, owner, document, now);
    out.documentId = added.id;
    out.chunks = added.chunks;
    return out;
}

} // namespace velko::knowledge
