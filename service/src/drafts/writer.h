#pragma once

// The draft writer: deterministic, template-written replies to a mail in the reply
// language and the chosen writing style, the section tools and the pre-analysis.
// Pure functions over plain data; the routes load the data and store the results.

#include <nlohmann/json.hpp>

#include "textcase.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko::drafts {

using json = nlohmann::json;

// The reply languages the writer knows; anything else reads as Danish.
inline constexpr std::string_view kLanguages[] = {"da", "en", "no", "sv", "de"};

enum class Register { Neutral, Formal, Friendly };

struct Style {
    std::string id;  // empty: no style chosen ("Standard")
    std::string language = "da";
    Register reg = Register::Neutral;
    std::string opening;    // in the style's language; "{name}" marks the first name
    std::string closing;
    std::string signature;  // lines under the closing; empty: the user's name
};

struct Faq {
    std::string id;
    std::string question;
    std::map<std::string, std::string> answers;  // by language
    std::string answerTemplate;                  // when there is no answer in the language
    std::vector<std::string> keywords;           // lower case; words or phrases
};

struct Mail {
    std::string subject;
    std::string fromName;
    std::string fromEmail;
    std::string text;
    std::string language;  // as the service recorded it, may be empty
};

struct ToolFlags {
    bool faq = false;
    bool calendar = false;
    bool customer = false;
    bool deal = false;
    bool knowledge = false;
    bool website = false;
    bool relationship = false;

    [[nodiscard]] bool any() const { return faq || calendar || customer || deal || knowledge || website || relationship; }
    // The seven `*_tool_used` fields.
    [[nodiscard]] json toJson() const;
};

// The user's tool switches (GET /user/tool-preferences); a tool switched off is not used.
struct ToolSwitches {
    bool faq = true;
    bool calendar = true;
    bool knowledge = true;
    bool website = true;
};

// A passage of the user's knowledge documents the mail is about.
struct Passage {
    std::string documentId;
    std::string text;
};

struct Request {
    std::string action = "reply";
    json context = json::object();
    Style style;
    std::string userName;
    std::string bookingLink;
    std::vector<Faq> faqs;
    ToolSwitches tools;
    // What the automatic reply answers from when no FAQ entry fits.
    std::optional<Passage> knowledgePassage;
};

struct Draft {
    std::string language;               // the language written in
    std::vector<std::string> statuses;  // generation steps, in order
    std::string text;                   // paragraphs separated by one blank line
    ToolFlags tools;
    std::string faqId;  // the FAQ entry answered from, when one was
    std::string documentId;  // the knowledge document answered from, when one was
};

Draft write(const Mail &mail, const Request &request);

// "da" or "en" from the words of a text (Danish when undecided).
std::string detectLanguage(std::string_view text);
// A requested reply language; "auto", empty or unknown: the mail's own language.
std::string resolveLanguage(std::string_view requested, const Mail &mail);
// The first name to greet: from the display name, else from a personal-looking
// address; empty for role addresses such as info@.
std::string firstName(std::string_view displayName, std::string_view address);

// Section tools. The result is one paragraph in the section's language.
std::string rewriteSection(std::string_view section, std::string_view language);
std::string refineSection(std::string_view section, std::string_view instruction, std::string_view language);

struct Question {
    std::string id;
    std::string question;
    std::vector<std::pair<std::string, std::string>> options;  // value, label

    [[nodiscard]] json toJson() const;
};

// What the writer would need to know before writing, from notes or from a chosen
// action; no questions means the request is sufficient.
std::vector<Question> analyze(const Mail &mail, std::string_view notes, std::string_view action,
                              std::string_view actionLabel, std::string_view replyLanguage);

// Pieces to stream: each word with the white space after it.
std::vector<std::string> tokens(std::string_view text);

// A text lower-cased, Latin-1 letters included (Æ, Ø, Å, Ä, Ö, Ü ...).
inline std::string lower(std::string_view text)
{
    return foldCase(text);
}

} // namespace velko::drafts
