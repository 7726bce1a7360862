// kill -9 at random moments while the real programs work: lock (stored and
// compressed), unlock, making a self-unlocking program, its restore,
// changing the key box password, and locking and restoring a folder. After
// every kill the sources are as they were, a file under a final name is
// complete, nothing else is left in the work, target or temporary folders,
// and the key box opens with exactly one of its two passwords, every note
// intact.
//
// Two places more: an unlock into a folder whose file system cannot make
// unnamed files (a FUSE mount: like vfat, exFAT, NFS or SMB it has no
// O_TMPFILE), where a kill may leave a private stand-in that the next run
// there removes; and the Windows program's restore under Wine, of a V1.1 and
// of a Kelvora 2 body.
//
// The moments are random; the seed is printed, and KELVORA_KILL_SEED replays it.

#include "tests/faults/FaultSupport.h"
#include "tests/support/Trees.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <thread>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* Password = "kill-test";
constexpr const char* OtherPassword = "second-pass";
// Kills that must land while the program is still working, per scenario.
constexpr int KillsPerScenario = 18;
constexpr std::size_t DataSize = 8u << 20;

// The data every scenario starts from, and what the programs make of it.
struct References {
    std::string data = [] {
        std::string bytes = noiseContent(DataSize / 2);
        // Half noise, half text, so that compression has work to do.
        for (std::size_t i = 0; bytes.size() < DataSize; ++i)
            bytes += "line " + std::to_string(i) + " of the kill test's data\n";
        bytes.resize(DataSize);
        return bytes;
    }();
    std::string lockedStored;          // data.kvr, Encryption 1, Compression 0
    std::string lockedCompressed;      // data.kvr, Encryption 1, Compression 2
    std::string program;               // data.run, Encryption 1, Compression 2
    std::string windowsProgram;        // data.exe, the same for Windows; empty without the Windows program
    std::string windowsStrongProgram;  // data.exe, Encryption 2 (Kelvora 2), Compression 2, for Windows

    static const References& get() {
        static const References references = [] {
            References r;
            FaultSandbox box;
            writeBytes(box.work() / "data.bin", r.data);
            const std::string password = box.passwordLineFile(Password);
            for (const char* compression : {"0", "2"}) {
                const auto made = box.runToEnd({"lock", "--encryption", "1", "--compression", compression,
                                                "--password-file", password, "data.bin"});
                if (made.exitCode != 0) throw std::runtime_error("lock failed: " + made.err);
                (compression[0] == '0' ? r.lockedStored : r.lockedCompressed) = readBytes(box.work() / "data.kvr");
                fs::remove(box.work() / "data.kvr");
            }
            const auto made = box.runToEnd(
                {"self-unlock", "--encryption", "1", "--compression", "2", "--password-file", password, "data.bin"});
            if (made.exitCode != 0) throw std::runtime_error("self-unlock failed: " + made.err);
            r.program = readBytes(box.work() / "data.run");
            const auto windows = box.runToEnd({"self-unlock", "--for", "windows", "--encryption", "1", "--compression",
                                               "2", "--password-file", password, "data.bin"});
            if (windows.exitCode != 0) return r;
            r.windowsProgram = readBytes(box.work() / "data.exe");
            fs::remove(box.work() / "data.exe");
            const auto strong = box.runToEnd({"self-unlock", "--for", "windows", "--encryption", "2", "--compression",
                                              "2", "--password-file", password, "data.bin"});
            if (strong.exitCode != 0)
                throw std::runtime_error("self-unlock --for windows --encryption 2 failed: " + strong.err);
            r.windowsStrongProgram = readBytes(box.work() / "data.exe");
            return r;
        }();
        return references;
    }
};

// Where the program runs.
enum class Place {
    Local,
    WithoutUnnamedFiles,  // work/ on a file system without O_TMPFILE
    UnderWine             // the Windows program
};

struct Scenario {
    std::string name;
    // The file placed in work/ before every trial, never to change, and the
    // output, by path relative to the sandbox root, with its complete
    // content; both empty for the key box.
    std::string source;
    std::string References::*sourceBytes;
    std::string output;
    std::string References::*outputBytes;
    std::function<std::vector<std::string>(const FaultSandbox&)> arguments;
    bool runsProgram = false;  // the command is work/data.run, not kelvora-cli
    bool keyBox = false;
    Place place = Place::Local;

    std::map<std::string, std::string> sources() const {
        if (source.empty()) return {};
        return {{source, References::get().*sourceBytes}};
    }
    std::map<std::string, std::string> outputs() const {
        if (output.empty()) return {};
        return {{output, References::get().*outputBytes}};
    }
    std::filesystem::path program(const FaultSandbox& box) const {
        if (place == Place::UnderWine) return wineSetting("WINE");
        return runsProgram ? box.work() / "data.run" : std::filesystem::path();
    }

    // Wine's settings, from the test run (tests/windows makes its prefix).
    static std::string wineSetting(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "";
    }
};

// Windows' name for a Linux path: Wine maps / to Z:.
std::string windowsPath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// What Wine needs beside the sandbox's environment: the prefix the Windows
// tests made, quiet, no window, and its server's socket outside the
// sandbox's TMPDIR (which must stay empty).
std::vector<std::pair<std::string, std::string>> wineEnvironment() {
    const std::string folder = Scenario::wineSetting("WINE_DIR");
    return {{"WINEPREFIX", folder + "/prefix"},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"TMPDIR", folder + "/kill-tmp"},
            {"DISPLAY", ""}};
}

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

std::vector<std::string> lockArgs(const FaultSandbox& box, const char* command, const char* compression) {
    return {
        command,   "--encryption", "1", "--compression", compression, "--password-file", box.passwordLineFile(Password),
        "data.bin"};
}

const Scenario Scenarios[] = {
    {"LockStored", "data.bin", &References::data, "work/data.kvr", &References::lockedStored,
     [](const FaultSandbox& box) { return lockArgs(box, "lock", "0"); }},
    {"LockCompressed", "data.bin", &References::data, "work/data.kvr", &References::lockedCompressed,
     [](const FaultSandbox& box) { return lockArgs(box, "lock", "2"); }},
    {"Unlock", "data.kvr", &References::lockedCompressed, "work/data.bin", &References::data,
     [](const FaultSandbox& box) {
         return std::vector<std::string>{"unlock", "--password-file", box.passwordLineFile(Password), "data.kvr"};
     }},
    {"SelfUnlockBuild", "data.bin", &References::data, "work/data.run", &References::program,
     [](const FaultSandbox& box) { return lockArgs(box, "self-unlock", "2"); }},
    {"RunRestore", "data.run", &References::program, "target/data.bin", &References::data,
     [](const FaultSandbox& box) {
         return std::vector<std::string>{"--to", box.target().string(), "--password-file",
                                         box.passwordLineFile(Password)};
     },
     true},
    {"KeyboxPasswd", "", nullptr, "", nullptr, nullptr, false, true},
    {"UnlockWithoutUnnamedFiles", "data.kvr", &References::lockedCompressed, "work/data.bin", &References::data,
     [](const FaultSandbox& box) {
         return std::vector<std::string>{"unlock", "--password-file", box.passwordLineFile(Password), "data.kvr"};
     },
     false, false, Place::WithoutUnnamedFiles},
    {"WindowsRestore", "data.exe", &References::windowsProgram, "target/data.bin", &References::data,
     [](const FaultSandbox& box) {
         return std::vector<std::string>{(box.work() / "data.exe").string(), "--to", windowsPath(box.target()),
                                         "--password-file", windowsPath(box.passwordLineFile(Password))};
     },
     false, false, Place::UnderWine},
    {"WindowsRestoreStrong", "data.exe", &References::windowsStrongProgram, "target/data.bin", &References::data,
     [](const FaultSandbox& box) {
         return std::vector<std::string>{(box.work() / "data.exe").string(), "--to", windowsPath(box.target()),
                                         "--password-file", windowsPath(box.passwordLineFile(Password))};
     },
     false, false, Place::UnderWine},
};

class KillTest : public ::testing::TestWithParam<Scenario> {};

// A run that ended by itself ended well: exit 0. Under Wine the loader
// now and then trips over its own assertion as the process exits, after
// the program's work is done (exit 127, "Inconsistency detected by ld.so");
// what is on disk is checked either way.
bool endedWell(const CliRun& run, Place place) {
    if (run.exitCode == 0) return true;
    return place == Place::UnderWine && run.exitCode == 127 &&
           run.err.find("Inconsistency detected by ld.so") != std::string::npos;
}

// Under Wine a run that follows a kill can end with 1 and not a word on
// either output (seen once in about a hundred runs of the Kelvora 2 program,
// whose every failure says why). Wine's, not the program's: the next run
// must then restore in full, and a second such run in one scenario fails.
bool silentWineFailure(const CliRun& run, Place place) {
    return place == Place::UnderWine && run.exitCode == 1 && run.out.empty() && run.err.empty();
}

// A stand-in for an output where unnamed files cannot be made:
// ".NAME.XXXXXX.part".
bool isStandIn(const std::string& name) {
    return name.size() > 13 && name.front() == '.' && name.ends_with(".part");
}

// The Windows program's temporary output, "kvrXXXX.tmp": the system deletes
// it when the program dies, except when the kill falls between creating and
// marking it, or between unmarking and renaming it; the next run removes it.
bool isWindowsTemporary(const std::string& name) {
    return name.starts_with("kvr") && name.ends_with(".tmp");
}

// Everything in `folder` that is neither an expected source nor a complete
// output, described for the failure message. Where a kill may leave
// stand-ins, they must be private to their owner.
enum class Leftovers { None, StandIns, WindowsTemporaries };

void expectOnlyKnownFiles(const fs::path& folder, const std::string& relative,
                          const std::map<std::string, std::string>& sources,
                          const std::map<std::string, std::string>& outputs, const FaultSandbox& box,
                          Leftovers allowed = Leftovers::None) {
    for (const std::string& name : listing(folder)) {
        if (sources.count(name) != 0) continue;
        if (allowed == Leftovers::StandIns && isStandIn(name)) {
            EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << "a stand-in others can read: " << (folder / name);
            continue;
        }
        if (allowed == Leftovers::WindowsTemporaries && isWindowsTemporary(name)) {
            // Never a partial output: the pending delete covers all of those.
            const std::string bytes = readBytes(folder / name);
            const bool whole = std::any_of(outputs.begin(), outputs.end(),
                                           [&bytes](const auto& output) { return output.second == bytes; });
            EXPECT_TRUE(bytes.empty() || whole)
                << "a partial temporary output was left: " << (folder / name) << " (" << bytes.size() << " bytes)";
            continue;
        }
        const auto output = outputs.find(relative + name);
        if (output == outputs.end()) {
            ADD_FAILURE() << "left behind: " << (folder / name);
            continue;
        }
        EXPECT_TRUE(readBytes(box.root() / output->first) == output->second)
            << output->first << " exists under its final name but is not complete ("
            << fs::file_size(box.root() / output->first) << " of " << output->second.size() << " bytes)";
    }
}

TEST_P(KillTest, LeavesSourcesAndCompleteOutputsOnly) {
    const Scenario& scenario = GetParam();
    unsigned seed = std::random_device{}();
    if (const char* fixed = std::getenv("KELVORA_KILL_SEED"))
        seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    SCOPED_TRACE("KELVORA_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    FaultSandbox box;
    std::optional<FuseBindMount> mount;
    std::optional<WineServer> wine;
    if (scenario.place == Place::WithoutUnnamedFiles) {
        mount.emplace(box.root() / "work-on-disk", box.work());
        if (!mount->mounted()) GTEST_SKIP() << "no FUSE mount here (" << mount->why() << ")";
    }
    if (scenario.place == Place::UnderWine) {
        // Run by the windows_kill_restore test, which brings Wine's prefix.
        if (Scenario::wineSetting("WINE_DIR").empty()) GTEST_SKIP() << "run by windows_kill_restore";
        if (References::get().windowsProgram.empty()) GTEST_SKIP() << "built without the Windows program";
        wine.emplace(Scenario::wineSetting("WINESERVER"), wineEnvironment());
    }
    const auto environment =
        scenario.place == Place::UnderWine ? wineEnvironment() : std::vector<std::pair<std::string, std::string>>{};
    const auto sources = scenario.sources();
    const auto outputs = scenario.outputs();
    for (const auto& [name, bytes] : sources)
        writeBytes(box.work() / name, bytes);
    if (sources.count("data.run") != 0) fs::permissions(box.work() / "data.run", fs::perms::owner_all);

    // The key box: many notes, so that re-encrypting them takes a while.
    const Notes notes = makeNotes(20000);
    std::string current = Password, next = OtherPassword;
    if (scenario.keyBox) writeKeyBox(box.work() / "box.dat", current, notes);
    auto arguments = [&] {
        if (!scenario.keyBox) return scenario.arguments(box);
        return std::vector<std::string>{"keybox",
                                        "--file",
                                        "box.dat",
                                        "--password-file",
                                        box.passwordLineFile(current),
                                        "passwd",
                                        "--new-password-file",
                                        box.passwordLineFile(next)};
    };

    auto removeOutputs = [&] {
        for (const auto& [path, bytes] : outputs)
            fs::remove(box.root() / path);
    };
    auto check = [&] {
        for (const auto& [name, bytes] : sources)
            EXPECT_TRUE(readBytes(box.work() / name) == bytes) << name << " changed";
        auto known = sources;
        if (scenario.keyBox) known["box.dat"];  // checked below: it may change, but only as a whole
        expectOnlyKnownFiles(box.work(), "work/", known, outputs, box,
                             scenario.place == Place::WithoutUnnamedFiles ? Leftovers::StandIns : Leftovers::None);
        expectOnlyKnownFiles(box.target(), "target/", {}, outputs, box,
                             scenario.place == Place::UnderWine ? Leftovers::WindowsTemporaries : Leftovers::None);
        EXPECT_EQ(listing(box.tmp()), std::vector<std::string>{}) << "left in TMPDIR";
        EXPECT_EQ(listing(box.settingTmp()), std::vector<std::string>{}) << "left in the temporary folder";
        if (scenario.keyBox) {
            EXPECT_EQ(listing(box.work()), std::vector<std::string>{"box.dat"});
            Notes withCurrent, withNext;
            const bool opensCurrent = keyBoxOpens(box.work() / "box.dat", current, &withCurrent);
            const bool opensNext = keyBoxOpens(box.work() / "box.dat", next, &withNext);
            EXPECT_NE(opensCurrent, opensNext) << "the key box must open with exactly one password";
            EXPECT_TRUE((opensCurrent ? withCurrent : withNext) == notes) << "key box notes changed";
            if (opensNext) std::swap(current, next);
        }
    };

    // Runs to the end: the outputs they make are the complete ones, and the
    // shortest run sets the range the kills are spread over (the first run
    // meets cold caches and can take many times as long as the rest).
    auto length = Clock::duration::max();
    for (int round = 0; round < 3; ++round) {
        const auto started = Clock::now();
        const auto whole = box.finish(box.start(arguments(), scenario.program(box), environment));
        length = std::min(length, Clock::now() - started);
        ASSERT_TRUE(endedWell(whole, scenario.place)) << whole.exitCode << ": " << whole.err;
        check();
        removeOutputs();
    }
    std::cout << "[ kill     ] " << scenario.name << ": a whole run takes "
              << std::chrono::duration_cast<std::chrono::milliseconds>(length).count() << " ms\n";

    // A run that ends before its kill says the timed runs overstated the
    // length (a busy machine, other tests beside this one): the range then
    // shrinks by a quarter, so that the kills still land mid-work.
    int landed = 0, finished = 0, silent = 0;
    long standInsSeen = 0, temporariesSeen = 0;
    const auto windowsTemporaries = [&box] {
        const auto left = listing(box.target());
        return std::count_if(left.begin(), left.end(), isWindowsTemporary);
    };
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(length).count();
    while (landed < KillsPerScenario && !HasFailure()) {
        ASSERT_LT(finished, 4 * KillsPerScenario) << "the program finishes before the kills land";
        const pid_t child = box.start(arguments(), scenario.program(box), environment);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % std::max<std::int64_t>(micros, 1)));
        // The whole process group: the program, and whatever it started.
        ::kill(-child, SIGKILL);
        const auto result = box.finish(child);
        // Wine's server closes a killed program's files after the kill:
        // what it deletes then goes a moment later.
        if (wine) wine->settle(box.target());
        if (result.exitCode == 128 + SIGKILL) {
            ++landed;
        } else if (silentWineFailure(result, scenario.place) && silent == 0) {
            ++silent;
            std::cout << "[ kill     ] " << scenario.name << ": Wine ended a run with 1 and no message\n";
        } else {
            ++finished;
            micros = micros * 3 / 4;
            EXPECT_TRUE(endedWell(result, scenario.place)) << result.exitCode << ": " << result.err;
        }
        SCOPED_TRACE("trial " + std::to_string(landed + finished));
        const auto names = listing(box.work());
        standInsSeen += std::count_if(names.begin(), names.end(), isStandIn);
        temporariesSeen += windowsTemporaries();
        check();
        removeOutputs();
    }
    std::cout << "[ kill     ] " << scenario.name << ": " << landed << " kills landed mid-work, " << finished
              << " runs ended first";
    if (scenario.place == Place::UnderWine) std::cout << ", " << temporariesSeen << " temporary outputs left";
    std::cout << "\n";

    if (scenario.place == Place::WithoutUnnamedFiles) {
        // The next run in the folder removes what the kills left, once
        // its writer is surely gone (a second without change).
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto nextRun = box.runToEnd(arguments());
        EXPECT_EQ(nextRun.exitCode, 0) << nextRun.err;
        removeOutputs();
        const auto left = listing(box.work());
        EXPECT_EQ(std::count_if(left.begin(), left.end(), isStandIn), 0) << "the next run left the stand-ins";
        // The kills met the stand-in path, which this scenario is about.
        EXPECT_GT(standInsSeen, 0) << "no kill left a stand-in: were unnamed files made after all?";
    }
    if (scenario.place == Place::UnderWine && (temporariesSeen > 0 || silent > 0)) {
        // Each run removes what killed ones left; one more shows it, and
        // that the program restores in full after a run Wine ended.
        const auto nextRun = box.finish(box.start(arguments(), scenario.program(box), environment));
        EXPECT_TRUE(endedWell(nextRun, scenario.place)) << nextRun.exitCode << ": " << nextRun.err;
        removeOutputs();
        EXPECT_EQ(windowsTemporaries(), 0) << "the next run left the temporary outputs of killed runs";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, KillTest, ::testing::ValuesIn(Scenarios),
                         [](const auto& param) { return param.param.name; });

// The strong key box: kill -9 while `keybox add` saves a box of many notes.
// Its key derivation is made cheap (the box's own costs), so that most of a
// run is the save: reading, sealing and replacing the whole box. After every
// kill the box opens with its password and holds either the notes it had or
// those and the new one, and nothing else is left beside it.
TEST(StrongKeyBoxKillTest, AnAddLeavesTheOldBoxOrTheNewOneWhole) {
    unsigned seed = std::random_device{}();
    if (const char* fixed = std::getenv("KELVORA_KILL_SEED"))
        seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    SCOPED_TRACE("KELVORA_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    FaultSandbox box;
    Notes expected = makeNotes(20000);
    writeStrongKeyBox(box.work() / "box.dat", Password, expected);
    const std::string password = box.passwordLineFile(Password);
    int added = 0;
    const auto add = [&] {
        return box.start(
            {"keybox", "--file", "box.dat", "--password-file", password, "add", "extra-" + std::to_string(added)});
    };
    const auto check = [&] {
        EXPECT_EQ(listing(box.work()), std::vector<std::string>{"box.dat"}) << "left beside the box";
        EXPECT_EQ(listing(box.tmp()), std::vector<std::string>{}) << "left in TMPDIR";
        Notes notes;
        ASSERT_TRUE(strongKeyBoxOpens(box.work() / "box.dat", Password, &notes));
        const std::string name = "extra-" + std::to_string(added);
        if (notes.count(name) != 0) {
            expected[name] = "";
            ++added;
        }
        EXPECT_TRUE(notes == expected) << "the box holds " << notes.size() << " notes, not " << expected.size();
    };

    auto length = Clock::duration::max();
    for (int round = 0; round < 3; ++round) {
        const auto started = Clock::now();
        const auto whole = box.finish(add());
        length = std::min(length, Clock::now() - started);
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        check();
    }
    int landed = 0, finished = 0;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(length).count();
    while (landed < KillsPerScenario && !HasFailure()) {
        ASSERT_LT(finished, 4 * KillsPerScenario) << "the program finishes before the kills land";
        const pid_t child = add();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % std::max<std::int64_t>(micros, 1)));
        ::kill(-child, SIGKILL);
        const auto result = box.finish(child);
        if (result.exitCode == 128 + SIGKILL) {
            ++landed;
        } else {
            ++finished;
            micros = micros * 3 / 4;
            EXPECT_EQ(result.exitCode, 0) << result.err;
        }
        SCOPED_TRACE("trial " + std::to_string(landed + finished));
        check();
    }
    std::cout << "[ kill     ] StrongKeyboxAdd: " << landed << " kills landed mid-work, " << finished
              << " runs ended first, " << added << " notes added\n";
}

// Folders: kill -9 while a folder is locked or restored. A lock leaves the
// folder as it was and either no Docs.kvr or a complete one; a restore
// leaves no tree under the name Docs unless it is complete, and its staging
// folder (it has no name a user would take for the folder) is gone once the
// next run has been there.
class FolderKillTest : public ::testing::TestWithParam<bool> {};

TEST_P(FolderKillTest, LeavesNoPartialTreeAndNoPlaintextAfterTheNextRun) {
    const bool unlocking = GetParam();
    unsigned seed = std::random_device{}();
    if (const char* fixed = std::getenv("KELVORA_KILL_SEED"))
        seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    SCOPED_TRACE("KELVORA_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    FaultSandbox box;
    const fs::path docs = box.work() / "Docs";
    const fs::path locked = box.work() / "Docs.kvr";
    makeTree(docs, {.files = 400, .sparseSize = 8u << 20, .special = false});
    const TreeDescription tree = describeTree(docs);
    const std::string password = box.passwordLineFile(Password);
    const std::vector<std::string> lock = {"lock", "--folders",       "--encryption", "1",   "--compression",
                                           "2",    "--password-file", password,       "Docs"};
    const std::vector<std::string> unlock = {"unlock", "--password-file", password, "Docs.kvr"};
    ASSERT_EQ(box.runToEnd(lock).exitCode, 0);
    const std::string lockedBytes = readBytes(locked);
    if (unlocking) {
        makeWritable(docs);
        fs::remove_all(docs);
    } else {
        fs::remove(locked);
    }

    const auto stagingIn = [](const fs::path& folder) {
        std::vector<std::string> found;
        for (const std::string& name : listing(folder))
            if (name.rfind(".kelvora-restore-", 0) == 0) found.push_back(name);
        return found;
    };
    // What a kill may leave: complete outputs only, and a restore's staging.
    const auto checkAfterKill = [&] {
        EXPECT_EQ(listing(box.tmp()), std::vector<std::string>{}) << "left in TMPDIR";
        EXPECT_EQ(listing(box.settingTmp()), std::vector<std::string>{}) << "left in the temporary folder";
        for (const std::string& name : stagingIn(box.work())) {
            const fs::perms open =
                fs::status(box.work() / name).permissions() & (fs::perms::group_all | fs::perms::others_all);
            EXPECT_EQ(open, fs::perms::none) << name << " is open to others while it waits";
        }
        if (fs::exists(docs)) {
            EXPECT_TRUE(describeTree(docs) == tree) << "Docs exists but is not complete";
        }
        if (!unlocking && fs::exists(locked)) {
            EXPECT_TRUE(readBytes(locked) == lockedBytes) << "Docs.kvr is partial";
        }
        for (const std::string& name : listing(box.work())) {
            if (name == "Docs" || name == "Docs.kvr" || (unlocking && name.rfind(".kelvora-restore-", 0) == 0))
                continue;
            ADD_FAILURE() << "left behind: " << name;
        }
    };
    // After the next run there: the outputs and nothing else.
    const auto checkAfterNextRun = [&] {
        // A complete output of the killed run (checked already) makes way.
        if (unlocking && fs::exists(docs)) {
            makeWritable(docs);
            fs::remove_all(docs);
        }
        if (!unlocking) fs::remove(locked);
        const auto next = box.runToEnd(unlocking ? unlock : lock);
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(stagingIn(box.work()), std::vector<std::string>{}) << "a killed run's staging is still there";
        EXPECT_EQ(listing(box.work()), (std::vector<std::string>{"Docs", "Docs.kvr"}));
        EXPECT_TRUE(describeTree(docs) == tree);
        EXPECT_TRUE(readBytes(locked) == lockedBytes);
        if (unlocking) {
            makeWritable(docs);
            fs::remove_all(docs);
        } else {
            fs::remove(locked);
        }
    };

    auto length = Clock::duration::max();
    for (int round = 0; round < 2; ++round) {
        const auto started = Clock::now();
        ASSERT_EQ(box.runToEnd(unlocking ? unlock : lock).exitCode, 0);
        length = std::min(length, Clock::now() - started);
        checkAfterKill();
        if (unlocking) {
            makeWritable(docs);
            fs::remove_all(docs);
        } else {
            fs::remove(locked);
        }
    }
    int landed = 0, finished = 0;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(length).count();
    while (landed < KillsPerScenario / 2 && !HasFailure()) {
        ASSERT_LT(finished, 2 * KillsPerScenario) << "the program finishes before the kills land";
        const pid_t child = box.start(unlocking ? unlock : lock);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % std::max<std::int64_t>(micros, 1)));
        ::kill(child, SIGKILL);
        const auto result = box.finish(child);
        if (result.exitCode == 128 + SIGKILL) {
            ++landed;
        } else {
            ++finished;
            micros = micros * 3 / 4;
        }
        SCOPED_TRACE("trial " + std::to_string(landed + finished));
        checkAfterKill();
        checkAfterNextRun();
    }
    std::cout << "[ kill     ] " << (unlocking ? "UnlockFolder" : "LockFolder") << ": " << landed
              << " kills landed mid-work, " << finished << " runs ended first\n";
    makeWritable(box.root());
}

INSTANTIATE_TEST_SUITE_P(Programs, FolderKillTest, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "UnlockFolder" : "LockFolder"; });

}  // namespace
}  // namespace kelvora::testing
