// launcher-tool keygen, sign and verify, run as the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/fixtures.h"
#include "update/update_signature.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

testsupport::CommandResult Tool(const std::string& args) {
    return RunCommand(ShellQuote(testsupport::BuiltProgram("launcher-tool")) + " " + args);
}

TEST(UpdateKeysTool, KeygenSignVerify) {
    testsupport::TempDir dir;
    const std::string key = dir / "update.key", file = dir / "game";
    testsupport::WriteFile(file, "new build");

    const auto keygen = Tool("keygen -o " + ShellQuote(key));
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
    std::vector<uint8_t> pub;
    std::string error;
    const std::string pubText = keygen.out.substr(0, keygen.out.find('\n'));
    ASSERT_TRUE(update::DecodePublicKey(pubText, pub, error)) << keygen.out;
    struct stat info {};
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto again = Tool("keygen -o " + ShellQuote(key));
    EXPECT_EQ(again.exitCode, 2) << "an existing key is never replaced";

    const auto sign = Tool("sign --key " + ShellQuote(key) + " " + ShellQuote(file));
    ASSERT_EQ(sign.exitCode, 0) << sign.err;
    EXPECT_EQ(testsupport::ReadFile(file + ".sig").size(), update::kSignatureSize);
    EXPECT_NE(sign.out.find(pubText), std::string::npos);

    EXPECT_EQ(Tool("verify --pubkey " + pubText + " " + ShellQuote(file)).exitCode, 0);
    EXPECT_EQ(Tool("verify --key " + ShellQuote(key) + " " + ShellQuote(file)).exitCode, 0);
    testsupport::WriteFile(file, "new build, changed");
    const auto bad = Tool("verify --pubkey " + pubText + " " + ShellQuote(file));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("does not match"), std::string::npos);
}

TEST(UpdateKeysTool, MisuseIsRefusedWithUsage) {
    for (const std::string args : {"keygen", "keygen -o", "sign --key", "sign FILE", "verify FILE",
                                   "verify --pubkey a --key b FILE"}) {
        const auto r = Tool(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << args;
    }
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "f", "x");
    testsupport::WriteFile(dir / "k", "not a key");
    const auto r = Tool("sign --key " + ShellQuote(dir / "k") + " " + ShellQuote(dir / "f"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("not an Ed25519 private key"), std::string::npos) << r.err;
}

}  // namespace
