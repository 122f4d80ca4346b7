/*
 * Stores and reads reply drafts waiting on an email, one row per email and owner with status
 * 'draft'. saveWaiting creates or updates that row and sets the email's has_draft mark.
 * refreshDraftMark recomputes the mark from the drafts that are left. draftJson shapes a row
 * selected with kDraftColumns into the client object, optionally with the email itself.
 * takeUploads turns a request's attachment_ids into attachments from draft_uploads and stamps each
 * as sent.
 */
#include "drafts/store.h"

#include <charconv>

namespace velko::drafts {

namespace {

// Parses without exceptions, so a missing value and text that is not valid JSON both give the
// fallback.
json parsedOr(const std::optional<std::string> &text, json fallback)
{
    if (!text)
        return fallback;
    auto value = json::parse(*text, nullptr, false);
    return value.is_discarded() ? fallback : value;
}

} // namespace

// These positions are the indexes draftJson reads. Index 21, e.subject, needs emails joined as e.
const char *const kDraftColumns =
    "d.id, d.email_id, d.status, d.reply_text, d.origin, d.action, d.tone_profile_id, d.reply_language, d.reply_mode,"
    " d.confidence_score, d.metadata, d.to_override, d.cc_override, d.bcc_override, d.from_email, d.thumbs_down,"
    " d.feedback_text, d.sent_at, d.sent_email_id, d.created_at, d.updated_at, e.subject";

// An existing 'draft' row is reused, so a second save for the same email updates it and returns
// the first id. dump stores a recipient list as JSON array text and an absent list as NULL.
std::int64_t saveWaiting(Connection &db, mail::Owner owner, std::int64_t emailId, const DraftFields &f,
                         std::int64_t now)
{
    const std::string metadata = f.metadata.dump();
    auto dump = [](const std::optional<std::vector<std::string>> &list) {
        return list ? std::optional<std::string>(json(*list).dump()) : std::nullopt;
    };
    std::optional<std::int64_t> id;
    {
        auto st = db.query("SELECT id FROM drafts WHERE email_id = ? AND user_id = ? AND tenant_id = ?"
                           " AND status = 'draft'",
                           emailId, owner.userId, owner.tenantId);
        if (st.step())
            id = st.int64(0);
    }
    if (id) {
        // action, tone profile, language and confidence keep their old values when the new one is
        // null. The recipient overrides and from_email are overwritten, so null clears them.
        db.exec("UPDATE drafts SET reply_text = ?, origin = ?, action = COALESCE(?, action),"
                " tone_profile_id = COALESCE(?, tone_profile_id), reply_language = COALESCE(?, reply_language),"
                " reply_mode = ?, confidence_score = COALESCE(?, confidence_score), metadata = ?, to_override = ?,"
                " cc_override = ?, bcc_override = ?, from_email = ?, updated_at = ? WHERE id = ?",
                f.text, f.origin, f.action, f.toneProfileId, f.replyLanguage, f.replyMode, f.confidence, metadata,
                dump(f.to), dump(f.cc), dump(f.bcc), f.fromEmail, now, *id);
    } else {
        db.exec("INSERT INTO drafts (tenant_id, user_id, email_id, reply_text, origin, action, tone_profile_id,"
                " reply_language, reply_mode, confidence_score, metadata, to_override, cc_override, bcc_override,"
                " from_email, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                owner.tenantId, owner.userId, emailId, f.text, f.origin, f.action, f.toneProfileId, f.replyLanguage,
                f.replyMode, f.confidence, metadata, dump(f.to), dump(f.cc), dump(f.bcc), f.fromEmail, now, now);
        id = db.lastInsertId();
    }
    // Set to 1 on every save; only refreshDraftMark can turn it back to 0.
    db.exec("UPDATE emails SET has_draft = 1 WHERE id = ? AND user_id = ?", emailId, owner.userId);
    return *id;
}

// Metadata that is missing, invalid or not an object becomes {}. The text goes out under three
// names. Each key of a default ToolFlags becomes a top-level field copied from metadata, false
// when absent.
json draftJson(Connection &db, const Statement &row, bool withEmail)
{
    const auto emailId = row.int64(1);
    json metadata = parsedOr(row.optText(10), json::object());
    if (!metadata.is_object())
        metadata = json::object();
    const std::string text = row.text(3);
    json draft = {
        {"id", idText(row.int64(0))},
        {"email_id", idText(emailId)},
        {"incoming_email_id", idText(emailId)},
        {"status", row.text(2)},
        {"reply_text", text},
        {"draft_text", text},
        {"body", text},
        {"origin", row.text(4)},
        {"action", row.isNull(5) ? json(nullptr) : json(row.text(5))},
        {"tone_profile_id", row.isNull(6) ? json(nullptr) : json(row.text(6))},
        {"reply_language", row.isNull(7) ? json(nullptr) : json(row.text(7))},
        {"reply_mode", row.text(8)},
        {"confidence_score", row.isNull(9) ? json(nullptr) : json(row.real(9))},
        {"metadata", metadata},
        {"to_override", parsedOr(row.optText(11), nullptr)},
        {"cc_override", parsedOr(row.optText(12), nullptr)},
        {"bcc_override", parsedOr(row.optText(13), nullptr)},
        {"from_email", row.isNull(14) ? json(nullptr) : json(row.text(14))},
        {"thumbs_down", row.isNull(15) ? json(nullptr) : json(row.int64(15) != 0)},
        {"feedback_text", row.isNull(16) ? json(nullptr) : json(row.text(16))},
        {"sent_at", isoTimeOrNull(row.optInt64(17))},
        {"sent_email_id", row.isNull(18) ? json(nullptr) : json(idText(row.int64(18)))},
        {"created_at", isoTime(row.int64(19))},
        {"updated_at", isoTime(row.int64(20))},
        {"email_subject", row.text(21)},
    };
    // The flags are read both from the metadata and from the draft itself.
    const json flags = ToolFlags{}.toJson();
    for (const auto &[key, value] : flags.items())
        draft[key] = metadata.value(key, false);
    // The email is null when its row no longer exists.
    if (withEmail) {
        auto st = db.query(std::string("SELECT ") + mail::kEmailColumns + " FROM emails e WHERE e.id = ?", emailId);
        draft["email"] = st.step() ? mail::listItem(db, st, true) : json(nullptr);
    }
    return draft;
}

// Null when this owner has no 'draft' row for the email.
json waitingDraft(Connection &db, mail::Owner owner, std::int64_t emailId)
{
    auto st = db.query(std::string("SELECT ") + kDraftColumns
                           + " FROM drafts d JOIN emails e ON e.id = d.email_id WHERE d.email_id = ? AND d.user_id = ?"
                             " AND d.tenant_id = ? AND d.status = 'draft'",
                       emailId, owner.userId, owner.tenantId);
    return st.step() ? draftJson(db, st, false) : json(nullptr);
}

// Absent or null attachment_ids gives an empty list, and a non-list or more than 50 ids gives 422.
// Ids may be strings or integers; other types become empty text and give 404. The whole text must
// parse, so "12a" gives 404 as well.
std::vector<mail::NewAttachment> takeUploads(Connection &db, mail::Owner owner, const json &body, std::int64_t now)
{
    std::vector<mail::NewAttachment> files;
    auto it = body.find("attachment_ids");
    if (it == body.end() || it->is_null())
        return files;
    if (!it->is_array() || it->size() > 50)
        throw HttpError(422, "Field 'attachment_ids' must be a list of at most 50 ids");
    for (const auto &item : *it) {
        const std::string text = item.is_string() ? item.get<std::string>() : item.is_number_integer() ? item.dump() : "";
        std::int64_t id = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        auto st = db.query("SELECT filename, content_type, content FROM draft_uploads WHERE id = ? AND user_id = ?"
                           " AND tenant_id = ?",
                           id, owner.userId, owner.tenantId);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !st.step())
            throw HttpError(404, "Attachment not found: " + text);
        files.push_back({st.text(0), st.text(1), st.text(2), "", false});
        // Each upload is stamped as it is taken, so a 404 on a later id leaves earlier ones
        // stamped unless a surrounding transaction rolls back.
        db.exec("UPDATE draft_uploads SET sent_at = ? WHERE id = ?", now, id);
    }
    return files;
}

// Sets the mark to whether any draft of that email still has status 'draft', so it drops to 0 once
// none is left.
void refreshDraftMark(Connection &db, mail::Owner owner, std::int64_t emailId)
{
    db.exec("UPDATE emails SET has_draft = EXISTS (SELECT 1 FROM drafts WHERE email_id = emails.id"
            " AND status = 'draft') WHERE id = ? AND user_id = ?",
            emailId, owner.userId);
}

} // namespace velko::drafts
