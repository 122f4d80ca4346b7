#pragma once

// A crawled page as Markdown: headings, paragraphs, lists, emphasis and links. Remote
// images are never shown (their alt text stands in), links are kept only as absolute
// http or https addresses, scripts, styles and frames are dropped.

#include "websites/address.h"

#include <string>
#include <string_view>
#include <vector>

namespace velko::websites {

struct PageText {
    std::string title;                // <title>, else the first heading
    std::string markdown;
    std::vector<std::string> links;   // absolute http(s) addresses, in order, without repeats
};

PageText htmlToMarkdown(std::string_view html, const WebAddress &page);

// `href` as an absolute http(s) address against the page; empty for anything else
// (mailto:, javascript:, data:, fragments, broken addresses).
std::string resolveLink(std::string_view href, const WebAddress &page);

} // namespace velko::websites
