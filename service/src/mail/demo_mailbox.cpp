/*
 * Fills a user's mailbox with generated demo mail and adds demo contacts. fillDemoMailbox builds a
 * Generator over the database connection and walks the scripted threads, weekly newsletters,
 * invoices, seventy random customer inquiries, notices and optional older mail. Each item becomes
 * a NewEmail that is stored through put(). Threads pass through compose() and appendQuote(), so
 * each reply carries the earlier message quoted in its sender's mail-program style. Times are
 * minute offsets before now, squeezed into local daytime, with Copenhagen time taken from the EU
 * summer-time rule, and a fixed-seed random sequence makes the same spec and now give the same
 * picks.
 */
#include "mail/demo_mailbox.h"

#include "mail/demo_content.h"
#include "mail/samples.h"

#include <array>
#include <cstdlib>
#include <ctime>

namespace velko::mail {

namespace {

using namespace demo;

// --- Time as the people in the mailbox write it (Copenhagen) -----------------------

bool summerTime(std::int64_t t)
{
    // The year is taken from the UTC calendar of t, which is enough since both switches fall far
    // from New Year.
    std::tm utc{};
    const std::time_t tt = std::time_t(t);
    gmtime_r(&tt, &utc);
    const int year = utc.tm_year + 1900;
    // EU rule: from the last Sunday of March to the last Sunday of October, 01:00 UTC.
    auto lastSunday = [year](int month) {
        // Starts from the 31st at 01:00 UTC, a day both March and October have, and steps back by
        // its weekday: if the 31st is a Tuesday (tm_wday 2), two days back gives Sunday the 29th.
        std::tm day{};
        day.tm_year = year - 1900;
        day.tm_mon = month;
        day.tm_mday = 31;
        day.tm_hour = 1;
        const std::time_t at = timegm(&day);
        std::tm norm{};
        gmtime_r(&at, &norm);
        return std::int64_t(at) - std::int64_t(norm.tm_wday) * 86400;
    };
    // Month index 2 is March and 9 is October; the interval includes its start and excludes its
    // end.
    return t >= lastSunday(2) && t < lastSunday(9);
}

std::tm localTime(std::int64_t t)
{
    // Adds two hours in summer and one in winter, then reads the shifted epoch as UTC, so the tm
    // fields show Copenhagen wall-clock time.
    const std::time_t local = std::time_t(t + (summerTime(t) ? 7200 : 3600));
    std::tm out{};
    gmtime_r(&local, &out);
    return out;
}

constexpr std::array<const char *, 12> kDaMonthShort = {"jan.", "feb.", "mar.", "apr.", "maj",  "jun.",
                                                        "jul.", "aug.", "sep.", "okt.", "nov.", "dec."};
constexpr std::array<const char *, 12> kDaMonth = {"januar", "februar", "marts",     "april",   "maj",      "juni",
                                                   "juli",   "august",  "september", "oktober", "november", "december"};
constexpr std::array<const char *, 12> kEnMonthShort = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char *, 12> kEnMonth = {"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char *, 7> kEnDayShort = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char *, 7> kEnDay = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                                "Saturday"};

std::string format(const char *pattern, auto... args)
{
    // Output longer than 159 characters is cut off by snprintf; the patterns here take only ints
    // and C strings.
    char text[160];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// "Den 12. mar. 2026 kl. 09.30 skrev Jens Kristensen <jens@…>:"
std::string danishQuoteHeader(std::int64_t t, const std::string &name, const std::string &email)
{
    const auto l = localTime(t);
    return format("Den %d. %s %d kl. %02d.%02d skrev ", l.tm_mday, kDaMonthShort[l.tm_mon], l.tm_year + 1900,
                  l.tm_hour, l.tm_min)
        + name + " <" + email + ">:";
}

// "On Thu, 12 Mar 2026 at 09:30, James Whitfield <james@…> wrote:"
std::string englishQuoteHeader(std::int64_t t, const std::string &name, const std::string &email)
{
    const auto l = localTime(t);
    return format("On %s, %d %s %d at %02d:%02d, ", kEnDayShort[l.tm_wday], l.tm_mday, kEnMonthShort[l.tm_mon],
                  l.tm_year + 1900, l.tm_hour, l.tm_min)
        + name + " <" + email + "> wrote:";
}

std::string outlookSent(std::int64_t t, bool danish)
{
    const auto l = localTime(t);
    if (danish)
        return format("%d. %s %d %02d:%02d", l.tm_mday, kDaMonth[l.tm_mon], l.tm_year + 1900, l.tm_hour, l.tm_min);
    // Hour 0 reads 12 AM, 12 reads 12 PM and 13 reads 1 PM.
    const int hour12 = l.tm_hour % 12 == 0 ? 12 : l.tm_hour % 12;
    return format("%s, %s %d, %d %d:%02d %s", kEnDay[l.tm_wday], kEnMonth[l.tm_mon], l.tm_mday, l.tm_year + 1900,
                  hour12, l.tm_min, l.tm_hour < 12 ? "AM" : "PM");
}

int isoWeek(std::int64_t t)
{
    const auto l = localTime(t);
    char text[8];
    // %V gives the ISO week as two digits, for example "09", which atoi turns into 9.
    std::strftime(text, sizeof text, "%V", &l);
    return std::atoi(text);
}

std::string isoDate(std::int64_t t)
{
    const auto l = localTime(t);
    return format("%04d-%02d-%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday);
}

// A moment on a working day `days` ahead at a local hour (approximately local: the
// offset of today is used).
std::int64_t dayAt(std::int64_t now, int days, int hour, int minute = 0)
{
    const std::int64_t offset = summerTime(now) ? 7200 : 3600;
    // Local midnight is found in shifted time: add the offset, round down to a whole day, and
    // subtract the offset again at the end. Example: days 2 and hour 9 in winter give 09:00 local
    // two days on, which is 08:00 UTC.
    std::int64_t localMidnight = (now + offset) / 86400 * 86400;
    std::int64_t at = localMidnight + std::int64_t(days) * 86400 + hour * 3600 + minute * 60 - offset;
    // Meetings on a weekend move to Monday.
    std::tm l = localTime(at);
    // A Saturday moves on two days and a Sunday one, and the hour is kept.
    if (l.tm_wday == 6)
        at += 2 * 86400;
    else if (l.tm_wday == 0)
        at += 86400;
    return at;
}

// --- Text --------------------------------------------------------------------------

std::string replaceAll(std::string text, std::string_view from, const std::string &to)
{
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Everything before the first space; a name with no space is returned whole.
std::string firstName(const std::string &name) { return name.substr(0, name.find(' ')); }

std::vector<std::string> paragraphsOf(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // Splits at each blank line, so "a\n\nb" gives {"a", "b"}. A trailing "\n\n" adds no empty
    // paragraph, empty text gives none, and a third newline stays at the start of the next
    // paragraph.
    while (start < text.size()) {
        auto end = text.find("\n\n", start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Escapes first and only then inserts <br>, so the tags themselves are not escaped.
std::string htmlLines(const std::string &paragraph) { return replaceAll(htmlEscape(paragraph), "\n", "<br>"); }

std::string quoted(const std::string &text)
{
    std::string out;
    std::size_t start = 0;
    // The <= makes empty text give one ">" line and a trailing newline give one extra ">" line.
    // Lines already quoted get only ">", so quotes nest: "Hi\n> old" becomes "> Hi\n>> old\n".
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        out += line.empty() || line.starts_with(">") ? ">" + line : "> " + line;
        out += "\n";
        start = end + 1;
    }
    return out;
}

struct Body {
    std::string text;
    std::string html;
};

Body compose(const Person &from, const std::string &content, bool english)
{
    // The text gets each paragraph followed by a blank line and then the signature. The HTML wraps
    // the same paragraphs in the markup of the sender's mail program, with an empty block as
    // spacer.
    Body body;
    const auto paragraphs = paragraphsOf(content);
    std::string signature;
    // iPhone senders sign with the device line only. Everyone else closes with a greeting and
    // their name, plus the company and phone lines when those are non-empty.
    if (from.style == Style::IPhone)
        signature = english ? "Sent from my iPhone" : "Sendt fra min iPhone";
    else
        signature = std::string(english ? "Best regards\n" : "Med venlig hilsen\n") + from.name
            + (from.company[0] ? std::string("\n") + from.company : std::string())
            + (from.phone[0] ? std::string("\n") + from.phone : std::string());
    for (const auto &p : paragraphs)
        body.text += p + "\n\n";
    body.text += signature;

    switch (from.style) {
    case Style::Outlook:
        body.html = "<div class=\"WordSection1\">";
        for (const auto &p : paragraphs)
            body.html += "<p class=\"MsoNormal\">" + htmlLines(p) + "</p><p class=\"MsoNormal\">&nbsp;</p>";
        body.html += "<p class=\"MsoNormal\"><span style=\"color:#1F3864\">" + htmlLines(signature) + "</span></p></div>";
        break;
    case Style::Gmail:
        body.html = "<div dir=\"ltr\">";
        for (const auto &p : paragraphs)
            body.html += "<div>" + htmlLines(p) + "</div><div><br></div>";
        body.html += "<div>" + htmlLines(signature) + "</div></div>";
        break;
    case Style::Apple:
    case Style::IPhone:
        for (const auto &p : paragraphs)
            body.html += "<div>" + htmlLines(p) + "</div><div><br></div>";
        body.html += "<div>" + htmlLines(signature) + "</div>";
        break;
    }
    return body;
}

// The message just written in a thread, kept so the next one can quote it. Its body already holds
// its own quote, so each reply nests the whole history.
struct Previous {
    std::string name;
    std::string email;
    std::string toName;
    std::string toEmail;
    std::string subject;
    std::int64_t time = 0;
    Body body;
};

void appendQuote(Body &body, Style style, bool english, const Previous &prev)
{
    if (style == Style::Outlook) {
        // Outlook quotes with a header block instead of ">" lines. label(i) takes the i-th
        // pipe-separated word, so label(3) is "Subject" or "Emne".
        const std::string fields = english ? "From|Sent|To|Subject" : "Fra|Sendt|Til|Emne";
        const auto label = [&](int i) {
            std::size_t start = 0;
            for (int k = 0; k < i; ++k)
                start = fields.find('|', start) + 1;
            return fields.substr(start, fields.find('|', start) - start);
        };
        const std::string from = prev.name + " <" + prev.email + ">";
        const std::string to = prev.toName + " <" + prev.toEmail + ">";
        // The sent line is written in Danish whenever the thread is not English.
        const std::string sent = outlookSent(prev.time, !english);
        body.text += "\n\n________________________________\n" + label(0) + ": " + from + "\n" + label(1) + ": " + sent
            + "\n" + label(2) + ": " + to + "\n" + label(3) + ": " + prev.subject + "\n\n" + prev.body.text;
        body.html += "<div id=\"appendonsend\"></div><hr style=\"display:inline-block;width:98%\" tabindex=\"-1\">"
                     "<div id=\"divRplyFwdMsg\" dir=\"ltr\"><font face=\"Calibri, sans-serif\" style=\"font-size:11pt\""
                     " color=\"#000000\"><b>"
            + label(0) + ":</b> " + htmlEscape(from) + "<br><b>" + label(1) + ":</b> " + htmlEscape(sent) + "<br><b>"
            + label(2) + ":</b> " + htmlEscape(to) + "<br><b>" + label(3) + ":</b> " + htmlEscape(prev.subject)
            + "</font><div>&nbsp;</div></div><div>" + prev.body.html + "</div>";
        return;
    }
    // Every other style uses a one-line attribution over ">"-quoted text; Gmail and Apple differ
    // only in their HTML markup.
    const std::string header = english ? englishQuoteHeader(prev.time, prev.name, prev.email)
                                       : danishQuoteHeader(prev.time, prev.name, prev.email);
    body.text += "\n\n" + header + "\n" + quoted(prev.body.text);
    if (style == Style::Gmail)
        body.html += "<br><div class=\"gmail_quote\"><div dir=\"ltr\" class=\"gmail_attr\">" + htmlEscape(header)
            + "<br></div><blockquote class=\"gmail_quote\" style=\"margin:0px 0px 0px 0.8ex;border-left:1px solid"
              " rgb(204,204,204);padding-left:1ex\">"
            + prev.body.html + "</blockquote></div>";
    else
        body.html += "<div><br><blockquote type=\"cite\"><div>" + htmlEscape(header) + "</div><br>" + prev.body.html
            + "</blockquote></div>";
}

// --- Generation --------------------------------------------------------------------

struct Generator {
    Connection &db;
    const MailboxSpec &spec;
    std::int64_t now;
    // System folder ids by name from ensureSystemFolders; put() looks an email's folder up here
    // when it has no folderId.
    std::map<std::string, std::int64_t> folders;
    // Custom folders already ensured in this run, so each name reaches the database once.
    std::map<std::string, std::int64_t> customFolders;
    // The mailbox owner as a Person; its name and address point into spec, which must outlive the
    // generator.
    Person me;
    FillResult result;
    // Seed of the one random sequence; the same order of calls gives the same picks on every run.
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;

    std::uint64_t next()
    {
        // Advances the state by a fixed step and scrambles the result with shifts, xors and
        // multiplications. Invoices, inquiries and notices all draw from this sequence.
        std::uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive; the result lies in [0, n).
    int pick(int n) { return int(next() % std::uint64_t(n)); }

    // Mail is written in the daytime: the local day is squeezed into 07:00-19:00,
    // which keeps the order of everything; mail from the last hours keeps its time.
    std::int64_t at(int minutesAgo) const
    {
        const std::int64_t t = now - std::int64_t(minutesAgo) * 60;
        const std::tm l = localTime(t);
        const std::int64_t ofDay = l.tm_hour * 3600 + l.tm_min * 60 + l.tm_sec;
        // Half the time of day is added to 07:00. Local 02:00 becomes 08:00, 14:00 stays 14:00 and
        // 22:00 becomes 18:00.
        const std::int64_t mapped = t - ofDay + 7 * 3600 + ofDay / 2;
        // The real time is kept for mail up to twelve hours old, and whenever squeezing would put
        // it within the last hour or after now.
        return mapped < now - 3600 && minutesAgo > 12 * 60 ? mapped : t;
    }

    std::string fill(std::string text, const Person &counterpart) const
    {
        // {me} is the owner's first name, {me_full} the full name and {them} the counterpart's
        // first name. {me} cannot match inside {me_full}, because its closing brace differs.
        text = replaceAll(std::move(text), "{me}", firstName(me.name));
        text = replaceAll(std::move(text), "{me_full}", me.name);
        return replaceAll(std::move(text), "{them}", firstName(counterpart.name));
    }

    void put(NewEmail email)
    {
        // total counts every attempt, but inserted counts only the ones where insert reports
        // success. The mailbox's integration, provider and address are stamped on, and the folder
        // name becomes an id unless a custom folder id is already set.
        ++result.total;
        email.integrationId = spec.integrationId;
        email.provider = spec.provider;
        email.sourceEmail = spec.address;
        if (!email.folderId) {
            auto it = folders.find(email.folder);
            if (it != folders.end())
                email.folderId = it->second;
        }
        if (insert(db, spec.owner, email, now))
            ++result.inserted;
    }

    std::int64_t customFolder(const std::string &name)
    {
        // Returns the cached id; otherwise ensureCustomFolder creates or finds the folder and the
        // id is remembered.
        auto it = customFolders.find(name);
        if (it != customFolders.end())
            return it->second;
        const auto id = ensureCustomFolder(db, spec.owner, spec.integrationId, spec.provider, name);
        customFolders[name] = id;
        return id;
    }

    NewAttachment attachment(const FileSpec &file) const
    {
        NewAttachment a;
        a.filename = file.filename;
        a.summary = file.summary;
        switch (file.kind) {
        case FileKind::Pdf: {
            a.contentType = "application/pdf";
            std::vector<std::string> lines;
            // Each paragraph is split into lines for the PDF; the blank lines between paragraphs
            // do not become lines of their own.
            for (const auto &p : paragraphsOf(file.content))
                for (std::size_t s = 0, e; s <= p.size(); s = e + 1) {
                    e = p.find('\n', s);
                    if (e == std::string::npos)
                        e = p.size();
                    lines.push_back(p.substr(s, e - s));
                }
            a.content = samples::pdf(file.title, lines);
            break;
        }
        case FileKind::Png:
            a.contentType = "image/png";
            // A 48×32 image made from the spec's two colours.
            a.content = samples::png(48, 32, file.colourFrom, file.colourTo);
            break;
        case FileKind::Text:
            a.contentType = "text/plain; charset=utf-8";
            a.content = file.content;
            break;
        }
        return a;
    }

    void suggestionsFor(NewEmail &email, const std::vector<Suggest> &suggestions) const
    {
        for (const auto &s : suggestions) {
            json data = s.data;
            // A task is due at noon days ahead. A booking starts at hour days ahead and lasts
            // minutes. Both are moved off weekends by dayAt.
            if (s.kind == std::string("task")) {
                data["due_date"] = isoDate(dayAt(now, s.days, 12));
            } else if (s.kind == std::string("booking")) {
                const auto start = dayAt(now, s.days, s.hour);
                data["start_time"] = isoTime(start);
                data["end_time"] = isoTime(start + s.minutes * 60);
            }
            email.suggestions.push_back({s.kind, data});
        }
    }

    void thread(const ThreadSpec &t, const std::string &key)
    {
        // The counterpart is the first sender other than the owner, and every outgoing message is
        // addressed to them; a thread with no such sender produces no mail.
        const Person *counterpart = nullptr;
        for (const auto &m : t.messages) {
            if (std::string_view(m.from) != "me") {
                counterpart = &person(m.from);
                break;
            }
        }
        if (!counterpart)
            return;
        Previous prev;
        for (std::size_t i = 0; i < t.messages.size(); ++i) {
            const MessageSpec &m = t.messages[i];
            const bool mine = std::string_view(m.from) == "me";
            const Person &from = mine ? me : person(m.from);
            const Person &to = mine ? *counterpart : me;
            // The owner always writes and quotes in Outlook style.
            const Style style = mine ? Style::Outlook : from.style;
            NewEmail email;
            email.threadKey = spec.address + ":" + key;
            // The message id is the thread key plus the message's index, and inReplyTo names the
            // previous index.
            email.messageId = "<" + key + "." + std::to_string(i) + "@" + (mine ? "holmogsoen" : "mail") + ".demo>";
            if (i > 0)
                email.inReplyTo = "<" + key + "." + std::to_string(i - 1) + "@demo>";
            email.receivedAt = at(m.minutesAgo);
            // Replies from Outlook-style senders get RE: or SV: by language, and the rest get Re:.
            // A forward's FW: or VS: replaces either.
            email.subject = i == 0 ? std::string(t.subject)
                                   : std::string(style == Style::Outlook ? (t.english ? "RE: " : "SV: ") : "Re: ")
                    + t.subject;
            if (m.forward)
                email.subject = std::string(t.english ? "FW: " : "VS: ") + t.subject;
            email.fromName = from.name;
            email.fromEmail = from.email;
            email.to = {to.email};
            email.direction = mine ? "outgoing" : "incoming";
            email.folder = mine ? "sent" : t.folder;
            // Only incoming messages go to the thread's custom folder; the owner's stay in sent.
            if (!mine && t.customFolder) {
                email.folder = "custom";
                email.folderId = customFolder(t.customFolder);
            }
            // Placeholders are filled in the body before composing, so the signature is never
            // scanned for them.
            Body body = compose(from, fill(m.body, *counterpart), t.english);
            if (i > 0)
                appendQuote(body, style, t.english, prev);
            email.bodyText = body.text;
            email.bodyHtml = body.html;
            email.language = t.english ? "en" : "da";
            email.category = t.category;
            for (const char *label : t.labels)
                email.labels.emplace_back(label);
            for (const char *tag : t.tags)
                email.tags.emplace_back(tag);
            const bool last = i + 1 == t.messages.size();
            const bool answeredLater = [&] {
                for (std::size_t k = i + 1; k < t.messages.size(); ++k)
                    if (std::string_view(t.messages[k].from) == "me")
                        return true;
                return false;
            }();
            // An incoming message counts as replied when the owner writes anywhere later in the
            // thread. It is read when it is the owner's own, when it was replied to, or when it is
            // over 20 hours old and not marked unread. Example: an incoming message 10 hours old
            // with no later reply stays unread.
            email.isReplied = !mine && answeredLater;
            email.isRead = mine || (m.minutesAgo > 20 * 60 && !m.unread) || answeredLater;
            // The star and the needs-reply flag go only on the thread's last message.
            email.isStarred = t.starred && last;
            email.requiresResponse = !mine && last && t.needsReply;
            email.priorityLevel = mine ? "low" : t.priority;
            // The score follows the level: high gives 0.9, medium 0.55 and anything else 0.2. The
            // owner's messages are always low.
            email.priorityScore = email.priorityLevel == "high" ? 0.9 : email.priorityLevel == "medium" ? 0.55 : 0.2;
            email.hasDraft = m.draft;
            if (m.summary)
                email.summary = fill(m.summary, *counterpart);
            for (const auto &file : m.files)
                email.attachments.push_back(attachment(file));
            if (m.meeting) {
                const MeetingSpec &mt = *m.meeting;
                // The email's meeting fields and the invite.ics are built from the same start, end
                // and event id. A cancellation uses method CANCEL and sequence 1.
                email.messageType = mt.cancelled ? "meetingCancelled" : "meetingRequest";
                email.meetingEventId = "evt-" + key;
                email.meetingStart = dayAt(now, mt.days, mt.hour, mt.minute);
                email.meetingEnd = *email.meetingStart + mt.minutes * 60;
                email.meetingLocation = mt.location;
                if (mt.response)
                    email.meetingResponseStatus = mt.response;
                samples::Invitation inv;
                inv.method = mt.cancelled ? "CANCEL" : "REQUEST";
                inv.uid = *email.meetingEventId + "@demo";
                inv.summary = t.subject;
                inv.location = mt.location;
                // Built from the composed text, which for a reply already includes the quote.
                inv.description = snippetOf(body.text, 300);
                inv.start = *email.meetingStart;
                inv.end = *email.meetingEnd;
                inv.stamp = email.receivedAt;
                inv.organizerName = from.name;
                inv.organizerEmail = from.email;
                inv.attendeeName = me.name;
                inv.attendeeEmail = me.email;
                inv.sequence = mt.cancelled ? 1 : 0;
                NewAttachment ics;
                ics.filename = "invite.ics";
                ics.contentType = std::string("text/calendar; charset=utf-8; method=") + inv.method;
                ics.content = samples::ics(inv);
                email.attachments.push_back(std::move(ics));
            }
            suggestionsFor(email, m.suggestions);
            put(email);
            // Saved after put, so the next reply quotes this message with its full body, including
            // its own quote.
            prev = {from.name, from.email, to.name, to.email, email.subject, email.receivedAt, body};
        }
    }

    void newsletter(const NewsletterSpec &n, int issue, int minutesAgo, bool extra)
    {
        NewEmail email;
        // The key becomes the message id and goes to newsletterHtml; extra issues get an x suffix.
        const std::string key = std::string(n.key) + "-" + std::to_string(issue) + (extra ? "x" : "");
        email.messageId = "<" + key + "@news.demo>";
        email.receivedAt = at(minutesAgo);
        // Issue numbers wrap around the sender's list: issue 40 with four issues uses the first
        // one.
        const auto &item = n.issues[std::size_t(issue) % n.issues.size()];
        email.subject = replaceAll(item.subject, "{n}", std::to_string(isoWeek(email.receivedAt)));
        email.fromName = n.senderName;
        email.fromEmail = n.senderEmail;
        email.to = {spec.address};
        email.bodyHtml = newsletterHtml(n, item, key);
        email.bodyText = newsletterText(n, item);
        email.language = n.english ? "en" : "da";
        email.category = n.category;
        email.labels = {n.category};
        // Read when extra or older than 36 hours.
        email.isRead = extra || minutesAgo > 36 * 60;
        email.priorityLevel = "low";
        email.priorityScore = 0.1;
        email.summary = item.summary;
        put(email);
    }

    void invoice(const InvoiceSpec &inv, int number, int minutesAgo, bool extra)
    {
        const Person &from = person(inv.from);
        // The amount is 1800 plus 0 to 59 steps of 450, so from 1800 to 28350. A draw of 10 gives
        // 6300, shown as "kr. 6.300,00".
        const int amount = 1800 + int(next() % 60) * 450;
        const std::string amountText = "kr. " + thousands(amount) + ",00";
        NewEmail email;
        // The id is built from the sender key and the number, so a sender's invoice number maps to
        // one id.
        email.messageId = "<inv-" + std::string(inv.from) + "-" + std::to_string(number) + "@demo>";
        email.receivedAt = at(minutesAgo);
        email.subject = replaceAll(inv.subject, "{n}", std::to_string(number));
        email.fromName = from.name;
        email.fromEmail = from.email;
        email.to = {spec.address};
        const std::string text = replaceAll(replaceAll(inv.body, "{n}", std::to_string(number)), "{amount}", amountText);
        Body body = compose(from, text, false);
        email.bodyText = body.text;
        email.bodyHtml = body.html;
        email.language = "da";
        email.category = inv.category;
        email.labels = {inv.category, "Leverandør"};
        email.isRead = extra || minutesAgo > 24 * 60;
        email.priorityLevel = "medium";
        email.priorityScore = 0.45;
        email.summary = replaceAll(replaceAll(inv.summary, "{n}", std::to_string(number)), "{amount}", amountText);
        if (inv.customFolder) {
            email.folder = "custom";
            email.folderId = customFolder(inv.customFolder);
        }
        // The PDF is titled with the numbered subject. Its lines give the company, number,
        // customer, amount and payment terms, and its summary repeats the amount.
        FileSpec file{FileKind::Pdf, replaceAll(inv.filename, "{n}", std::to_string(number)),
                      replaceAll(inv.subject, "{n}", std::to_string(number)),
                      std::string(from.company) + "\nFakturanr. " + std::to_string(number) + "\nKunde: "
                          + "Holm & Søn Tømrer ApS\n\nVarer ifølge ordre\nBeløb inkl. moms: " + amountText
                          + "\nBetalingsbetingelser: netto 30 dage",
                      "Faktura på " + amountText + " med betaling netto 30 dage."};
        email.attachments.push_back(attachment(file));
        // A recent invoice asks to be paid within the 30 days it names.
        if (!extra && std::string_view(inv.category) == "Faktura" && minutesAgo < 14 * 24 * 60)
            email.suggestions.push_back({"task",
                                         {{"task_description", "Betal faktura " + std::to_string(number) + " fra "
                                               + from.company + " på " + amountText},
                                          {"due_date", isoDate(email.receivedAt + 30 * 24 * 3600)},
                                          {"priority", "medium"},
                                          {"category", "payment"}}});
        put(email);
    }

    // A customer's question, sometimes answered by the owner and followed up.
    void inquiry(int n, int minutesAgo, bool extra)
    {
        // Three picks choose who asks, which job and which town. They come from the shared
        // sequence, so they depend on every earlier pick.
        const auto &who = kInquirers[std::size_t(pick(int(kInquirers.size())))];
        const auto &job = kJobs[std::size_t(pick(int(kJobs.size())))];
        const auto &town = kTowns[std::size_t(pick(int(kTowns.size())))];
        Person customer{};
        customer.key = "inquirer";
        customer.name = who.name.c_str();
        customer.email = who.email.c_str();
        customer.phone = who.phone.c_str();
        // English inquirers write from Gmail. Danish ones write from an iPhone when n is a
        // multiple of 3, and from Apple Mail otherwise.
        customer.style = who.english ? Style::Gmail : (n % 3 == 0 ? Style::IPhone : Style::Apple);
        const bool english = who.english;
        const std::string jobText = english ? job.en : job.da;
        ThreadSpec t;
        std::string subject = english ? "Quote request: " + jobText + " in " + town : "Tilbud på " + jobText + " i " + town;
        // t.subject and the message bodies point into these local strings, which live until
        // thread() returns.
        t.subject = subject.c_str();
        t.english = english;
        t.category = "Kunde";
        t.labels = {"Kunde", "Tilbud"};
        // Inquiries younger than three days are high priority.
        t.priority = minutesAgo < 3 * 1440 ? "high" : "medium";
        t.needsReply = true;
        // By n % 4: 0 gets no reply, 1 and 2 get one reply, and 3 gets a reply and the customer's
        // thanks. For example, n 7 gets both.
        const int replies = n % 4 == 0 ? 0 : n % 4 == 3 ? 2 : 1;
        const std::string ask = fillJob(english ? kInquiryEn[n % kInquiryEn.size()] : kInquiryDa[n % kInquiryDa.size()],
                                        jobText, town);
        const std::string answer = fillJob(english ? kAnswerEn[n % kAnswerEn.size()] : kAnswerDa[n % kAnswerDa.size()],
                                           jobText, town);
        const std::string thanks = english ? kThanksEn[n % kThanksEn.size()] : kThanksDa[n % kThanksDa.size()];
        std::vector<MessageSpec> messages;
        const std::string summary = english ? who.name + " asks for a quote on " + jobText + " in " + town + "."
                                            : who.name + " ønsker tilbud på " + jobText + " i " + town + ".";
        messages.push_back({.from = "inquirer", .minutesAgo = minutesAgo, .body = ask.c_str(), .summary = summary.c_str()});
        // The answer comes 190 minutes after the question, and the thanks 600 minutes after it.
        if (replies >= 1)
            messages.push_back({.from = "me", .minutesAgo = minutesAgo - 190, .body = answer.c_str()});
        if (replies >= 2)
            messages.push_back({.from = "inquirer", .minutesAgo = minutesAgo - 600, .body = thanks.c_str()});
        // When the question is under 660 minutes old, only the question is kept, so the thanks can
        // never fall within the last hour or after now.
        if (minutesAgo - 600 < 60)
            messages.resize(1);
        t.messages = messages;
        // Extras, and even-numbered inquiries older than 40 days, go to the archive.
        t.folder = extra || (minutesAgo > 40 * 1440 && n % 2 == 0) ? "archive" : "inbox";
        // Makes person("inquirer") resolve to this stack-held customer while the thread is built.
        // It is reset afterwards because customer does not outlive the call.
        inquirer = &customer;
        thread(t, "inq-" + std::to_string(n) + (extra ? "x" : ""));
        inquirer = nullptr;
    }

    const Person *inquirer = nullptr;

    // Resolves "inquirer" to the current customer while inquiry() runs; every other key, and
    // "inquirer" outside it, goes to the content's lookup.
    const Person &person(std::string_view key) const
    {
        if (key == "inquirer" && inquirer)
            return *inquirer;
        return demo::person(key);
    }
};

} // namespace

FillResult fillDemoMailbox(Connection &db, const MailboxSpec &spec, std::int64_t now)
{
    // By aggregate order, folders comes from ensureSystemFolders, and the custom folders, owner
    // and result start empty; rng keeps its seed.
    Generator g{db, spec, now, ensureSystemFolders(db, spec.owner, spec.integrationId, spec.provider), {}, {}, {}};
    // The owner's name and address point into spec, and the company, phone and Outlook style are
    // fixed.
    g.me.key = "me";
    g.me.name = spec.ownerName.c_str();
    g.me.email = spec.address.c_str();
    g.me.company = "Holm & Søn Tømrer ApS";
    g.me.phone = "Tlf. 86 12 34 56";
    g.me.style = Style::Outlook;

    int index = 0;
    // Scripted threads get the keys t0, t1 and so on, in list order.
    for (const auto &t : scriptedThreads())
        g.thread(t, "t" + std::to_string(index++));

    // Newsletters: each sender's weekly issue over the last ten weeks.
    for (const auto &n : newsletters()) {
        // Issue numbers run from 40 down to 31, one week apart, with the newest at the sender's
        // offset.
        for (int week = 0; week < 10; ++week)
            g.newsletter(n, 40 - week, n.offsetMinutes + week * 7 * 1440, false);
    }
    for (const auto &inv : invoices()) {
        // Numbers run down from firstNumber + count for the newest to firstNumber + 1 for the
        // oldest. For example, firstNumber 100 with count 3 gives 103, 102 and 101, everyDays
        // apart.
        for (int k = 0; k < inv.count; ++k)
            g.invoice(inv, inv.firstNumber + inv.count - k, inv.offsetMinutes + k * inv.everyDays * 1440, false);
    }
    // Seventy inquiries 1430 minutes apart, starting 5 hours back, each shifted later by up to 599
    // minutes.
    for (int n = 0; n < 70; ++n)
        g.inquiry(n, 300 + n * 1430 + g.pick(600), false);
    for (const auto &note : notifications()) {
        for (int k = 0; k < note.count; ++k) {
            NewEmail email;
            email.messageId = "<note-" + std::string(note.key) + "-" + std::to_string(k) + "@demo>";
            // Notices are spaced everyDays apart with up to 239 minutes of jitter. Amounts run
            // from kr. 4.000,00 to kr. 70.750,00 in steps of 750.
            email.receivedAt = g.at(note.offsetMinutes + k * note.everyDays * 1440 + g.pick(240));
            const std::string amount = "kr. " + thousands(4000 + g.pick(90) * 750) + ",00";
            email.subject = replaceAll(note.subject, "{amount}", amount);
            email.fromName = note.senderName;
            email.fromEmail = note.senderEmail;
            email.to = {spec.address};
            email.bodyText = replaceAll(note.body, "{amount}", amount);
            email.bodyHtml = "<div style=\"font-family:Arial,sans-serif;font-size:14px\">"
                + replaceAll(htmlEscape(email.bodyText), "\n", "<br>") + "</div>";
            email.category = note.category;
            email.labels = {note.category};
            email.language = "da";
            // Only a sender's newest notice can be unread, and only while its offset is under a
            // day.
            email.isRead = k > 0 || note.offsetMinutes > 24 * 60;
            email.priorityLevel = "low";
            email.priorityScore = 0.15;
            email.summary = replaceAll(note.summary, "{amount}", amount);
            // Spam and phishing alternate: even k goes to the inbox and odd k to junk.
            if (std::string_view(note.category) == "Spam" || std::string_view(note.category) == "Phishing")
                email.folder = k % 2 == 0 ? "inbox" : "junk";
            g.put(email);
        }
    }

    // Older mail for large data sets: the same kinds of mail further back in time.
    for (int n = 0; n < spec.extra; ++n) {
        // Extra mail starts 75 days back, one item every 37 minutes. Half are inquiries, a quarter
        // newsletters and a quarter invoices, and the lists rotate by n / 4.
        const int minutesAgo = 75 * 1440 + n * 37;
        switch (n % 4) {
        case 0:
        case 1: g.inquiry(1000 + n, minutesAgo, true); break;
        case 2: {
            const auto &list = newsletters();
            g.newsletter(list[std::size_t(n / 4) % list.size()], 1000 + n, minutesAgo, true);
            break;
        }
        default: {
            const auto &list = invoices();
            // Extras use numbers offset by 1000 for inquiries and 900000 for invoices. Passing
            // extra = true archives the inquiries and marks newsletters and invoices read.
            g.invoice(list[std::size_t(n / 4) % list.size()], 900000 + n, minutesAgo, true);
        }
        }
    }
    return g.result;
}

void addDemoContacts(Connection &db, Owner owner, std::int64_t now)
{
    // Each person with a relationship type becomes one contact row. INSERT OR IGNORE leaves a row
    // that conflicts with a unique constraint untouched.
    for (const auto &p : people()) {
        if (!p.type)
            continue;
        json details = {{"shared_topics", json::array()}, {"known_colleagues", json::array()}, {"facts", json::array()}};
        for (const char *topic : p.topics) {
            // The frequency is 1 + the topic's length % 4, so a 7-letter topic gets 4.
            if (topic)
                details["shared_topics"].push_back({{"topic", topic}, {"frequency", 1 + int(std::string_view(topic).size() % 4)}});
        }
        if (p.fact)
            details["facts"].push_back({{"fact_text", p.fact}});
        // An empty company or phone and a missing title or subtype are stored as NULL. details
        // holds the topics, an empty colleague list and the fact.
        db.exec("INSERT OR IGNORE INTO contacts (tenant_id, user_id, email, name, company, title, phone,"
                " relationship_type, relationship_subtype, strength, sentiment_score, sentiment_trend, details,"
                " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                owner.tenantId, owner.userId, p.email, p.name, p.company[0] ? std::optional<std::string>(p.company) : std::nullopt,
                p.title ? std::optional<std::string>(p.title) : std::nullopt,
                p.phone[0] ? std::optional<std::string>(p.phone) : std::nullopt, p.type,
                p.subtype ? std::optional<std::string>(p.subtype) : std::nullopt, p.strength, p.sentiment, p.trend,
                details.dump(), now);
    }
}

} // namespace velko::mail
