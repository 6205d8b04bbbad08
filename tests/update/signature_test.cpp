// Ed25519 keys, signatures and the base64 key form.
#include <gtest/gtest.h>

#include "update/update_signature.h"

namespace {

using update::DecodeBase64;
using update::EncodeBase64;

struct KeyPair {
    std::string pem;
    std::vector<uint8_t> pub;
    KeyPair() {
        std::string error;
        EXPECT_TRUE(update::GenerateKeyPair(pem, pub, error)) << error;
    }
    std::vector<uint8_t> Sign(const std::string& text) const {
        std::vector<uint8_t> sig, derived;
        std::string error;
        EXPECT_TRUE(update::SignBytes(pem, reinterpret_cast<const uint8_t*>(text.data()),
                                      text.size(), sig, derived, error))
            << error;
        EXPECT_EQ(derived, pub);
        return sig;
    }
};

bool Verify(const std::vector<uint8_t>& key, const std::string& text,
            const std::vector<uint8_t>& sig) {
    return update::VerifySignature(key, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   sig);
}

TEST(Signature, Base64RoundTripAndStrictDecoding) {
    for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        const auto encoded =
            EncodeBase64(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        std::vector<uint8_t> decoded;
        if (text.empty()) {
            EXPECT_FALSE(DecodeBase64(encoded, decoded));
            continue;
        }
        ASSERT_TRUE(DecodeBase64(" " + encoded + "\n", decoded)) << encoded;
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), text);
    }
    std::vector<uint8_t> out;
    for (const char* bad : {"Zm9", "Zm9v!", "Z=9v", "Zm9v====", "Zg=a", "Zm 9v", "===="}) {
        EXPECT_FALSE(DecodeBase64(bad, out)) << bad;
    }
}

TEST(Signature, VerifiesOnlyTheSignedBytesWithTheSigningKey) {
    const KeyPair signer, other;
    const std::string payload(100000, 'x');
    const auto sig = signer.Sign(payload);
    EXPECT_TRUE(Verify(signer.pub, payload, sig));

    std::string tampered = payload;
    tampered[99999] = 'y';
    EXPECT_FALSE(Verify(signer.pub, tampered, sig));
    EXPECT_FALSE(Verify(signer.pub, payload + "x", sig));
    EXPECT_FALSE(Verify(other.pub, payload, sig));
    auto flipped = sig;
    flipped[10] ^= 1;
    EXPECT_FALSE(Verify(signer.pub, payload, flipped));
    EXPECT_FALSE(Verify(signer.pub, payload, std::vector<uint8_t>(sig.begin(), sig.end() - 1)));
    EXPECT_FALSE(Verify({}, payload, sig));
}

TEST(Signature, PublicKeyForm) {
    const KeyPair pair;
    std::vector<uint8_t> key;
    std::string error;
    ASSERT_TRUE(
        update::DecodePublicKey(EncodeBase64(pair.pub.data(), pair.pub.size()), key, error));
    EXPECT_EQ(key, pair.pub);

    const std::vector<uint8_t> shortKey(31, 1);
    for (const std::string& bad : {std::string(), std::string("not base64!"),
                                   EncodeBase64(shortKey.data(), shortKey.size())}) {
        error.clear();
        EXPECT_FALSE(update::DecodePublicKey(bad, key, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(update::TrustedUpdateKey("abc"), "abc");
}

TEST(Signature, SigningRefusesWhatIsNotAnEd25519PrivateKey) {
    std::vector<uint8_t> sig, pub;
    std::string error;
    EXPECT_FALSE(update::SignBytes("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
                                   nullptr, 0, sig, pub, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
