// Ed25519 keys and signatures with OpenSSL's EVP interface.
#include "update/update_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <memory>

#include "update/build_update_key.h"

namespace update {
namespace {

// These deleters let unique_ptr free each OpenSSL object on every return path, so the early
// returns below release what was allocated.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Accepts only the standard alphabet of letters, digits, '+' and '/'. The '=' padding is handled
// separately by the caller.
bool IsBase64Char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
}

// size is in-out: OpenSSL writes back the length it produced, and any length other than 32 counts
// as failure. raw is always left sized 32, but it holds the key only when this returns true.
bool RawPublicKey(EVP_PKEY* key, std::vector<uint8_t>& raw) {
    size_t size = kPublicKeySize;
    raw.assign(kPublicKeySize, 0);
    return EVP_PKEY_get_raw_public_key(key, raw.data(), &size) == 1 && size == kPublicKeySize;
}

}  // namespace

std::string EncodeBase64(const uint8_t* data, size_t size) {
    // EVP_EncodeBlock writes four characters per started group of three bytes, plus a terminating
    // NUL. For 5 bytes that is 4*((5+2)/3)+1 = 9, and the returned 8 trims the NUL.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data,
                                  static_cast<int>(size));
    text.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return text;
}

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    // Only leading and trailing white space is dropped, so white space inside the body fails the
    // alphabet check.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    const std::string body = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    if (body.empty() || body.size() % 4 != 0) return false;
    // At most two '=' and only at the end; every other character from the alphabet.
    size_t padding = body.back() == '=' ? 1 : 0;
    // EVP_DecodeBlock turns padding into zero bytes, so the number of '=' is kept to trim them
    // afterward. An '=' anywhere earlier in the body fails the loop below.
    if (padding == 1 && body[body.size() - 2] == '=') padding = 2;
    for (size_t i = 0; i < body.size() - padding; ++i) {
        if (!IsBase64Char(body[i])) return false;
    }
    // Each four characters give three bytes. For example, "QQ==" decodes to 3 bytes, and removing
    // the two pads leaves 1.
    bytes.assign(body.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(body.data()),
                                  static_cast<int>(body.size()));
    if (n < 0 || static_cast<size_t>(n) < padding) return false;
    bytes.resize(static_cast<size_t>(n) - padding);
    return true;
}

std::string TrustedUpdateKey(const std::string& configured) {
    return configured.empty() ? std::string(kBuildUpdateKey) : configured;
}

bool DecodePublicKey(const std::string& base64, std::vector<uint8_t>& key, std::string& error) {
    // An empty key is checked first so that it gets its own message instead of the format error.
    if (base64.empty()) {
        error = "no update key is set (cg.txt updateKey or the build's LAUNCHER_UPDATE_KEY)";
        return false;
    }
    if (!DecodeBase64(base64, key) || key.size() != kPublicKeySize) {
        error = "the update key is not the base64 of a 32-byte Ed25519 public key";
        return false;
    }
    return true;
}

bool VerifySignature(const std::vector<uint8_t>& key, const uint8_t* data, size_t size,
                     const std::vector<uint8_t>& signature) {
    // Both buffers are read at their fixed lengths, so wrong sizes are rejected before OpenSSL
    // sees them.
    if (key.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // Ed25519 takes the whole message in a single DigestVerify call, with no digest and no update
    // steps. A null data pointer is replaced by a static byte so OpenSSL always receives an
    // address, and size is passed unchanged.
    static const uint8_t kNothing = 0;
    return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                            data != nullptr ? data : &kNothing, size) == 1;
}

bool GenerateKeyPair(std::string& privatePem, std::vector<uint8_t>& publicKey, std::string& error) {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    Bio bio(BIO_new(BIO_s_mem()));
    // With no cipher or password given, the private key is written to the PEM unencrypted.
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        !RawPublicKey(key.get(), publicKey)) {
        error = "cannot make an Ed25519 key";
        return false;
    }
    // text points into the memory BIO, so it is copied into privatePem before bio is freed on
    // return.
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &text);
    privatePem.assign(text, static_cast<size_t>(size));
    return true;
}

bool SignBytes(const std::string& privatePem, const uint8_t* data, size_t size,
               std::vector<uint8_t>& signature, std::vector<uint8_t>& publicKey,
               std::string& error) {
    Bio bio(BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // Any other key type, such as an RSA key in PEM form, is rejected before signing.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        error = "not an Ed25519 private key in PEM form";
        return false;
    }
    MdCtx ctx(EVP_MD_CTX_new());
    // length is in-out. An Ed25519 signature is 64 bytes, and any other count written back is
    // treated as failure.
    size_t length = kSignatureSize;
    signature.assign(kSignatureSize, 0);
    static const uint8_t kNothing = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, data != nullptr ? data : &kNothing,
                       size) != 1 ||
        length != kSignatureSize || !RawPublicKey(key.get(), publicKey)) {
        error = "signing failed";
        return false;
    }
    return true;
}

}  // namespace update
