/*
 * Seeds the demo firm's organization with a colleague account, fills in details on deals already
 * present, inserts the seed file's deals linked to each customer's newest unused mail and contact,
 * adds incoming customer mail, and generates extra deals for large data sets. seedDemoDeals runs
 * these steps in that order. The organization is created first so deals marked shared can take its
 * id. The listed deals are inserted before the mover mail, so newestMailFrom links them only to
 * mail stored earlier.
 */
#include "auth/accounts.h"
#include "deals/store.h"
#include "mail/store.h"
#include "options.h"
#include "seed/seed.h"

#include <array>

namespace velko {

namespace {

constexpr std::int64_t kDay = 24 * 3600;

// Absent fields give nullopt; in applyDetails that keeps updated_at but clears analyzed and
// archived times. A value of 3 gives now - 3 * 86400 + 3600, which is 71 hours ago.
std::optional<std::int64_t> daysAgo(const json &item, const char *field, std::int64_t now)
{
    if (!item.contains(field))
        return std::nullopt;
    // An hour off the day, so "3 days ago" is not on a boundary of the 7-day rule.
    return now - item.at(field).get<std::int64_t>() * kDay + 3600;
}

std::optional<std::string> closeDate(const json &item, std::int64_t now)
{
    if (!item.contains("close"))
        return std::nullopt;
    // The first ten characters of the ISO time are its date; "close": 14 gives the date two weeks
    // from now, and a negative value a past date.
    return isoTime(now + item.at("close").get<std::int64_t>() * kDay).substr(0, 10);
}

// The organization of the demo firm: the demo account owns it, a colleague (an
// account of its own that signs in through a provider) is a member.
void seedOrganization(SeedContext &c, const json &spec)
{
    // The organization and the owner's membership are dated 28 days ago; the colleague's account
    // and membership follow a day later.
    c.db.exec("INSERT INTO organizations (name, settings, created_at) VALUES (?, ?, ?)", spec.at("name").get<std::string>(),
              spec.value("settings", json::object()).dump(), c.now - 28 * kDay);
    const auto organizationId = c.db.lastInsertId();
    c.db.exec("INSERT INTO organization_members (organization_id, tenant_id, user_id, role, joined_at)"
              " VALUES (?, ?, ?, 'owner', ?)",
              organizationId, c.tenantId, c.userId, c.now - 28 * kDay);
    const json &colleague = spec.at("colleague");
    accounts::NewAccount account;
    account.email = accounts::normaliseEmail(colleague.at("email").get<std::string>());
    account.name = colleague.at("name").get<std::string>();
    account.tenantName = spec.at("name").get<std::string>();
    // The colleague's account is created with only an e-mail, a name and the organization's name
    // as its tenant name.
    const auto ids = accounts::create(c.db, c.now - 27 * kDay, account);
    c.db.exec("INSERT INTO organization_members (organization_id, tenant_id, user_id, role, joined_at)"
              " VALUES (?, ?, ?, ?, ?)",
              organizationId, ids.tenantId, ids.userId, colleague.value("role", "member"), c.now - 27 * kDay);
}

// What a seeded deal knows beyond its title: priority, figures, analysis, dates.
void applyDetails(SeedContext &c, std::int64_t dealId, const json &item, std::optional<std::int64_t> organizationId)
{
    // Description, priority, probability and updated_at use COALESCE, so an absent field keeps the
    // stored value. All other columns are overwritten each time: an absent win, analyzed, health,
    // archived or close field sets them to NULL, and manual defaults to false. organization_id is
    // set only for items with "shared": true, and cleared otherwise.
    c.db.exec("UPDATE deals SET description = COALESCE(?, description), priority = COALESCE(?, priority),"
              " probability = COALESCE(?, probability), probability_manually_set = ?, win_score = ?,"
              " last_analyzed_at = ?, health_score = ?, archived_at = ?, expected_close_date = ?, organization_id = ?,"
              " updated_at = COALESCE(?, updated_at) WHERE id = ?",
              optionalString(item, "description", 2000), optionalString(item, "priority", 20),
              item.contains("probability") ? std::optional<std::int64_t>(item["probability"].get<std::int64_t>())
                                           : std::nullopt,
              item.value("manual", false),
              item.contains("win") ? std::optional<double>(item["win"].get<double>()) : std::nullopt,
              daysAgo(item, "analyzed", c.now),
              item.contains("health") ? std::optional<std::int64_t>(item["health"].get<std::int64_t>()) : std::nullopt,
              daysAgo(item, "archived", c.now), closeDate(item, c.now),
              item.value("shared", false) ? organizationId : std::nullopt, daysAgo(item, "updated", c.now), dealId);
}

// The customer's newest mail that no deal was made from yet; a mail makes one deal.
std::optional<std::int64_t> newestMailFrom(SeedContext &c, const std::string &address)
{
    // A mail counts as used once a deal points at it directly or through deal_emails; received_at
    // DESC picks the newest remaining one.
    auto st = c.db.query("SELECT e.id FROM emails e WHERE e.user_id = ? AND e.from_email = ?"
                         " AND NOT EXISTS (SELECT 1 FROM deals d WHERE d.email_id = e.id)"
                         " AND NOT EXISTS (SELECT 1 FROM deal_emails l WHERE l.email_id = e.id)"
                         " ORDER BY e.received_at DESC LIMIT 1",
                         c.userId, address);
    return st.step() ? std::optional<std::int64_t>(st.int64(0)) : std::nullopt;
}

std::int64_t insertDeal(SeedContext &c, const json &item, std::optional<std::int64_t> organizationId)
{
    const std::string title = item.at("title").get<std::string>();
    const std::string address = item.at("email").get<std::string>();
    const std::string stage = item.at("stage").get<std::string>();
    // Items without "updated" count as updated now; created_at is always 12 days before this time.
    const auto updated = daysAgo(item, "updated", c.now).value_or(c.now);
    const auto emailId = newestMailFrom(c, address);
    std::optional<std::int64_t> contactId;
    {
        // Matches the contact by the exact address; without a match customer_id stays NULL.
        auto st = c.db.query("SELECT id FROM contacts WHERE user_id = ? AND email = ?", c.userId, address);
        if (st.step())
            contactId = st.int64(0);
    }
    // Probability starts at the stage's default, and applyDetails may then override it with the
    // item's own value.
    c.db.exec("INSERT INTO deals (tenant_id, user_id, email_id, title, value, currency, stage, probability, customer_id,"
              " customer_name, customer_email, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'DKK', ?, ?, ?, ?, ?, ?, ?)",
              c.tenantId, c.userId, emailId, title, item.at("value").get<double>(), stage,
              deals::defaultProbability(stage), contactId, item.at("name").get<std::string>(), address,
              updated - 12 * kDay, updated);
    const auto dealId = c.db.lastInsertId();
    applyDetails(c, dealId, item, organizationId);
    // The deal is linked in deal_emails only when an unused mail was found, with the same time as
    // the deal's creation.
    if (emailId)
        c.db.exec("INSERT INTO deal_emails (deal_id, email_id, tenant_id, user_id, linked_at) VALUES (?, ?, ?, ?, ?)",
                  dealId, *emailId, c.tenantId, c.userId, updated - 12 * kDay);
    // The mail's own suggestion of this deal counts as taken, so accepting it cannot make a second one.
    c.db.exec("UPDATE email_suggestions SET status = 'accepted', resolved_at = ? WHERE user_id = ? AND kind = 'deal'"
              " AND status = 'pending' AND json_extract(data, '$.title') = ?",
              updated - 12 * kDay, c.userId, title);
    return dealId;
}

// Mail from customers that moves their deals: accepted offers, paid invoices, a lost
// tender. Stored like any incoming mail, so the stage suggestions come from reading it.
void insertMoverMail(SeedContext &c, const json &mails)
{
    // The mail goes to the first integration by id that has an inbox folder; without one no mover
    // mail is stored.
    auto box = c.db.query("SELECT i.id, i.email, f.id FROM integrations i JOIN email_folders f ON f.integration_id = i.id"
                          " AND f.folder_type = 'inbox' WHERE i.user_id = ? ORDER BY i.id LIMIT 1",
                          c.userId);
    if (!box.step())
        return;
    const auto integrationId = box.int64(0);
    const std::string mailbox = box.text(1);
    const auto inboxId = box.int64(2);
    int n = 0;
    for (const auto &item : mails) {
        mail::NewEmail email;
        email.integrationId = integrationId;
        email.sourceEmail = mailbox;
        // Message ids are numbered from 1 on each call, which keeps them distinct within one run.
        email.messageId = "<deal-mail-" + std::to_string(++n) + "@seed.velko.example>";
        email.folderId = inboxId;
        email.subject = item.at("subject").get<std::string>();
        email.fromEmail = item.at("from").get<std::string>();
        email.fromName = item.at("name").get<std::string>();
        email.to = {mailbox};
        email.bodyText = item.at("body").get<std::string>();
        // minutes_ago puts the mail in the past: 90 gives a mail received an hour and a half ago.
        email.receivedAt = c.now - item.at("minutes_ago").get<std::int64_t>() * 60;
        email.isRead = true;
        email.category = "Kunde";
        email.summary = email.subject;
        // Each suggestion dates from its mail, so the newest of one deal's comes last.
        mail::insert(c.db, {c.tenantId, c.userId}, email, email.receivedAt);
    }
}

// Deals for large data sets, one per five generated tasks (the 5 000 of the service
// benchmark give 1 000): every stage, a tenth archived, values from 25 000 to 1 800 000,
// analyses fresh and old.
void insertGenerated(SeedContext &c)
{
    static const std::array<const char *, 8> jobs = {"Nyt køkken", "Tagrenovering", "Vinduesudskiftning", "Tilbygning",
                                                     "Terrasse", "Gulvslibning", "Carport", "Skolerenovering"};
    static const std::array<std::array<const char *, 2>, 6> whom = {
        {{"Hanne Skov", "hanne.skov@skovmail.dk"},
         {"Morten Vestergaard", "morten.v@vestergaard.dk"},
         {"Aarhus Kommune, Børn og Unge", "bente.holst@aarhus-kommune.example"},
         {"Rasmus Bech", "rasmus@bech-hus.dk"},
         {"Lystrup Boligforening", "kp@lystrup-bolig.dk"},
         {"Ida Thomsen", "ida.thomsen@postboks.dk"}}};
    // seedSize / 5 deals are made: a seedSize of 5000 gives n from 1 to 1000, and any seedSize
    // below 5 gives none.
    for (int n = 1; n <= c.options.seedSize / 5; ++n) {
        // Multiplying by 7919 spreads n over the tables: n = 1 gives customer index (7919 / 7) % 6
        // = 3 and value 25 000 + (7919 % 1776) * 1000 = 840 000. k % 1776 keeps values between 25
        // 000 and 1 800 000.
        const int k = n * 7919;
        const auto stage = std::string(deals::kStages[std::size_t(k) % deals::kStages.size()]);
        const auto &[name, address] = whom[std::size_t(k / 7) % whom.size()];
        const double value = 25000.0 + double(k % 1776) * 1000.0;
        // Every third deal has no analysis. The others get a win score from 0 to 99.9 and an
        // analysis 0 to 14 days old.
        const bool analysed = n % 3 != 0;
        // Priority follows n % 5: 0 is high, 1 and 2 medium, 3 and 4 low. Every tenth deal is
        // archived five days ago; health runs from 0 to 100, and updated_at is 0 to 39 days back.
        c.db.exec("INSERT INTO deals (tenant_id, user_id, title, value, currency, stage, priority, probability,"
                  " win_score, last_analyzed_at, health_score, customer_name, customer_email, archived_at, created_at,"
                  " updated_at) VALUES (?, ?, ?, ?, 'DKK', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  c.tenantId, c.userId,
                  std::string(jobs[std::size_t(k) % jobs.size()]) + " (sag " + std::to_string(5000 + n) + ")", value,
                  stage, n % 5 == 0 ? "high" : n % 5 < 3 ? "medium" : "low", deals::defaultProbability(stage),
                  analysed ? std::optional<double>(double(k % 1000) / 10.0) : std::nullopt,
                  analysed ? std::optional<std::int64_t>(c.now - (k % 15) * kDay) : std::nullopt, k % 101, name,
                  address, n % 10 == 0 ? std::optional<std::int64_t>(c.now - 5 * kDay) : std::nullopt,
                  c.now - 60 * kDay, c.now - (k % 40) * kDay);
    }
}

} // namespace

void seedDemoDeals(SeedContext &c)
{
    const json data = seedFile("seed/deals.json");
    seedOrganization(c, data.at("organization"));
    // The organization is read back for the user and may be nullopt, in which case no deal gets an
    // organization_id.
    const auto organizationId = deals::organizationOf(c.db, c.userId);
    // Titles that match no deal of the user are skipped.
    for (const auto &item : data.at("existing")) {
        auto st = c.db.query("SELECT id, stage FROM deals WHERE user_id = ? AND title = ?", c.userId,
                             item.at("title").get<std::string>());
        if (!st.step())
            continue;
        const auto id = st.int64(0);
        // Probability is filled only where it is NULL. customer_id becomes the contact whose
        // address equals the lowercased customer e-mail, or NULL when none does.
        c.db.exec("UPDATE deals SET probability = COALESCE(probability, ?), customer_id = (SELECT c.id FROM contacts c"
                  " WHERE c.user_id = deals.user_id AND c.email = lower(deals.customer_email)) WHERE id = ?",
                  deals::defaultProbability(st.text(1)), id);
        // OR IGNORE skips a link row that conflicts with one already stored.
        c.db.exec("INSERT OR IGNORE INTO deal_emails (deal_id, email_id, tenant_id, user_id, linked_at)"
                  " SELECT id, email_id, tenant_id, user_id, created_at FROM deals WHERE id = ? AND email_id IS NOT NULL",
                  id);
        applyDetails(c, id, item, organizationId);
    }
    for (const auto &item : data.at("deals"))
        insertDeal(c, item, organizationId);
    insertMoverMail(c, data.at("mails"));
    insertGenerated(c);
}

} // namespace velko
