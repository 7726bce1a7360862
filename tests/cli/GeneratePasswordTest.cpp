// kelvora-cli generate-password, and the warning about a weak new password
// typed on the terminal.

#include "core/password/PasswordGenerator.h"
#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora::testing {
namespace {

using password::PasswordAlphabet;

// Splits at hyphens, the separator between generated words, so the count is right just while no
// listed word holds a hyphen itself. An empty line gives no words, and a hyphen at the very end
// adds none, because getline then finds nothing left to read.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; std::getline(in, word, '-');)
        words.push_back(word);
    return words;
}

// The binary search needs the word list in ascending order; in an unsorted list it could miss a
// word that is there. An empty vector passes, so the caller checks the number of words separately.
bool allListed(const std::vector<std::string>& words) {
    const auto list = password::wordList();
    return std::ranges::all_of(words, [&](const std::string& word) { return std::ranges::binary_search(list, word); });
}

// True for an empty text as well, which is why the caller compares the length on its own.
bool allInAlphabet(const std::string& text) {
    return std::ranges::all_of(text, [](char c) { return PasswordAlphabet.find(c) != std::string_view::npos; });
}

// Runs the command in a fresh sandbox per row and takes its two output streams apart: the password
// must be the whole of stdout, the strength and any remark about length belong on stderr.
TEST(GeneratePassword, PrintsThePasswordAloneAndItsStrengthOnStderr) {
    struct Row {
        std::vector<std::string> args;
        std::size_t words;   // 0: characters
        std::size_t length;  // characters, when not words
        std::string strength;
    };
    // The totals come from unrounded bits per item: log2(7776) is about 12.925, so six words give
    // 77.5, where six times the printed 12.9 would give 77.4. Likewise 20 characters from 72 give
    // 123.4, not 20 times 6.2. A strength text may stop early, since it is searched for as a part
    // of stderr.
    const std::vector<Row> rows = {
        {{}, 6, 0, "strength: very strong, 77.5 bits (6 words from a list of 7776, 12.9 bits each)"},
        {{"--words", "3"}, 3, 0, "strength: weak, 38.8 bits (3 words from a list of 7776, 12.9 bits each)"},
        {{"--words", "1"}, 1, 0, "strength: very weak, 12.9 bits (1 word from a list of 7776"},
        {{"--chars", "20"}, 0, 20, "strength: very strong, 123.4 bits (20 characters from 72, 6.2 bits each)"},
        {{"--chars", "16"}, 0, 16, "strength: very strong, 98.7 bits (16 characters from 72"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"generate-password"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(args.back());
        CliSandbox box;
        const CliRun run = box.run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Must come before back(), which is undefined on an empty string.
        ASSERT_FALSE(run.out.empty());
        ASSERT_EQ(run.out.back(), '\n');
        // Takes off just the final newline, so a second line of output is still caught by the
        // check that follows.
        const std::string line = run.out.substr(0, run.out.size() - 1);
        ASSERT_EQ(line.find('\n'), std::string::npos) << "one line on stdout: " << run.out;
        if (row.words > 0) {
            const std::vector<std::string> words = wordsOf(line);
            EXPECT_EQ(words.size(), row.words) << line;
            EXPECT_TRUE(allListed(words)) << line;
        } else {
            EXPECT_EQ(line.size(), row.length) << line;
            EXPECT_TRUE(allInAlphabet(line)) << line;
        }
        EXPECT_NE(run.err.find("kelvora-cli: " + row.strength), std::string::npos) << run.err;
        // Told exactly when the password is too long for the classic format:
        // three random words can be 14 bytes or 26.
        EXPECT_EQ(run.err.find("longer than 16 bytes") != std::string::npos, line.size() > 16) << run.err;
        EXPECT_EQ(run.err.find(line), std::string::npos) << "the password is on stdout only";
        EXPECT_EQ(box.listing(), std::vector<std::string>{});
    }
}

// Four characters from 72 allow about 27 million results, so two even draws agree by chance about
// once in 27 million runs; four words make that far rarer still. A much smaller count would make
// this test fail now and then.
TEST(GeneratePassword, TwoRunsDiffer) {
    CliSandbox box;
    for (const char* option : {"--words", "--chars"}) {
        const CliRun first = box.run({"generate-password", option, "4"});
        const CliRun second = box.run({"generate-password", option, "4"});
        ASSERT_EQ(first.exitCode, 0);
        ASSERT_EQ(second.exitCode, 0);
        EXPECT_NE(first.out, second.out);
    }
}

// Bad counts are usage errors with exit code 2, and stdout stays empty so that a script capturing
// it gets no password. The last row pairs two options that work alone, so there it is the
// combination that is refused.
TEST(GeneratePassword, RefusesBadCounts) {
    const std::vector<std::vector<std::string>> rows = {
        {"--words", "0"},    {"--words", "65"}, {"--chars", "0"},
        {"--chars", "1025"}, {"--chars", "x"},  {"--words", "3", "--chars", "10"},
    };
    for (const auto& extra : rows) {
        std::vector<std::string> args = {"generate-password"};
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(extra.back());
        CliSandbox box;
        const CliRun run = box.run(args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("kelvora-cli: error: "), std::string::npos) << run.err;
    }
}

// A weak new password typed on the terminal is taken with a warning that
// names the format; a strong one, or one from a file (a script's), is
// taken silently.
TEST(WeakPasswordWarning, OnlyForWeakPasswordsTypedOnTheTerminal) {
    const std::string classicWarning = "kelvora-cli: warning: this password is weak for the classic format";
    const std::string strongWarning = "kelvora-cli: warning: this password is weak for the Strong format";
    const std::string lockPrompt = "password:(Max length:16)";
    const std::string strongPrompt = "password:(Max length:1024)";
    const std::string again = "Input password again:";
    const std::string boxPrompt = "Input  password:";
    // Random characters that zxcvbn finds no pattern in (about 99 bits).
    const std::string strongClassic = "Vx7#qP2m!Lz9@wR4";
    // The hint is compared just for rows that expect a warning; rows with an empty warning leave
    // it empty too.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string prompt;
        std::string typed;
        std::string warning;  // empty: none
        std::string hint;
    };
    // The hint depends on what can still be improved: a classic lock points to Strong, a Strong
    // lock to a generated password, and the keybox to 16 generated characters, which fit the
    // classic limit where several words may not. The 27-byte passphrase needs the Strong prompt,
    // whose limit is 1024.
    const std::vector<Row> rows = {
        {"lock, weak", {"lock", "a.txt"}, lockPrompt, "letmein1", classicWarning, "give --encryption 2"},
        {"lock, random characters", {"lock", "a.txt"}, lockPrompt, strongClassic, "", ""},
        {"self-unlock, weak", {"self-unlock", "a.txt"}, lockPrompt, "summer", classicWarning, "give --encryption 2"},
        {"lock Strong, weak",
         {"lock", "--encryption", "2", "a.txt"},
         strongPrompt,
         "password123",
         strongWarning,
         "'kelvora-cli generate-password'"},
        {"lock Strong, passphrase",
         {"lock", "--encryption", "2", "a.txt"},
         strongPrompt,
         "gravel-mitten-orbit-lantern",
         "",
         ""},
        {"keybox init, weak",
         {"keybox", "init"},
         boxPrompt,
         "qwerty",
         classicWarning,
         "'kelvora-cli generate-password --chars 16'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliSandbox box;
        box.write("a.txt", "content");
        // The same text answers both prompts, since a new password has to be repeated. Exit code 0
        // is expected for weak rows too: the warning does not stop the command.
        const TerminalRun run = box.runOnTerminal(
            row.args, std::vector<TerminalStep>{{row.prompt, row.typed + "\n"}, {again, row.typed + "\n"}});
        EXPECT_EQ(run.exitCode, 0) << run.screen;
        if (row.warning.empty()) {
            // Searches for the part both warnings share, so a warning for the wrong format is
            // caught as well.
            EXPECT_EQ(run.screen.find("warning: this password is weak"), std::string::npos) << run.screen;
        } else {
            EXPECT_NE(run.screen.find(row.warning), std::string::npos) << run.screen;
            EXPECT_NE(run.screen.find("hint: "), std::string::npos) << run.screen;
            EXPECT_NE(run.screen.find(row.hint), std::string::npos) << run.screen;
        }
    }
    // A password from a file is a script's choice: no warning, and the lock
    // goes on.
    CliSandbox box;
    box.write("a.txt", "content");
    // Uses the weak password of the first row again, so the difference in outcome comes from where
    // the password was read.
    const CliRun fromFile = box.run({"lock", "--password-file", box.passwordFile("letmein1"), "a.txt"});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.err.find("weak"), std::string::npos) << fromFile.err;
}

}  // namespace
}  // namespace kelvora::testing
