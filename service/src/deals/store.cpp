/*
 * Keeps the deal pipeline's stage rules and the database work around them. Stage ids are checked
 * and ranked by their place in kStages, older names are mapped onto them, and each stage has a
 * default probability. dealJson turns a row selected with kColumns and kFrom into the client's
 * deal object. setStage changes a stage for its owner, writing an event and closing matching
 * pending suggestions. readStage matches lowercased mail text against fixed phrase lists, and
 * suggestFromMail uses that reading to record a link, a signal and a pending suggestion on the
 * customer's most recently changed open deal.
 */
#include "deals/store.h"

#include <algorithm>
#include <cmath>

namespace velko::deals {

namespace {

// Passes each byte through unsigned char so bytes above 127 never reach tolower as negative
// values; in the default C locale only A–Z change, so UTF-8 letters such as Ø keep their case.
std::string asciiLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Plain substring search, so a word also matches inside longer words: "tilbud" hits "tilbuddet"
// and "offer" hits "offered".
bool holdsAny(const std::string &text, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

json textOrNull(const Statement &row, int column) { return row.isNull(column) ? json(nullptr) : json(row.text(column)); }

} // namespace

bool isStage(std::string_view stage) { return stageIndex(stage) >= 0; }

// Linear, case-sensitive search: "aftale" gives 2, "tabt" gives 6, and "Aftale" or an empty string
// gives -1.
int stageIndex(std::string_view stage)
{
    const auto it = std::find(kStages.begin(), kStages.end(), stage);
    return it == kStages.end() ? -1 : int(it - kStages.begin());
}

bool isClosed(std::string_view stage) { return stage == "afsluttet" || stage == "tabt"; }

// Lowercases first, so "Closed_Won" becomes "closed_won" and maps to "afsluttet". Current ids are
// tried before the older table, and an empty or unknown name ends as "kontakt".
std::string stageFrom(std::string_view name)
{
    const std::string key = asciiLower(name);
    if (isStage(key))
        return key;
    static const std::pair<std::string_view, std::string_view> kOlder[] = {
        {"proposal", "forhandling"}, {"negotiation", "forhandling"}, {"agreement", "aftale"},
        {"contract", "aftale"},      {"invoiced", "betaling"},      {"payment", "betaling"},
        {"active", "aktiv"},         {"in_progress", "aktiv"},      {"won", "afsluttet"},
        {"closed_won", "afsluttet"}, {"completed", "afsluttet"},    {"lost", "tabt"},
        {"closed_lost", "tabt"}};
    for (const auto &[older, stage] : kOlder) {
        if (key == older)
            return std::string(stage);
    }
    return "kontakt";
}

// kTable runs parallel to kStages (kontakt 20 through tabt 0) and must keep seven entries in that
// order. The stage is not lowercased, so "Aftale" gets the fallback 20.
int defaultProbability(std::string_view stage)
{
    static const int kTable[] = {20, 50, 80, 95, 90, 100, 0};
    const int index = stageIndex(stage);
    return index < 0 ? 20 : kTable[index];
}

// Each column's position is the index dealJson reads, so inserting one shifts every later index.
// Column 13 uses the deal's own customer name unless it is NULL or empty; column 14 falls back to
// the contact's email only when the deal's is NULL.
const char *const kColumns =
    "d.id, d.title, d.description, d.value, d.currency, d.stage, d.priority, d.probability,"
    " d.probability_manually_set, d.win_score, d.last_analyzed_at, d.health_score, d.customer_id,"
    " COALESCE(NULLIF(d.customer_name, ''), c.name), COALESCE(d.customer_email, c.email), c.company, d.archived_at,"
    " d.organization_id, d.expected_close_date, d.created_at, d.updated_at, d.email_id";
const char *const kFrom = " FROM deals d LEFT JOIN contacts c ON c.id = d.customer_id";

// A customer object exists when there is a customer id, a name or an email; with none, customer
// and customer_id are both null. updated_at falls back to created_at when column 20 is NULL.
json dealJson(const Statement &row)
{
    const json name = textOrNull(row, 13);
    const json email = textOrNull(row, 14);
    json customer = nullptr;
    if (!row.isNull(12) || !name.is_null() || !email.is_null())
        customer = {{"id", row.isNull(12) ? json(nullptr) : json(idText(row.int64(12)))},
                    {"name", name},
                    {"email", email},
                    {"company", textOrNull(row, 15)}};
    return {{"id", idText(row.int64(0))},
            {"title", row.text(1)},
            {"description", row.text(2)},
            {"value", row.isNull(3) ? json(nullptr) : json(row.real(3))},
            {"currency", row.text(4)},
            {"stage", row.text(5)},
            {"priority", row.text(6)},
            {"probability", row.isNull(7) ? json(nullptr) : json(row.int64(7))},
            {"probability_manually_set", row.int64(8) != 0},
            {"win_score", row.isNull(9) ? json(nullptr) : json(row.real(9))},
            {"last_analyzed_at", isoTimeOrNull(row.optInt64(10))},
            {"health_score", row.isNull(11) ? json(nullptr) : json(row.int64(11))},
            {"customer_id", customer.is_null() ? json(nullptr) : customer["id"]},
            {"customer", customer},
            {"customer_name", name},
            {"customer_email", email},
            {"archived_at", isoTimeOrNull(row.optInt64(16))},
            {"organization_id", row.isNull(17) ? json(nullptr) : json(idText(row.int64(17)))},
            {"expected_close_date", textOrNull(row, 18)},
            {"created_at", isoTime(row.int64(19))},
            {"updated_at", isoTime(row.isNull(20) ? row.int64(19) : row.int64(20))},
            {"email_id", row.isNull(21) ? json(nullptr) : json(idText(row.int64(21)))}};
}

// Checks both user and tenant, so another owner's deal and a missing one give the same 404.
void requireOwned(Connection &db, Owner owner, std::int64_t dealId)
{
    auto st = db.query("SELECT 1 FROM deals WHERE id = ? AND user_id = ? AND tenant_id = ?", dealId, owner.userId,
                       owner.tenantId);
    if (!st.step())
        throw HttpError(404, "Deal not found");
}

// The stage is not checked against kStages here. Reading first lets the event keep the old stage,
// and an unchanged stage writes nothing and returns false, so a repeated call leaves no duplicate
// event.
bool setStage(Connection &db, Owner owner, std::int64_t dealId, const std::string &stage, std::int64_t now,
              const std::string &detail)
{
    std::string before;
    {
        auto st = db.query("SELECT stage FROM deals WHERE id = ? AND user_id = ? AND tenant_id = ?", dealId,
                           owner.userId, owner.tenantId);
        if (!st.step())
            throw HttpError(404, "Deal not found");
        before = st.text(0);
    }
    if (before == stage)
        return false;
    db.exec("UPDATE deals SET stage = ?, updated_at = ? WHERE id = ? AND user_id = ?", stage, now, dealId, owner.userId);
    // Example: forhandling moved to aftale gives one event from forhandling to aftale, and a
    // pending aftale suggestion is marked accepted while a pending tabt one stays pending.
    db.exec("INSERT INTO deal_events (tenant_id, user_id, deal_id, event_type, from_stage, to_stage, detail, created_at)"
            " VALUES (?, ?, ?, 'stage_change', ?, ?, ?, ?)",
            owner.tenantId, owner.userId, dealId, before, stage, detail, now);
    // A suggestion of the stage the deal now has says nothing any more.
    db.exec("UPDATE deal_stage_suggestions SET status = 'accepted', resolved_at = ? WHERE deal_id = ? AND user_id = ?"
            " AND status = 'pending' AND suggested_stage = ?",
            now, dealId, owner.userId, stage);
    return true;
}

// Only the first membership row is read.
std::optional<std::int64_t> organizationOf(Connection &db, std::int64_t userId)
{
    auto st = db.query("SELECT organization_id FROM organization_members WHERE user_id = ?", userId);
    if (!st.step())
        return std::nullopt;
    return st.int64(0);
}

// Subject and body are joined with a newline, so a phrase cannot match across the two. The first
// check that hits wins: lost, then paid invoice, then accepted offer.
std::optional<StageReading> readStage(std::string_view subject, std::string_view body)
{
    const std::string text = asciiLower(subject) + "\n" + asciiLower(body);
    // A lost tender first: its mail often thanks for the offer too.
    if (holdsAny(text, {"ikke vundet", "tildelt en anden", "tildelt anden", "valgt en anden", "valgt et andet",
                        "valgt anden leverand", "ikke blevet valgt", "ikke valgt jeres", "ikke valgt dit",
                        "not been successful", "awarded to another", "went with another", "chosen another",
                        "decided to go with another"}))
        return StageReading{"tabt", "Kunden har valgt en anden leverandør.", "lost"};
    // Payment needs an invoice word and a paid phrase together: "Faktura 1042 er betalt" gives
    // afsluttet, while "er betalt" alone gives nothing.
    const bool invoice = holdsAny(text, {"faktura", "invoice"});
    if (invoice && holdsAny(text, {"er betalt", "betalt i dag", "har betalt", "indbetalt", "er overført",
                                   "har overført", "has been paid", "have paid", "paid the invoice", "payment sent"}))
        return StageReading{"afsluttet", "Kunden har betalt fakturaen.", "payment"};
    // Negation blocks only the accepted-offer reading, which also needs one of the offer words.
    const bool negated = holdsAny(text, {"ikke accept", "ikke godkend", "kan ikke sige ja", "not accept", "cannot accept",
                                         "can't accept"});
    const bool offer = holdsAny(text, {"tilbud", "quote", "offer", "proposal"});
    if (!negated && offer
        && holdsAny(text, {"accepterer", "accepteret", "godkender", "godkendt", "siger ja", "takker ja",
                           "we accept", "i accept", "accepted your", "happy to accept", "go ahead with"}))
        return StageReading{"aftale", "Kunden har accepteret tilbuddet.", "buying"};
    return std::nullopt;
}

// The sender matches customer_email without regard to case. Closed and archived deals are never
// picked, and ties on change time go to the highest id.
std::optional<std::int64_t> suggestFromMail(Connection &db, Owner owner, std::int64_t emailId, const std::string &from,
                                            const std::string &subject, const std::string &text, std::int64_t now)
{
    const auto reading = readStage(subject, text);
    if (!reading)
        return std::nullopt;
    // The customer's open deal that changed last.
    auto deal = db.query("SELECT id, stage FROM deals WHERE user_id = ? AND tenant_id = ? AND archived_at IS NULL"
                         " AND customer_email = ? COLLATE NOCASE AND stage NOT IN ('afsluttet', 'tabt')"
                         " ORDER BY COALESCE(updated_at, created_at) DESC, id DESC LIMIT 1",
                         owner.userId, owner.tenantId, from);
    if (!deal.step())
        return std::nullopt;
    // Example: current betaling with reading aftale gives 3 >= 2, so nothing is suggested. A tabt
    // or afsluttet reading may be suggested from any open stage.
    const auto dealId = deal.int64(0);
    const std::string current = deal.text(1);
    // An accepted offer moves a deal forward only; a later stage already has it.
    if (current == reading->stage || (reading->stage == "aftale" && stageIndex(current) >= stageIndex("aftale")))
        return std::nullopt;
    // One pending suggestion per deal and stage: a repeat returns before any link or signal is
    // written.
    auto same = db.query("SELECT 1 FROM deal_stage_suggestions WHERE deal_id = ? AND status = 'pending'"
                         " AND suggested_stage = ?",
                         dealId, reading->stage);
    if (same.step())
        return std::nullopt;
    db.exec("INSERT OR IGNORE INTO deal_emails (deal_id, email_id, tenant_id, user_id, linked_at) VALUES (?, ?, ?, ?, ?)",
            dealId, emailId, owner.tenantId, owner.userId, now);
    db.exec("INSERT INTO deal_signals (tenant_id, user_id, deal_id, email_id, signal_type, title, detail, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, dealId, emailId, reading->signal, subject, reading->reason, now);
    db.exec("INSERT INTO deal_stage_suggestions (tenant_id, user_id, deal_id, email_id, current_stage, suggested_stage,"
            " reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            owner.tenantId, owner.userId, dealId, emailId, current, reading->stage, reading->reason, now);
    // The suggestion insert runs last, so the last insert id is the suggestion's.
    return db.lastInsertId();
}

} // namespace velko::deals
