// A resource service on 127.0.0.1 with a temporary cache folder, for tests.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fileserver/hash_dictionary.h"
#include "tests/support/fixtures.h"
#include "tests/support/protocol_client.h"

namespace testsupport {

// Every log line written while a LogCapture lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines();
    bool Contains(const std::string& text);

private:
    static int Hook(int level, const char* text, int length);
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `content` to the cache in its stored form (first 256 bytes scrambled).
    void CacheFile(const std::string& name, const std::vector<uint8_t>& content);
    // Loads an index holding `entries`.
    void LoadIndex(const std::vector<fileserver::HashDictEntry>& entries);
    // A verified raw client; the greeting is read and checked.
    void ConnectVerified(ProtocolClient& client);

    TempDir dir_;
    std::string cacheDir_;
    int port_ = 0;
    LogCapture log_;
};

}  // namespace testsupport
