#pragma once

// Small helpers the mail route files share.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko::mailroutes {

std::string trim(std::string_view text);

// A full-text query for the words of a search box: each word is found anywhere in
// the indexed text, quoted so the user's text is never read as query syntax. Words
// are joined by `join` (" " means all of them). The index holds trigrams, so words
// under three characters cannot be looked up; they go to `shortWords`. Empty when
// no word can be looked up.
std::optional<std::string> ftsQuery(std::string_view text, std::string_view join = " ",
                                    std::vector<std::string> *shortWords = nullptr);

// The addresses of a body field given as one text ("a@x.dk, b@y.dk") or a list,
// normalised; 422 naming the field for an invalid address, a missing required field
// or more than 100 addresses.
std::vector<std::string> addressList(const nlohmann::json &body, const char *field, bool required);

} // namespace velko::mailroutes
