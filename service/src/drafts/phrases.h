#pragma once

// The sentences the draft writer is made of, one table per reply language.
// "{name}", "{subject}", "{link}", "{day}", "{value}", "{text}", "{url}" are filled in.

#include <array>
#include <string_view>

namespace velko::drafts {

struct Phrases {
    std::string_view language;
    // Greetings by register (neutral, formal, friendly), with and without a name.
    std::array<std::string_view, 3> greeting;
    std::array<std::string_view, 3> greetingNoName;
    std::array<std::string_view, 3> closing;
    std::string_view thanksSubject;
    std::string_view thanks;
    std::string_view genericQuestion;  // the mail asks something
    std::string_view generic;
    std::string_view acknowledge;
    std::string_view decline;
    std::string_view followUp;
    std::string_view requestInfo;
    std::string_view confirm;
    std::string_view quote;
    std::string_view meetingLink;
    std::string_view meetingProposed;  // the mail proposes a time
    std::string_view meetingDay;
    std::string_view knowledge;
    std::string_view website;
    std::string_view validity;
    std::string_view longer;    // added when asked for a longer section
    std::string_view friendly;  // added when asked for a friendlier section
    std::array<std::string_view, 5> weekdays;  // Monday to Friday, as written in a sentence
    // Alternative wordings (a, b): a rewrite swaps one for the other.
    std::array<std::pair<std::string_view, std::string_view>, 6> synonyms;
    // Formal wordings (informal, formal): refining to formal or friendly swaps them.
    std::array<std::pair<std::string_view, std::string_view>, 6> formal;
};

const Phrases &phrasesFor(std::string_view language);

// Pre-analysis questions; Danish and English (the other languages ask in English).
struct QuestionTexts {
    std::string_view language;
    std::string_view meetingDay;
    std::array<std::string_view, 5> days;  // values; labels are the same, capitalised
    std::string_view bookingValue;
    std::string_view bookingLabel;
    std::string_view offerPrice;
    std::array<std::string_view, 3> prices;
    std::string_view offerValidity;
    std::array<std::string_view, 3> validities;
    std::string_view replyDirection;
    std::array<std::string_view, 3> directions;  // yes, decline, ask for more
};

const QuestionTexts &questionTextsFor(std::string_view language);
const std::array<QuestionTexts, 2> &allQuestionTexts();

} // namespace velko::drafts
