// The service facade: ports, files, the movie cipher.
#include "fileserver/facade.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "fileserver/movie_cipher.h"
#include "fileserver/protocol_constants.h"
#include "tests/resource_service/service_fixture.h"

namespace {

// Listens on 127.0.0.1:port; -1 when the port is taken.
int Occupy(int port) {
    // Binds the loopback port and listens with a backlog of 1, so the port counts as taken for any
    // later bind. If either step fails, the socket is closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Scans from 20000 in steps of 7 for four consecutive ports that can be bound, then frees them.
// The test then occupies the first three, so FileSrvStart(base) has to skip to base + 3.
TEST(FacadeTest, TakesTheFirstFreePortOfTheRange) {
    testsupport::LogCapture log;
    // Find four free ports in a row, then take the first three.
    int base = 0;
    std::vector<int> held;
    for (int candidate = 20000; candidate < 60000 && base == 0; candidate += 7) {
        held.clear();
        for (int i = 0; i < 4; ++i) {
            const int fd = Occupy(candidate + i);
            if (fd < 0) break;
            held.push_back(fd);
        }
        if (held.size() == 4) base = candidate;
        for (int fd : held) ::close(fd);
    }
    ASSERT_NE(base, 0);
    held.clear();
    for (int i = 0; i < 3; ++i) held.push_back(Occupy(base + i));

    EXPECT_EQ(fileserver::FileSrvStartWorker(), 0);  // no server yet
    EXPECT_EQ(fileserver::FileSrvStart(base), base + 3);
    // A second start does not bind again; it reports the running server's port.
    EXPECT_EQ(fileserver::FileSrvStart(base), base + 3);  // started: the port it listens on
    int failures = 0;
    for (const auto& line : log.Lines())
        failures += line.find("绑定FileSrv服务器套接字到localhost:") == 0;
    EXPECT_EQ(failures, 3);
    EXPECT_TRUE(log.Contains("bind port " + std::to_string(base + 3)));
    fileserver::FileSrvShutdown();
    for (int fd : held) ::close(fd);
}

// Writing into a missing folder fails. The first entry of the folder is still f.txt.
TEST(FacadeTest, WriteFileIsAllOrNothing) {
    testsupport::TempDir dir;
    const std::string data = "hash dictionary";
    ASSERT_TRUE(
        fileserver::FileSrvWriteFile(dir / "f.txt", data.data(), static_cast<int>(data.size())));
    EXPECT_EQ(testsupport::ReadFile(dir / "f.txt"), testsupport::Bytes(data));
    EXPECT_FALSE(fileserver::FileSrvWriteFile(dir / "missing/f.txt", data.data(), 3));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "f.txt");
}

// For 16-, 24- and 32-byte keys, encrypting and then decrypting 20 bytes returns 20 each time and
// restores the input.
TEST(MovieCipherTest, DecryptUndoesEncryptForEveryKeyLength) {
    std::vector<uint8_t> movie(20);  // one block, a 4-byte tail
    for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<uint8_t>(i + 1);
    for (const std::string& key :
         {std::string(16, 'k'), std::string(24, 'k'), std::string(32, 'k')}) {
        std::vector<uint8_t> enciphered(movie.size()), back(movie.size());
        ASSERT_EQ(fileserver::EncryptMovie(movie.data(), 20, key, enciphered.data()), 20);
        EXPECT_NE(enciphered, movie);
        ASSERT_EQ(fileserver::FileSrvDecrypt(enciphered.data(), 20, key, back.data()), 20);
        EXPECT_EQ(back, movie) << key.size();
    }
    // The tail is copied, then masked with the whole words: 5 words for 20 bytes.
    std::vector<uint8_t> zeros(20, 0), out(20);
    const std::string key(16, 'k');
    ASSERT_EQ(fileserver::FileSrvDecrypt(zeros.data(), 20, key, out.data()), 20);
    // The tail is word 4 of 5, so it uses the mask at index 4 % 4 = 0; its bytes are expected
    // lowest byte first.
    const uint32_t tailMask = fileserver::kMovieMask[4 % 4];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[16 + k], static_cast<uint8_t>(tailMask >> (8 * k)));

    std::vector<uint8_t> untouched(20, 0xEE);
    // A 15-byte key is refused with -1 and the output buffer keeps its 0xEE bytes. Null input is
    // also refused.
    EXPECT_EQ(fileserver::FileSrvDecrypt(zeros.data(), 20, std::string(15, 'k'), untouched.data()),
              -1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(20, 0xEE));
    EXPECT_EQ(fileserver::FileSrvDecrypt(nullptr, 20, key, out.data()), -1);
}

}  // namespace
