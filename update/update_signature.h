// Ed25519 signatures over update downloads, through OpenSSL.
//
// The update server publishes, beside each executable, its signature
// (exeUrl + ".sig": the 64 raw signature bytes). The client trusts one public
// key, given as base64 of its 32 raw bytes: the deployment's `updateKey` in
// cg.txt, else the key fixed when the program was built. The operator's tool
// makes keys and signs with the private key, kept as a PEM (PKCS #8) file.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace update {

inline constexpr size_t kPublicKeySize = 32;
inline constexpr size_t kSignatureSize = 64;

// Standard base64 with padding.
std::string EncodeBase64(const uint8_t* data, size_t size);
// Strict decoding (surrounding white space allowed); false on any other fault.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& bytes);

// The key the client trusts: `configured` (cg.txt) when not empty, else the
// build's key. "" when neither is set.
std::string TrustedUpdateKey(const std::string& configured);

// A base64 public key's raw bytes; false with `error` saying why.
bool DecodePublicKey(const std::string& base64, std::vector<uint8_t>& key, std::string& error);

// True only when `signature` is a valid Ed25519 signature of the bytes by `key`.
bool VerifySignature(const std::vector<uint8_t>& key, const uint8_t* data, size_t size,
                     const std::vector<uint8_t>& signature);

// A new key pair: the private key as PEM text and the raw public key.
bool GenerateKeyPair(std::string& privatePem, std::vector<uint8_t>& publicKey, std::string& error);
// Signs the bytes with a PEM private key; `publicKey` receives its public half.
bool SignBytes(const std::string& privatePem, const uint8_t* data, size_t size,
               std::vector<uint8_t>& signature, std::vector<uint8_t>& publicKey,
               std::string& error);

}  // namespace update
