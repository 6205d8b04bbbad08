// The game movie's cipher: AES in ECB mode over every whole 16-byte block,
// the tail copied, and a fixed XOR mask over every whole 32-bit word
// (kMovieMask). Decryption is what the game window does before playing the
// movie; encryption is what the operator's tool does before publishing it.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace fileserver {

// Both return `length`, or -1 (output untouched) when an argument is null,
// the length negative or the key not 16, 24 or 32 bytes long. `output` holds
// at least `length` bytes and may be `input`.
int DecryptMovie(const uint8_t* input, int length, const std::string& key, uint8_t* output);
int EncryptMovie(const uint8_t* input, int length, const std::string& key, uint8_t* output);

}  // namespace fileserver
