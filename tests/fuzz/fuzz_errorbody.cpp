// libFuzzer: every reader of answer bodies on arbitrary bytes.

#include "fuzzinputs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!velko::fuzz::bodiesHoldUp(body, 500))
        std::abort();
    return 0;
}
