// The deals pipeline: the list and the board, creating (by hand or from a known
// contact), editing, stage moves with their history, archive, delete, merging two
// deals, the candidates search of the create dialog, and the stage suggestions read
// out of mail. Every statement names the caller's user and tenant: a deal, contact,
// suggestion or organization of someone else reads as missing and changes nothing.

#include "db/rowupdate.h"
#include "deals/store.h"
#include "routes/routes.h"
#include "server.h"

#include <algorithm>
#include <cmath>

namespace velko {

namespace {

using deals::Owner;

// Every statement in this file filters on both of these ids. A row that belongs to another user or
// tenant therefore matches nothing and is answered as missing.
Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

// Strips spaces, tabs, CR and LF from both ends, so "  Acme \n" becomes "Acme". Text that is all
// blanks empties fully: the first erase removes everything, and npos + 1 wraps to 0 for the
// second.
std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

// Each char goes through unsigned char first, so bytes above 127 never reach std::tolower as
// negative values.
std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// ---- Fields of a deal ---------------------------------------------------------------------

std::string titleField(const json &body)
{
    // The raw text may be up to 2000 characters, but the trimmed title must be 1 to 500. A
    // 600-character title padded with 200 blanks on each side passes, while 501 visible characters
    // do not.
    const auto title = trimmed(requireString(body, "title", 2000));
    if (title.empty())
        throw HttpError(422, "Field 'title' must not be empty");
    if (title.size() > 500)
        throw HttpError(422, "Field 'title' is too long");
    return title;
}

// Callers must check that the key exists, because at() throws on a missing key. An explicit null
// returns nullopt, which clears the value.
std::optional<double> valueField(const json &body)
{
    const auto &value = body.at("value");
    if (value.is_null())
        return std::nullopt;
    // The is_number test must come first, since get<double> on a string would throw. 0 and 1e13
    // are both accepted.
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0
        || value.get<double>() > 1e13)
        throw HttpError(422, "Field 'value' must be an amount of 0 or more");
    return value.get<double>();
}

// Only called when the key is present and not null. The figure is rounded half away from zero, so
// 62.5 is stored as 63 and 99.6 as 100.
std::int64_t probabilityField(const json &body)
{
    const auto &value = body.at("probability");
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 || value.get<double>() > 100)
        throw HttpError(422, "Field 'probability' must be a number from 0 to 100");
    return std::llround(value.get<double>());
}

std::string stageField(const json &body)
{
    // An absent or null stage becomes empty text, and deals::isStage judges it like any other
    // value.
    const auto stage = optionalString(body, "stage", 40).value_or("");
    if (!deals::isStage(stage))
        throw HttpError(422, "Field 'stage' must be kontakt, forhandling, aftale, betaling, aktiv, afsluttet or tabt");
    return stage;
}

std::string priorityField(const json &body)
{
    // Absent, empty or differently cased values (e.g. "High") all fail, because only these three
    // exact words pass.
    const auto priority = optionalString(body, "priority", 20).value_or("");
    if (priority != "high" && priority != "medium" && priority != "low")
        throw HttpError(422, "Field 'priority' must be high, medium or low");
    return priority;
}

std::optional<std::string> closeDateField(const json &body)
{
    // An absent or empty date returns nullopt, which clears the column on update. A valid date is
    // stored as typed and not normalized.
    auto date = optionalString(body, "expected_close_date", 40);
    if (!date || date->empty())
        return std::nullopt;
    if (!parseIsoTime(*date))
        throw HttpError(422, "Field 'expected_close_date' must be a date (YYYY-MM-DD) or an ISO date-time");
    return date;
}

std::optional<std::string> emailField(const json &body, const char *field)
{
    auto address = optionalString(body, field, 320);
    if (!address)
        return std::nullopt;
    *address = lowerAscii(trimmed(*address));
    if (address->empty())
        return std::nullopt;
    const auto at = address->find('@');
    // The check is deliberately loose: it needs one '@' that is neither first nor last, and no
    // space. "@x.dk" and "ann@" fail, while "a@b" passes.
    if (at == std::string::npos || at == 0 || at + 1 == address->size() || address->find(' ') != std::string::npos)
        throw HttpError(422, std::string("Field '") + field + "' must be an e-mail address");
    return address;
}

// Sharing names the caller's own organization or none; any other id is unknown.
std::optional<std::int64_t> organizationField(Connection &db, Owner me, const json &body)
{
    // An explicit null unshares the deal. An id that cannot be parsed, or any id other than the
    // one deals::organizationOf returns for the caller, gets the same 404.
    const auto &value = body.at("organization_id");
    if (value.is_null())
        return std::nullopt;
    const auto id = idFrom(value);
    if (!id || deals::organizationOf(db, me.userId) != id)
        throw HttpError(404, "Organization not found");
    return id;
}

// ---- Reading ------------------------------------------------------------------------------

json requireDeal(Connection &db, Owner me, std::int64_t id)
{
    // The deal is looked up by id together with the caller's user and tenant. Writers call this
    // after their changes, inside the transaction, to return the row as it now stands.
    auto st = db.query(std::string("SELECT ") + deals::kColumns + deals::kFrom
                           + " WHERE d.id = ? AND d.user_id = ? AND d.tenant_id = ?",
                       id, me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Deal not found");
    return deals::dealJson(st);
}

// The caller's deals with the catalogue's filters; archived ones only when asked.
json listDeals(Request &req, bool withArchived)
{
    const Owner me = ownerOf(req);
    // Every optional filter below appends one clause whose placeholders are bound later, in the
    // same order the clauses are added.
    std::string sql = std::string("SELECT ") + deals::kColumns + deals::kFrom + " WHERE d.user_id = ? AND d.tenant_id = ?";
    // Values are bound in this order; only fixed SQL text is added below.
    std::vector<std::string> texts;
    // The customer id is kept apart from the texts because it is bound as an integer. Its clause
    // is always added before any text clause, which is why it is bound first.
    std::optional<std::int64_t> customerId;
    if (auto customer = req.query("customer_id"); customer && !customer->empty()) {
        // A customer_id that is not a valid id gives an empty list, not an error.
        customerId = idFrom(json(*customer));
        if (!customerId)
            return json::array();
        sql += " AND d.customer_id = ?";
    }
    if (auto stage = req.query("stage"); stage && !stage->empty()) {
        if (!deals::isStage(*stage))
            throw HttpError(422, "Query parameter 'stage' must be one of the seven stages");
        sql += " AND d.stage = ?";
        texts.push_back(*stage);
    }
    // Priority is not validated here, so an unknown value simply matches no deal.
    if (auto priority = req.query("priority"); priority && !priority->empty()) {
        sql += " AND d.priority = ?";
        texts.push_back(*priority);
    }
    if (auto search = req.query("search"); search && !search->empty()) {
        // The search uses instr, so % and _ in the search text are literal. The customer name
        // falls back to the contact's name when the deal's own is NULL or empty, because NULLIF
        // turns '' into NULL. Both sides are lowered, so ASCII case does not matter.
        sql += " AND (instr(lower(d.title), ?) > 0 OR instr(lower(COALESCE(NULLIF(d.customer_name, ''), c.name, '')), ?) > 0"
               " OR instr(lower(COALESCE(d.customer_email, c.email, '')), ?) > 0)";
        const auto needle = lowerAscii(*search);
        // The same lowered needle fills the three placeholders of the search clause.
        texts.insert(texts.end(), {needle, needle, needle});
    }
    if (!withArchived)
        sql += " AND d.archived_at IS NULL";
    // Most recently changed first. A deal never updated sorts by its creation time, and the id
    // breaks ties.
    sql += " ORDER BY COALESCE(d.updated_at, d.created_at) DESC, d.id DESC";
    Statement st = req.db().prepare(sql);
    // Placeholders are numbered from 1, hence the pre-increment starting from 0.
    int index = 0;
    st.bind(++index, me.userId);
    st.bind(++index, me.tenantId);
    if (customerId)
        st.bind(++index, *customerId);
    for (const auto &text : texts)
        st.bind(++index, text);
    json list = json::array();
    while (st.step())
        list.push_back(deals::dealJson(st));
    return list;
}

// The plain list always includes archived deals. The board includes them only when
// include_archived is set.
Response getDeals(Request &req) { return Response::json(listDeals(req, true)); }

// The deals by stage in board order, each column with its count and value sum.
Response getBoard(Request &req)
{
    // Columns follow deals::kStages, so a stage with no deals still appears with count 0 and
    // total_value 0. A deal without a value counts in its column but adds nothing to the sum. For
    // example, kontakt deals worth 1000 and null give count 2 and total 1000.
    const json list = listDeals(req, req.queryFlag("include_archived"));
    json stages = json::array();
    for (const auto stage : deals::kStages) {
        json column = json::array();
        double total = 0;
        for (const auto &deal : list) {
            if (deal["stage"].get_ref<const std::string &>() != stage)
                continue;
            column.push_back(deal);
            if (deal["value"].is_number())
                total += deal["value"].get<double>();
        }
        stages.push_back({{"stage", std::string(stage)}, {"count", column.size()}, {"total_value", total}, {"deals", column}});
    }
    // "total" is the size of the whole list, not a sum over the columns.
    return Response::json({{"stages", stages}, {"total", list.size()}});
}

// ---- Creating -----------------------------------------------------------------------------

struct Customer {
    // Any combination may be empty: a deal can carry only a typed name, or no customer at all.
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    std::optional<std::string> email;
};

// The caller's contact with this address; a new one (with the typed name, else the
// address) when there is none, so the deal has a customer the search finds again.
Customer customerFor(Connection &db, Owner me, const std::string &email, const std::optional<std::string> &name,
                     std::int64_t now)
{
    // The contact is matched by exact address. A name typed for the deal overrides the contact's
    // name on the deal only, and the contact row itself is left unchanged.
    auto st = db.query("SELECT id, name FROM contacts WHERE user_id = ? AND tenant_id = ? AND email = ?", me.userId,
                       me.tenantId, email);
    if (st.step())
        return {st.int64(0), name && !name->empty() ? name : std::optional<std::string>(st.text(1)), email};
    // A new contact is stored as a 'customer', named after the typed name or else after the
    // address.
    const std::string shown = name && !name->empty() ? *name : email;
    db.exec("INSERT INTO contacts (tenant_id, user_id, email, name, relationship_type, created_at)"
            " VALUES (?, ?, ?, ?, 'customer', ?)",
            me.tenantId, me.userId, email, shown, now);
    // lastInsertId reads the id from the same connection, so this must run before any other insert
    // on it.
    return {db.lastInsertId(), shown, email};
}

std::int64_t insertDeal(Connection &db, Owner me, const json &body, const std::string &title, const Customer &customer,
                        std::int64_t now)
{
    // An absent or null stage, priority or probability falls back to kontakt, medium, and the
    // default probability of the chosen stage. A deal created at a later stage therefore starts
    // with that stage's figure.
    const auto stage = body.contains("stage") && !body["stage"].is_null() ? stageField(body) : std::string("kontakt");
    const auto priority = body.contains("priority") && !body["priority"].is_null() ? priorityField(body)
                                                                                   : std::string("medium");
    const auto probability = body.contains("probability") && !body["probability"].is_null()
        ? probabilityField(body)
        : std::int64_t(deals::defaultProbability(stage));
    // valueField itself turns an explicit null into no value, so only presence is checked here.
    const auto value = body.contains("value") ? valueField(body) : std::nullopt;
    const auto organization = body.contains("organization_id") ? organizationField(db, me, body) : std::nullopt;
    const auto description = trimmed(optionalString(body, "description", 20000).value_or(""));
    // The currency is always DKK. The deal is created with updated_at equal to created_at, and the
    // close date is validated while the arguments are built.
    db.exec("INSERT INTO deals (tenant_id, user_id, title, description, value, currency, stage, priority, probability,"
            " customer_id, customer_name, customer_email, organization_id, expected_close_date, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, 'DKK', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            me.tenantId, me.userId, title, description, value, stage, priority, probability, customer.id, customer.name,
            customer.email, organization, closeDateField(body), now, now);
    const auto id = db.lastInsertId();
    // Every deal starts its history with a 'created' event for its first stage. The caller's
    // transaction keeps the deal and this event together.
    db.exec("INSERT INTO deal_events (tenant_id, user_id, deal_id, event_type, to_stage, created_at)"
            " VALUES (?, ?, ?, 'created', ?, ?)",
            me.tenantId, me.userId, id, stage, now);
    return id;
}

Response createDeal(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    // Unknown fields are refused before anything is read, so a mistyped key fails instead of being
    // silently ignored.
    rejectUnknownFields(body, {"title", "description", "value", "stage", "priority", "probability", "customer_email",
                               "customer_name", "expected_close_date", "organization_id"});
    const auto title = titleField(body);
    const auto email = emailField(body, "customer_email");
    auto name = optionalString(body, "customer_name", 200);
    if (name)
        name = trimmed(*name);
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    Customer customer;
    // With an address, the customer is found or created as a contact. With only a name, the deal
    // keeps the name without a contact. With neither, it has no customer.
    if (email)
        customer = customerFor(db, me, *email, name, now);
    else if (name && !name->empty())
        customer.name = name;
    const auto id = insertDeal(db, me, body, title, customer, now);
    // The deal is read back inside the transaction, so the response shows the stored row,
    // including its defaults.
    const json deal = requireDeal(db, me, id);
    tx.commit();
    return Response::json({{"success", true}, {"deal", deal}, {"id", deal["id"]}});
}

// A deal for one of the caller's contacts; without a title it is named after them.
Response createFromContact(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"customer_id", "title", "description", "value", "stage", "priority", "probability",
                               "expected_close_date", "organization_id", "customer_email", "customer_name"});
    // The contact id is required. A missing or unparseable value is a 422, whereas a well-formed
    // id of someone else's contact is a 404 below.
    const auto contactId = body.contains("customer_id") ? idFrom(body["customer_id"]) : std::nullopt;
    if (!contactId)
        throw HttpError(422, "Field 'customer_id' must be a customer id");
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    auto contact = db.query("SELECT id, name, email, company FROM contacts WHERE id = ? AND user_id = ? AND tenant_id = ?",
                            *contactId, me.userId, me.tenantId);
    if (!contact.step())
        throw HttpError(404, "Customer not found");
    // Name and email come from the contact itself, not from the request body.
    const Customer customer{contact.int64(0), contact.text(1), contact.text(2)};
    std::string title;
    // A non-blank typed title goes through the usual title rules. Otherwise the title uses the
    // contact's company, or its name when the company is NULL or empty: "Ny deal – Acme", or "Ny
    // deal – Ann".
    if (auto typed = optionalString(body, "title", 2000); typed && !trimmed(*typed).empty())
        title = titleField(body);
    else
        title = "Ny deal – " + (contact.isNull(3) || contact.text(3).empty() ? contact.text(1) : contact.text(3));
    const auto id = insertDeal(db, me, body, title, customer, now);
    const json deal = requireDeal(db, me, id);
    tx.commit();
    return Response::json({{"success", true}, {"deal", deal}, {"id", deal["id"]}});
}

// ---- Editing ------------------------------------------------------------------------------

Response updateDeal(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"title", "description", "value", "probability", "stage", "organization_id", "priority",
                               "expected_close_date"});
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    const auto id = req.idParam(0);
    Transaction tx(db);
    // Ownership is checked first, so someone else's deal is a 404 before any field is looked at.
    deals::requireOwned(db, me, id);
    RowUpdate update("deals");
    // This is a partial update: only keys present in the body are set. Every field is validated
    // while the update is built, so one bad field aborts before any write.
    if (body.contains("title"))
        update.set("title", titleField(body));
    if (body.contains("description"))
        update.set("description", trimmed(optionalString(body, "description", 20000).value_or("")));
    if (body.contains("value"))
        update.set("value", valueField(body));
    if (body.contains("probability")) {
        // The user's own figure wins over the analysis from now on.
        update.set("probability", probabilityField(body));
        // The flag records that the probability came from the user.
        update.set("probability_manually_set", true);
    }
    if (body.contains("priority"))
        update.set("priority", priorityField(body));
    if (body.contains("expected_close_date"))
        update.set("expected_close_date", closeDateField(body));
    if (body.contains("organization_id"))
        update.set("organization_id", organizationField(db, me, body));
    // The stage is validated here together with the other fields, but it is applied through
    // deals::setStage after the plain columns are written, not by the row update.
    const auto stage = body.contains("stage") ? std::optional<std::string>(stageField(body)) : std::nullopt;
    // updated_at is always set, so even an empty body moves the deal to the top of the list.
    update.set("updated_at", now);
    update.run(db, "id = ? AND user_id = ? AND tenant_id = ?", id, me.userId, me.tenantId);
    if (stage)
        deals::setStage(db, me, id, *stage, now);
    const json deal = requireDeal(db, me, id);
    tx.commit();
    return Response::json({{"success", true}, {"deal", deal}});
}

Response updateStage(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"stage"});
    // The stage is validated before the transaction opens.
    const auto stage = stageField(body);
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    const auto id = req.idParam(0);
    Transaction tx(db);
    // "changed" in the response is the boolean deals::setStage returns.
    const bool moved = deals::setStage(db, me, id, stage, now);
    // Reading the deal back with the caller's ids answers 404 for a deal the caller does not own.
    const json deal = requireDeal(db, me, id);
    tx.commit();
    return Response::json({{"success", true}, {"changed", moved}, {"deal", deal}});
}

Response deleteDeal(Request &req)
{
    const Owner me = ownerOf(req);
    const auto id = req.idParam(0);
    // The delete is filtered by user and tenant. When no row is deleted, the id is answered as
    // unknown.
    if (!req.db().exec("DELETE FROM deals WHERE id = ? AND user_id = ? AND tenant_id = ?", id, me.userId, me.tenantId))
        throw HttpError(404, "Deal not found");
    return Response::json({{"success", true}, {"id", idText(id)}});
}

Response setArchived(Request &req, bool archived)
{
    const Owner me = ownerOf(req);
    const auto id = req.idParam(0);
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    // Archiving an archived deal keeps its first date.
    const int changed = archived
        ? db.exec("UPDATE deals SET archived_at = COALESCE(archived_at, ?), updated_at = ? WHERE id = ? AND user_id = ?"
                  " AND tenant_id = ?",
                  now, now, id, me.userId, me.tenantId)
        : db.exec("UPDATE deals SET archived_at = NULL, updated_at = ? WHERE id = ? AND user_id = ? AND tenant_id = ?",
                  now, id, me.userId, me.tenantId);
    // Zero changed rows can only mean the id is not the caller's deal.
    if (!changed)
        throw HttpError(404, "Deal not found");
    return Response::json({{"success", true}, {"deal", requireDeal(db, me, id)}});
}

// The duplicate's activities, mail, signals, suggestions and history move to the
// kept deal, which also takes the duplicate's description, value, customer and mail
// where it has none; then the duplicate goes. All of it or nothing.
Response mergeDeal(Request &req)
{
    const Owner me = ownerOf(req);
    const json &body = req.json();
    rejectUnknownFields(body, {"duplicate_deal_id"});
    const auto keep = req.idParam(0);
    // The kept deal comes from the path and the duplicate from the body.
    const auto duplicate = body.contains("duplicate_deal_id") ? idFrom(body["duplicate_deal_id"]) : std::nullopt;
    if (!duplicate)
        throw HttpError(422, "Field 'duplicate_deal_id' must be a deal id");
    // Rejected before any query, because merging a deal into itself would end by deleting it.
    if (*duplicate == keep)
        throw HttpError(422, "A deal cannot be merged with itself");
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    Transaction tx(db);
    deals::requireOwned(db, me, keep);
    deals::requireOwned(db, me, *duplicate);
    // ?1 is the duplicate's id, reused by each subquery. Only gaps are filled: an empty
    // description or customer name, or a NULL value, customer or mail. For example, a kept value
    // of NULL takes the duplicate's 5000, while a kept 2000 stays 2000.
    db.exec("UPDATE deals SET"
            " description = CASE WHEN description = '' THEN (SELECT description FROM deals WHERE id = ?1) ELSE description END,"
            " value = COALESCE(value, (SELECT value FROM deals WHERE id = ?1)),"
            " customer_id = COALESCE(customer_id, (SELECT customer_id FROM deals WHERE id = ?1)),"
            " customer_name = COALESCE(NULLIF(customer_name, ''), (SELECT customer_name FROM deals WHERE id = ?1)),"
            " customer_email = COALESCE(customer_email, (SELECT customer_email FROM deals WHERE id = ?1)),"
            " email_id = COALESCE(email_id, (SELECT email_id FROM deals WHERE id = ?1)),"
            " updated_at = ?2 WHERE id = ?3 AND user_id = ?4",
            *duplicate, now, keep, me.userId);
    // From here on, each statement re-points or copies the duplicate's rows. All of them read the
    // duplicate, so its delete must come last.
    db.exec("UPDATE deal_activities SET deal_id = ? WHERE deal_id = ? AND user_id = ?", keep, *duplicate, me.userId);
    // The duplicate's mail links are copied to the kept deal with the current time. OR IGNORE
    // skips any copy that collides with an existing row instead of failing the merge.
    db.exec("INSERT OR IGNORE INTO deal_emails (deal_id, email_id, tenant_id, user_id, linked_at)"
            " SELECT ?, email_id, tenant_id, user_id, ? FROM deal_emails WHERE deal_id = ? AND user_id = ?",
            keep, now, *duplicate, me.userId);
    // The duplicate's own mail column also becomes a link on the kept deal.
    db.exec("INSERT OR IGNORE INTO deal_emails (deal_id, email_id, tenant_id, user_id, linked_at)"
            " SELECT ?, email_id, tenant_id, user_id, ? FROM deals WHERE id = ? AND email_id IS NOT NULL",
            keep, now, *duplicate);
    db.exec("UPDATE deal_signals SET deal_id = ? WHERE deal_id = ? AND user_id = ?", keep, *duplicate, me.userId);
    db.exec("UPDATE deal_stage_suggestions SET deal_id = ? WHERE deal_id = ? AND user_id = ?", keep, *duplicate,
            me.userId);
    // The duplicate's history joins the kept deal's, followed by a 'merged' event whose detail is
    // the duplicate's title.
    db.exec("UPDATE deal_events SET deal_id = ? WHERE deal_id = ? AND user_id = ?", keep, *duplicate, me.userId);
    db.exec("INSERT INTO deal_events (tenant_id, user_id, deal_id, event_type, detail, created_at)"
            " SELECT ?, ?, ?, 'merged', title, ? FROM deals WHERE id = ?",
            me.tenantId, me.userId, keep, now, *duplicate);
    // Everything happens in one transaction and is committed only after the kept deal has been
    // read back.
    db.exec("DELETE FROM deals WHERE id = ? AND user_id = ?", *duplicate, me.userId);
    const json deal = requireDeal(db, me, keep);
    tx.commit();
    return Response::json({{"success", true}, {"deal", deal}, {"merged_deal_id", idText(*duplicate)}});
}

// ---- Candidates for a new deal --------------------------------------------------------------

Response searchCandidates(Request &req)
{
    const Owner me = ownerOf(req);
    // The query text is trimmed and lowered once, and the same text is bound to every placeholder.
    const auto text = lowerAscii(trimmed(req.query("q").value_or("")));
    json customers = json::array();
    json emails = json::array();
    // Text shorter than 2 or longer than 200 characters runs no query and returns two empty lists.
    if (text.size() >= 2 && text.size() <= 200) {
        Connection &db = req.db();
        // Names and companies are matched case-insensitively, while the email column is searched
        // as stored. At most 20 contacts are returned, ordered by name.
        auto people = db.query("SELECT id, name, email, company FROM contacts WHERE user_id = ? AND tenant_id = ?"
                               " AND (instr(lower(name), ?) > 0 OR instr(email, ?) > 0"
                               " OR instr(lower(COALESCE(company, '')), ?) > 0) ORDER BY name LIMIT 20",
                               me.userId, me.tenantId, text, text, text);
        while (people.step())
            customers.push_back({{"id", idText(people.int64(0))},
                                 {"name", people.text(1)},
                                 {"email", people.text(2)},
                                 {"company", people.isNull(3) ? json(nullptr) : json(people.text(3))}});
        // Only incoming mail is searched, newest first, with at most 20 results.
        auto mail = db.query("SELECT id, subject, from_email, from_name, received_at FROM emails WHERE user_id = ?"
                             " AND tenant_id = ? AND direction = 'incoming' AND (instr(lower(subject), ?) > 0"
                             " OR instr(lower(from_email), ?) > 0 OR instr(lower(from_name), ?) > 0)"
                             " ORDER BY received_at DESC LIMIT 20",
                             me.userId, me.tenantId, text, text, text);
        while (mail.step())
            emails.push_back({{"id", idText(mail.int64(0))},
                              {"subject", mail.text(1)},
                              {"from_email", mail.text(2)},
                              {"from_name", mail.text(3)},
                              {"received_at", isoTime(mail.int64(4))}});
    }
    return Response::json({{"customers", customers}, {"emails", emails}});
}

// ---- Stage suggestions ----------------------------------------------------------------------

const char *const kSuggestionColumns =
    "s.id, s.deal_id, d.title, s.current_stage, s.suggested_stage, s.reason, s.confidence, s.email_id, e.subject,"
    " s.status, s.created_at, s.resolved_at";
// The inner join drops suggestions whose deal no longer exists. The left join keeps suggestions
// without mail, which then have no subject.
const char *const kSuggestionFrom =
    " FROM deal_stage_suggestions s JOIN deals d ON d.id = s.deal_id LEFT JOIN emails e ON e.id = s.email_id";

json suggestionJson(const Statement &row)
{
    // Ids are sent as text. resolved_at is null while a suggestion is pending.
    return {{"id", idText(row.int64(0))},
            {"deal_id", idText(row.int64(1))},
            {"deal_title", row.text(2)},
            {"current_stage", row.text(3)},
            {"suggested_stage", row.text(4)},
            {"reason", row.text(5)},
            {"confidence", row.real(6)},
            {"email_id", row.isNull(7) ? json(nullptr) : json(idText(row.int64(7)))},
            {"email_subject", row.isNull(8) ? json(nullptr) : json(row.text(8))},
            {"status", row.text(9)},
            {"created_at", isoTime(row.int64(10))},
            {"resolved_at", isoTimeOrNull(row.optInt64(11))}};
}

// Oldest first, so a board that keeps one per deal keeps the newest.
Response pendingSuggestions(Request &req)
{
    const Owner me = ownerOf(req);
    // The limit defaults to 50, with 1 and 500 as the bounds given to queryInt.
    const auto limit = req.queryInt("limit", 50, 1, 500);
    // Suggestions on archived deals are left out, and the output is ordered oldest first, with the
    // id breaking ties.
    auto st = req.db().query(std::string("SELECT ") + kSuggestionColumns + kSuggestionFrom
                                 + " WHERE s.user_id = ? AND s.tenant_id = ? AND s.status = 'pending'"
                                   " AND d.archived_at IS NULL ORDER BY s.created_at, s.id LIMIT ?",
                             me.userId, me.tenantId, limit);
    json list = json::array();
    while (st.step())
        list.push_back(suggestionJson(st));
    return Response::json(list);
}

Response dealSuggestions(Request &req)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto id = req.idParam(0);
    // Ownership is checked first, so someone else's deal is a 404 rather than an empty list.
    deals::requireOwned(db, me, id);
    const auto status = req.query("status").value_or("pending");
    // The status is bound twice. With status=all, the second test is true for every row, so every
    // suggestion is returned. An unknown status returns an empty list.
    auto st = db.query(std::string("SELECT ") + kSuggestionColumns + kSuggestionFrom
                           + " WHERE s.deal_id = ? AND s.user_id = ? AND (s.status = ? OR ? = 'all')"
                             " ORDER BY s.created_at, s.id",
                       id, me.userId, status, status);
    json list = json::array();
    while (st.step())
        list.push_back(suggestionJson(st));
    return Response::json(list);
}

Response answerSuggestion(Request &req, bool accept)
{
    const Owner me = ownerOf(req);
    Connection &db = req.db();
    const auto now = req.server().clock().now();
    const auto id = req.idParam(0);
    Transaction tx(db);
    // Only pending suggestions are found, so answering the same suggestion a second time is a 404.
    auto st = db.query("SELECT deal_id, suggested_stage, reason FROM deal_stage_suggestions WHERE id = ? AND user_id = ?"
                       " AND tenant_id = ? AND status = 'pending'",
                       id, me.userId, me.tenantId);
    if (!st.step())
        throw HttpError(404, "Suggestion not found");
    const auto dealId = st.int64(0);
    const std::string stage = st.text(1);
    const std::string reason = st.text(2);
    // The suggestion is resolved first. When accepted, the deal then moves to the suggested stage,
    // and the suggestion's reason is handed to deals::setStage.
    db.exec("UPDATE deal_stage_suggestions SET status = ?, resolved_at = ? WHERE id = ? AND user_id = ?",
            accept ? "accepted" : "rejected", now, id, me.userId);
    if (accept)
        deals::setStage(db, me, dealId, stage, now, reason);
    // A rejection leaves the deal unchanged, but it is still returned.
    const json deal = requireDeal(db, me, dealId);
    tx.commit();
    return Response::json({{"success", true}, {"deal", deal}});
}

} // namespace

void registerDealRoutes(Server &server)
{
    // Every route requires a signed-in user, and each handler takes its owner from that request.
    server.route(Method::Get, "/deals", Access::User, getDeals);
    server.route(Method::Get, "/deals/board", Access::User, getBoard);
    server.route(Method::Post, "/deals", Access::User, createDeal);
    server.route(Method::Post, "/deals/from-contact", Access::User, createFromContact);
    server.route(Method::Get, "/deals/search", Access::User, searchCandidates);
    server.route(Method::Get, "/deals/suggestions/pending", Access::User, pendingSuggestions);
    server.route(Method::Post, "/deals/suggestions/{id}/accept", Access::User,
                 [](Request &req) { return answerSuggestion(req, true); });
    server.route(Method::Post, "/deals/suggestions/{id}/reject", Access::User,
                 [](Request &req) { return answerSuggestion(req, false); });
    server.route(Method::Get, "/deals/{id}/suggestions", Access::User, dealSuggestions);
    server.route(Method::Get, "/deals/{id}", Access::User,
                 [](Request &req) { return Response::json(requireDeal(req.db(), ownerOf(req), req.idParam(0))); });
    server.route(Method::Patch, "/deals/{id}", Access::User, updateDeal);
    server.route(Method::Patch, "/deals/{id}/stage", Access::User, updateStage);
    server.route(Method::Delete, "/deals/{id}", Access::User, deleteDeal);
    server.route(Method::Post, "/deals/{id}/archive", Access::User, [](Request &req) { return setArchived(req, true); });
    server.route(Method::Post, "/deals/{id}/unarchive", Access::User,
                 [](Request &req) { return setArchived(req, false); });
    server.route(Method::Post, "/deals/{id}/merge", Access::User, mergeDeal);
}

} // namespace velko
