#pragma once

// The deals pipeline's shared pieces: the seven stage ids, a deal as the client
// reads it, stage changes with their history, and the stage suggestions read out
// of incoming mail. Used by the deal routes, the reading pane's linked deal, the
// mail store and the seed.

#include "http.h"
#include "mail/store.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velko::deals {

using mail::Owner;

// Board order; "afsluttet" is won, "tabt" lost.
inline constexpr std::array<std::string_view, 7> kStages = {"kontakt", "forhandling", "aftale", "betaling",
                                                            "aktiv",   "afsluttet",   "tabt"};
bool isStage(std::string_view stage);
// Position in board order; -1 for anything else.
int stageIndex(std::string_view stage);
bool isClosed(std::string_view stage);
// A stage id from the seven, or an older English name mapped onto them; "kontakt"
// for anything unknown.
std::string stageFrom(std::string_view name);
int defaultProbability(std::string_view stage);

// Columns of a deal row as dealJson() reads them; select with
// "SELECT <kColumns> FROM deals d LEFT JOIN contacts c ON c.id = d.customer_id".
extern const char *const kColumns;
extern const char *const kFrom;
json dealJson(const Statement &row);

// The caller's own deal; 404 otherwise.
void requireOwned(Connection &db, Owner owner, std::int64_t dealId);

// Moves the deal to `stage` and records the change (nothing when it already is
// there); pending suggestions for that stage count as taken. Answers whether it moved.
bool setStage(Connection &db, Owner owner, std::int64_t dealId, const std::string &stage, std::int64_t now,
              const std::string &detail = {});

// The organization the account belongs to, if any.
std::optional<std::int64_t> organizationOf(Connection &db, std::int64_t userId);

// What a mail says about a deal's stage: an accepted offer, a paid invoice, a lost
// tender. Reads subject and text; Danish and English.
struct StageReading {
    std::string stage;
    std::string reason;
    std::string signal;  // signal_type of the deal signal it leaves
};
std::optional<StageReading> readStage(std::string_view subject, std::string_view text);

// For an incoming mail from a deal's customer that reads as a stage change: a
// pending suggestion naming the mail, a signal, and the mail linked to the deal.
// Answers the suggestion's id.
std::optional<std::int64_t> suggestFromMail(Connection &db, Owner owner, std::int64_t emailId, const std::string &from,
                                            const std::string &subject, const std::string &text, std::int64_t now);

} // namespace velko::deals
