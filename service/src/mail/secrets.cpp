/*
 * Encrypts and decrypts small secrets with libsodium's XChaCha20-Poly1305 under a key read from a
 * hex key file. seal and open fetch the key through a per-process cache keyed by file path, which
 * loads the key on first use and creates the file only for the default path. A sealed value is
 * "v1:" plus base64 of nonce, ciphertext and tag. The context string is authenticated as
 * associated data, so opening with any other context fails.
 */
#include "mail/secrets.h"

#include "log.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace velko::mail::secrets {

namespace {

using Key = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

Key parseKey(const std::string &text, const std::string &path)
{
    // Whitespace, including the newline loadKey writes, is dropped first.
    std::string hex;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            hex.push_back(c);
    }
    Key key{};
    std::size_t length = 0;
    // Both the digit count and the decoded length must equal the key size, so short, long or
    // non-hex content throws instead of yielding a partly zero key.
    if (hex.size() != key.size() * 2
        || sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0
        || length != key.size())
        throw std::runtime_error("secret key file " + path + " must hold 64 hex digits");
    return key;
}

Key loadKey(const std::string &path, bool mayCreate)
{
    std::ifstream in(path);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return parseKey(text.str(), path);
    }
    if (!mayCreate)
        throw std::runtime_error("cannot read secret key file " + path);
    Key key{};
    randombytes_buf(key.data(), key.size());
    std::array<char, 2 * std::tuple_size_v<Key> + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
    // Only the service's user may read it; O_EXCL keeps two starts from racing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // The file appeared since the read or cannot be created; reading again without creation throws
    // if it stays unreadable, so recursion stops after one level.
    if (fd < 0)
        return loadKey(path, false);
    const std::string line = std::string(hex.data()) + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::close(fd);
    sodium_memzero(hex.data(), hex.size());
    if (!written)
        throw std::runtime_error("cannot write secret key file " + path);
    log::info("created secret key file " + path);
    return key;
}

const Key &key(const Options &options)
{
    // The mutex guards the map, and references into a std::map stay valid after later insertions,
    // so the returned reference may be kept.
    static std::mutex mutex;
    static std::map<std::string, Key> keys;
    const std::string path = keyPath(options);
    std::lock_guard lock(mutex);
    auto it = keys.find(path);
    if (it == keys.end())
        it = keys.emplace(path, loadKey(path, options.secretKeyFile.empty())).first;
    return it->second;
}

} // namespace

std::string keyPath(const Options &options)
{
    return options.secretKeyFile.empty() ? options.dbPath + ".key" : options.secretKeyFile;
}

std::string context(std::int64_t tenantId, std::int64_t userId, const std::string &mailbox)
{
    // Tenant 3, user 7 and mailbox INBOX give velko-imap:3:7:INBOX.
    return "velko-imap:" + std::to_string(tenantId) + ":" + std::to_string(userId) + ":" + mailbox;
}

std::string seal(const Options &options, const std::string &plaintext, const std::string &context)
{
    const Key &k = key(options);
    // Nonce, then ciphertext as long as the plaintext, then the tag: a 5-byte plaintext gives 24 +
    // 5 + 16 = 45 bytes.
    std::string box(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plaintext.size()
                        + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                    '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length,
        reinterpret_cast<const unsigned char *>(plaintext.data()), plaintext.size(),
        reinterpret_cast<const unsigned char *>(context.data()), context.size(), nullptr, nonce, k.data());
    // The encoded length counts a terminating NUL, which the resize after encoding removes.
    std::string encoded(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char *>(box.data()), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(std::strlen(encoded.c_str()));
    return "v1:" + encoded;
}

std::optional<std::string> open(const Options &options, const std::string &sealed, const std::string &context)
{
    if (!sealed.starts_with("v1:"))
        return std::nullopt;
    const std::string encoded = sealed.substr(3);
    std::string box(encoded.size(), '\0');
    std::size_t length = 0;
    // Anything decoding to fewer bytes than nonce plus tag cannot be a sealed value.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(box.data()), box.size(), encoded.data(), encoded.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || length < crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    box.resize(length);
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.data());
    // cipherLength includes the tag, so plain is trimmed to plainLength after decryption.
    const std::size_t cipherLength = length - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    std::string plain(cipherLength, '\0');
    unsigned long long plainLength = 0;
    // A wrong key, an altered byte or another context fails authentication and gives none; a
    // failure loading the key still throws.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainLength, nullptr,
            nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, cipherLength,
            reinterpret_cast<const unsigned char *>(context.data()), context.size(), nonce, key(options).data())
        != 0)
        return std::nullopt;
    plain.resize(plainLength);
    return plain;
}

} // namespace velko::mail::secrets
