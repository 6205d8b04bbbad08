// Fixed values of the local resource service: its wire protocol, the cache it keeps on
// disk and the movie cipher. docs/protocol.md describes them for game developers.
//
// Plain constants: no state, no owner, usable from any thread. Whatever writes or reads
// cache files (the HTTP client's writer thread, the service's worker thread, the operator
// tool) takes the scramble values from here so that all of them agree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fileserver {

// How many leading bytes of every cached file are stored scrambled.
constexpr size_t kCacheScrambleBytes = 256;

// The four 32-bit words XORed in turn over the scrambled bytes (word i with mask i mod 4).
// Changing them makes every file cached before count as out of date: it is fetched again.
constexpr uint32_t kCacheScrambleMask[4] = {0x5A3C96E1u, 0xC4F2187Bu, 0x1D6BA053u, 0x8E27D94Cu};

// --- The game client's protocol (docs/protocol.md) ---------------------------------

// The first four bytes a game client sends ("OVXC"), compared byte for byte. Not the
// start of any HTTP method, so a web page's request to the port never passes it.
inline constexpr char kClientCheck[4] = {'O', 'V', 'X', 'C'};

// The four bytes the service answers a verified client with ("OVXS").
inline constexpr char kGreeting[4] = {'O', 'V', 'X', 'S'};

// Mark that opens every frame: the bytes FF CC EE CC.
inline constexpr uint32_t kFrameMark = 0xCCEECCFFu;
inline constexpr int kFrameHeaderSize = 8;  // mark, then the u32 payload length

// A frame declaring a larger payload is a protocol fault: the connection closes.
inline constexpr uint32_t kMaxFramePayload = 1u << 20;

// Message types.
inline constexpr uint8_t kMessageSetAddresses = 1;
inline constexpr uint8_t kMessageGetFile = 2;  // and the file reply

// A first receive of exactly this many bytes is the movie player's socket policy request;
// it is answered with kPolicyText as a length-prefixed string.
inline constexpr int kPolicyRequestSize = 23;
inline constexpr char kPolicyText[] =
    "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"*\" "
    "to-ports=\"*\"/></cross-domain-policy>";

// XOR mask applied to every whole word of the game movie after AES decryption (and
// before encryption by the operator's tool). Distinct from the cache mask.
inline constexpr uint32_t kMovieMask[4] = {0x2D4B6F81u, 0x93A7C5E3u, 0x0F1E2D3Cu, 0xE8D9CABBu};

// Origin of the movie player page, the one WebSocket origin accepted unless the service
// is told otherwise.
inline constexpr char kPlayerOrigin[] = "orvex-player://game";

}  // namespace fileserver
