#pragma once

// What an uploaded text becomes: FAQ entries (question-and-answer shaped text),
// searchable chunks, or both; plus a short extractive summary and keywords.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko::knowledge {

struct QaPair {
    std::string question;
    std::string answer;
};

// Question-and-answer pairs written out in the text: "Q:"/"A:", "Spørgsmål:"/"Svar:",
// "Question:"/"Answer:" lines, or a line (or Markdown heading) ending in "?" followed
// by its answer paragraph.
std::vector<QaPair> qaPairs(std::string_view text);

enum class Route { Faq, Knowledge, Both };

// FAQ when the pairs make up most of the text; both when pairs stand among other
// text; else knowledge. `pairs` are the text's qaPairs().
Route routeOf(std::string_view text, const std::vector<QaPair> &pairs);

// Pieces of about `target` characters cut at paragraph borders; a paragraph longer
// than the hard limit is cut at sentence ends, else at spaces. Whitespace-only
// pieces are dropped.
std::vector<std::string> chunkText(std::string_view text, std::size_t target = 800);

// The title line and the sentences that carry the text's most frequent words, in
// their own order, up to about `maxLength` characters.
std::string summarise(std::string_view text, std::size_t maxLength = 400);

// Lower-case content words of a text (no stop words), most telling first.
std::vector<std::string> keywordsOf(std::string_view text, std::size_t limit = 5);

// About `length` characters of the text around the first of the words it holds (case
// aside), on word borders, with "…" where it was cut; the start when none is there.
std::string snippetAround(std::string_view text, const std::vector<std::string> &words, std::size_t length = 220);

// True for the little words of Danish and English ("hvad", "the") that say nothing
// about a subject; case aside.
bool isStopWord(std::string_view word);

// Appends a code point as UTF-8; nothing for 0, surrogates and values past U+10FFFF.
void appendUtf8(std::string &out, unsigned long code);

// Collapses runs of spaces and tabs, trims lines, keeps at most one blank line.
std::string tidy(std::string_view text);

} // namespace velko::knowledge
