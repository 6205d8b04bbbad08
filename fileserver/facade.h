// The local resource service as the rest of the application drives it: start
// the one server on the first free port of a range, hand it the resource
// index, the cache directory and the resource base URL, compute check values
// and write files for the loading stages, decipher the game movie, shut down.
//
// All state behind these functions is process-wide (the server, the index,
// the suffix list). They belong to the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fileserver {

class CSessionServer;

// Ports tried by FileSrvStart: firstPort and the 199 after it.
inline constexpr int kPortRange = 200;

// A non-null token; callers only test it.
void* FileSrvInstance();
// The port bound, -1 when sockets cannot be used, -2 when no port of the range
// works. On a started server, the port it listens on.
int FileSrvStart(int firstPort);
// 1 when the worker runs, 0 without a server or on failure.
int FileSrvStartWorker();
// Defaults for connections accepted afterwards. The local directory is also
// the root below which a connection may set its own.
void FileSrvSetLocalDir(const std::string& dir);
void FileSrvSetRemoteUrl(const std::string& url);
// WebSocket origins accepted from now on (the player page's by default).
void FileSrvSetAllowedOrigins(const std::vector<std::string>& origins);
bool FileSrvLoadHashDict(const std::string& path);
void FileSrvSetSuffixes(const std::string& list);
uint32_t FileSrvCheckValue(const std::string& path, const void* data, int length, bool scrambled);
// Writes the bytes to `path` through a temporary file in the same folder and a
// rename; false (and no file changed) when any step fails. Creates no folder.
bool FileSrvWriteFile(const std::string& path, const void* data, int length);
// Deciphers the game movie (see movie_cipher.h): `length`, or -1.
int FileSrvDecrypt(const uint8_t* input, int length, const std::string& key, uint8_t* output);
// Stops and frees the server, the index and the suffix list.
void FileSrvShutdown();

// The running server, or null (tests and the operator's tool).
CSessionServer* FileSrvServer();

}  // namespace fileserver
