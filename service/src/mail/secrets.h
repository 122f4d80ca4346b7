#pragma once

// Secrets the service must use again later (IMAP passwords) are stored sealed with
// the service key: XChaCha20-Poly1305, bound to the account and mailbox they belong
// to, so a sealed value copied to another row does not open.

#include "options.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velko::mail::secrets {

std::string context(std::int64_t tenantId, std::int64_t userId, const std::string &mailbox);

// "v1:" + base64 of nonce and ciphertext.
std::string seal(const Options &options, const std::string &plaintext, const std::string &context);
// Empty when the value was sealed for another context or with another key.
std::optional<std::string> open(const Options &options, const std::string &sealed, const std::string &context);

// The key file in use: --secret-key-file, else "<db>.key" (made on first use).
std::string keyPath(const Options &options);

} // namespace velko::mail::secrets
