/*
 * Builds reply drafts by rule, without a model: it picks the reply language, reads only the
 * sender's own part of the mail, collects body paragraphs from what the user chose (FAQ, knowledge
 * passage, website, notes, answers, quick action) and then from automatic matching, and wraps them
 * in a greeting and sign-off taken from the style or the language's Phrases. Writing gathers the
 * paragraphs, drops duplicates and records which tools were used on the Draft; write() turns those
 * flags into progress statuses at the end. The same helpers serve rewriteSection and refineSection
 * for single passages, analyze for the clarifying questions asked before writing, and tokens for
 * splitting text.
 */
#include "drafts/writer.h"

#include "drafts/phrases.h"

#include <algorithm>
#include <regex>

namespace velko::drafts {

namespace {

// Only blanks, tabs, CR and LF are stripped; an all-blank input gives an empty string.
std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Every "{key}" is replaced, key by key in the order given. The search resumes after the inserted
// value, so a value that contains its own marker is not expanded again; e.g. "Hej {name}" with
// name "Jens" gives "Hej Jens".
std::string fill(std::string_view tpl, std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    std::string out(tpl);
    for (const auto &[key, value] : values) {
        const std::string marker = "{" + std::string(key) + "}";
        for (auto at = out.find(marker); at != std::string::npos; at = out.find(marker, at + value.size()))
            out.replace(at, marker.size(), value);
    }
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Lower-case words (letters and digits; anything past ASCII counts as a letter).
std::vector<std::string> wordsOf(std::string_view lowered)
{
    // Apostrophes and hyphens split words ("e-mail" gives "e" and "mail"), while UTF-8 bytes are
    // kept so "møde" stays one word.
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : lowered) {
        if (std::isalnum(c) || c >= 0x80) {
            word.push_back(char(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// A word of the text starts with one of the stems, or a phrase (with a blank) occurs.
bool mentions(std::string_view lowered, const std::vector<std::string> &words,
              std::initializer_list<std::string_view> stems)
{
    // Stems containing a blank are matched anywhere in the whole text; single stems only as the
    // start of a word, so "meet" matches "meeting" but not "nomeet". Both text and stems must
    // already be lower case.
    for (auto stem : stems) {
        if (contains(stem, " ")) {
            if (contains(lowered, stem))
                return true;
            continue;
        }
        for (const auto &word : words) {
            if (word.starts_with(stem))
                return true;
        }
    }
    return false;
}

// ASCII is upper-cased directly. For two-byte UTF-8 letters led by 0xC3, subtracting 0x20 from the
// second byte gives the capital (ø C3 B8 becomes Ø C3 98); 0xB7 is skipped because it is the
// division sign, not a letter.
std::string capitalise(std::string text)
{
    if (text.empty())
        return text;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
        text[0] = char(std::toupper(c));
    } else if (c == 0xC3 && text.size() > 1) {
        const auto next = static_cast<unsigned char>(text[1]);
        if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
            text[1] = char(next - 0x20);
    }
    return text;
}

// Empty text stays empty; otherwise a full stop is added unless the text already ends in . ! ? or
// :.
std::string sentence(std::string text)
{
    text = capitalise(trim(text));
    if (!text.empty() && !contains(".!?:", std::string_view(&text.back(), 1)))
        text.push_back('.');
    return text;
}

// The part of a mail its sender wrote: quoted earlier messages left out.
std::string ownPart(std::string_view text)
{
    // Each kept line is trimmed and followed by a newline, so indentation is lost and even an
    // empty input yields one "\n". Scanning stops at the first quote marker: a ">" line, a
    // From/Fra header, a dashed or underscored separator, or a "Den … skrev" / "On … wrote"
    // attribution.
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto line = trim(text.substr(start, end - start));
        if (line.starts_with(">") || line.starts_with("Fra:") || line.starts_with("From:") || line.starts_with("-----")
            || line.starts_with("________") || (line.starts_with("Den ") && contains(line, " skrev"))
            || (line.starts_with("On ") && contains(line, " wrote")))
            break;
        out.append(line).push_back('\n');
        start = end + 1;
    }
    return out;
}

std::string cleanSubject(std::string_view subject)
{
    // Prefixes are stripped repeatedly and case-insensitively, so "Re: SV: Fwd: Tilbud" becomes
    // "Tilbud". Lower-casing five characters is enough for the longest prefix, "fwd:".
    std::string s = trim(subject);
    for (bool again = true; again;) {
        again = false;
        const std::string l = lower(s.substr(0, 5));
        for (std::string_view prefix : {"re:", "sv:", "aw:", "fw:", "fwd:", "vs:", "vb:"}) {
            if (l.starts_with(prefix)) {
                s = trim(std::string_view(s).substr(prefix.size()));
                again = true;
                break;
            }
        }
    }
    return s;
}

// Splits on blank lines, trims each piece and drops empty ones; extra newlines after a separator
// are skipped, so "A\n\n\nB" gives ["A", "B"].
std::vector<std::string> paragraphsOf(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    const std::string t(text);
    while (start < t.size()) {
        auto end = t.find("\n\n", start);
        if (end == std::string::npos)
            end = t.size();
        auto piece = trim(std::string_view(t).substr(start, end - start));
        if (!piece.empty())
            out.push_back(std::move(piece));
        start = end + 2;
        while (start < t.size() && (t[start] == '\n' || t[start] == '\r'))
            ++start;
    }
    return out;
}

// Empty paragraphs are skipped so no doubled blank lines appear; the rest are joined by one blank
// line each, matching what paragraphsOf splits.
std::string joinParagraphs(const std::vector<std::string> &paragraphs)
{
    std::string out;
    for (const auto &p : paragraphs) {
        if (p.empty())
            continue;
        if (!out.empty())
            out += "\n\n";
        out += p;
    }
    return out;
}

// Cuts a long passage after the last sentence that fits.
std::string clip(std::string_view text, std::size_t limit)
{
    // Newlines become spaces first, so the clipped passage sits inside one paragraph.
    std::string t = trim(text);
    for (auto &c : t) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    if (t.size() <= limit)
        return t;
    // The search includes position `limit`, so the result can be limit + 1 characters. With limit
    // 400, a full stop at 350 keeps 351 characters, but one at 100 is under a third of the limit
    // and is ignored, so the cut falls at the last space with " …" added.
    const auto end = t.find_last_of(".!?", limit);
    if (end != std::string::npos && end > limit / 3)
        return t.substr(0, end + 1);
    auto cut = t.rfind(' ', limit);
    return t.substr(0, cut == std::string::npos ? limit : cut) + " …";
}

// Entries with a blank are matched as phrases in the text, the rest as word beginnings; the list
// covers Danish, Norwegian, Swedish, German and English.
const std::vector<std::string_view> kMeetingStems = {
    "møde", "besigtig", "meeting", "meet", "appointment", "opmål", "kigge forbi", "komme forbi", "aftale en tid",
    "site visit", "møte", "möte", "termin", "treffen", "visit", "komme ud", "kigge på", "komme og se", "come by",
    "come and see", "come over", "take a look", "have a look"};

bool asksForMeeting(std::string_view lowered, const std::vector<std::string> &words)
{
    for (auto stem : kMeetingStems) {
        if (mentions(lowered, words, {stem}))
            return true;
    }
    return false;
}

// The pattern accepts clock times like "14:30" or "9.15" not inside longer digit runs, "kl. 10",
// dates like "3/5" and "12. maj". Phrases such as "uge 1" are substring matches and so also catch
// "uge 12".
bool proposesTime(std::string_view lowered, const std::vector<std::string> &words)
{
    static const std::regex clock(R"((^|[^0-9])([01]?[0-9]|2[0-3])[:.][0-5][0-9]([^0-9]|$)|kl\.? ?[0-9]|[0-9]{1,2}/[0-9]{1,2})"
                                  R"(|[0-9]{1,2}\. ?(jan|feb|mar|apr|maj|may|jun|jul|aug|sep|okt|oct|nov|dec))");
    if (std::regex_search(lowered.begin(), lowered.end(), clock))
        return true;
    return mentions(lowered, words,
                    {"mandag", "tirsdag", "onsdag", "torsdag", "fredag", "måndag", "tisdag", "monday", "tuesday",
                     "wednesday", "thursday", "friday", "montag", "dienstag", "mittwoch", "donnerstag", "freitag",
                     "i morgen", "tomorrow", "næste uge", "next week", "uge 1", "uge 2", "uge 3", "uge 4", "uge 5",
                     "week 1", "week 2", "week 3", "week 4", "week 5"});
}

bool mentionsOffer(std::string_view lowered, const std::vector<std::string> &words)
{
    return mentions(lowered, words, {"tilbud", "quote", "quotation", "offer", "prisoverslag", "estimate", "offert",
                                     "angebot"});
}

// A number followed by a currency word or sign counts as a price: "2.500 kr", "300€", "1000,-".
bool statesPrice(std::string_view lowered)
{
    static const std::regex price(R"([0-9][0-9.,]* ?(kr|dkk|eur|sek|nok|€|\$|,-))");
    return std::regex_search(lowered.begin(), lowered.end(), price);
}

std::size_t wordCount(std::string_view text) { return wordsOf(lower(text)).size(); }

// "- question: value" lines, as the client writes pre-analysis answers.
std::vector<std::pair<std::string, std::string>> answerLines(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto line = trim(text.substr(start, end - start));
        start = end + 1;
        if (!line.starts_with("- "))
            continue;
        const auto colon = line.rfind(": ");
        if (colon == std::string::npos || colon < 2)
            continue;
        out.emplace_back(trim(line.substr(2, colon - 2)), trim(line.substr(colon + 2)));
    }
    return out;
}

// The notes without the answer block the client appends ("Yderliger info:" and lines).
std::string notesProper(std::string_view notes)
{
    std::string out;
    std::size_t start = 0;
    while (start < notes.size()) {
        auto end = notes.find('\n', start);
        if (end == std::string_view::npos)
            end = notes.size();
        const auto line = trim(notes.substr(start, end - start));
        start = end + 1;
        if (line.starts_with("- ") || line.starts_with("Yderliger info") || line.starts_with("Yderligere info"))
            continue;
        if (!line.empty())
            out += (out.empty() ? "" : " ") + line;
    }
    return out;
}

// Case-insensitive position of the value in the list, or -1 when absent.
template<std::size_t N>
int indexIn(const std::array<std::string_view, N> &values, std::string_view value)
{
    const std::string wanted = lower(value);
    for (std::size_t i = 0; i < N; ++i) {
        if (lower(values[i]) == wanted)
            return int(i);
    }
    return -1;
}

// Holds references to the phrases, request and draft of one write() call and must not outlive
// them; body collects the reply paragraphs in order.
struct Writing {
    const Phrases &p;
    const Request &request;
    Draft &draft;
    std::vector<std::string> body;

    void add(std::string paragraph)
    {
        // Trimming and the duplicate check mean the same phrase reached by two routes (notes and
        // quick action, say) appears once.
        paragraph = trim(paragraph);
        if (!paragraph.empty() && std::find(body.begin(), body.end(), paragraph) == body.end())
            body.push_back(std::move(paragraph));
    }

    void meetingLink()
    {
        add(fill(p.meetingLink, {{"link", request.bookingLink}}));
        draft.tools.calendar = true;
    }

    void meeting(bool timeProposed)
    {
        // When the mail already proposes a time, the reply uses the wording that answers that
        // proposal; both variants carry the booking link.
        if (timeProposed)
            add(fill(p.meetingProposed, {{"link", request.bookingLink}}));
        else
            add(fill(p.meetingLink, {{"link", request.bookingLink}}));
        draft.tools.calendar = true;
    }

    // One pre-analysis answer as a sentence of the reply.
    void answer(const std::string &question, const std::string &value)
    {
        // Each language's question texts are checked, so an answer to a question asked in one
        // language can still be written in the reply's language.
        for (const auto &q : allQuestionTexts()) {
            if (question == q.meetingDay) {
                // Choosing the booking option, by value or label, adds only the booking link
                // instead of a named day.
                if (lower(value) == lower(q.bookingValue) || lower(value) == lower(q.bookingLabel)) {
                    meetingLink();
                } else {
                    // The day is named in the question's language; write it in the reply's.
                    const int day = indexIn(q.days, value);
                    const std::string named = day >= 0 ? std::string(p.weekdays[std::size_t(day)]) : value;
                    add(fill(p.meetingDay, {{"day", named}, {"link", request.bookingLink}}));
                    draft.tools.calendar = true;
                }
                return;
            }
            if (question == q.offerPrice) {
                add(sentence(value));
                return;
            }
            if (question == q.offerValidity) {
                add(fill(p.validity, {{"value", value}}));
                return;
            }
            if (question == q.replyDirection) {
                // Positions 0, 1 and 2 of the directions list map to confirm, decline and ask for
                // more; anything else is used as the reply sentence itself.
                const int choice = indexIn(q.directions, value);
                add(choice == 0 ? std::string(p.confirm)
                                : choice == 1 ? std::string(p.decline)
                                              : choice == 2 ? std::string(p.requestInfo) : sentence(value));
                return;
            }
        }
        // An unknown question is turned into a sentence of its own: "Hvornår?" answered "fredag"
        // gives "Hvornår – fredag.".
        std::string stem = question;
        while (!stem.empty() && (stem.back() == '?' || stem.back() == ' '))
            stem.pop_back();
        add(sentence(stem + " – " + value));
    }
};

// The empty string counts as automatic, so a request with no action at all gets the automatic
// reply.
const std::vector<std::string_view> kAutomatic = {"reply", "general_reply", "__auto__", ""};

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), value) != names.end();
}

std::string contextText(const json &context, const char *field)
{
    // A missing or non-string field reads as empty, which every caller treats as absent.
    auto it = context.find(field);
    return it != context.end() && it->is_string() ? trim(it->get<std::string>()) : std::string();
}

std::string greetingOf(const Style &style, const Phrases &p, const std::string &name)
{
    const auto reg = std::size_t(style.reg);
    // The style's opening is used only when it is in the reply's language and does not need a name
    // that is unknown; "Hej {name}" with "Jens" gives "Hej Jens,", but with no name the phrase
    // without a name is used.
    if (!style.opening.empty() && style.language == p.language && (!name.empty() || !contains(style.opening, "{name}"))) {
        std::string greeting = trim(fill(style.opening, {{"name", name}}));
        // A comma is added unless the greeting already ends in a comma or exclamation mark.
        if (!greeting.empty() && greeting.back() != ',' && greeting.back() != '!')
            greeting.push_back(',');
        return greeting;
    }
    return name.empty() ? std::string(p.greetingNoName[reg]) : fill(p.greeting[reg], {{"name", name}});
}

std::string closingOf(const Style &style, const Phrases &p, const std::string &userName)
{
    // As with the opening, a closing written for another language is replaced by the register's
    // phrase. Trailing commas are removed because the signature follows on its own line.
    std::string closing = !style.closing.empty() && style.language == p.language
        ? trim(style.closing)
        : std::string(p.closing[std::size_t(style.reg)]);
    while (!closing.empty() && closing.back() == ',')
        closing.pop_back();
    // The style's signature wins over the user's name; if both are empty the sign-off has no name
    // line.
    const std::string signature = trim(style.signature.empty() ? userName : style.signature);
    return signature.empty() ? closing : closing + "\n" + signature;
}

// A sign-off: a short first line with a word of greeting ("Bedste hilsner", "Mvh",
// "Kind regards"), whatever the style that wrote it.
bool looksLikeClosing(std::string_view paragraph)
{
    // Only the first line of the paragraph is checked, and at most four words, so a body sentence
    // that merely mentions thanks is not taken for a sign-off.
    const std::string first = lower(paragraph.substr(0, paragraph.find('\n')));
    const auto words = wordsOf(first);
    if (words.empty() || words.size() > 4)
        return false;
    return mentions(first, words, {"hilsen", "hilsner", "hilsener", "mvh", "vh", "kh", "regards", "wishes", "best",
                                   "cheers", "grüße", "gruß", "hälsning", "sincerely", "thanks", "tak"});
}

// Swaps the first wording of `pairs` found in the text, in the direction asked.
template<std::size_t N>
bool swapFirst(std::string &text, const std::array<std::pair<std::string_view, std::string_view>, N> &pairs,
               bool forward, bool backward)
{
    // Pairs are tried in order, each forward then backward, and only the first hit is replaced, so
    // calling with both directions flips one wording whichever form is present.
    for (const auto &[a, b] : pairs) {
        if (forward) {
            if (auto at = text.find(a); at != std::string::npos) {
                text.replace(at, a.size(), b);
                return true;
            }
        }
        if (backward) {
            if (auto at = text.find(b); at != std::string::npos) {
                text.replace(at, b.size(), a);
                return true;
            }
        }
    }
    return false;
}

template<std::size_t N>
bool swapAll(std::string &text, const std::array<std::pair<std::string_view, std::string_view>, N> &pairs,
             bool toSecond)
{
    bool changed = false;
    for (const auto &pair : pairs) {
        const auto from = toSecond ? pair.first : pair.second;
        const auto to = toSecond ? pair.second : pair.first;
        // The search resumes after the inserted text, so a replacement that contains its source is
        // not replaced again.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
            changed = true;
        }
    }
    return changed;
}

std::vector<std::string> sentencesOf(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        current.push_back(text[i]);
        // A sentence ends at . ! or ? followed by a blank, a newline or the end, so "3.5" stays
        // whole; trailing text without a final mark is kept as the last sentence.
        const bool end = (text[i] == '.' || text[i] == '!' || text[i] == '?')
            && (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n');
        if (end) {
            out.push_back(trim(current));
            current.clear();
        }
    }
    if (!trim(current).empty())
        out.push_back(trim(current));
    return out;
}

std::string joinSentences(const std::vector<std::string> &sentences)
{
    std::string out;
    for (const auto &s : sentences)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

std::string oneParagraph(std::string text)
{
    // A section stays one section: blank lines inside it would split it.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs of newlines collapse to one, so "a\n\nb" becomes "a\nb" and the section is never
        // split into two paragraphs.
        if (text[i] == '\n' && !out.empty() && out.back() == '\n')
            continue;
        out.push_back(text[i]);
    }
    return trim(out);
}

} // namespace

json ToolFlags::toJson() const
{
    // These key names are how the tool flags appear in a draft's JSON.
    return {{"faq_tool_used", faq},           {"calendar_tool_used", calendar}, {"customer_tool_used", customer},
            {"deal_tool_used", deal},         {"knowledge_tool_used", knowledge}, {"website_tool_used", website},
            {"relationship_tool_used", relationship}};
}

json Question::toJson() const
{
    json list = json::array();
    for (const auto &[value, label] : options)
        list.push_back({{"value", value}, {"label", label}});
    return {{"id", id}, {"question", question}, {"options", list}};
}

// Counts common function words of each language; a tie, including text with none of them, answers
// "da". "Hi, can you send the quote" scores four English words and none Danish, so "en".
std::string detectLanguage(std::string_view text)
{
    static const std::vector<std::string_view> danish = {"og", "jeg", "det", "er", "at", "med", "til", "vi", "har",
                                                         "ikke", "på", "en", "kan", "du", "hej", "tak", "vil",
                                                         "gerne", "om", "hilsen", "venlig", "af", "os", "jer"};
    static const std::vector<std::string_view> english = {"the", "and", "you", "we", "is", "to", "have", "please",
                                                          "thanks", "can", "with", "our", "your", "would", "regards",
                                                          "hi", "dear", "of", "are", "it", "will", "thank"};
    int da = 0, en = 0;
    for (const auto &word : wordsOf(lower(text))) {
        da += std::find(danish.begin(), danish.end(), word) != danish.end();
        en += std::find(english.begin(), english.end(), word) != english.end();
    }
    return en > da ? "en" : "da";
}

std::string resolveLanguage(std::string_view requested, const Mail &mail)
{
    // A supported requested language wins, then a supported language stored on the mail; only then
    // is the text guessed, which can answer only "da" or "en".
    for (auto language : kLanguages) {
        if (requested == language)
            return std::string(language);
    }
    for (auto language : kLanguages) {
        if (mail.language == language)
            return std::string(language);
    }
    return detectLanguage(mail.subject + "\n" + ownPart(mail.text));
}

std::string firstName(std::string_view displayName, std::string_view address)
{
    // The first piece of the local part, cut at . _ - or +, decides whether the address is a role
    // mailbox: "info.sales@…" gives "info", so no name is used.
    const std::string local = lower(address.substr(0, address.find('@')));
    const std::string first = local.substr(0, local.find_first_of("._-+"));
    static const std::vector<std::string_view> roles = {
        "info", "kontakt", "contact", "post", "mail", "noreply", "no", "support", "sales", "salg", "admin", "hello",
        "hej", "office", "kontor", "bogholderi", "faktura", "invoice", "service", "ordre", "order", "team",
        "kundeservice", "nyhedsbrev", "newsletter", "news", "billing", "accounts", "regnskab", "booking", "webshop"};
    const bool role = std::find(roles.begin(), roles.end(), first) != roles.end();
    // A role address's display name is the company's ("Byggecenter Øst Bogholderi").
    if (role)
        return {};

    std::string name = trim(displayName);
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    if (auto comma = name.find(','); comma != std::string::npos)  // "Kristensen, Jens"
        name = trim(std::string_view(name).substr(comma + 1));
    // A display name that is itself an address is ignored; otherwise its first word is used, e.g.
    // "Kristensen, Jens" gives "Jens".
    if (!name.empty() && !contains(name, "@"))
        return capitalise(name.substr(0, name.find(' ')));

    // The fallback needs at least two characters and no digits: "jens.hansen@…" gives "Jens",
    // "j@…" and "jens2@…" give nothing.
    if (first.size() < 2 || first.find_first_of("0123456789") != std::string::npos)
        return {};
    return capitalise(first);
}

Draft write(const Mail &original, const Request &request)
{
    // A context that is not an object is read as empty, so every contextText lookup below answers
    // empty.
    const json &context = request.context.is_object() ? request.context : json::object();
    Mail mail = original;
    // The reply target chosen in a conversation replaces the opened mail's sender and text.
    if (const auto sender = contextText(context, "reply_to_sender"); !sender.empty()) {
        const auto open = sender.find('<'), close = sender.find('>');
        // "Name <address>" sets both parts; a bare address clears the name; plain text replaces
        // only the name and keeps the original address.
        if (open != std::string::npos && close != std::string::npos && close > open) {
            mail.fromName = trim(std::string_view(sender).substr(0, open));
            mail.fromEmail = sender.substr(open + 1, close - open - 1);
        } else if (contains(sender, "@")) {
            mail.fromName.clear();
            mail.fromEmail = sender;
        } else {
            mail.fromName = sender;
        }
    }
    // The subject is kept even when the message text is replaced.
    if (const auto message = contextText(context, "reply_to_message"); !message.empty())
        mail.text = message;

    Draft draft;
    draft.language = resolveLanguage(contextText(context, "reply_language"), mail);
    const Phrases &p = phrasesFor(draft.language);
    Writing w{p, request, draft, {}};

    const std::string own = ownPart(mail.text);
    const std::string lowered = lower(mail.subject + "\n" + own);
    const auto words = wordsOf(lowered);
    const std::string action = lower(request.action);
    // The quick action in the context takes precedence over the request's action.
    std::string quick = lower(contextText(context, "quick_action"));
    if (quick.empty())
        quick = action;
    const std::string notes = !contextText(context, "notes").empty() ? contextText(context, "notes")
                                                                     : contextText(context, "additional_info");
    const bool automatic = std::find(kAutomatic.begin(), kAutomatic.end(), quick) != kAutomatic.end();
    const bool fromNotes = action == "reply_from_notes" || quick == "reply_from_notes" || quick == "notes_reply";

    // What the user asked for comes first: a chosen FAQ, passage, page, notes or action.
    if (isOneOf(quick, {"faq_response", "faq"}) && request.tools.faq) {
        // The answer template is preferred over the plain template; nothing is added, and the FAQ
        // flag stays unset, when both are empty.
        std::string answer = contextText(context, "faq_answer_template");
        if (answer.empty())
            answer = contextText(context, "faq_template");
        if (!answer.empty()) {
            w.add(answer);
            draft.tools.faq = true;
            draft.faqId = contextText(context, "faq_template_id");
        }
    }
    if (const auto passage = contextText(context, "knowledge_context"); !passage.empty() && request.tools.knowledge) {
        // Passages are clipped to 400 characters; a passage from the context is used only when the
        // request allows the knowledge tool.
        w.add(fill(p.knowledge, {{"text", clip(passage, 400)}}));
        draft.tools.knowledge = true;
    }
    if (const auto chunk = contextText(context, "website_context"); !chunk.empty() && request.tools.website) {
        const auto url = contextText(context, "website_page_url");
        // The page link follows the clipped text in the same paragraph, and only when a URL was
        // given.
        w.add(clip(chunk, 400) + (url.empty() ? "" : " " + fill(p.website, {{"url", url}})));
        draft.tools.website = true;
    }
    if (!notes.empty()) {
        const std::string proper = notesProper(notes);
        const std::string pl = lower(proper);
        const auto nw = wordsOf(pl);
        // Notes of three or more words are the answer itself and go in as one sentence.
        if (nw.size() >= 3) {
            w.add(sentence(proper));
        } else if (!proper.empty()) {
            // A word or two of notes names what to answer, not the answer itself.
            if (mentionsOffer(pl, nw))
                w.add(std::string(p.quote));
            else if (asksForMeeting(pl, nw) && request.tools.calendar)
                w.meeting(false);
            else if (mentions(pl, nw, {"nej", "no", "afslå", "decline", "nein", "avslå", "avböj"}))
                w.add(std::string(p.decline));
            else if (mentions(pl, nw, {"ja", "yes", "ok", "fint", "gerne", "bekræft", "confirm"}))
                w.add(std::string(p.confirm));
        }
        // Answer lines are read from the raw notes, since notesProper has removed them.
        for (const auto &[question, value] : answerLines(notes))
            w.answer(question, value);
    }
    for (const auto &[question, value] : answerLines(contextText(context, "clarification_answers")))
        w.answer(question, value);

    // The calendar is asked for by quick action or by the include_calendar_context flag; a meeting
    // paragraph already added by the answers is not repeated.
    const bool calendarAsked = isOneOf(quick, {"schedule", "booking", "schedule_meeting_response"})
        || context.value("include_calendar_context", false);
    if (calendarAsked && request.tools.calendar && !draft.tools.calendar)
        w.meeting(proposesTime(lowered, words));

    // Only the first matching quick action adds its phrase; add() drops it if notes already put
    // the same phrase in.
    if (isOneOf(quick, {"acknowledge", "confirm_receipt"}))
        w.add(std::string(p.acknowledge));
    else if (isOneOf(quick, {"decline", "reject", "decline_politely"}))
        w.add(std::string(p.decline));
    else if (isOneOf(quick, {"follow_up", "followup"}))
        w.add(std::string(p.followUp));
    else if (isOneOf(quick, {"request_info", "ask_for_info", "more_info", "ask_details"}))
        w.add(std::string(p.requestInfo));
    else if (isOneOf(quick, {"accept", "confirm", "approve"}))
        w.add(std::string(p.confirm));
    else if (isOneOf(quick, {"quote", "send_quote", "offer", "send_offer"}))
        w.add(std::string(p.quote));

    if (automatic && !fromNotes) {
        // The automatic reply looks for what it can answer by itself.
        if (request.tools.faq) {
            // The entries the mail is most about, at most two, each answered in its own paragraph.
            std::vector<std::pair<std::size_t, const Faq *>> matches;
            // A FAQ scores one point per keyword the mail mentions. With scores A 3, B 1, C 3, the
            // stable sort keeps A before C, and only A and C are answered.
            for (const auto &faq : request.faqs) {
                std::size_t hits = 0;
                for (const auto &keyword : faq.keywords)
                    hits += mentions(lowered, words, {keyword});
                if (hits > 0)
                    matches.emplace_back(hits, &faq);
            }
            std::stable_sort(matches.begin(), matches.end(),
                             [](const auto &a, const auto &b) { return a.first > b.first; });
            if (matches.size() > 2)
                matches.resize(2);
            for (const auto &[hits, faq] : matches) {
                const auto it = faq->answers.find(draft.language);
                // The answer in the reply's language is preferred; otherwise the FAQ's template is
                // used.
                w.add(it != faq->answers.end() ? it->second : faq->answerTemplate);
            }
            if (!matches.empty()) {
                draft.tools.faq = true;
                // The recorded FAQ id is the best-scoring entry's, even when two are answered.
                draft.faqId = matches.front().second->id;
            }
        }
        // The request's knowledge passage is a fallback: it is used only when no FAQ answered and
        // the context brought no passage of its own.
        if (request.tools.knowledge && !draft.tools.faq && !draft.tools.knowledge && request.knowledgePassage) {
            w.add(fill(p.knowledge, {{"text", clip(request.knowledgePassage->text, 400)}}));
            draft.tools.knowledge = true;
            draft.documentId = request.knowledgePassage->documentId;
        }
        if (request.tools.calendar && !draft.tools.calendar && asksForMeeting(lowered, words))
            w.meeting(proposesTime(lowered, words));
    }
    // This guarantees a non-empty body, which the thanks prefix below relies on when it reads
    // front().
    if (w.body.empty())
        w.add(std::string(contains(own, "?") ? p.genericQuestion : p.generic));

    const std::string name = firstName(mail.fromName, mail.fromEmail);
    const std::string subject = cleanSubject(mail.subject);
    const std::string greeting = greetingOf(request.style, p, name);
    const std::string closing = closingOf(request.style, p, request.userName);

    std::vector<std::string> paragraphs;
    const std::string existing = contextText(context, "existing_draft");
    // On an automatic reply the existing draft is ignored and a fresh reply is written.
    if (!existing.empty() && !automatic) {
        // A quick action on a draft the user already has: keep their text and add
        // what the action says before the sign-off.
        paragraphs = paragraphsOf(existing);
        // New paragraphs go before a trailing sign-off, or at the end if there is none; no
        // greeting or thanks is added to the user's text.
        auto at = paragraphs.end();
        if (!paragraphs.empty() && looksLikeClosing(paragraphs.back()))
            at = paragraphs.end() - 1;
        for (const auto &paragraph : w.body) {
            if (std::find(paragraphs.begin(), paragraphs.end(), paragraph) == paragraphs.end())
                at = paragraphs.insert(at, paragraph) + 1;
        }
    } else {
        const std::string thanks = subject.empty() ? std::string(p.thanks)
                                                   : fill(p.thanksSubject, {{"subject", subject}});
        // The thanks line opens the first body paragraph rather than standing alone.
        w.body.front() = thanks + " " + w.body.front();
        paragraphs.push_back(greeting);
        paragraphs.insert(paragraphs.end(), w.body.begin(), w.body.end());
        paragraphs.push_back(closing);
    }
    draft.text = joinParagraphs(paragraphs);

    // Statuses are the progress steps shown for this draft: a start that depends on whether notes
    // drove it, one step per tool used, and always writing_draft last.
    if (fromNotes)
        draft.statuses = {"gathering_context"};
    else
        draft.statuses = {"reading_email", "analyzing_context"};
    if (draft.tools.any()) {
        draft.statuses.emplace_back("applying_knowledge");
        if (draft.tools.faq)
            draft.statuses.emplace_back("checking_faq");
        if (draft.tools.knowledge)
            draft.statuses.emplace_back("searching_knowledge");
        if (draft.tools.calendar)
            draft.statuses.emplace_back("checking_calendar");
        if (draft.tools.website)
            draft.statuses.emplace_back("searching_website");
    }
    draft.statuses.emplace_back("writing_draft");
    return draft;
}

// Three attempts in order: swap one synonym either way; else move the first sentence to the end,
// so "A. B. C." becomes "B. C. A."; else add the longer phrase once. An empty section becomes the
// longer phrase alone.
std::string rewriteSection(std::string_view section, std::string_view language)
{
    const Phrases &p = phrasesFor(language);
    std::string text = oneParagraph(std::string(section));
    if (swapFirst(text, p.synonyms, true, true))
        return text;
    auto sentences = sentencesOf(text);
    if (sentences.size() >= 2) {
        // Lead with the second thought instead.
        std::rotate(sentences.begin(), sentences.begin() + 1, sentences.end());
        return joinSentences(sentences);
    }
    if (!contains(text, p.longer))
        return text + (text.empty() ? "" : " ") + std::string(p.longer);
    return text;
}

// The instruction is matched against families of words in a fixed order (formal, friendly,
// shorter, longer, an "add/mention" lead), and only the first family that matches acts; anything
// else falls back to a rewrite.
std::string refineSection(std::string_view section, std::string_view instruction, std::string_view language)
{
    const Phrases &p = phrasesFor(language);
    const std::string how = lower(instruction);
    const auto words = wordsOf(how);
    std::string text = oneParagraph(std::string(section));

    if (mentions(how, words, {"formel", "formal", "formell", "professionel", "professional", "förmlich", "höflich",
                              "seriøs"})) {
        swapAll(text, p.formal, true);
        // A formal tone also turns every exclamation mark into a full stop.
        std::replace(text.begin(), text.end(), '!', '.');
        return text;
    }
    if (mentions(how, words, {"venlig", "friendl", "uformel", "informal", "casual", "varm", "warm", "personlig",
                              "freundlich", "vänlig", "vennlig", "hyggelig"})) {
        // Friendly is the formal swap run backwards, plus the friendly phrase added once.
        swapAll(text, p.formal, false);
        if (!contains(text, p.friendly))
            text += " " + std::string(p.friendly);
        return text;
    }
    if (mentions(how, words, {"kort", "short", "concise", "brief", "kürzer", "knapp", "mindre"})) {
        auto sentences = sentencesOf(text);
        if (sentences.size() > 1) {
            // The first half is kept, rounded up: five sentences become three.
            sentences.resize((sentences.size() + 1) / 2);
            return joinSentences(sentences);
        }
        // One sentence: keep its main clause.
        for (std::string_view cut : {" – ", ", og ", ", and ", ", da ", ", as ", ", "}) {
            if (auto at = text.find(cut); at != std::string::npos && at > 15)
                return text.substr(0, at) + ".";
        }
        return text;
    }
    if (mentions(how, words, {"længere", "longer", "uddyb", "elaborate", "detail", "lengre", "längre", "länger",
                              "ausführlich", "mere"})) {
        if (!contains(text, p.longer))
            text += " " + std::string(p.longer);
        return text;
    }
    // "tilføj at vi kan starte i uge 16" / "add that we can start next week"
    for (std::string_view lead : {"tilføj at ", "tilføj ", "nævn at ", "nævn ", "skriv at ", "add that ", "add ",
                                  "mention that ", "mention ", "say that "}) {
        // The lead is removed from the original instruction, keeping its case, and the rest is
        // appended as a sentence: "tilføj at vi kan starte i uge 16" adds "Vi kan starte i uge
        // 16.".
        if (how.starts_with(lead))
            return text + " " + sentence(trim(std::string(instruction).substr(lead.size())));
    }
    return rewriteSection(text, language);
}

std::vector<Question> analyze(const Mail &mail, std::string_view notes, std::string_view action,
                              std::string_view actionLabel, std::string_view replyLanguage)
{
    // The questions are worded in the reply's language, resolved the same way write() resolves it.
    const QuestionTexts &q = questionTextsFor(resolveLanguage(replyLanguage, mail));
    // Each weekday is offered with a capitalised label, followed by the booking option.
    auto meetingDay = [&] {
        Question question{"meeting_day", std::string(q.meetingDay), {}};
        for (auto day : q.days)
            question.options.emplace_back(std::string(day), capitalise(std::string(day)));
        question.options.emplace_back(std::string(q.bookingValue), std::string(q.bookingLabel));
        return question;
    };
    auto offer = [&](std::vector<Question> &out) {
        Question price{"offer_price", std::string(q.offerPrice), {}};
        for (auto text : q.prices)
            price.options.emplace_back(std::string(text), std::string(text));
        Question validity{"offer_validity", std::string(q.offerValidity), {}};
        for (auto text : q.validities)
            validity.options.emplace_back(std::string(text), std::string(text));
        out.push_back(std::move(price));
        out.push_back(std::move(validity));
    };

    const std::string mailText = lower(mail.subject + "\n" + ownPart(mail.text));
    const auto mailWords = wordsOf(mailText);
    std::vector<Question> questions;
    const std::string trimmedNotes = trim(notes);
    // Notes decide alone: an offer without a price asks price and validity, a meeting without a
    // time asks the day, and notes under three words that raised neither ask which way to answer.
    // The action is not looked at.
    if (!trimmedNotes.empty()) {
        const std::string n = lower(trimmedNotes);
        const auto words = wordsOf(n);
        if (mentionsOffer(n, words) && !statesPrice(n))
            offer(questions);
        if (asksForMeeting(n, words) && !proposesTime(n, words))
            questions.push_back(meetingDay());
        if (questions.empty() && wordCount(trimmedNotes) < 3) {
            Question direction{"reply_direction", std::string(q.replyDirection), {}};
            for (auto text : q.directions)
                direction.options.emplace_back(std::string(text), std::string(text));
            questions.push_back(std::move(direction));
        }
        return questions;
    }

    const std::string a = lower(action);
    const std::string label = lower(actionLabel);
    const auto labelWords = wordsOf(label);
    const bool scheduling = isOneOf(a, {"schedule", "booking", "schedule_meeting_response"})
        || mentions(label, labelWords, {"møde", "meeting", "kalender", "calendar"});
    const bool quoting = contains(a, "quote") || contains(a, "offer") || contains(a, "tilbud")
        || mentionsOffer(label, labelWords);
    const bool automatic = isOneOf(a, {"general_reply", "__auto__", "reply", ""});
    // Quoting takes precedence over scheduling, so an offer never also asks for a meeting day; the
    // mail itself is checked for a meeting request only on an automatic reply.
    if (quoting)
        offer(questions);
    else if ((scheduling || (automatic && asksForMeeting(mailText, mailWords))) && !proposesTime(mailText, mailWords))
        questions.push_back(meetingDay());
    return questions;
}

// Each token is a word with the whitespace after it, so joining the tokens gives back the text
// exactly; "Hej  Jens\n" gives "Hej  " and "Jens\n", and leading whitespace becomes a token of its
// own.
std::vector<std::string> tokens(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        out.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

} // namespace velko::drafts
