// libFuzzer: the first byte chooses how the rest is cut into chunks; the reader must agree
// with the whole-stream reading for every cut.

#include "fuzzinputs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] % 32;
    const QByteArrayView stream(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QList<QByteArrayView> chunks;
    for (qsizetype at = 0; at < stream.size(); at += step)
        chunks.append(stream.sliced(at, std::min(step, stream.size() - at)));
    if (!(velko::fuzz::parsedRead(chunks) == velko::fuzz::referenceRead(stream)))
        std::abort();
    return 0;
}
