/*
 * Turns .eml files into stored mails in one account's mailbox. importMailFolder lists the folder's
 * .eml files in name order, finds the account's lowest-id connected mailbox, and makes sure its
 * system folders exist. It then imports each file in its own transaction: reading it, parsing it
 * with GMime into a NewEmail, filing it as sent or inbox by its sender, and picking its
 * conversation from the References and In-Reply-To ids. A file that cannot be read, parsed or
 * stored, or whose Message-ID is already present, is logged and reported as skipped instead of
 * stopping the run. Text taken from a mail is made valid UTF-8 before it is stored or logged, and
 * names, addresses, subjects and ids also lose their control characters.
 */
#include "mail/import.h"

#include "auth/accounts.h"
#include "db/database.h"
#include "log.h"
#include "mail/store.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace velko::mail {

namespace {

namespace fs = std::filesystem;

// Deleter for GObject handles: a GPtr owns one reference and drops it when it goes out of scope,
// so every early return in the parsing code releases what it created.
struct Unref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GPtr = std::unique_ptr<T, Unref>;

// Frees strings GLib hands to the caller, such as the result of g_utf8_make_valid.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GString = std::unique_ptr<gchar, GFree>;

using ParserOptions = std::unique_ptr<GMimeParserOptions, decltype(&g_mime_parser_options_free)>;

// Lowers byte by byte; the unsigned char parameter keeps bytes above 127 out of tolower's negative
// range.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Everything from a mail ends up in SQLite text and JSON answers, which must be UTF-8:
// broken sequences become U+FFFD here instead of failing a route later.
std::string validUtf8(std::string_view text)
{
    std::string bytes(text);
    // NUL bytes go first because the result is read back as a C string, which would stop at the
    // first NUL.
    std::erase(bytes, '\0');
    GString valid(g_utf8_make_valid(bytes.data(), gssize(bytes.size())));
    return valid.get();
}

// A null pointer gives an empty string.
std::string validUtf8(const char *text) { return text ? validUtf8(std::string_view(text)) : std::string(); }

// A name for a log line or an answer: no control characters, not endless.
std::string displayName(std::string_view text, std::size_t maxBytes = 255)
{
    std::string out = validUtf8(text);
    std::replace_if(out.begin(), out.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '_');
    if (out.size() > maxBytes) {
        std::size_t cut = maxBytes;
        // Walks the cut back over UTF-8 continuation bytes so no character is split. With maxBytes
        // 5, "abcdé" takes six bytes; byte 5 is a continuation byte, so the cut moves to 4 and
        // "abcd" remains.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

// Runs the bytes through a GMime charset filter into a memory stream and returns the converted
// bytes. Gives nullopt when the charset is unknown or the write or flush fails; the flush pushes
// out whatever the filter still holds.
std::optional<std::string> convertCharset(std::string_view bytes, const char *charset)
{
    GPtr<GMimeFilter> filter(g_mime_filter_charset_new(charset, "UTF-8"));
    if (!filter)
        return std::nullopt;  // a charset iconv does not know
    GPtr<GMimeStream> sink(g_mime_stream_mem_new());
    GPtr<GMimeStream> stream(g_mime_stream_filter_new(sink.get()));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(stream.get()), filter.get());
    if (g_mime_stream_write(stream.get(), bytes.data(), bytes.size()) < 0 || g_mime_stream_flush(stream.get()) < 0)
        return std::nullopt;
    const GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    return std::string(reinterpret_cast<const char *>(array->data), array->len);
}

bool isUtf8(std::string_view bytes) { return g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr); }

// A text part's bytes as UTF-8.
std::string decodeText(std::string_view bytes, const char *declared)
{
    // Declared charsets are compared in lower case, so "UTF-8" and "utf-8" take the same branch.
    std::string charset = declared ? lower(declared) : std::string();
    if (charset.empty() || charset == "utf-8" || charset == "utf8") {
        if (isUtf8(bytes))
            return std::string(bytes);
        // Undeclared or mislabelled 8-bit text comes from Windows mail programs.
        charset = "windows-1252";
    } else if (charset == "iso-8859-1" || charset == "iso8859-1" || charset == "latin1" || charset == "us-ascii"
               || charset == "ascii") {
        // Windows mail programs say latin-1 (or ASCII) and write windows-1252: the same
        // letters, plus €, curly quotes and dashes where latin-1 has control codes.
        charset = "windows-1252";
    }
    // A conversion result is used only when it is valid UTF-8. Otherwise the raw bytes are kept if
    // they already are valid, and as a last resort windows-1252 is tried, with validUtf8 replacing
    // whatever is still broken.
    if (auto text = convertCharset(bytes, charset.c_str()); text && isUtf8(*text))
        return *text;
    if (isUtf8(bytes))
        return std::string(bytes);
    // A charset nobody knows: windows-1252 maps nearly every byte to a letter.
    return validUtf8(convertCharset(bytes, "windows-1252").value_or(std::string(bytes)));
}

// Copies the part's decoded content out of a memory stream; a part with no content gives an empty
// string.
std::string bytesOf(GMimeDataWrapper *content)
{
    if (!content)
        return {};
    GPtr<GMimeStream> sink(g_mime_stream_mem_new());
    // Undoes base64 and quoted-printable.
    g_mime_data_wrapper_write_to_stream(content, sink.get());
    const GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    return std::string(reinterpret_cast<const char *>(array->data), array->len);
}

// Names a file that arrived without a name from its 1-based position among the mail's attachments
// and its type. The second attachment of type image/png becomes "attachment-2.png"; a type missing
// from the table gets ".bin".
std::string fallbackFilename(const std::string &mimeType, std::size_t number)
{
    static const std::pair<std::string_view, std::string_view> kExtensions[] = {
        {"application/pdf", ".pdf"}, {"image/png", ".png"},     {"image/jpeg", ".jpg"}, {"image/gif", ".gif"},
        {"text/plain", ".txt"},      {"text/html", ".html"},    {"text/calendar", ".ics"},
        {"message/rfc822", ".eml"},
    };
    std::string_view extension = ".bin";
    for (const auto &[type, ext] : kExtensions) {
        if (mimeType == type)
            extension = ext;
    }
    return "attachment-" + std::to_string(number) + std::string(extension);
}

// Charsets become part of the Content-Type a download answers with.
bool isToken(std::string_view text)
{
    // Accepts only up to 64 letters, digits and - _ . :, so "utf-8" is kept, while a value with a
    // space, quote or semicolon is dropped and never reaches the header.
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
    });
}

// What collect gathers from a MIME tree: the first plain-text body and the first HTML body, every
// other leaf part as an attachment, and whether an empty multipart was seen, which parseMessage
// rejects as broken.
struct Content {
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::vector<NewAttachment> attachments;
    bool emptyMultipart = false;
};

// Walks the tree depth first, in part order. A multipart recurses into its children, and a
// forwarded message becomes one .eml attachment holding its full bytes. A leaf becomes a body only
// when it is unnamed, not marked as an attachment, text/plain or text/html, and that body is still
// empty; a later part of the same kind becomes an attachment. Any other kind of object is ignored.
void collect(GMimeObject *object, Content &out)
{
    if (GMIME_IS_MULTIPART(object)) {
        auto *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        if (count == 0)
            out.emptyMultipart = true;
        for (int i = 0; i < count; ++i)
            collect(g_mime_multipart_get_part(multipart, i), out);
        return;
    }
    const GString mimeTypeText(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
    // A part without a readable type counts as application/octet-stream; types are lowered so
    // every later comparison ignores case.
    const std::string mimeType = lower(mimeTypeText ? mimeTypeText.get() : "application/octet-stream");
    const char *disposition = g_mime_object_get_disposition(object);
    const bool asAttachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;

    NewAttachment file;
    file.contentType = mimeType;
    if (GMIME_IS_MESSAGE_PART(object)) {
        // A forwarded mail is kept whole, as the file it was.
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner) {
            GPtr<GMimeStream> sink(g_mime_stream_mem_new());
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, sink.get());
            const GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
            file.content.assign(reinterpret_cast<const char *>(array->data), array->len);
            const std::string subject = displayName(validUtf8(g_mime_message_get_subject(inner)), 200);
            if (!subject.empty())
                file.filename = subject + ".eml";
        }
        // A filename in the disposition header replaces the subject-based name.
        if (const char *name = g_mime_object_get_content_disposition_parameter(object, "filename"))
            file.filename = displayName(name);
        if (file.filename.empty())
            file.filename = fallbackFilename(mimeType, out.attachments.size() + 1);
        out.attachments.push_back(std::move(file));
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    auto *part = GMIME_PART(object);
    const char *filename = g_mime_part_get_filename(part);
    const bool named = filename && *filename;
    const char *charset = g_mime_object_get_content_type_parameter(object, "charset");
    if (!named && !asAttachment && (mimeType == "text/plain" || mimeType == "text/html")) {
        auto &body = mimeType == "text/plain" ? out.text : out.html;
        if (!body) {
            body = decodeText(bytesOf(g_mime_part_get_content(part)), charset);
            return;
        }
    }
    // The name is the sender's text: it is only ever shown and sent back, never a path.
    file.filename = named ? displayName(filename) : fallbackFilename(mimeType, out.attachments.size() + 1);
    // A charset is added only to text types and only when it is a plain token.
    if (mimeType.starts_with("text/") && charset && isToken(charset))
        file.contentType += std::string("; charset=") + charset;
    file.content = bytesOf(g_mime_part_get_content(part));
    // What the HTML shows by its Content-ID is part of the body, not a file the sender
    // attached; a part only marked inline (Apple Mail's attachments) still is one.
    file.isInline = g_mime_object_get_content_id(object) != nullptr && !asAttachment;
    out.attachments.push_back(std::move(file));
}

struct Mailbox {
    std::string address;
    std::string name;
};

// Flattens an address list into mailboxes and descends into groups; members nested three or more
// groups deep are skipped. Entries with an empty address are dropped, and address and name are
// both cleaned by displayName.
void mailboxesOf(InternetAddressList *list, std::vector<Mailbox> &out, int depth = 0)
{
    if (!list || depth > 2)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            mailboxesOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out, depth + 1);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            Mailbox box{displayName(validUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))),
                        displayName(validUtf8(internet_address_get_name(address)))};
            if (!box.address.empty())
                out.push_back(std::move(box));
        }
    }
}

// Only the addresses, in list order.
std::vector<std::string> addressesOf(InternetAddressList *list)
{
    std::vector<Mailbox> boxes;
    mailboxesOf(list, boxes);
    std::vector<std::string> out;
    for (auto &box : boxes)
        out.push_back(std::move(box.address));
    return out;
}

// Parses a header that holds message ids and wraps each id in angle brackets, capped at 500 bytes,
// so it compares equal to email.messageId, which is wrapped the same way. An absent or unparseable
// header gives an empty list.
std::vector<std::string> messageIdsIn(GMimeMessage *message, const char *header, GMimeParserOptions *options)
{
    std::vector<std::string> ids;
    const char *value = g_mime_object_get_header(GMIME_OBJECT(message), header);
    if (!value)
        return ids;
    GMimeReferences *refs = g_mime_references_parse(options, value);
    if (!refs)
        return ids;
    const int count = g_mime_references_length(refs);
    for (int i = 0; i < count; ++i)
        ids.push_back("<" + displayName(g_mime_references_get_message_id(refs, i), 500) + ">");
    g_mime_references_free(refs);
    return ids;
}

// Problems in the MIME structure that leave us guessing what the sender wrote.
void noteStructuralProblem(gint64, GMimeParserWarning code, const gchar *, gpointer data)
{
    auto &problem = *static_cast<std::string *>(data);
    // Only the first recognised problem is kept; any other warning code leaves the text unchanged.
    if (!problem.empty())
        return;
    switch (code) {
    case GMIME_WARN_TRUNCATED_MESSAGE: problem = "truncated: a multipart ends without its closing boundary"; break;
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY: problem = "a multipart without a boundary"; break;
    case GMIME_CRIT_NESTING_OVERFLOW: problem = "MIME parts nested too deeply"; break;
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT: problem = "a MIME part without headers or content"; break;
    default: break;
    }
}

// What parseMessage returns: the mail to store, plus the ids threadKeyFor searches for its
// conversation.
struct Parsed {
    NewEmail email;
    std::vector<std::string> ancestors;  // References, then In-Reply-To; the conversation's first mail first
};

// Parses the bytes in memory and rejects the mail, with a reason, when GMime builds no message,
// there is no usable From address, an empty multipart appears, or the parser reported a structural
// problem. The first From mailbox is the sender, and its address stands in for a missing display
// name. A missing Date takes fallbackTime.
std::optional<Parsed> parseMessage(const std::string &bytes, std::int64_t fallbackTime, std::string &reason)
{
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    ParserOptions options(g_mime_parser_options_new(), g_mime_parser_options_free);
    // Headers with raw 8-bit text: UTF-8 when they are, else what Windows wrote.
    static const char *fallbackCharsets[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options.get(), fallbackCharsets);
    std::string problem;
    // The callback writes into the local problem string, which outlives the parse below.
    g_mime_parser_options_set_warning_callback(options.get(), noteStructuralProblem, &problem);
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!message) {
        reason = "not a mail message";
        return std::nullopt;
    }
    std::vector<Mailbox> from;
    mailboxesOf(g_mime_message_get_from(message.get()), from);
    if (from.empty()) {
        reason = "not a mail message: no From address";
        return std::nullopt;
    }
    Content content;
    if (GMimeObject *body = g_mime_message_get_mime_part(message.get()))
        collect(body, content);
    if (content.emptyMultipart) {
        reason = "broken MIME structure: a multipart without parts (its boundary never appears)";
        return std::nullopt;
    }
    if (!problem.empty()) {
        reason = problem;
        return std::nullopt;
    }

    Parsed parsed;
    NewEmail &email = parsed.email;
    email.fromEmail = from.front().address;
    email.fromName = from.front().name.empty() ? from.front().address : from.front().name;
    email.to = addressesOf(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO));
    email.cc = addressesOf(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_CC));
    email.subject = displayName(validUtf8(g_mime_message_get_subject(message.get())), 998);
    GDateTime *date = g_mime_message_get_date(message.get());
    email.receivedAt = date ? g_date_time_to_unix(date) : fallbackTime;
    if (const char *id = g_mime_message_get_message_id(message.get()); id && *id) {
        email.messageId = "<" + displayName(id, 500) + ">";
    } else {
        // The same file always gets the same id, so importing it again adds nothing.
        GString digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(bytes.data()),
                                                   bytes.size()));
        // Keeps the first 32 hex characters of the SHA-256 digest, so the id has the form "<" + 32
        // hex characters + "@import.invalid>".
        email.messageId = "<" + std::string(digest.get()).substr(0, 32) + "@import.invalid>";
    }
    // The first In-Reply-To id becomes the direct parent. Its ids are appended after References
    // unless already there, so ancestors keeps the conversation order with the parent last.
    const auto inReplyTo = messageIdsIn(message.get(), "In-Reply-To", options.get());
    if (!inReplyTo.empty())
        email.inReplyTo = inReplyTo.front();
    parsed.ancestors = messageIdsIn(message.get(), "References", options.get());
    for (const auto &id : inReplyTo) {
        if (std::find(parsed.ancestors.begin(), parsed.ancestors.end(), id) == parsed.ancestors.end())
            parsed.ancestors.push_back(id);
    }
    email.bodyText = content.text.value_or(std::string());
    email.bodyHtml = content.html.value_or(std::string());
    email.attachments = std::move(content.attachments);
    return parsed;
}

// The mailbox every file of one run goes into. The mailbox's own address is used to tell sent mail
// from received mail, and folders maps folder names to ids.
struct Target {
    Owner owner;
    std::int64_t integrationId = 0;
    std::string provider;
    std::string address;
    std::map<std::string, std::int64_t> folders;
};

// The conversation of the nearest ancestor the mailbox has; else the one its first
// mail will open when it is imported after this reply (the store names a
// conversation without a key after its mail's id).
std::string threadKeyFor(Connection &db, Owner owner, const std::string &messageId,
                         const std::vector<std::string> &ancestors)
{
    // Searches from the last ancestor back, so the nearest one already stored decides. With
    // References A and B, where B is not stored yet, the mail joins A's conversation if A is
    // stored.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        auto st = db.query("SELECT t.thread_key FROM emails e JOIN email_threads t ON t.id = e.thread_id"
                           " WHERE e.user_id = ? AND e.tenant_id = ? AND e.provider_message_id = ?",
                           owner.userId, owner.tenantId, *it);
        if (st.step())
            return st.text(0);
    }
    // With no ancestor stored, the key is "msg:" plus the first ancestor, or the mail's own id
    // when it has none; a reply whose References start with <x@y> gets "msg:<x@y>".
    return "msg:" + (ancestors.empty() ? messageId : ancestors.front());
}

// Checks the size with stat before reading, so a file over kImportMaxFileBytes is refused without
// loading it. The buffer is then trimmed to what was actually read.
std::optional<std::string> readFile(const fs::path &path, std::string &reason)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (std::uintmax_t(info.st_size) > kImportMaxFileBytes) {
        reason = "larger than 50 MB (" + std::to_string(info.st_size) + " bytes)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    bytes.resize(std::size_t(info.st_size));
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A short read that ended at end of file is accepted; any other stream failure is not.
    if (!in && !in.eof()) {
        reason = "cannot read";
        return std::nullopt;
    }
    bytes.resize(std::size_t(in.gcount()));
    if (bytes.empty()) {
        reason = "empty file";
        return std::nullopt;
    }
    return bytes;
}

// Reads and parses one file, then decides its direction. A mail from the mailbox's own address,
// compared case-insensitively, is outgoing, filed in sent and marked read; any other mail is
// incoming, filed in inbox and unread. The folder id is set only when the target holds that
// folder. The thread lookup and the insert share one transaction, which is committed only when
// insert accepts the mail.
bool importFile(Connection &db, const Target &target, const fs::path &path, std::int64_t now, std::string &reason)
{
    const auto bytes = readFile(path, reason);
    if (!bytes)
        return false;
    struct stat info{};
    // The file's modification time stands in for a missing Date, and now is used when the time is
    // unavailable or not positive.
    const std::int64_t fileTime = ::stat(path.c_str(), &info) == 0 && info.st_mtime > 0 ? info.st_mtime : now;
    auto parsed = parseMessage(*bytes, fileTime, reason);
    if (!parsed)
        return false;
    NewEmail &email = parsed->email;
    email.integrationId = target.integrationId;
    email.provider = target.provider;
    email.sourceEmail = target.address;
    const bool mine = lower(email.fromEmail) == lower(target.address);
    email.direction = mine ? "outgoing" : "incoming";
    email.folder = mine ? "sent" : "inbox";
    email.isRead = mine;
    email.readForTasks = true;
    if (auto it = target.folders.find(email.folder); it != target.folders.end())
        email.folderId = it->second;

    Transaction tx(db);
    email.threadKey = threadKeyFor(db, target.owner, email.messageId, parsed->ancestors);
    if (!insert(db, target.owner, email, now)) {
        reason = "already in the mailbox (same Message-ID)";
        return false;
    }
    tx.commit();
    return true;
}

// Finds the account by its normalised email and its lowest-id integration of type outlook, gmail
// or imap. If either is missing it throws, which stops the whole run before any file is imported.
// The system folders are ensured in their own committed transaction.
Target targetMailbox(Connection &db, const std::string &accountEmail)
{
    const auto account = accounts::findByEmail(db, accounts::normaliseEmail(accountEmail));
    if (!account)
        throw std::runtime_error("--import-mail: there is no account " + accountEmail + " (start with --seed demo)");
    Target target;
    target.owner = {account->tenantId, account->userId};
    {
        auto st = db.query("SELECT id, integration_type, email FROM integrations WHERE user_id = ? AND tenant_id = ?"
                           " AND integration_type IN ('outlook', 'gmail', 'imap') ORDER BY id LIMIT 1",
                           account->userId, account->tenantId);
        if (!st.step())
            throw std::runtime_error("--import-mail: the account " + accountEmail + " has no connected mailbox");
        target.integrationId = st.int64(0);
        target.provider = st.text(1);
        target.address = st.text(2);
    }
    Transaction tx(db);
    target.folders = ensureSystemFolders(db, target.owner, target.integrationId, target.provider);
    tx.commit();
    return target;
}

// g_mime_init runs once per process, even when several threads start an import at the same time.
void initGmime()
{
    static std::once_flag gmimeReady;
    std::call_once(gmimeReady, [] { g_mime_init(); });
}

} // namespace

// Parses a mail without storing it, with the same checks and reasons as an import; the ancestors
// are dropped.
std::optional<NewEmail> parseMailFile(const std::string &bytes, std::int64_t fallbackTime, std::string &reason)
{
    initGmime();
    auto parsed = parseMessage(bytes, fallbackTime, reason);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed->email);
}

ImportReport importMailFolder(Database &database, const std::string &folder, const std::string &accountEmail,
                              std::int64_t now)
{
    initGmime();

    std::vector<fs::path> files;
    std::error_code error;
    // An error listing the directory ends the loop and is thrown after it; an entry whose type
    // cannot be read is skipped.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path &path = it->path();
        std::error_code ignored;
        if (lower(path.extension().string()) == ".eml" && it->is_regular_file(ignored))
            files.push_back(path);
    }
    if (error)
        throw std::runtime_error("--import-mail: cannot list " + folder + ": " + error.message());
    // Sorted by file name, so every run over the same folder handles the files in the same order.
    std::sort(files.begin(), files.end(),
              [](const fs::path &a, const fs::path &b) { return a.filename() < b.filename(); });

    auto db = database.lease();
    const Target target = targetMailbox(*db, accountEmail);
    ImportReport report;
    for (const auto &path : files) {
        const std::string name = displayName(path.filename().string());
        std::string reason;
        bool imported = false;
        // An exception while storing one file becomes that file's skip reason, so the remaining
        // files are still imported.
        try {
            imported = importFile(*db, target, path, now, reason);
        } catch (const std::exception &e) {
            reason = std::string("could not be stored: ") + e.what();
        }
        if (imported) {
            ++report.imported;
        } else {
            log::warn("skipped " + name + ": " + reason);
            report.skipped.push_back({name, reason});
        }
    }
    log::info("imported " + std::to_string(report.imported) + ", skipped " + std::to_string(report.skipped.size())
              + " from " + folder + " into " + target.address);
    return report;
}

} // namespace velko::mail
