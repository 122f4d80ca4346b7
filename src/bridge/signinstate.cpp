/*
 * Makes the random sign-in state and compares two states without stopping at the first byte that
 * differs.
 */
#include "signinstate.h"

#include <QRandomGenerator>

namespace velko::signin {

QByteArray newState()
{
    QByteArray random(24, Qt::Uninitialized);
    // Six 32-bit words fill all 24 bytes, which base64url turns into exactly 32 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool sameState(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace velko::signin
