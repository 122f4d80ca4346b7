#pragma once

#include "options.h"

#include <string>
#include <string_view>

namespace velko::crypto {

// Must run once before anything else here (main and test fixtures call it).
void init();

// 32 random bytes, base64url without padding, after `prefix` (e.g. "vka_").
std::string randomToken(std::string_view prefix);

// What we store for a bearer secret: hex of a 32-byte BLAKE2b digest. Tokens carry
// 256 bits of randomness, so a fast unsalted digest is enough to make a leaked
// database useless for signing in.
std::string tokenDigest(std::string_view token);

// libsodium crypto_pwhash (Argon2id) in its self-describing string form.
// At most one hash per core runs at a time: each "interactive" hash holds 64 MiB.
std::string hashPassword(std::string_view password, PasswordCost cost);
bool verifyPassword(const std::string &hash, std::string_view password);
// True when `hash` was made with other limits than `cost` asks for.
bool needsRehash(const std::string &hash, PasswordCost cost);
// Spends the time of one verification, for addresses that have no account, so the
// answer time does not tell whether an account exists.
void burnVerification(PasswordCost cost);

// Constant-time comparison of two equal-length secrets.
bool equal(std::string_view a, std::string_view b);

} // namespace velko::crypto
