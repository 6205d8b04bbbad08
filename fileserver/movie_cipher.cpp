/*
 * Applies the game movie's two layers: AES-ECB without padding over whole 16-byte blocks, and an
 * XOR mask over whole 32-bit words. EncryptMovie masks and then ciphers, while DecryptMovie
 * ciphers and then unmasks, so each undoes the other. Both check their arguments with Valid before
 * writing anything, and RunBlocks copies the tail that the cipher leaves out.
 */
#include "fileserver/movie_cipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "fileserver/protocol_constants.h"

namespace fileserver {
namespace {

const EVP_CIPHER* CipherFor(size_t keyLength) {
    // The key length selects the AES variant; any other length gives null, which Valid refuses.
    switch (keyLength) {
        case 16:
            return EVP_aes_128_ecb();
        case 24:
            return EVP_aes_192_ecb();
        case 32:
            return EVP_aes_256_ecb();
        default:
            return nullptr;
    }
}

void ApplyMask(uint8_t* data, int length) {
    for (int i = 0; i + 4 <= length; i += 4) {
        // i is a byte offset, so word i/4 takes mask (i/4) % 4: bytes 16..19 are word 4 and use
        // mask 0.
        const uint32_t mask = kMovieMask[(i / 4) % 4];
        for (int k = 0; k < 4; ++k) data[i + k] ^= static_cast<uint8_t>(mask >> (8 * k));
    }
}

// Runs AES-ECB over the whole blocks of `input` into `output` and copies the tail.
bool RunBlocks(bool encrypt, const uint8_t* input, int length, const std::string& key,
               uint8_t* output) {
    const EVP_CIPHER* cipher = CipherFor(key.size());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), cipher, nullptr,
                                   reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                   encrypt ? 1 : 0)) {
        return false;
    }
    // Without padding, the cipher writes exactly the input's whole blocks and nothing more.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // Example: 37 bytes gives 32 ciphered and 5 copied. The mask then covers 36, so the last byte
    // passes through both layers unchanged.
    const int whole = length - length % 16;
    int written = 0;
    if (whole > 0 && !EVP_CipherUpdate(ctx.get(), output, &written, input, whole)) return false;
    // Any shortfall in the bytes written counts as failure.
    if (written != whole) return false;
    if (output != input)
        std::memcpy(output + whole, input + whole, static_cast<size_t>(length - whole));
    return true;
}

bool Valid(const uint8_t* input, int length, const std::string& key, const uint8_t* output) {
    return input != nullptr && output != nullptr && length >= 0 && CipherFor(key.size()) != nullptr;
}

}  // namespace

int DecryptMovie(const uint8_t* input, int length, const std::string& key, uint8_t* output) {
    if (!Valid(input, length, key, output)) return -1;
    if (!RunBlocks(false, input, length, key, output)) return -1;
    ApplyMask(output, length);
    return length;
}

int EncryptMovie(const uint8_t* input, int length, const std::string& key, uint8_t* output) {
    if (!Valid(input, length, key, output)) return -1;
    if (output != input) std::memcpy(output, input, static_cast<size_t>(length));
    ApplyMask(output, length);
    if (!RunBlocks(true, output, length, key, output)) return -1;
    return length;
}

}  // namespace fileserver
