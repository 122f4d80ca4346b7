#pragma once

#include <string>
#include <string_view>

namespace velko {

// Lower case for matching Danish and English text: ASCII and the Latin-1 capitals
// (Æ, Ø, Å, É, …) in UTF-8; everything else is kept byte for byte.
inline std::string foldCase(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = char(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00C0..U+00DE (except ×, U+00D7) are the capitals of U+00E0..U+00FE.
            const auto next = static_cast<unsigned char>(out[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                out[i + 1] = char(next + 0x20);
            ++i;
        }
    }
    return out;
}

} // namespace velko
