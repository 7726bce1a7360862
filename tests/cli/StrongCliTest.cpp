// Kelvora 2 ("Strong", Encryption 2) through the real kelvora-cli: round trips
// for every level with edge-case sizes and passwords, the password limits of
// each format, wrong passwords and damage, info, a file over 4 GiB, and the
// committed example file.

#include "core/io/FileStream.h"
#include "core/strong/StrongFormat.h"
#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

struct RoundTrip {
    std::string label;
    std::string content;
    int compression;
    std::string password;
};

TEST(StrongCli, RoundTripsEveryLevelSizeAndPassword) {
    const std::vector<RoundTrip> rows = {
        {"empty, stored", "", 0, "p"},
        {"one byte, fastest", "x", 1, "pässwörd ✓ 密码"},
        {"mixed, default", sampleContent(200000), 2, std::string(1024, 'k')},
        {"mixed, max", sampleContent(70000, 3), 3, "correct horse battery staple"},
    };
    for (const RoundTrip& row : rows) {
        SCOPED_TRACE(row.label);
        CliSandbox box;
        box.write("report.txt", row.content);
        const std::string password = box.passwordFile(row.password + "\n");
        const CliRun locked = box.run({"lock", "--encryption", "2", "--compression", std::to_string(row.compression),
                                       "--password-file", password, "report.txt"});
        ASSERT_EQ(locked.exitCode, 0) << locked.err;
        EXPECT_EQ(box.read("report.kvr").compare(0, 8, "Kelvora2"), 0);
        // The name travels encrypted.
        EXPECT_EQ(box.read("report.kvr").find("report.txt"), std::string::npos);
        fs::remove(box.work() / "report.txt");

        const CliRun unlocked = box.run({"unlock", "--password-file", password, "report.kvr"});
        ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
        EXPECT_EQ(box.read("report.txt"), row.content);
        EXPECT_EQ(box.listing(), (std::vector<std::string>{"report.kvr", "report.txt"}));
        EXPECT_TRUE(box.leftovers().empty());
    }
}

TEST(StrongCli, PasswordLimitsFollowTheFormat) {
    CliSandbox box;
    box.write("a.txt", "abc");
    const std::string long1024 = box.passwordFile(std::string(1024, 'p') + "\n");
    const std::string long1025 = box.passwordFile(std::string(1025, 'p') + "\n");
    const std::string long17 = box.passwordFile(std::string(17, 'p') + "\n");

    const CliRun tooLongStrong = box.run({"lock", "--encryption", "2", "--password-file", long1025, "a.txt"});
    EXPECT_EQ(tooLongStrong.exitCode, 2);
    EXPECT_NE(tooLongStrong.err.find("a Kelvora 2 password must be 1 to 1024 bytes"), std::string::npos);
    const CliRun tooLongV11 = box.run({"lock", "--encryption", "1", "--password-file", long17, "a.txt"});
    EXPECT_EQ(tooLongV11.exitCode, 2);
    EXPECT_NE(tooLongV11.err.find("Invoid Length , the length must between 1 and 16"), std::string::npos);
    EXPECT_EQ(box.listing(), std::vector<std::string>{"a.txt"});

    // A V1.1 file keeps its 16-byte limit when it is unlocked.
    const std::string short16 = box.passwordFile(std::string(16, 'p') + "\n");
    ASSERT_EQ(box.run({"lock", "--encryption", "1", "--password-file", short16, "a.txt"}).exitCode, 0);
    const CliRun v11 = box.run({"unlock", "--password-file", long1024, "a.kvr"});
    EXPECT_EQ(v11.exitCode, 2);
    EXPECT_NE(v11.err.find("Invoid Length"), std::string::npos);
}

TEST(StrongCli, WrongPasswordAndDamageAreToldAndLeaveNothing) {
    CliSandbox box;
    box.write("a.txt", sampleContent(150000));
    const std::string password = box.passwordFile("right\n");
    ASSERT_EQ(box.run({"lock", "--encryption", "2", "--password-file", password, "a.txt"}).exitCode, 0);
    fs::remove(box.work() / "a.txt");

    const CliRun wrong = box.run({"unlock", "--password-file", box.passwordFile("wrong\n"), "a.kvr"});
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_EQ(wrong.err, "kelvora-cli: error: Password Error!\n");

    std::string bytes = box.read("a.kvr");
    constexpr std::size_t header = kelvora::strong::HeaderSizeV2;
    bytes[header + 65552 + 100] ^= 0x01;  // inside the second chunk
    box.write("a.kvr", bytes);
    const CliRun damaged = box.run({"unlock", "--password-file", password, "a.kvr"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find((box.work() / "a.kvr").string() +
                               ": the file is damaged (part 2 of 3 fails its authentication check)"),
              std::string::npos)
        << damaged.err;

    box.write("a.kvr", bytes.substr(0, header + 65552));  // cut at a chunk boundary
    const CliRun cut = box.run({"unlock", "--password-file", password, "a.kvr"});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.err.find("the file is damaged (it ends early"), std::string::npos) << cut.err;
    EXPECT_EQ(box.listing(), std::vector<std::string>{"a.kvr"});
    EXPECT_TRUE(box.leftovers().empty());
}

// unlock restores what a Kelvora 2 program carries, as it does for V1.1; a
// body placed where the other kind belongs (a program's body as a locked
// file, a locked file's body in a program) is damage, not a wrong password.
TEST(StrongCli, UnlockRestoresKelvora2ProgramsAndRefusesMisplacedBodies) {
    CliSandbox box;
    const std::string content = sampleContent(90000, 4);
    box.write("plan.doc", content);
    const std::string password = box.passwordFile("program pw\n");
    ASSERT_EQ(
        box.run({"self-unlock", "--encryption", "2", "--compression", "2", "--password-file", password, "plan.doc"})
            .exitCode,
        0);
    ASSERT_EQ(box.run({"lock", "--encryption", "2", "--password-file", password, "plan.doc"}).exitCode, 0);
    fs::remove(box.work() / "plan.doc");
    const CliRun restored = box.run({"unlock", "--password-file", password, "plan.run"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(box.read("plan.doc"), content);
    fs::remove(box.work() / "plan.doc");

    // The program's body, found from its 16-byte locator, and the locked file.
    const std::string program = box.read("plan.run");
    std::uint64_t bodySize = 0;
    for (int i = 7; i >= 0; --i)
        bodySize = bodySize << 8 | static_cast<std::uint8_t>(program[program.size() - 8 + static_cast<std::size_t>(i)]);
    const std::size_t bodyStart = program.size() - 16 - bodySize;
    const std::string programBody = program.substr(bodyStart, bodySize);
    const std::string lockedBody = box.read("plan.kvr");
    std::string locator = program.substr(program.size() - 16, 8);
    for (int i = 0; i < 8; ++i)
        locator += static_cast<char>(static_cast<std::uint64_t>(lockedBody.size()) >> (8 * i));

    struct Row {
        const char* file;
        std::string bytes;
        std::string message;
    };
    const Row rows[] = {
        {"body.kvr", programBody,
         "the file is damaged (its header is a self-unlocking program's, not a locked file's)"},
        {"swapped.run", program.substr(0, bodyStart) + lockedBody + locator,
         "the file is damaged (its program carries a locked file's header)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        box.write(row.file, row.bytes);
        const CliRun run = box.run({"unlock", "--password-file", password, row.file});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        fs::remove(box.work() / row.file);
    }
    EXPECT_EQ(box.listing(), (std::vector<std::string>{"plan.kvr", "plan.run"}));
    EXPECT_TRUE(box.leftovers().empty());
}

// What info shows: the format and the key derivation's cost, never the
// salt, the key check or the (encrypted) name.
TEST(StrongCli, InfoShowsFormatAndKeyDerivationOnly) {
    CliSandbox box;
    box.write("secret-name.txt", "abc");
    ASSERT_EQ(
        box.run({"lock", "--encryption", "2", "--password-file", box.passwordFile("pw\n"), "secret-name.txt"}).exitCode,
        0);
    const CliRun info = box.run({"info", "secret-name.kvr"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Format:       Kelvora 2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Argon2id v1.3, 262144 KiB (256 MiB), 3 passes, 1 lane"), std::string::npos);
    EXPECT_NE(info.out.find("Stored name:  encrypted"), std::string::npos);
    EXPECT_EQ(info.out.find("secret-name.txt"), std::string::npos);
}

// The V1.1 trailer, read by its layout alone: the magic "Kelvora:1.1"
// (length byte 11) at offset 40 of the last 325 bytes. A Kelvora 2 file
// never has it, so today's readers refuse it as no locked file.
TEST(StrongCli, V11CheckRefusesAKelvora2File) {
    CliSandbox box;
    box.write("a.txt", "");
    ASSERT_EQ(box.run({"lock", "--encryption", "2", "--password-file", box.passwordFile("pw\n"), "a.txt"}).exitCode, 0);
    const std::string file = box.read("a.kvr");
    ASSERT_GE(file.size(), 325u);
    const std::string trailer = file.substr(file.size() - 325);
    EXPECT_FALSE(trailer[40] == 11 && trailer.compare(41, 11, "Kelvora:1.1") == 0);
}

TEST(StrongCli, CommittedExampleUnlocksWithItsPassword) {
    CliSandbox box;
    const std::string golden = std::string(KELVORA_SOURCE_DIR) + "/tests/golden/";
    box.write("strong-example.kvr", readBytes(golden + "strong-example.kvr"));
    const CliRun run = box.run({"unlock", "--password-file", golden + "strong-example.password", "strong-example.kvr"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(box.read("strong-example.txt"), readBytes(golden + "strong-example.txt"));
}

// More than 4 GiB from a sparse source: counts, offsets and the last chunk
// past every 32-bit boundary. Zeros at the fastest level keep it quick.
TEST(StrongCli, RoundTripsAFileLargerThan4GiB) {
    CliSandbox box;
    const std::int64_t size = (std::int64_t{4} << 30) + 12345;
    {
        FileStream sparse(box.work() / "big.img", FileStream::Mode::Create);
        sparse.setSize(size);
        sparse.seek(size - 4);
        const std::uint8_t tail[4] = {'e', 'n', 'd', '!'};
        sparse.writeExact(tail);
        sparse.close();
    }
    const std::string password = box.passwordFile("big\n");
    ASSERT_EQ(
        box.run({"lock", "--encryption", "2", "--compression", "1", "--password-file", password, "big.img"}).exitCode,
        0);
    fs::remove(box.work() / "big.img");
    const CliRun run = box.run({"unlock", "--password-file", password, "big.kvr"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(box.work() / "big.img")), size);
    FileStream restored(box.work() / "big.img", FileStream::Mode::Read);
    std::vector<std::uint8_t> piece(8);
    for (std::int64_t at : {std::int64_t{0}, (std::int64_t{1} << 32) - 4, size - 8}) {
        restored.seek(at);
        restored.readExact(piece);
        const std::string expected = at == size - 8 ? std::string(4, '\0') + "end!" : std::string(8, '\0');
        EXPECT_EQ(std::string(piece.begin(), piece.end()), expected) << at;
    }
}

}  // namespace
}  // namespace kelvora::testing
