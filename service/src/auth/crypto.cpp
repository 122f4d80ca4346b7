/*
 * Wraps libsodium for random bearer tokens, their stored digests, Argon2id password hashes and
 * constant-time comparison. Every hash and verification passes through one process-wide gate that
 * lets only as many run at once as the machine reports cores; further callers wait, which bounds
 * memory use. init must succeed before any other function here is called.
 */
#include "auth/crypto.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velko::crypto {

namespace {

struct Limits {
    unsigned long long ops;
    std::size_t mem;
};

Limits limits(PasswordCost cost)
{
    switch (cost) {
    case PasswordCost::Fast: return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    case PasswordCost::Interactive: return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
    case PasswordCost::Moderate: return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    }
    // Values outside the three named costs fall back to the interactive limits.
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

// Bounds the memory of concurrent hashing: fifty simultaneous sign-ins would
// otherwise ask for 3 GiB at once and run no faster on two cores.
class HashGate {
public:
    // hardware_concurrency may report 0, so at least one slot is kept.
    HashGate() : m_free(std::max(1u, std::thread::hardware_concurrency())) {}
    void enter()
    {
        std::unique_lock lock(m_mutex);
        // Blocks until a slot is free; the predicate is rechecked after every wakeup.
        m_cv.wait(lock, [this] { return m_free > 0; });
        --m_free;
    }
    void leave()
    {
        {
            // The count changes under the lock, and the lock is released before notify_one wakes
            // one waiter.
            std::lock_guard lock(m_mutex);
            ++m_free;
        }
        m_cv.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned m_free;
};

HashGate &gate()
{
    static HashGate g;
    return g;
}

// Holds one gate slot for its scope; the destructor returns it even when hashing throws.
struct GateHold {
    GateHold() { gate().enter(); }
    ~GateHold() { gate().leave(); }
};

} // namespace

void init()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium failed to initialise");
}

std::string randomToken(std::string_view prefix)
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 32 bytes encode to 43 characters; the length macro also counts the terminating NUL, so
    // "vka_" tokens are 47 characters long.
    char encoded[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(encoded, sizeof encoded, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return std::string(prefix) + encoded;
}

std::string tokenDigest(std::string_view token)
{
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(token.data()), token.size(),
                       nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    // 64 hex characters plus the NUL that sodium_bin2hex writes.
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string hashPassword(std::string_view password, PasswordCost cost)
{
    const Limits l = limits(cost);
    char out[crypto_pwhash_STRBYTES];
    GateHold hold;
    if (crypto_pwhash_str(out, password.data(), password.size(), l.ops, l.mem) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool verifyPassword(const std::string &hash, std::string_view password)
{
    GateHold hold;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool needsRehash(const std::string &hash, PasswordCost cost)
{
    const Limits l = limits(cost);
    return crypto_pwhash_str_needs_rehash(hash.c_str(), l.ops, l.mem) != 0;
}

void burnVerification(PasswordCost cost)
{
    // A hash of a random password made once per cost; verifying against it costs
    // what a real verification costs.
    static std::mutex mutex;
    // One cached hash per PasswordCost, indexed by its integer value; the first call for a cost
    // also pays for making that hash.
    static std::string hashes[3];
    std::string hash;
    {
        std::lock_guard lock(mutex);
        auto &slot = hashes[int(cost)];
        if (slot.empty())
            slot = hashPassword(randomToken(""), cost);
        hash = slot;
    }
    verifyPassword(hash, "not the password");
}

bool equal(std::string_view a, std::string_view b)
{
    // Lengths are compared first; sodium_memcmp then runs over all a.size() bytes whatever they
    // hold.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace velko::crypto
