/*
 * Turns task rows into the JSON the client reads, either as a tree (taskJson) or as text appended
 * to a buffer (appendTaskJson). Both derive a late archive time for completed tasks. The file also
 * derives titles and categories from free text, reads and writes the extraction switch in the
 * owner's vevavuzure agent config, and turns mail text into suggested tasks. readTask decides
 * whether a mail asks for something and builds an Extracted. addExtracted then loads the stored
 * mail, lets the user's enabled rules adjust priority and tags, and inserts one row per task. Text
 * helpers work on UTF-8 bytes and count characters by skipping continuation bytes.
 */
#include "tasks/store.h"

#include "tasks/rules.h"

#include <algorithm>

namespace velko::tasks {

namespace {

// Cuts spaces, tabs, CR and LF from both ends; text made only of those characters gives an empty
// string.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// True when a capital letter starts at byte `at`: an ASCII A–Z, or one of the two-byte UTF-8
// capitals that foldCase() lowers, using the same byte ranges, so the two agree on what counts as
// upper case.
bool isCapital(std::string_view text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 'A' && c <= 'Z')
        return true;
    if (c == 0xC3 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        return next >= 0x80 && next <= 0x9E && next != 0x97;
    }
    return false;
}

// Where the first sentence ends: a line break, or ".", "!" or "?" followed by blanks
// and a capital letter (or the end), so "f.eks. en" and "kl. 14" do not end it.
std::size_t sentenceEnd(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n')
            return i;
        if (c != '.' && c != '!' && c != '?')
            continue;
        // A run of stops such as "?!" or "..." counts as one, and j lands after the run. In "Ring
        // kl. 14. Tak" the stop after "kl" is followed by "1", not a capital, so the scan goes on.
        // The stop after "14" is followed by "T", so the answer is 12, the index of that blank,
        // which keeps the stop inside the sentence.
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == '.' || text[j] == '!' || text[j] == '?'))
            ++j;
        // A stop at the very end closes the sentence there.
        if (j == text.size())
            return j;
        // A stop followed directly by another character, as in "3.5", never ends a sentence.
        if (text[j] != ' ' && text[j] != '\t' && text[j] != '\r' && text[j] != '\n')
            continue;
        std::size_t k = j;
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r'))
            ++k;
        // A line break after the blanks also ends the sentence; the returned end is j, before the
        // blanks.
        if (k == text.size() || text[k] == '\n' || isCapital(text, k))
            return j;
    }
    // When no ending is found, the whole text is one sentence.
    return text.size();
}

// Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx);
// "æble" is five bytes but four characters.
std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Byte length of the first `count` characters.
std::size_t prefixBytes(std::string_view text, std::size_t count)
{
    // Stops at the lead byte of character number count+1, so a multibyte character is never split.
    // For "æble" and count 1 the answer is 2, the two bytes of "æ". When the text has no more than
    // count characters, its whole length comes back.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return i;
            ++seen;
        }
    }
    return text.size();
}

// The date part (first ten characters) of isoTime(), used for due dates.
std::string isoDay(std::int64_t unixSeconds) { return isoTime(unixSeconds).substr(0, 10); }

// A plain substring search, so the words must already be lower case, and a word also matches
// inside longer words ("møde" inside "byggemøde").
bool containsAny(const std::string &folded, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char *w) { return folded.find(w) != std::string::npos; });
}

// exists tells whether the agent row was found, so the setter knows whether to update or insert.
// Parsing without exceptions means unreadable or non-object JSON yields an empty object.
json configOf(Connection &db, Owner owner, bool &exists)
{
    auto st = db.query("SELECT config FROM agents WHERE user_id = ? AND tenant_id = ? AND agent_type = 'vevavuzure'",
                       owner.userId, owner.tenantId);
    exists = st.step();
    json config = exists ? json::parse(st.text(0), nullptr, false) : json::object();
    return config.is_object() ? config : json::object();
}

} // namespace

// The order is fixed: taskJson and appendTaskJson read these columns by index 0 to 15, so any
// change here must move those indexes too.
const char *const kTaskColumns =
    "t.id, t.title, t.description, t.due_date, t.status, t.priority, t.category, t.tags, t.email_id,"
    " t.source_email_subject, t.source_email_from, t.source, t.created_at, t.updated_at, t.completed_at,"
    " t.archived_at";

// Tags that do not parse as an array become []. A completed task with no stored archive time
// counts as archived once kArchiveAfterSeconds have passed since completion, and the derived time
// is completion plus that span. Completed at t and read at t + 1209600 or later, archived_at is t
// + 1209600; read earlier, it stays null. updated_at falls back to created_at.
json taskJson(const Statement &row, std::int64_t now)
{
    json tags = json::parse(row.text(7), nullptr, false);
    if (!tags.is_array())
        tags = json::array();
    const auto emailId = row.optInt64(8);
    const auto completedAt = row.optInt64(14);
    auto archivedAt = row.optInt64(15);
    const std::string status = row.text(4);
    if (!archivedAt && status == "completed" && completedAt && *completedAt + kArchiveAfterSeconds <= now)
        archivedAt = *completedAt + kArchiveAfterSeconds;
    auto optText = [&](int column) { return row.isNull(column) ? json(nullptr) : json(row.text(column)); };
    const json email = emailId ? json(idText(*emailId)) : json(nullptr);
    return {{"id", idText(row.int64(0))},
            {"title", row.text(1)},
            {"description", row.text(2)},
            {"due_date", optText(3)},
            {"status", status},
            {"priority", row.text(5)},
            {"category", optText(6)},
            {"tags", std::move(tags)},
            {"email_id", email},
            {"source_email_id", email},
            {"source_email_subject", optText(9)},
            {"source_email_from", optText(10)},
            {"source", row.text(11)},
            {"created_at", isoTime(row.int64(12))},
            {"updated_at", isoTime(row.optInt64(13).value_or(row.int64(12)))},
            {"completed_at", isoTimeOrNull(completedAt)},
            {"archived_at", isoTimeOrNull(archivedAt)},
            {"is_archived", archivedAt.has_value()}};
}

namespace {

void appendString(std::string &out, std::string_view text)
{
    static const char *const kHex = "0123456789abcdef";
    out.push_back('"');
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

// isoTime() without the C library's calendar: the list writes four times a row.
void appendIsoTime(std::string &out, std::int64_t unixSeconds)
{
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder, and
    // moving one day back puts rest in 0..86399. For example, -1 gives days -1 and rest 86399,
    // that is 1969-12-31T23:59:59Z.
    std::int64_t days = unixSeconds / 86400;
    std::int64_t rest = unixSeconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to a civil date (proleptic Gregorian), after H. Hinnant.
    days += 719468;
    // Floor division by the 146097 days of a 400-year Gregorian cycle, written so it also rounds
    // down for negative day counts; doe is then the day within that cycle.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The shifted year starts in March, so mp 0 is March and mp 10 and 11 are January and
    // February, which belong to the next calendar year; hence the month mapping and the +1 on the
    // year for months up to 2.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = std::int64_t(yoe) + era * 400 + (month <= 2);
    char text[24];
    auto two = [&](int at, unsigned v) {
        text[at] = char('0' + v / 10);
        text[at + 1] = char('0' + v % 10);
    };
    // Clamped to 0..9999 so the year always fills the four digits that the fixed 20-character
    // layout expects.
    const auto y = unsigned(std::clamp<std::int64_t>(year, 0, 9999));
    two(0, y / 100);
    two(2, y % 100);
    text[4] = '-';
    two(5, month);
    text[7] = '-';
    two(8, day);
    text[10] = 'T';
    two(11, unsigned(rest / 3600));
    text[13] = ':';
    two(14, unsigned(rest / 60 % 60));
    text[16] = ':';
    two(17, unsigned(rest % 60));
    text[19] = 'Z';
    out.push_back('"');
    out.append(text, 20);
    out.push_back('"');
}

// Writes "name": with a leading comma, unless it is the first field of the object.
void appendField(std::string &out, const char *name, bool first = false)
{
    if (!first)
        out.push_back(',');
    out.push_back('"');
    out += name;
    out += "\":";
}

} // namespace

// Writes the same fields in the same order, with the same archive rule, as taskJson(), so keep the
// two in step when a field changes. Times come out of appendIsoTime() as YYYY-MM-DDTHH:MM:SSZ, and
// absent columns or times are written as null.
void appendTaskJson(std::string &out, const Statement &row, std::int64_t now)
{
    auto text = [&](const char *name, int column) {
        appendField(out, name);
        if (row.isNull(column))
            out += "null";
        else
            appendString(out, row.text(column));
    };
    auto time = [&](const char *name, std::optional<std::int64_t> value) {
        appendField(out, name);
        if (value)
            appendIsoTime(out, *value);
        else
            out += "null";
    };
    const auto emailId = row.optInt64(8);
    const auto completedAt = row.optInt64(14);
    auto archivedAt = row.optInt64(15);
    const std::string status = row.text(4);
    if (!archivedAt && status == "completed" && completedAt && *completedAt + kArchiveAfterSeconds <= now)
        archivedAt = *completedAt + kArchiveAfterSeconds;
    out.push_back('{');
    appendField(out, "id", true);
    appendString(out, idText(row.int64(0)));
    text("title", 1);
    text("description", 2);
    text("due_date", 3);
    appendField(out, "status");
    appendString(out, status);
    text("priority", 5);
    text("category", 6);
    appendField(out, "tags");
    const std::string tags = row.text(7);
    out += tags.starts_with('[') && tags.ends_with(']') ? tags : std::string("[]");
    // Both keys carry the same mail id, or null, as in taskJson().
    for (const char *name : {"email_id", "source_email_id"}) {
        appendField(out, name);
        if (emailId)
            appendString(out, idText(*emailId));
        else
            out += "null";
    }
    text("source_email_subject", 9);
    text("source_email_from", 10);
    text("source", 11);
    time("created_at", row.int64(12));
    time("updated_at", row.optInt64(13).value_or(row.int64(12)));
    time("completed_at", completedAt);
    time("archived_at", archivedAt);
    appendField(out, "is_archived");
    out += archivedAt ? "true" : "false";
    out.push_back('}');
}

// For example, "Kan du sende tilbuddet. Tak" gives "Kan du sende tilbuddet": sentenceEnd keeps the
// stop, and the loop below drops it.
std::string deriveTitle(std::string_view text)
{
    // Trimmed first, so leading blank lines do not end the sentence at once.
    const std::string all = trimmed(text);
    std::string sentence = trimmed(std::string_view(all).substr(0, sentenceEnd(all)));
    // A closing full stop is not part of a title; "?" and "!" are.
    while (!sentence.empty() && sentence.back() == '.')
        sentence.pop_back();
    sentence = trimmed(sentence);
    constexpr std::size_t kMax = 80;
    // Length is measured in characters, not bytes, so a Danish letter counts once.
    if (characters(sentence) <= kMax)
        return sentence;
    // Room for the ellipsis; cut at the last blank that leaves a word whole.
    std::string_view head(sentence.data(), prefixBytes(sentence, kMax - 1));
    const auto blank = head.find_last_of(" \t");
    if (blank != std::string_view::npos && blank > 0)
        head = head.substr(0, blank);
    std::string out = trimmed(head);
    // Trailing commas, semicolons, colons and hyphens are removed so the title ends on a word
    // before "…".
    while (!out.empty() && (out.back() == ',' || out.back() == ';' || out.back() == ':' || out.back() == '-'))
        out.pop_back();
    return trimmed(out) + "…";
}

// The groups are tried in a fixed order and the first hit wins, so the order is a priority. "Book
// et møde" matches "møde" and becomes meeting before the schedule word "book " is tried, and a
// text naming both an invoice and a meeting is payment. Words with a trailing blank, such as "sign
// ", need a following space, so "signal" does not match.
std::string categorise(std::string_view text)
{
    const std::string f = foldCase(text);
    if (containsAny(f, {"faktura", "invoice", "betaling", "betal ", "payment", "rykker", "indbetal", "moms"}))
        return "payment";
    if (containsAny(f, {"byggemøde", "møde", "meeting", "mødes"}))
        return "meeting";
    if (containsAny(f, {"besigtig", "book ", "booking", "aftal", "schedule", "kalender", "site visit",
                        "levering", "tidspunkt"}))
        return "schedule";
    if (containsAny(f, {"godkend", "approve", "approval", "underskriv", "sign "}))
        return "approve";
    if (containsAny(f, {"bilag", "dokument", "document", "kontrakt", "contract", "tegning", "materialeliste",
                        "tilbud", "quote", "pris på", "beregn"}))
        return "document";
    if (containsAny(f, {"gennemgå", "gennemse", "review", "tjek", "check "}))
        return "review";
    if (containsAny(f, {"fejl", "reklamation", "support", "virker ikke", "problem"}))
        return "support";
    if (containsAny(f, {"opfølg", "følg op", "follow up", "follow-up", "påmind", "reminder", "ring til", "call "}))
        return "follow-up";
    if (containsAny(f, {"svar", "reply", "answer", "besvar", "vend tilbage", "get back"}))
        return "reply";
    return "other";
}

// The first key that holds an object decides, task_extraction before tasks. In that object only a
// boolean true enables; a missing or non-boolean enabled turns extraction off. With neither
// object, or with no agent row at all, extraction is on.
bool extractionEnabled(Connection &db, Owner owner)
{
    bool exists = false;
    const json config = configOf(db, owner, exists);
    for (const char *key : {"task_extraction", "tasks"}) {
        auto it = config.find(key);
        if (it != config.end() && it->is_object()) {
            auto enabled = it->find("enabled");
            return enabled != it->end() && enabled->is_boolean() && enabled->get<bool>();
        }
    }
    return true;
}

// Starts from the existing section, preferring task_extraction over tasks, so other settings in it
// survive. It then writes the section under task_extraction, which extractionEnabled() reads
// first, and leaves any tasks object in place. The row is updated when it exists; otherwise a new
// agent row is inserted with the default name.
void setExtractionEnabled(Connection &db, Owner owner, bool enabled, std::int64_t now)
{
    bool exists = false;
    json config = configOf(db, owner, exists);
    json section = json::object();
    if (config.contains("task_extraction") && config["task_extraction"].is_object())
        section = config["task_extraction"];
    else if (config.contains("tasks") && config["tasks"].is_object())
        section = config["tasks"];
    section["enabled"] = enabled;
    config["task_extraction"] = section;
    if (exists)
        db.exec("UPDATE agents SET config = ?, updated_at = ? WHERE user_id = ? AND tenant_id = ?"
                " AND agent_type = 'vevavuzure'",
                config.dump(), now, owner.userId, owner.tenantId);
    else
        db.exec("INSERT INTO agents (tenant_id, user_id, name, agent_type, config, created_at, updated_at)"
                " VALUES (?, ?, 'E-mail-assistent', 'vevavuzure', ?, ?, ?)",
                owner.tenantId, owner.userId, config.dump(), now, now);
}

// Looks only at the first 3000 bytes of the body. A mail passes when the body has a question mark,
// or when the folded subject and body contain one of kAsks; otherwise the answer is none.
std::optional<Extracted> readTask(std::string_view subject, std::string_view text, std::int64_t receivedAt)
{
    const std::string body(text.substr(0, 3000));
    const std::string folded = foldCase(std::string(subject) + "\n" + body);
    static const std::initializer_list<const char *> kAsks = {
        "kan du", "kan i ", "vil du", "vil i ", "venligst", "bedes", "husk ", "senest", "deadline", "frist",
        "haster", "asap", "please", "could you", "can you", "would you", "let me know", "hør fra dig",
        "vend tilbage", "betal", "forfald"};
    const bool question = body.find('?') != std::string::npos;
    if (!question && !containsAny(folded, kAsks))
        return std::nullopt;
    Extracted task;
    // The first sentence that asks, else the subject.
    std::string_view rest(body);
    // Walks the body sentence by sentence. rest skips end+1 bytes, dropping the character that
    // ended the sentence, and the min keeps that within the text at its end. Sentences shorter
    // than 8 bytes are skipped; the first one left with a '?' or an ask word becomes the
    // description, cut to 300 characters.
    while (!rest.empty()) {
        const auto end = sentenceEnd(rest);
        const std::string sentence = trimmed(rest.substr(0, end));
        rest = rest.substr(std::min(rest.size(), end + 1));
        if (sentence.empty() || sentence.size() < 8)
            continue;
        const std::string f = foldCase(sentence);
        if (sentence.find('?') != std::string::npos || containsAny(f, kAsks)) {
            task.description = sentence.substr(0, prefixBytes(sentence, 300));
            break;
        }
    }
    // The fallback is the trimmed subject, or a fixed Danish text when the subject is blank.
    if (task.description.empty())
        task.description = trimmed(subject).empty() ? "Følg op på e-mail" : trimmed(subject);
    if (containsAny(folded, {"haster", "asap", "urgent", "straks", "hurtigst muligt"}))
        task.priority = "high";
    // The due date is the mail's received day, or the day after. "i dag" and "today" are checked
    // first, so a mail naming both days gets today.
    if (containsAny(folded, {"i dag", "today"}))
        task.dueDate = isoDay(receivedAt);
    else if (containsAny(folded, {"i morgen", "tomorrow"}))
        task.dueDate = isoDay(receivedAt + 24 * 3600);
    task.category = categorise(std::string(subject) + " " + task.description);
    return task;
}

// The mail is loaded only when it belongs to the owner; an unknown id gives no tasks and no
// inserts. Its facts are read once, and per task only taskText and category change before the
// rules run. A task's own category is kept only if isCategory() accepts it. Ids come back in the
// order of found.
std::vector<std::int64_t> addExtracted(Connection &db, Owner owner, std::int64_t emailId,
                                       const std::vector<Extracted> &found, std::int64_t now)
{
    std::vector<std::int64_t> ids;
    if (found.empty())
        return ids;
    MailFacts facts;
    std::optional<std::int64_t> integrationId;
    {
        auto st = db.query("SELECT from_email, from_name, subject, substr(body_text, 1, 3000), integration_id"
                           " FROM emails WHERE id = ? AND user_id = ? AND tenant_id = ?",
                           emailId, owner.userId, owner.tenantId);
        if (!st.step())
            return ids;
        facts.fromEmail = st.text(0);
        facts.fromName = st.text(1);
        facts.subject = st.text(2);
        facts.text = st.text(3);
        integrationId = st.optInt64(4);
    }
    const auto rules = enabledRules(db, owner.userId, owner.tenantId);
    for (const auto &task : found) {
        facts.taskText = task.description;
        facts.category = task.category && isCategory(*task.category)
            ? *task.category
            : categorise(facts.subject + " " + task.description);
        const RuleEffect effect = applyRules(rules, facts);
        db.exec("INSERT INTO tasks (tenant_id, user_id, email_id, integration_id, title, description, due_date,"
                " priority, status, source, category, tags, source_email_subject, source_email_from, created_at,"
                " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'suggested', 'email', ?, ?, ?, ?, ?, ?)",
                owner.tenantId, owner.userId, emailId, integrationId, deriveTitle(task.description), task.description,
                task.dueDate, effect.priority.value_or(task.priority), facts.category, json(effect.tags).dump(),
                facts.subject, facts.fromName.empty() ? facts.fromEmail : facts.fromName, now, now);
        ids.push_back(db.lastInsertId());
    }
    return ids;
}

} // namespace velko::tasks
