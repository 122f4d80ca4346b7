#pragma once

// A plain PDF of text lines (Helvetica, A4), for documents the demo seed makes and
// for tests. Letters outside Latin-1 become '?'.

#include <string>
#include <vector>

namespace velko::knowledge {

std::string simplePdf(const std::vector<std::string> &lines);

} // namespace velko::knowledge
