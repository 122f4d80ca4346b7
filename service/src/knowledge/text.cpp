/*
 * Text handling for the knowledge base: it evens out whitespace, pulls question-and-answer pairs
 * out of uploaded text, judges whether a text is mostly such pairs, cuts text into chunks, and
 * picks keywords, summaries and search snippets. The helpers in the unnamed namespace split text
 * into lines, sentences and words. wordsOf, filtered by contentWord and the stop-word set, feeds
 * keywordsOf and summarise, and sentencesOf feeds both chunkText and summarise. Wherever a byte
 * position is cut, it is moved back off UTF-8 continuation bytes. The only shared state is the
 * stop-word set, which is built once on first use.
 */
#include "knowledge/text.h"

#include "drafts/writer.h"

#include <algorithm>
#include <map>
#include <set>

namespace velko::knowledge {

namespace {

std::string trim(std::string_view text)
{
    // An all-whitespace or empty view gives an empty string; once a start exists, find_last_not_of
    // cannot return npos.
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    return std::string(text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1));
}

// The `<=` bound yields a trailing empty line when the text ends in a newline, and one empty line
// for empty text: "a\nb\n" gives "a", "b", "".
std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The match is tested on the lowercased line, but `rest` is cut from the original line at the
// label's byte length, so the answer keeps its case. The first label in list order wins, which is
// why "spm:" is listed before "s:".
bool startsWithLabel(const std::string &line, std::initializer_list<std::string_view> labels, std::string &rest)
{
    const std::string folded = drafts::lower(line);
    for (auto label : labels) {
        if (folded.starts_with(label)) {
            rest = trim(std::string_view(line).substr(label.size()));
            return true;
        }
    }
    return false;
}

// Strips a leading run of '#', '*', '-' and spaces, then trailing '*': "## **Pris?**" becomes
// "Pris?".
std::string stripHeading(const std::string &line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == '#' || line[i] == '*' || line[i] == '-' || line[i] == ' '))
        ++i;
    std::string out = line.substr(i);
    while (!out.empty() && out.back() == '*')
        out.pop_back();
    return trim(out);
}

const std::set<std::string> &stopWords()
{
    // Entries are lowercase; callers lowercase words before lookup (isStopWord) or get them
    // lowercased from wordsOf.
    static const std::set<std::string> words = {
        // Danish
        "og", "i", "at", "det", "der", "en", "et", "til", "er", "som", "på", "de", "med", "han", "af", "for", "ikke",
        "den", "var", "mig", "sig", "men", "har", "om", "vi", "min", "havde", "ham", "hun", "nu", "over", "da", "fra",
        "du", "ud", "sin", "dem", "os", "op", "man", "hans", "hvor", "eller", "hvad", "skal", "selv", "her", "alle",
        "vil", "blev", "kunne", "ind", "når", "være", "dog", "noget", "ville", "jo", "deres", "efter", "ned", "skulle",
        "denne", "end", "dette", "mit", "også", "under", "have", "dig", "anden", "hende", "mine", "alt", "meget",
        "sit", "sine", "vor", "mod", "disse", "hvis", "din", "nogle", "hos", "blive", "mange", "ad", "bliver", "hendes",
        "været", "thi", "jer", "sådan", "kan", "jeg", "hvordan", "hvornår", "hvilke", "hvilken", "jeres", "vores",
        "ved", "får", "kr", "inkl", "samt", "pr",
        // English
        "the", "a", "an", "and", "or", "of", "to", "in", "is", "are", "for", "on", "with", "as", "by", "be", "this",
        "that", "it", "we", "you", "our", "your", "can", "do", "does", "how", "what", "when", "which", "from", "at",
        "will", "have", "has", "not", "if", "but", "all", "any", "there", "their"};
    return words;
}

// Letters, digits and every byte from 0x80 up build a word, so multi-byte UTF-8 letters stay
// whole. '-' and '\'' join only once a word has begun, and trailing ones are dropped: "e-mail's -x
// re-" gives "e-mail's", "x", "re".
std::vector<std::string> wordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            words.push_back(drafts::lower(word));
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || c >= 0x80)
            word.push_back(char(c));
        else if ((c == '-' || c == '\'') && !word.empty())
            word.push_back(char(c));
        else
            flush();
    }
    flush();
    for (auto &w : words)
        while (!w.empty() && (w.back() == '-' || w.back() == '\''))
            w.pop_back();
    return words;
}

// Length is counted in bytes, and all-digit words such as "1234" are rejected while "12a" passes.
bool contentWord(const std::string &word)
{
    if (word.size() < 3 || stopWords().count(word))
        return false;
    return !std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Newlines inside a sentence become spaces; '.', '!' or '?' ends a sentence only when followed by
// a space, a newline or the end of the text.
std::vector<std::string> sentencesOf(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        current.push_back(c == '\n' ? ' ' : c);
        const bool end = (c == '.' || c == '!' || c == '?') && (i + 1 == text.size() || text[i + 1] == ' '
                                                               || text[i + 1] == '\n');
        // A line break ends a sentence at a blank line, after a colon, or before a line
        // that starts like a new item (capital letter, digit, bullet); a hard-wrapped
        // sentence goes on.
        bool paragraphEnd = false;
        if (c == '\n' && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // At the very first character there is no previous byte, so it counts as a newline and
            // a colon test cannot fire.
            const char before = i > 0 ? text[i - 1] : '\n';
            paragraphEnd = next == '\n' || before == ':' || std::isupper(next) || std::isdigit(next) || next == '#'
                || next == '-' || next == '*' || next == 0xC3 /* Æ Ø Å and other Latin-1 capitals */;
        }
        if (end || paragraphEnd) {
            auto s = trim(current);
            if (!s.empty())
                out.push_back(std::move(s));
            current.clear();
        }
    }
    if (auto s = trim(current); !s.empty())
        out.push_back(std::move(s));
    return out;
}

} // namespace

// Runs of spaces, tabs, CR, FF and VT collapse to one space, with none kept at either end of a
// line. Leading blank lines are dropped, runs of blank lines shrink to one, and trailing newlines
// go: "  a \t b\n\n\n c" becomes "a b\n\nc".
std::string tidy(std::string_view text)
{
    std::string out;
    int blank = 0;
    for (const auto &raw : lines(text)) {
        std::string line;
        bool space = false;
        for (char c : raw) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                space = true;
            } else {
                if (space && !line.empty())
                    line.push_back(' ');
                space = false;
                line.push_back(c);
            }
        }
        if (line.empty()) {
            if (++blank == 1 && !out.empty())
                out += '\n';
            continue;
        }
        blank = 0;
        out += line;
        out += '\n';
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Two layouts are read: labelled lines ("Question:" / "Answer:") and question headings ending in
// '?', with the answer in the lines below. flush keeps a pair only when both parts are non-empty
// after trimming. Text before the first question is ignored because inAnswer starts false.
std::vector<QaPair> qaPairs(std::string_view text)
{
    std::vector<QaPair> pairs;
    const auto all = lines(text);
    std::string question, answer;
    bool labelled = false;
    auto flush = [&] {
        auto q = trim(question), a = trim(answer);
        if (!q.empty() && !a.empty())
            pairs.push_back({std::move(q), std::move(a)});
        question.clear();
        answer.clear();
        labelled = false;
    };
    bool inAnswer = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string line = trim(all[i]);
        std::string rest;
        // Label detection runs before heading detection, so "Q: Pris?" opens a labelled pair
        // rather than a heading pair.
        if (startsWithLabel(line, {"spørgsmål:", "question:", "q:", "spm:", "s:"}, rest)) {
            flush();
            question = rest;
            labelled = true;
            inAnswer = false;
            continue;
        }
        // An answer label only counts after a question label in the current pair; otherwise the
        // line is treated as ordinary text.
        if (labelled && startsWithLabel(line, {"svar:", "answer:", "a:", "sv:"}, rest)) {
            answer = rest;
            inAnswer = true;
            continue;
        }
        const std::string heading = stripHeading(line);
        // Inside labelled pairs only a heading starts a new question: an answer may ask one.
        const bool mayStart = !labelled || (line.starts_with("#") && !trim(answer).empty());
        // Lines over 250 bytes are not taken as questions even if they end in '?'.
        if (!heading.empty() && heading.back() == '?' && heading.size() <= 250 && mayStart) {
            flush();
            question = heading;
            inAnswer = true;
            continue;
        }
        if (line.empty()) {
            // An answer ends at its blank line unless it has not started yet.
            if (inAnswer && !trim(answer).empty() && !labelled)
                flush(), inAnswer = false;
            else if (labelled && !trim(answer).empty())
                answer += "\n";
            continue;
        }
        // A '#' heading that is not a question closes the current pair, and lines up to the next
        // question are skipped.
        if (line.starts_with("#") && !question.empty()) {
            flush();
            inAnswer = false;
            continue;
        }
        if (inAnswer) {
            // Answer lines are joined with a space, except after a kept blank-line newline.
            if (!answer.empty() && answer.back() != '\n')
                answer += ' ';
            answer += line;
        }
    }
    flush();
    for (auto &p : pairs)
        p.answer = tidy(p.answer);
    return pairs;
}

// Fewer than two pairs always goes to Knowledge. Otherwise the non-whitespace bytes of all pairs
// are compared with those of the whole text: 600 of 1000 gives 6000 >= 6000 and Faq, while 590
// gives Both.
Route routeOf(std::string_view text, const std::vector<QaPair> &pairs)
{
    if (pairs.size() < 2)
        return Route::Knowledge;
    std::size_t pairChars = 0;
    for (const auto &p : pairs)
        pairChars += p.question.size() + p.answer.size();
    std::size_t textChars = 0;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\t')
            ++textChars;
    // Labels, headings and spacing take some of the text; 60 % is "mostly pairs".
    std::size_t pairNonSpace = 0;
    for (const auto &p : pairs)
        for (char c : p.question + p.answer)
            if (c != ' ' && c != '\n' && c != '\t')
                ++pairNonSpace;
    (void)pairChars;
    return pairNonSpace * 10 >= textChars * 6 ? Route::Faq : Route::Both;
}

// With target 800 the hard limit is 1200. Paragraphs split at blank lines and keep their inner
// newlines, and any paragraph up to the hard limit stays whole even if it exceeds the target.
// Longer paragraphs are rebuilt from sentences joined by spaces up to the target. All pieces are
// then packed, separated by "\n\n", into chunks of at most the target; a single piece over the
// target becomes its own chunk. Empty text gives no chunks.
std::vector<std::string> chunkText(std::string_view text, std::size_t target)
{
    const std::size_t hard = target + target / 2;
    std::vector<std::string> paragraphs;
    {
        std::string current;
        for (const auto &line : lines(text)) {
            if (trim(line).empty()) {
                if (!trim(current).empty())
                    paragraphs.push_back(trim(current));
                current.clear();
            } else {
                if (!current.empty())
                    current += '\n';
                current += line;
            }
        }
        if (!trim(current).empty())
            paragraphs.push_back(trim(current));
    }
    // Paragraphs over the hard limit are cut at sentence ends, then at spaces.
    std::vector<std::string> pieces;
    for (auto &p : paragraphs) {
        if (p.size() <= hard) {
            pieces.push_back(std::move(p));
            continue;
        }
        std::string current;
        for (auto &s : sentencesOf(p)) {
            while (s.size() > hard) {
                // rfind looks at or before byte `target`. A cut at 0 would leave the sentence
                // unchanged and loop forever, hence the fallback to a hard cut at the target.
                auto cut = s.rfind(' ', target);
                if (cut == std::string::npos || cut == 0)
                    cut = target;
                // Never inside a UTF-8 sequence.
                while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
                    --cut;
                // The pending sentences are emitted before the forced piece so chunk order follows
                // the text.
                if (!current.empty()) {
                    pieces.push_back(std::move(current));
                    current.clear();
                }
                pieces.push_back(trim(s.substr(0, cut)));
                s = trim(s.substr(cut));
            }
            if (!current.empty() && current.size() + 1 + s.size() > target) {
                pieces.push_back(std::move(current));
                current.clear();
            }
            if (!current.empty())
                current += ' ';
            current += s;
        }
        if (!current.empty())
            pieces.push_back(std::move(current));
    }
    std::vector<std::string> chunks;
    std::string current;
    for (auto &piece : pieces) {
        if (!current.empty() && current.size() + 2 + piece.size() > target) {
            chunks.push_back(std::move(current));
            current.clear();
        }
        if (!current.empty())
            current += "\n\n";
        current += piece;
    }
    if (!trim(current).empty())
        chunks.push_back(std::move(current));
    return chunks;
}

// Content words are ranked by count, then by longer byte length, and then, since the sort is
// stable over first-appearance order, by which came first. "price delivery price" gives "price",
// "delivery".
std::vector<std::string> keywordsOf(std::string_view text, std::size_t limit)
{
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    for (auto &w : wordsOf(text)) {
        if (!contentWord(w))
            continue;
        if (counts[w]++ == 0)
            order.push_back(w);
    }
    std::stable_sort(order.begin(), order.end(), [&](const auto &a, const auto &b) {
        if (counts[a] != counts[b])
            return counts[a] > counts[b];
        return a.size() > b.size();
    });
    if (order.size() > limit)
        order.resize(limit);
    return order;
}

// A sentence's score is the summed whole-text frequency of its content words, divided by its word
// count and weighted by 1 + 0.5/(1+i): ×1.5 for the first sentence, ×1.25 for the second.
// Sentences under three words are skipped, and if all are, the first sentence is used.
std::string summarise(std::string_view text, std::size_t maxLength)
{
    const auto sentences = sentencesOf(text);
    if (sentences.empty())
        return {};
    std::map<std::string, int> frequency;
    for (auto &w : wordsOf(text))
        if (contentWord(w))
            ++frequency[w];
    std::vector<std::pair<double, std::size_t>> scored;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const auto words = wordsOf(sentences[i]);
        if (words.size() < 3)
            continue;
        double score = 0;
        for (const auto &w : words)
            if (contentWord(w))
                score += frequency[w];
        // Long sentences should not win on length alone; early ones set the subject.
        score /= double(words.size());
        score *= 1.0 + 0.5 / double(1 + i);
        scored.push_back({score, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::size_t> chosen;
    std::size_t length = 0;
    for (const auto &[score, index] : scored) {
        const auto size = sentences[index].size();
        // The first pick is always taken. After that, with maxLength 300 and a 120-byte first pick
        // (length 121), a 200-byte sentence (322 > 300) is skipped but a 150-byte one fits (272).
        // Selection stops at three sentences or once the length reaches the limit.
        if (length > 0 && length + size + 1 > maxLength)
            continue;
        chosen.push_back(index);
        length += size + 1;
        if (chosen.size() == 3 || length >= maxLength)
            break;
    }
    if (chosen.empty())
        chosen.push_back(0);
    // Chosen sentences are put back in text order so the summary reads in sequence.
    std::sort(chosen.begin(), chosen.end());
    std::string out;
    for (auto index : chosen) {
        if (!out.empty())
            out += ' ';
        out += stripHeading(sentences[index]);
    }
    // The output is shortened only when it runs more than 100 bytes past the limit, at the last
    // space at or before maxLength, and " …" is appended.
    if (out.size() > maxLength + 100) {
        auto cut = out.rfind(' ', maxLength);
        if (cut == std::string::npos) {
            cut = maxLength;
            while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
                --cut;
        }
        out = out.substr(0, cut) + " …";
    }
    return out;
}

// The snippet centres on the earliest match of any of the words, compared case-folded, and falls
// back to the start of the text when none matches. Whitespace in the snippet is collapsed, and "…"
// marks each end that was cut.
std::string snippetAround(std::string_view text, const std::vector<std::string> &words, std::size_t length)
{
    const std::string folded = drafts::lower(text);
    std::size_t hit = std::string::npos;
    for (const auto &word : words) {
        const auto at = folded.find(drafts::lower(word));
        if (at != std::string::npos && at < hit)
            hit = at;
    }
    if (hit == std::string::npos)
        hit = 0;
    // Start a little before the hit, at a word border, never inside a letter.
    std::size_t start = hit > length / 3 ? hit - length / 3 : 0;
    if (start > 0) {
        const auto space = text.find_first_of(" \n", start);
        start = space == std::string_view::npos || space > hit ? start : space + 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
    }
    std::size_t end = std::min(text.size(), start + length);
    if (end < text.size()) {
        // The end is pulled back to the last space only when that space lies after the hit, so the
        // hit stays inside the snippet.
        const auto space = text.rfind(' ', end);
        if (space != std::string_view::npos && space > hit)
            end = space;
        while (end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    std::string out;
    bool space = false;
    for (char c : text.substr(start, end - start)) {
        if (c == '\n' || c == '\t' || c == ' ') {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    return (start > 0 ? "…" : "") + out + (end < text.size() ? "…" : "");
}

// Lowercases before lookup, so "The" counts as a stop word.
bool isStopWord(std::string_view word)
{
    return stopWords().count(drafts::lower(word)) > 0;
}

// NUL, UTF-16 surrogate values and anything above U+10FFFF are silently skipped. For example,
// U+00E6 is below 0x800 and becomes the two bytes C3 A6.
void appendUtf8(std::string &out, unsigned long code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace velko::knowledge
