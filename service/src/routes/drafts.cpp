// Reply drafts: writing them (streamed, or whole as the fallback), the section tools,
// the pre-analysis, saving, listing, sending and feedback, and the files uploaded to
// go with a reply.

#include "auth/accounts.h"
#include "calendar/bookings.h"
#include "drafts/store.h"
#include "drafts/styles.h"
#include "drafts/writer.h"
#include "knowledge/store.h"
#include "mail/store.h"
#include "routes/mail_common.h"
#include "routes/routes.h"
#include "server.h"
#include "sse.h"


namespace velko {

namespace {

using mail::Owner;
using namespace std::chrono_literals;

// Builds the caller's mail owner from the authenticated user, so every query below is scoped to
// one tenant and one user.
Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// Metadata keys a saved draft records as true or false; createDraft stores each one, defaulting to
// false when the body leaves it out.
constexpr const char *kToolFlags[] = {"faq_tool_used",       "calendar_tool_used",  "customer_tool_used",
                                      "deal_tool_used",      "knowledge_tool_used", "website_tool_used",
                                      "relationship_tool_used"};

// One email as the draft routes need it: the parts the writer reads, plus the threading headers
// and recipient lists that sendDraft uses to address a reply.
struct MailRow {
    std::int64_t id = 0;
    drafts::Mail mail;
    std::string direction;
    std::string threadKey;
    std::string messageId;
    std::vector<std::string> to;
    std::vector<std::string> cc;
};

// Reads a JSON array of strings stored as text. Unparseable text or a non-array gives an empty
// list, and non-string items are skipped, so ["a@x", 3, null] gives ["a@x"].
std::vector<std::string> jsonStrings(const std::string &text)
{
    std::vector<std::string> out;
    // With exceptions turned off, bad JSON yields a discarded value instead of throwing, and that
    // value fails the is_array check.
    auto value = json::parse(text, nullptr, false);
    if (value.is_array()) {
        for (const auto &item : value) {
            if (item.is_string())
                out.push_back(item.get<std::string>());
        }
    }
    return out;
}

// Fetches the caller's email by id, or throws 404 when it is missing or belongs to someone else.
// Several handlers call it only for that check.
MailRow loadMail(Connection &db, Owner me, std::int64_t id)
{
    // COALESCE turns a missing language or thread into an empty string. The LEFT JOIN keeps emails
    // that have no thread row.
    auto st = db.query("SELECT e.subject, e.from_name, e.from_email, e.body_text, COALESCE(e.language, ''), e.direction,"
                       " COALESCE(t.thread_key, ''), e.provider_message_id, e.to_emails, e.cc_emails FROM emails e"
                       " LEFT JOIN email_threads t ON t.id = e.thread_id WHERE e.id = ? AND e.user_id = ?"
                       " AND e.tenant_id = ?",
                       id, me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Email not found");
    MailRow row;
    row.id = id;
    row.mail = {st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)};
    row.direction = st.text(5);
    row.threadKey = st.text(6);
    row.messageId = st.text(7);
    row.to = jsonStrings(st.text(8));
    row.cc = jsonStrings(st.text(9));
    return row;
}

// Returns a user's JSON setting of the given kind. A missing row or a value that is not an object
// gives an empty object, so callers' value(key, default) calls fall back to their defaults.
json userSetting(Connection &db, Owner me, const char *kind)
{
    auto st = db.query("SELECT value FROM user_settings WHERE user_id = ? AND tenant_id = ? AND kind = ?", me.userId,
                       me.tenantId, kind);
    if (!st.step())
        return json::object();
    auto value = json::parse(st.text(0), nullptr, false);
    return value.is_object() ? value : json::object();
}

std::string userName(Connection &db, Owner me)
{
    auto st = db.query("SELECT name FROM users WHERE id = ? AND tenant_id = ?", me.userId, me.tenantId);
    return st.step() ? st.text(0) : std::string();
}

// Loads the FAQ entries the writer may answer from, with per-language answers and keywords decoded
// from their JSON columns.
std::vector<drafts::Faq> loadFaqs(Connection &db, Owner me)
{
    std::vector<drafts::Faq> faqs;
    // Enabled entries of the user's own and those colleagues shared with the organization.
    const auto org = knowledge::organizationOf(db, me.userId);
    // "user_id <> ?" sorts as 0 for the caller's own rows and 1 for colleagues' rows, so own
    // entries come first, then ascending id. When the user has no organization, the org clause is
    // false and only own entries match.
    auto st = db.query("SELECT id, question, answer_template, answers, keywords FROM faq_templates WHERE enabled = 1"
                       " AND ((user_id = ? AND tenant_id = ?) OR (? IS NOT NULL AND organization_id = ?))"
                       " ORDER BY user_id <> ?, id",
                       me.userId, me.tenantId, org, org, me.userId);
    while (st.step()) {
        drafts::Faq faq;
        faq.id = idText(st.int64(0));
        faq.question = st.text(1);
        faq.answerTemplate = st.text(2);
        // The answers column maps a language code to text; anything that is not an object, and any
        // non-string value, is ignored.
        auto answers = json::parse(st.text(3), nullptr, false);
        if (answers.is_object()) {
            for (const auto &[language, text] : answers.items()) {
                if (text.is_string())
                    faq.answers[language] = text.get<std::string>();
            }
        }
        faq.keywords = jsonStrings(st.text(4));
        faqs.push_back(std::move(faq));
    }
    return faqs;
}

// ---- Generating ------------------------------------------------------------------------

struct Generation {
    // Holds everything one generation produced, so the same data can be stored and then reported
    // by both the streaming and the whole-response routes.
    Owner owner;
    std::int64_t emailId = 0;
    drafts::Draft draft;
    std::string action;
    std::optional<std::string> tone;
    std::string replyMode;
};

// Accepts only "reply" or "reply_all" and answers 422 for anything else. An absent field is
// returned empty, and callers then default it to "reply".
std::optional<std::string> replyModeOf(const json &body)
{
    auto mode = optionalString(body, "reply_mode", 20);
    if (mode && *mode != "reply" && *mode != "reply_all")
        throw HttpError(422, "Field 'reply_mode' must be \"reply\" or \"reply_all\"");
    return mode;
}

// Checks the request, gathers the user's settings, style, FAQs, booking link and knowledge
// passage, and runs the writer. Nothing is saved here; saving is left to store.
Generation prepare(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"action", "tone", "tone_profile_id", "context", "reply_mode"});
    Connection &db = req.db();
    const MailRow row = loadMail(db, me, req.idParam(0));

    Generation g;
    g.owner = me;
    g.emailId = row.id;
    // The action defaults to "reply" when the body has none.
    g.action = optionalString(body, "action", 100).value_or("reply");
    // "tone" wins over "tone_profile_id". "default" or an empty value means no style, so
    // {"tone":"default"} leaves tone empty and the metadata reports a null tone_profile_id.
    g.tone = optionalString(body, "tone", 100);
    if (!g.tone)
        g.tone = optionalString(body, "tone_profile_id", 100);
    if (g.tone && (*g.tone == "default" || g.tone->empty()))
        g.tone.reset();
    g.replyMode = replyModeOf(body).value_or("reply");

    drafts::Request request;
    request.action = g.action;
    if (auto it = body.find("context"); it != body.end() && !it->is_null()) {
        if (!it->is_object())
            throw HttpError(422, "Field 'context' must be an object");
        request.context = *it;
    }
    // A reply_language given in the context is kept; otherwise the user's saved setting is used,
    // and "auto" when there is none.
    if (!request.context.contains("reply_language") || !request.context["reply_language"].is_string())
        request.context["reply_language"] = userSetting(db, me, "reply_language").value("reply_language", "auto");
    if (g.tone) {
        auto style = drafts::writerStyle(db, me, *g.tone);
        if (!style)
            throw HttpError(404, "Writing style not found");
        request.style = *style;
    }
    request.userName = userName(db, me);
    // A non-blank user_name in the context, after trimming, replaces the name on the account.
    if (auto it = request.context.find("user_name"); it != request.context.end() && it->is_string()
        && !mailroutes::trim(it->get<std::string>()).empty())
        request.userName = mailroutes::trim(it->get<std::string>());
    request.bookingLink = bookings::bookingPageFor(db, {me.tenantId, me.userId}, req.publicBaseUrl());
    request.faqs = loadFaqs(db, me);
    const json tools = userSetting(db, me, "tool_preferences");
    // Each tool is on unless the tool_preferences setting switches it off, since a missing key
    // defaults to true.
    request.tools.faq = tools.value("faq_enabled", true);
    request.tools.calendar = tools.value("calendar_enabled", true);
    request.tools.knowledge = tools.value("knowledge_enabled", true);
    request.tools.website = tools.value("website_enabled", true);
    if (request.tools.knowledge) {
        // The knowledge search text is the subject plus at most 1500 characters of the body
        // snippet, and it runs only when the knowledge tool is enabled.
        if (auto passage = knowledge::bestPassage(db, {me.tenantId, me.userId},
                                                  row.mail.subject + "\n" + mail::snippetOf(row.mail.text, 1500)))
            request.knowledgePassage = drafts::Passage{idText(passage->documentId), passage->text};
    }
    g.draft = drafts::write(row.mail, request);
    return g;
}

// Builds the response metadata: the tool flags plus the new draft id, the language, the tone, and
// the FAQ or document the text came from, when there is one.
json resultMetadata(const Generation &g, std::int64_t draftId)
{
    json metadata = g.draft.tools.toJson();
    metadata["draft_id"] = idText(draftId);
    metadata["language"] = g.draft.language;
    metadata["tone_profile_id"] = g.tone ? json(*g.tone) : json(nullptr);
    if (!g.draft.faqId.empty())
        metadata["faq_template_id"] = g.draft.faqId;
    if (!g.draft.documentId.empty())
        metadata["knowledge_document_id"] = g.draft.documentId;
    return metadata;
}

// Saves the generated draft as waiting and counts the FAQ entry or document it drew on as used.
// Both happen in one transaction, so a failed count leaves no draft behind.
std::int64_t store(Connection &db, const Generation &g, std::int64_t now)
{
    drafts::DraftFields fields;
    fields.text = g.draft.text;
    fields.action = g.action;
    fields.toneProfileId = g.tone;
    fields.replyLanguage = g.draft.language;
    fields.replyMode = g.replyMode;
    fields.metadata = g.draft.tools.toJson();
    if (!g.draft.faqId.empty())
        fields.metadata["faq_template_id"] = g.draft.faqId;
    if (!g.draft.documentId.empty())
        fields.metadata["knowledge_document_id"] = g.draft.documentId;
    Transaction tx(db);
    const auto id = drafts::saveWaiting(db, g.owner, g.emailId, fields, now);
    // What the reply answered from counts as used.
    const knowledge::Owner owner{g.owner.tenantId, g.owner.userId};
    // Counts only all-digit FAQ ids of at most 18 characters, which std::stoll can always parse.
    // "123" is counted; an id such as "faq-7" is skipped.
    if (!g.draft.faqId.empty() && g.draft.faqId.size() <= 18
        && g.draft.faqId.find_first_not_of("0123456789") == std::string::npos)
        knowledge::countFaqUse(db, owner, std::stoll(g.draft.faqId), now);
    if (!g.draft.documentId.empty())
        knowledge::countDocumentUse(db, owner, std::stoll(g.draft.documentId), now);
    tx.commit();
    return id;
}

// Streams the writer's status lines and then the text token by token. The draft is stored only
// after the last token is sent.
Response generateStream(Request &req)
{
    Generation g = prepare(req);
    Server &server = req.server();
    const auto pace = std::chrono::milliseconds(server.options().draftTokenMs);
    // The generation is moved into the callback because the stream runs after this handler
    // returns.
    return Response::eventStream([g = std::move(g), &server, pace](EventSink &out) {
        for (const auto &status : g.draft.statuses) {
            // Each status line is held six times as long as one token. A failed send or pause ends
            // the stream early, and then no draft is stored.
            if (!out.send({{"status", status}}) || !out.pause(pace * 6))
                return;
        }
        for (const auto &token : drafts::tokens(g.draft.text)) {
            if (!out.send({{"token", token}}) || !out.pause(pace))
                return;
        }
        // Leases its own database connection for the save, since this runs inside the stream
        // callback and not through the request.
        auto db = server.database().lease();
        const auto id = store(*db, g, server.clock().now());
        out.send({{"metadata", resultMetadata(g, id)}});
    });
}

// The non-streaming variant: stores at once and returns the text and statuses together with the
// same metadata the stream sends last.
Response generateWhole(Request &req)
{
    Generation g = prepare(req);
    const auto id = store(req.db(), g, req.server().clock().now());
    json answer = resultMetadata(g, id);
    answer["draft_text"] = g.draft.text;
    answer["statuses"] = g.draft.statuses;
    return Response::json(answer);
}

// ---- Section tools ---------------------------------------------------------------------

Response sectionStream(Request &req, bool refine)
{
    // Rewrites one section of a draft, or refines it when an instruction is given, and streams the
    // new section back. Nothing is saved.
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"before", "after", "old_section", "instruction", "context"});
    // Called only to check that the email exists and belongs to the caller; otherwise it throws
    // 404.
    loadMail(req.db(), me, req.idParam(0));
    // old_section is trimmed before use, so whitespace alone counts as blank.
    const auto oldSection = mailroutes::trim(requireString(body, "old_section", 20'000));
    if (oldSection.empty())
        throw HttpError(422, "Field 'old_section' must not be blank");
    const auto before = optionalString(body, "before", 100'000).value_or("");
    optionalString(body, "after", 100'000);
    std::string instruction;
    if (refine) {
        // Only refine needs an instruction, capped at 2000 characters and non-blank after
        // trimming.
        instruction = mailroutes::trim(requireString(body, "instruction", 2000));
        if (instruction.empty())
            throw HttpError(422, "Field 'instruction' must not be blank");
    }
    std::string language;
    if (auto it = body.find("context"); it != body.end() && !it->is_null()) {
        if (!it->is_object())
            throw HttpError(422, "Field 'context' must be an object");
        // A missing or non-string reply_language reads as "", which resolveLanguage then works out
        // from the text.
        language = it->value("reply_language", "");
    }
    // "auto" follows the draft itself, which is in the language it was written in.
    drafts::Mail text{"", "", "", before + "\n\n" + oldSection, ""};
    language = drafts::resolveLanguage(language, text);
    const std::string section = refine ? drafts::refineSection(oldSection, instruction, language)
                                       : drafts::rewriteSection(oldSection, language);
    const auto pace = std::chrono::milliseconds(req.server().options().draftTokenMs);
    // The section is computed before streaming starts, so errors still arrive as ordinary HTTP
    // errors and the callback only paces out tokens.
    return Response::eventStream([section, pace](EventSink &out) {
        for (const auto &token : drafts::tokens(section)) {
            if (!out.send({{"token", token}}) || !out.pause(pace))
                return;
        }
    });
}

// ---- Pre-analysis ----------------------------------------------------------------------

Response analyzeNotes(Request &req)
{
    // Asks the writer which questions remain before a reply can be written. "sufficient" is true
    // exactly when that list is empty.
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"notes", "action", "action_label", "reply_language"});
    const MailRow row = loadMail(req.db(), me, req.idParam(0));
    const auto notes = mailroutes::trim(optionalString(body, "notes", 20'000).value_or(""));
    const auto action = optionalString(body, "action", 100);
    // At least one of non-blank notes or an action is required. action_label and reply_language
    // are optional and default to "" and "auto".
    if (notes.empty() && !action)
        throw HttpError(422, "Send 'notes', or 'action' and 'action_label'");
    const auto questions = drafts::analyze(row.mail, notes, action.value_or(""),
                                           optionalString(body, "action_label", 200).value_or(""),
                                           optionalString(body, "reply_language", 10).value_or("auto"));
    json list = json::array();
    for (const auto &q : questions)
        list.push_back(q.toJson());
    return Response::json({{"sufficient", questions.empty()}, {"questions", list}});
}

// ---- Saving, listing, sending ----------------------------------------------------------

std::optional<std::vector<std::string>> overrideList(const json &body, const char *field)
{
    // Returns nothing when the field is absent or null, meaning the draft keeps the default
    // recipients. Otherwise it must be an array of addresses.
    auto it = body.find(field);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_array())
        throw HttpError(422, std::string("Field '") + field + "' must be a list of addresses");
    auto list = mailroutes::addressList(body, field, false);
    // A list of a different length than the array means some entry did not become an address, and
    // that is reported as a blank address.
    if (list.size() != it->size())
        throw HttpError(422, std::string("Field '") + field + "' holds a blank address");
    return list;
}

// Saves a reply the user wrote or edited as a waiting draft, with optional recipient overrides and
// sender address, and answers 201 with the new id.
Response createDraft(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"reply_text", "confidence_score", "faq_tool_used", "calendar_tool_used",
                               "customer_tool_used", "deal_tool_used", "knowledge_tool_used", "website_tool_used",
                               "relationship_tool_used", "faq_template_id", "reply_mode", "to_override", "cc_override",
                               "bcc_override", "from_email", "oauth_credential_id"});
    Connection &db = req.db();
    const MailRow row = loadMail(db, me, req.idParam(0));

    drafts::DraftFields fields;
    fields.origin = "saved";
    // The text may be up to 512 KiB but must not be blank after trimming.
    fields.text = requireString(body, "reply_text", 512 * 1024);
    if (mailroutes::trim(fields.text).empty())
        throw HttpError(422, "Field 'reply_text' must not be blank");
    if (auto it = body.find("confidence_score"); it != body.end() && !it->is_null()) {
        // confidence_score, when given, must be a number within 0 to 1 inclusive; null is treated
        // as absent.
        if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 1)
            throw HttpError(422, "Field 'confidence_score' must be a number from 0 to 1");
        fields.confidence = it->get<double>();
    }
    for (const char *flag : kToolFlags)
        fields.metadata[flag] = optionalBool(body, flag).value_or(false);
    if (auto faq = optionalString(body, "faq_template_id", 100))
        fields.metadata["faq_template_id"] = *faq;
    fields.replyMode = replyModeOf(body).value_or("reply");
    fields.to = overrideList(body, "to_override");
    fields.cc = overrideList(body, "cc_override");
    fields.bcc = overrideList(body, "bcc_override");
    if (auto from = optionalString(body, "from_email", 320)) {
        // The address is normalised first and then checked. A failed check becomes a 422 about
        // from_email, whatever error requireEmail raised.
        fields.fromEmail = accounts::normaliseEmail(*from);
        try {
            accounts::requireEmail(*fields.fromEmail);
        } catch (const HttpError &) {
            throw HttpError(422, "Field 'from_email' is not an address");
        }
    }
    optionalString(body, "oauth_credential_id", 100);

    Transaction tx(db);
    const auto id = drafts::saveWaiting(db, me, row.id, fields, req.server().clock().now());
    tx.commit();
    return Response::json({{"id", idText(id)}, {"status", "draft"}, {"success", true}}, 201);
}

// Lists the caller's drafts, newest update first with the id breaking ties, capped at 200. A
// status query narrows the list.
Response listDrafts(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto status = req.query("status");
    json list = json::array();
    // With no status in the query the parameter is NULL, and "? IS NULL" turns the status filter
    // off.
    auto st = db.query(std::string("SELECT ") + drafts::kDraftColumns
                           + " FROM drafts d JOIN emails e ON e.id = d.email_id WHERE d.user_id = ? AND d.tenant_id = ?"
                             " AND (? IS NULL OR d.status = ?) ORDER BY d.updated_at DESC, d.id DESC LIMIT 200",
                       me.userId, me.tenantId, status, status);
    while (st.step())
        list.push_back(drafts::draftJson(db, st, true));
    return Response::json(list);
}

// The fields of a draft that sendDraft and feedback need for their checks.
struct DraftRow {
    std::int64_t id;
    std::int64_t emailId;
    std::string status;
};

// Throws 404 unless the draft belongs to the caller, so other users' ids are indistinguishable
// from missing ones.
DraftRow requireDraft(Connection &db, Owner me, std::int64_t id)
{
    auto st = db.query("SELECT email_id, status FROM drafts WHERE id = ? AND user_id = ? AND tenant_id = ?", id,
                       me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Draft not found");
    return {id, st.int64(0), st.text(1)};
}

// Returns one of the caller's drafts in the same JSON shape the list uses.
Response getDraft(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    auto st = db.query(std::string("SELECT ") + drafts::kDraftColumns
                           + " FROM drafts d JOIN emails e ON e.id = d.email_id WHERE d.id = ? AND d.user_id = ?"
                             " AND d.tenant_id = ?",
                       req.idParam(0), me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Draft not found");
    return Response::json(drafts::draftJson(db, st, true));
}

// Normalises each address and drops blanks, any address in leaveOut, and repeats. For example,
// ["A@x", "a@x", "me@y"] without ["me@y"] gives ["a@x"], assuming normaliseEmail lowercases.
std::vector<std::string> without(std::vector<std::string> list, const std::vector<std::string> &leaveOut)
{
    std::vector<std::string> out;
    for (auto &address : list) {
        const auto normalised = accounts::normaliseEmail(address);
        if (normalised.empty() || std::find(leaveOut.begin(), leaveOut.end(), normalised) != leaveOut.end()
            || std::find(out.begin(), out.end(), normalised) != out.end())
            continue;
        out.push_back(normalised);
    }
    return out;
}

// Prefixes "Re: " unless the subject already starts with re:, sv: or aw: in any case. "RE: Order"
// stays as it is; "Order 12" becomes "Re: Order 12".
std::string replySubject(const std::string &subject)
{
    // Lowercases only the first four characters, which is enough for a three-character prefix; a
    // shorter subject is simply taken whole.
    const std::string l = drafts::lower(subject.substr(0, 4));
    if (l.starts_with("re:") || l.starts_with("sv:") || l.starts_with("aw:"))
        return subject;
    return "Re: " + subject;
}

// Sends a waiting draft as a reply in the original thread, marks it sent, and marks the email
// replied. Everything from the status check to the final updates runs in one transaction.
Response sendDraft(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.jsonOrEmpty();
    rejectUnknownFields(body, {"attachment_ids"});
    Connection &db = req.db();
    const auto now = req.server().clock().now();

    Transaction tx(db);
    const DraftRow draft = requireDraft(db, me, req.idParam(0));
    // A sent draft answers 409 instead of being sent a second time.
    if (draft.status == "sent")
        throw HttpError(409, "This draft has already been sent");
    std::string text, replyMode;
    std::optional<std::string> toOverride, ccOverride, bccOverride, from;
    {
        auto st = db.query("SELECT reply_text, reply_mode, to_override, cc_override, bcc_override, from_email"
                           " FROM drafts WHERE id = ?",
                           draft.id);
        st.step();
        text = st.text(0);
        replyMode = st.text(1);
        toOverride = st.optText(2);
        ccOverride = st.optText(3);
        bccOverride = st.optText(4);
        from = st.optText(5);
    }
    const MailRow row = loadMail(db, me, draft.emailId);

    std::vector<std::string> own;
    {
        // The caller's own mailbox addresses, which default recipient lists leave out so a reply
        // is never addressed to oneself.
        auto st = db.query("SELECT lower(email) FROM integrations WHERE user_id = ? AND tenant_id = ?", me.userId,
                           me.tenantId);
        while (st.step())
            own.push_back(st.text(0));
    }
    mail::Outgoing outgoing;
    outgoing.fromEmail = from;
    // A reply to one's own sent mail goes on to the people it was sent to.
    const std::vector<std::string> sender =
        row.direction == "outgoing" ? row.to : std::vector<std::string>{row.mail.fromEmail};
    // An override list is used exactly as saved. Otherwise the reply goes to the sender, and with
    // reply_all also to the original To list, minus own addresses. For example, mail from a@x to
    // me@y and b@z, with reply_all, goes to a@x and b@z.
    if (toOverride) {
        outgoing.to = jsonStrings(*toOverride);
    } else {
        std::vector<std::string> to = sender;
        if (replyMode == "reply_all")
            to.insert(to.end(), row.to.begin(), row.to.end());
        outgoing.to = without(to, own);
    }
    if (ccOverride)
        outgoing.cc = jsonStrings(*ccOverride);
    else if (replyMode == "reply_all")
        outgoing.cc = without(row.cc, own);
    // Anyone already in To is removed from Cc, so no address receives the mail twice.
    outgoing.cc = without(outgoing.cc, outgoing.to);
    if (bccOverride)
        outgoing.bcc = jsonStrings(*bccOverride);
    // An empty To list, for example a reply to one's own mail with only own addresses, is refused
    // with 422 before anything is sent.
    if (outgoing.to.empty())
        throw HttpError(422, "The draft has no recipient");
    outgoing.subject = replySubject(row.mail.subject);
    outgoing.text = text;
    outgoing.threadKey = row.threadKey;
    outgoing.inReplyTo = row.messageId;
    // The tag carries the draft id, giving each draft's outgoing mail a distinct tag.
    outgoing.uniqueTag = "draft-" + idText(draft.id);
    // Uploads named in attachment_ids are taken at this point, inside the same transaction as the
    // send.
    outgoing.attachments = drafts::takeUploads(db, me, body, now);
    const auto sent = mail::sendFromMailbox(db, me, outgoing, now);
    db.exec("UPDATE drafts SET status = 'sent', sent_at = ?, sent_email_id = ?, updated_at = ? WHERE id = ?", now,
            sent.id, now, draft.id);
    db.exec("UPDATE emails SET is_replied = 1 WHERE id = ? AND user_id = ?", draft.emailId, me.userId);
    // Recomputes the email's draft flag now that this draft is no longer waiting.
    drafts::refreshDraftMark(db, me, draft.emailId);
    tx.commit();
    return Response::json({{"success", true},
                           {"draft_id", idText(draft.id)},
                           {"sent_email_id", idText(sent.id)},
                           {"message_id", sent.messageId},
                           {"sent_at", isoTime(now)},
                           {"recipients", sent.recipients}});
}

// Records thumbs and free-text feedback on a draft. A thumbs down on a waiting draft also rejects
// it.
Response feedback(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"thumbs_down", "thumbs_up", "feedback_text", "rating"});
    const auto thumbsDown = optionalBool(body, "thumbs_down");
    const auto thumbsUp = optionalBool(body, "thumbs_up");
    const auto text = optionalString(body, "feedback_text", 2000);
    // A rating, when present and not null, must be an integer from 1 to 5.
    if (auto it = body.find("rating"); it != body.end() && !it->is_null()
        && (!it->is_number_integer() || it->get<int>() < 1 || it->get<int>() > 5))
        throw HttpError(422, "Field 'rating' must be a whole number from 1 to 5");
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    const DraftRow draft = requireDraft(db, me, req.idParam(0));
    // thumbs_down wins when both are sent. Only thumbs_up maps to its opposite, so {"thumbs_up":
    // true} stores thumbs_down = false.
    std::optional<bool> down = thumbsDown;
    if (!down && thumbsUp)
        down = !*thumbsUp;
    // COALESCE keeps the stored value for any field the body left out, while the feedback time is
    // always updated.
    db.exec("UPDATE drafts SET thumbs_down = COALESCE(?, thumbs_down), feedback_text = COALESCE(?, feedback_text),"
            " feedback_at = ?, updated_at = ? WHERE id = ?",
            down, text, now, now, draft.id);
    // Thumbs down on a waiting draft throws it away: the mail no longer has one.
    if (down.value_or(false) && draft.status == "draft") {
        db.exec("UPDATE drafts SET status = 'rejected' WHERE id = ?", draft.id);
        drafts::refreshDraftMark(db, me, draft.emailId);
    }
    tx.commit();
    return Response::json({{"success", true}});
}

// Deletes all of the caller's waiting drafts and clears the draft flag on all of their emails in
// one transaction. Sent and rejected drafts are kept, and the response reports how many were
// deleted.
Response deleteAllDrafts(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    Transaction tx(db);
    db.exec("UPDATE emails SET has_draft = 0 WHERE user_id = ? AND tenant_id = ? AND has_draft = 1", me.userId,
            me.tenantId);
    const int deleted = db.exec("DELETE FROM drafts WHERE user_id = ? AND tenant_id = ? AND status = 'draft'",
                                me.userId, me.tenantId);
    tx.commit();
    return Response::json({{"success", true}, {"deleted", deleted}});
}

// ---- Uploads ---------------------------------------------------------------------------

std::string megabytes(std::size_t bytes)
{
    // Whole megabytes, rounded down: 10,485,760 bytes gives "10 MB", and 1.5 MiB gives "1 MB".
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

// Stores one file from a multipart form for a later send, and returns its id under both
// "attachment_id" and "id".
Response upload(Request &req)
{
    const Owner me = ownerOf(req);
    const FormPart *file = nullptr;
    // When several parts are named "file", the last one is used.
    for (const auto &part : req.form) {
        if (part.name == "file")
            file = &part;
    }
    if (!file)
        throw HttpError(422, "Field 'file' is required");
    std::string name = mailroutes::trim(file->filename);
    // Only the last path component of the client's file name is kept, so "C:\docs\a.pdf" becomes
    // "a.pdf". A blank name becomes "attachment".
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty())
        name = "attachment";
    if (name.size() > 255)
        throw HttpError(422, "The file name is too long");
    const std::size_t limit = req.server().options().maxUploadBytes;
    if (file->content.size() > limit)
        throw HttpError(413, name + ": File too large (max " + megabytes(limit) + ")");
    // An upload without a content type is stored as generic binary data.
    const std::string type = file->contentType.empty() ? "application/octet-stream" : file->contentType;
    Connection &db = req.db();
    db.exec("INSERT INTO draft_uploads (tenant_id, user_id, filename, content_type, size, content, created_at)"
            " VALUES (?, ?, ?, ?, ?, CAST(? AS BLOB), ?)",
            me.tenantId, me.userId, name, type, std::int64_t(file->content.size()), file->content,
            req.server().clock().now());
    const auto id = idText(db.lastInsertId());
    return Response::json({{"attachment_id", id},
                           {"id", id},
                           {"filename", name},
                           {"size", file->content.size()},
                           {"content_type", type}},
                          201);
}

// Deletes one of the caller's uploads. Zero deleted rows, whether the id is missing or belongs to
// someone else, answers 404.
Response removeUpload(Request &req)
{
    const Owner me = ownerOf(req);
    if (req.db().exec("DELETE FROM draft_uploads WHERE id = ? AND user_id = ? AND tenant_id = ?", req.idParam(0),
                      me.userId, me.tenantId)
        == 0)
        throw HttpError(404, "Attachment not found");
    return Response::json({{"success", true}});
}

} // namespace

// Registers the draft, section-tool, feedback and upload routes. All of them need a signed-in
// user.
void registerDraftRoutes(Server &server)
{
    server.route(Method::Post, "/emails/{id}/generate-draft-stream", Access::User, generateStream);
    server.route(Method::Post, "/emails/{id}/generate-draft", Access::User, generateWhole);
    server.route(Method::Post, "/emails/{id}/regenerate-section-stream", Access::User,
                 [](Request &req) { return sectionStream(req, false); });
    server.route(Method::Post, "/emails/{id}/refine-section-stream", Access::User,
                 [](Request &req) { return sectionStream(req, true); });
    server.route(Method::Post, "/emails/{id}/analyze-notes", Access::User, analyzeNotes);
    server.route(Method::Post, "/emails/{id}/create-draft", Access::User, createDraft);

    server.route(Method::Get, "/drafts", Access::User, listDrafts);
    server.route(Method::Delete, "/drafts/all", Access::User, deleteAllDrafts);
    server.route(Method::Get, "/drafts/{id}", Access::User, getDraft);
    server.route(Method::Post, "/drafts/{id}/send", Access::User, sendDraft);
    server.route(Method::Post, "/drafts/{id}/feedback", Access::User, feedback);

    // The body cap is set above the file cap, so a file just over the limit still reaches upload,
    // which then answers 413 with the file name.
    const std::size_t limit = server.options().maxUploadBytes;
    // Room for the form's own lines around the file; the file itself is checked above.
    server.allowLargeBody("/emails/attachments/upload", limit + 64 * 1024,
                          "File too large (max " + megabytes(limit) + ")");
    server.route(Method::Post, "/emails/attachments/upload", Access::User, upload);
    server.route(Method::Delete, "/emails/attachments/{id}", Access::User, removeUpload);
}

} // namespace velko
