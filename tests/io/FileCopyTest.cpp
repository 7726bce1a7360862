/*
 * Runs copyWithoutOverwriting on real files in temporary folders and checks both what a copy
 * yields and how it fails. Successful copies are compared byte for byte and by mode. Failures come
 * from a table: each row prepares a new folder, makes one copy and compares the step, kind, path
 * and reason of the error. Rows about permissions run the copy in a child process without root's
 * rights, which sends its result back through a pipe as text. Both tests also compare the folder's
 * names, so that a leftover temporary file is noticed.
 */
#include "core/io/FileCopy.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace kelvora {
namespace {

using Step = ECopyError::Step;
using testing::TempDir;

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
// 0644.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A set, because directory_iterator gives the names in no fixed order.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FileCopy, CopiesEveryByteWithTheSourcesModeWhateverTheUmask) {
    // Around the copy's 256 KiB buffer, and an empty file.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{262143}, std::size_t{262144},
                                   std::size_t{262145}, std::size_t{600000}}) {
        for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, mode " + std::to_string(mode));
            TempDir dir;
            std::vector<std::uint8_t> bytes(size);
            // i * 7 alone repeats every 256 bytes, which would make all 256 KiB blocks alike.
            // Adding i / 251 shifts each block by 20 or 21 against the one before (262144 / 251 is
            // about 1044, less 4 * 256), so a block copied twice or out of order shows up.
            for (std::size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
            testing::writeBytes(dir / "box.dat", bytes);
            ASSERT_EQ(::chmod((dir / "box.dat").c_str(), mode), 0);

            // Under this umask a file created with 0644 ends up as 0600, so the 0644 rows pass
            // only if the copy sets the mode apart from creating the file. The umask belongs to
            // the whole process and is put back right after the copy.
            const mode_t old = ::umask(077);
            copyWithoutOverwriting(dir / "box.dat", dir / "copy.dat");
            ::umask(old);

            EXPECT_EQ(testing::readByteVector(dir / "copy.dat"), bytes);
            EXPECT_EQ(modeOf(dir / "copy.dat"), mode);
            EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"box.dat", "copy.dat"}));
        }
    }
}

// How a copy ended, told across a process boundary for the rows that run
// as an ordinary user.
struct Outcome {
    // When this is true the other fields keep their defaults and mean nothing.
    bool copied = false;
    Step step = Step::ReadSource;
    PathFailure failure = PathFailure::Other;
    std::string path;
    std::string reason;

    // One field per line, with the flag and both enums as numbers. The two texts come last and
    // must not contain a line break, since decode() reads each of them as one line.
    std::string encode() const {
        return std::to_string(copied) + "\n" + std::to_string(static_cast<int>(step)) + "\n" +
               std::to_string(static_cast<int>(failure)) + "\n" + path + "\n" + reason;
    }
    static Outcome decode(const std::string& text) {
        std::istringstream in(text);
        Outcome outcome;
        int copied = 0;
        int step = 0;
        int failure = 0;
        in >> copied >> step >> failure;
        // The last >> stops in front of the line break. Without dropping it, the first getline
        // would return an empty path and the real path would land in reason.
        in.ignore();
        std::getline(in, outcome.path);
        std::getline(in, outcome.reason);
        outcome.copied = copied != 0;
        outcome.step = static_cast<Step>(step);
        outcome.failure = static_cast<PathFailure>(failure);
        return outcome;
    }
};

// Only ECopyError becomes an Outcome; any other exception passes through to the caller.
Outcome tryCopy(const std::filesystem::path& source, const std::filesystem::path& target) {
    try {
        copyWithoutOverwriting(source, target);
        Outcome copied;
        copied.copied = true;
        return copied;
    } catch (const ECopyError& error) {
        return {.copied = false,
                .step = error.step(),
                .failure = error.failure(),
                .path = error.path(),
                .reason = error.reason()};
    }
}

// The copy as an ordinary user: root may read and write any file, so that
// permissions only refuse when a child process has given that up.
std::optional<Outcome> copyAsUser(const std::filesystem::path& source, const std::filesystem::path& target) {
    // Without root's rights, permissions already apply to this process and no child is needed.
    if (::geteuid() != 0) return tryCopy(source, target);
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The group has to change first: once the user id is given up, the process may no longer
        // change its group. _exit ends the child without running the exit handlers or flushing the
        // output buffers it inherited from the test program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const std::string text = tryCopy(source, target).encode();
        const bool written = ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // Reads until end of file, which comes only when every write end is closed. That is why the
    // parent closes its own copy first; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // A child that couldn't change its ids (3) or send its result (4) gives no outcome, so the
    // test reports a copy that didn't run instead of judging an incomplete text.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return Outcome::decode(text);
}

struct FailureRow {
    const char* name;
    // Adds to a folder that holds "box.dat" (0644), "precious.txt", the
    // folder "folder" and the dangling link "dangling".
    std::function<void(const std::filesystem::path&)> prepare;
    const char* source;
    const char* target;
    // Set for the rows in which nothing but a permission stands in the way, as root would pass it.
    bool asUser;
    Step step;
    PathFailure failure;
    // Not always the source or target itself: when the copy can't be started, it is the target's
    // folder, such as "read-only" for "read-only/copy.dat".
    const char* path;  // what the failure names, in the folder
    const char* reason;
};

// Each failure names its step, the file it concerns and the reason, typed
// and in the system's words; nothing is left of the copy and no file
// changes.
TEST(FileCopy, EachFailureSaysWhichStepAndWhy) {
    const auto none = [](const std::filesystem::path&) {};
    // A name that is already taken belongs to NameCopy, a step apart from StartCopy. A dangling
    // link counts as taken too, although nothing exists where it points.
    const FailureRow rows[] = {
        {"target folder missing", none, "box.dat", "no such folder/copy.dat", false, Step::StartCopy,
         PathFailure::NotFound, "no such folder", "No such file or directory."},
        {"target folder not writable",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "read-only");
             ::chmod((dir / "read-only").c_str(), 0555);
         },
         "box.dat", "read-only/copy.dat", true, Step::StartCopy, PathFailure::Denied, "read-only",
         "Permission denied."},
        {"source unreadable",
         [](const std::filesystem::path& dir) {
             testing::writeBytes(dir / "secret.dat", "records");
             ::chmod((dir / "secret.dat").c_str(), 0600);
         },
         "secret.dat", "copy.dat", true, Step::ReadSource, PathFailure::Denied, "secret.dat", "Permission denied."},
        {"source missing", none, "gone.dat", "copy.dat", false, Step::ReadSource, PathFailure::NotFound, "gone.dat",
         "No such file or directory."},
        {"source under a file", none, "box.dat/inner", "copy.dat", false, Step::ReadSource, PathFailure::NotFound,
         "box.dat/inner", "Not a directory."},
        {"source a folder", none, "folder", "copy.dat", false, Step::ReadSource, PathFailure::NotAFile, "folder",
         "Invalid argument."},
        {"source a pipe", [](const std::filesystem::path& dir) { ::mkfifo((dir / "pipe").c_str(), 0644); }, "pipe",
         "copy.dat", false, Step::ReadSource, PathFailure::NotAFile, "pipe", "Invalid argument."},
        {"target exists", none, "box.dat", "precious.txt", false, Step::NameCopy, PathFailure::Exists, "precious.txt",
         "The file exists."},
        {"target the source", none, "box.dat", "box.dat", false, Step::NameCopy, PathFailure::Exists, "box.dat",
         "The file exists."},
        {"target a dangling link", none, "box.dat", "dangling", false, Step::NameCopy, PathFailure::Exists, "dangling",
         "The file exists."},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // An ordinary user must reach into the folder.
        ::chmod(dir.path().c_str(), 0755);
        testing::writeBytes(dir / "box.dat", "records");
        ::chmod((dir / "box.dat").c_str(), 0644);
        testing::writeBytes(dir / "precious.txt", "do not touch");
        std::filesystem::create_directory(dir / "folder");
        std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
        row.prepare(dir.path());
        // Taken after prepare, so that what the row itself adds doesn't count as a leftover.
        const std::set<std::string> before = namesIn(dir.path());

        const std::optional<Outcome> outcome =
            row.asUser ? copyAsUser(dir / row.source, dir / row.target) : tryCopy(dir / row.source, dir / row.target);
        // Must end the test here, as the lines below read the outcome.
        ASSERT_TRUE(outcome) << "the copy as an ordinary user did not run";
        EXPECT_FALSE(outcome->copied);
        EXPECT_EQ(outcome->step, row.step);
        EXPECT_EQ(outcome->failure, row.failure);
        EXPECT_EQ(outcome->path, (dir / row.path).string());
        EXPECT_EQ(outcome->reason, row.reason);

        EXPECT_EQ(namesIn(dir.path()), before);
        // Matters most for the row whose target is the source: truncating the target would have
        // destroyed the records.
        EXPECT_EQ(testing::readByteVector(dir / "box.dat"),
                  std::vector<std::uint8_t>({'r', 'e', 'c', 'o', 'r', 'd', 's'}));
        // "do not touch" has 12 characters; a copy of box.dat over it would leave 7.
        EXPECT_EQ(testing::readByteVector(dir / "precious.txt").size(), 12u);
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
        ::chmod((dir / "read-only").c_str(), 0755);  // so that the folder can be removed
    }
}

}  // namespace
}  // namespace kelvora
