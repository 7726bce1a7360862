// The password prompt on the controlling terminal: its title and prompt,
// no echo while it waits, echo restored on every way out, Ctrl-C as Cancel,
// and a new password asked twice.

#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string Prompt = "password:(Max length:16)";
const std::string Again = "Input password again:";

TEST(TerminalPrompt, AsksWithoutEchoAndRestoresTheTerminal) {
    // One run of the program at a terminal: its arguments, the prompts with the keys typed at
    // each, and what must hold afterwards.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string title;
        std::vector<TerminalStep> steps;
        int exitCode;
        // Names in the work folder after the run, compared as a whole list, so an extra file, a
        // missing file or a different order fails the row.
        Names after;
        std::string message;  // on the screen, when not empty
    };
    const TerminalStep typed{Prompt, "tty-secret\n"};
    const TerminalStep again{Again, "tty-secret\n"};
    const std::string notSame = "kelvora-cli: error: not same!";
    // Exit code 0 goes with a new output file, 2 with a refused entry, 3 with a wrong password and
    // 130 with Ctrl-C, which is the shell convention of 128 plus signal number 2. The too-long row
    // types 17 characters against the maximum of 16. After every run that fails, the folder must
    // hold just a.txt and b.kvr.
    const std::vector<Row> rows = {
        {"lock", {"lock", "a.txt"}, "Plase set a password", {typed, again}, 0, {"a.kvr", "a.txt", "b.kvr"}, ""},
        {"self-unlock",
         {"self-unlock", "a.txt"},
         "Plase set a password",
         {typed, again},
         0,
         {"a.run", "a.txt", "b.kvr"},
         ""},
        // A typo in either entry must not lock the file under a password
        // nobody knows: the run stops before writing anything.
        {"lock, the entries differ",
         {"lock", "a.txt"},
         "Plase set a password",
         {typed, {Again, "tty-secreT\n"}},
         2,
         {"a.txt", "b.kvr"},
         notSame},
        {"self-unlock, the entries differ",
         {"self-unlock", "a.txt"},
         "Plase set a password",
         {typed, {Again, "\n"}},
         2,
         {"a.txt", "b.kvr"},
         notSame},
        {"lock, too long, refused before asking again",
         {"lock", "a.txt"},
         "Plase set a password",
         {{Prompt, std::string(17, 'p') + "\n"}},
         2,
         {"a.txt", "b.kvr"},
         "Invoid Length"},
        {"unlock, wrong password, asked once",
         {"unlock", "b.kvr"},
         "Plase input file's password",
         {{Prompt, "not-it\n"}},
         3,
         {"a.txt", "b.kvr"},
         ""},
        {"Ctrl-C at the prompt",
         {"lock", "a.txt"},
         "Plase set a password",
         {{Prompt, "\x03"}},
         130,
         {"a.txt", "b.kvr"},
         ""},
        {"Ctrl-C when asked again",
         {"lock", "a.txt"},
         "Plase set a password",
         {typed, {Again, "\x03"}},
         130,
         {"a.txt", "b.kvr"},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliSandbox box;
        box.write("a.txt", "typed on a terminal");
        box.write("b.txt", "b");
        // Locks b.txt under the password and then removes it, so b.kvr is there for the unlock row
        // to try a wrong password on. A b.txt written by that failed unlock would show up in the
        // listing.
        ASSERT_EQ(box.run({"lock", "--password-file", box.passwordFile("tty-secret"), "b.txt"}).exitCode, 0);
        fs::remove(box.work() / "b.txt");

        TerminalRun run = box.runOnTerminal(row.args, row.steps);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.screen;
        // The terminal turns the program's newline into \r\n, and the title has to stand on the
        // line directly above the prompt.
        EXPECT_NE(run.screen.find(row.title + "\r\n" + Prompt), std::string::npos) << run.screen;
        const bool askedAgain = run.screen.find(Again) != std::string::npos;
        // A row with one step ends at the first prompt, so a second question there fails it, just
        // as a missing one does where two steps are listed.
        EXPECT_EQ(askedAgain, row.steps.size() > 1) << run.screen;
        // An empty message is found at position 0, so rows without one pass here.
        EXPECT_NE(run.screen.find(row.message), std::string::npos) << run.screen;
        EXPECT_FALSE(run.echoAtPrompt);
        EXPECT_TRUE(run.echoAfter);
        EXPECT_EQ(run.screen.find("tty-secret"), std::string::npos) << "the password was echoed";
        EXPECT_EQ(box.listing(), row.after);
        EXPECT_EQ(box.leftovers(), Names{});
    }
}

TEST(TerminalPrompt, TheTypedPasswordIsTheOneUsed) {
    CliSandbox box;
    box.write("a.txt", "typed on a terminal");
    TerminalRun lock = box.runOnTerminal({"lock", "a.txt"},
                                         std::vector<TerminalStep>{{Prompt, "tty-secret\n"}, {Again, "tty-secret\n"}});
    ASSERT_EQ(lock.exitCode, 0) << lock.screen;
    // On a terminal the outcome is told; a script sees nothing but errors.
    EXPECT_NE(lock.screen.find("kelvora-cli: wrote " + (box.work() / "a.kvr").string()), std::string::npos)
        << lock.screen;
    // With the source gone, a.txt can only come back out of a.kvr.
    fs::remove(box.work() / "a.txt");
    // The password comes from a file this time, so a typed entry that gained or lost a character
    // on its way into the lock would fail here.
    CliRun unlock = box.run({"unlock", "--password-file", box.passwordFile("tty-secret"), "a.kvr"});
    ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
    EXPECT_EQ(box.read("a.txt"), "typed on a terminal");
}

}  // namespace
}  // namespace kelvora::testing
