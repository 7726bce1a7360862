// A full disk in the middle of the work: lock, unlock, making a
// self-unlocking program, its restore, a folder's lock and restore, locking
// standard input, and key box changes on a small file system. Each must fail with a non-zero exit, say "No space left
// on device", leave no partial file, and keep its sources as they were.
//
// The small file system is a tmpfs, or an ext2 image on a loop device where
// tmpfs cannot be mounted; both need the right to mount (CI runs as root).

#include "tests/faults/FaultSupport.h"
#include "tests/support/Trees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Password = "disk-full";
constexpr const char* NoSpace = "No space left on device";

// A file system of `bytes` mounted over an empty folder until destroyed.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& folder, std::size_t bytes, const fs::path& imageFolder) : folder_(folder) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("kelvora-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted_ = true;
            return;
        }
        why_ = std::string("tmpfs: ") + std::strerror(errno);
        // A loop file system: an ext2 image with 4 KiB blocks and no reserve.
        image_ = imageFolder / (folder.filename().string() + ".img");
        fs::resize_file((writeBytes(image_, ""), image_), bytes);
        const std::string make = "mkfs.ext2 -q -F -b 4096 -m 0 '" + image_.string() +
                                 "' >/dev/null 2>&1 && mount -o loop '" + image_.string() + "' '" + folder.string() +
                                 "' >/dev/null 2>&1";
        if (std::system(make.c_str()) == 0) {
            mounted_ = true;
            std::error_code ignored;
            fs::remove(folder / "lost+found", ignored);
            return;
        }
        why_ += "; loop file system: mkfs.ext2 or mount -o loop refused";
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        std::error_code ignored;
        if (!image_.empty()) fs::remove(image_, ignored);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path folder_, image_;
    bool mounted_ = false;
    std::string why_;
};

// Writes a file until the file system is full.
void fill(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

struct DiskCase {
    std::string name;
    // Which folder of the sandbox gets the small file system, and its size.
    std::string smallFolder;
    std::size_t smallBytes;
    // Puts the sources in place (the small file system is mounted by then).
    std::function<void(FaultSandbox&)> setUp;
    std::function<std::vector<std::string>(FaultSandbox&)> arguments;
    bool runsProgram = false;  // the command is work/data.run, not kelvora-cli
    bool viaShell = false;     // the arguments are bash's: a pipeline
};

void PrintTo(const DiskCase& c, std::ostream* out) {
    *out << c.name;
}

// 3 MiB that do not compress: no output of them fits beside them in 4 MiB.
const std::string& data() {
    static const std::string bytes = noiseContent(3u << 20);
    return bytes;
}

// A locked file and a self-unlocking program of data(), made on a roomy disk.
const std::string& madeElsewhere(const std::string& command) {
    static std::map<std::string, std::string> made;
    auto& bytes = made[command];
    if (bytes.empty()) {
        FaultSandbox box;
        writeBytes(box.work() / "data.bin", data());
        const auto run = box.runToEnd({command, "--encryption", "1", "--compression", "2", "--password-file",
                                       box.passwordLineFile(Password), "data.bin"});
        if (run.exitCode != 0) throw std::runtime_error(command + " failed: " + run.err);
        bytes = readBytes(box.work() / (command == "lock" ? "data.kvr" : "data.run"));
    }
    return bytes;
}

std::vector<std::string> lockArgs(FaultSandbox& box, const char* command, const char* compression) {
    return {
        command,   "--encryption", "1", "--compression", compression, "--password-file", box.passwordLineFile(Password),
        "data.bin"};
}

// A folder of 3 MiB that does not compress.
void putFolder(FaultSandbox& box) {
    fs::create_directories(box.work() / "Docs/sub");
    writeBytes(box.work() / "Docs/a.bin", data().substr(0, 1u << 20));
    writeBytes(box.work() / "Docs/sub/b.bin", data().substr(1u << 20));
}

// The locked file of that folder, made on a roomy disk.
const std::string& lockedFolder() {
    static const std::string bytes = [] {
        FaultSandbox box;
        putFolder(box);
        const auto run = box.runToEnd({"lock", "--folders", "--encryption", "1", "--compression", "2",
                                       "--password-file", box.passwordLineFile(Password), "Docs"});
        if (run.exitCode != 0) throw std::runtime_error("lock --folders failed: " + run.err);
        return readBytes(box.work() / "Docs.kvr");
    }();
    return bytes;
}

// A key box of 11 notes: 12 records, 3948 bytes, so its 4 KiB block has no
// room for another record.
void putKeyBox(FaultSandbox& box) {
    writeKeyBox(box.work() / "box.dat", Password, makeNotes(11));
    fill(box.work() / "filler");
}

// The same notes in a strong key box: a save writes a whole new file, which
// the full disk has no room for.
void putStrongKeyBox(FaultSandbox& box) {
    writeStrongKeyBox(box.work() / "box.dat", Password, makeNotes(11));
    fill(box.work() / "filler");
}

std::vector<std::string> keyboxArgs(FaultSandbox& box, std::vector<std::string> command) {
    std::vector<std::string> args{"keybox", "--file", "box.dat", "--password-file", box.passwordLineFile(Password)};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

const DiskCase Cases[] = {
    {"LockStored", "work", 4u << 20, [](FaultSandbox& box) { writeBytes(box.work() / "data.bin", data()); },
     [](FaultSandbox& box) { return lockArgs(box, "lock", "0"); }},
    {"LockCompressedOutput", "work", 4u << 20, [](FaultSandbox& box) { writeBytes(box.work() / "data.bin", data()); },
     [](FaultSandbox& box) { return lockArgs(box, "lock", "2"); }},
    // A compressed lock writes no intermediate any more: a full temporary
    // folder cannot stop it, so it has no row here.
    {"Unlock", "work", 4u << 20, [](FaultSandbox& box) { writeBytes(box.work() / "data.kvr", madeElsewhere("lock")); },
     [](FaultSandbox& box) {
         return std::vector<std::string>{"unlock", "--password-file", box.passwordLineFile(Password), "data.kvr"};
     }},
    {"SelfUnlockBuild", "work", 4u << 20, [](FaultSandbox& box) { writeBytes(box.work() / "data.bin", data()); },
     [](FaultSandbox& box) { return lockArgs(box, "self-unlock", "2"); }},
    {"RunRestore", "target", 1u << 20,
     [](FaultSandbox& box) {
         writeBytes(box.work() / "data.run", madeElsewhere("self-unlock"));
         fs::permissions(box.work() / "data.run", fs::perms::owner_all);
     },
     [](FaultSandbox& box) {
         return std::vector<std::string>{"--to", box.target().string(), "--password-file",
                                         box.passwordLineFile(Password)};
     },
     true},
    {"LockFolder", "work", 4u << 20, putFolder,
     [](FaultSandbox& box) {
         return std::vector<std::string>{
             "lock", "--folders", "--compression", "2", "--password-file", box.passwordLineFile(Password), "Docs"};
     }},
    {"UnlockFolder", "work", 4u << 20, [](FaultSandbox& box) { writeBytes(box.work() / "Docs.kvr", lockedFolder()); },
     [](FaultSandbox& box) {
         return std::vector<std::string>{"unlock", "--password-file", box.passwordLineFile(Password), "Docs.kvr"};
     }},
    {"LockStandardInput", "work", 4u << 20, [](FaultSandbox& box) { writeBytes(box.work() / "data.bin", data()); },
     [](FaultSandbox& box) {
         return std::vector<std::string>{"-c", "exec \"$0\" lock -o data.kvr --password-file \"$1\" - < data.bin",
                                         KELVORA_CLI_PATH, box.passwordLineFile(Password)};
     },
     false, true},
    {"KeyboxAdd", "work", 1u << 20, putKeyBox,
     [](FaultSandbox& box) {
         return keyboxArgs(box, {"add", "new note"});
     }},
    {"KeyboxPasswd", "work", 1u << 20, putKeyBox,
     [](FaultSandbox& box) {
         return keyboxArgs(box, {"passwd", "--new-password-file", box.passwordLineFile("a new one")});
     }},
    {"StrongKeyboxAdd", "work", 1u << 20, putStrongKeyBox,
     [](FaultSandbox& box) {
         return keyboxArgs(box, {"add", "new note"});
     }},
    {"StrongKeyboxInit", "work", 1u << 20, [](FaultSandbox& box) { fill(box.work() / "filler"); },
     [](FaultSandbox& box) {
         return std::vector<std::string>{
             "keybox", "--file", "new.dat", "--password-file", box.passwordLineFile(Password), "init", "--strong"};
     }},
    {"KeyboxInit", "work", 1u << 20, [](FaultSandbox& box) { fill(box.work() / "filler"); },
     [](FaultSandbox& box) {
         return std::vector<std::string>{
             "keybox", "--file", "new.dat", "--password-file", box.passwordLineFile(Password), "init"};
     }},
};

class FullDiskTest : public ::testing::TestWithParam<DiskCase> {};

// Every file of every folder of the sandbox, with its content; a folder's
// whole tree as its description.
std::map<std::string, std::string> snapshot(const FaultSandbox& box) {
    std::map<std::string, std::string> files;
    for (const fs::path& folder : {box.work(), box.target(), box.tmp(), box.settingTmp()}) {
        for (const std::string& name : listing(folder)) {
            const fs::path path = folder / name;
            std::string& content = files[fs::relative(path, box.root()).string()];
            if (!fs::is_directory(fs::symlink_status(path))) {
                content = readBytes(path);
                continue;
            }
            for (const auto& [item, line] : describeTree(path))
                content += item + ": " + line + "\n";
        }
    }
    return files;
}

TEST_P(FullDiskTest, FailsSayingWhyAndLeavesNothingPartial) {
    const DiskCase& c = GetParam();
    FaultSandbox box;
    SmallFileSystem small(box.root() / c.smallFolder, c.smallBytes, box.root());
    if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (" << small.why() << ")";
    c.setUp(box);
    const auto before = snapshot(box);

    const fs::path program = c.runsProgram ? box.work() / "data.run" : c.viaShell ? fs::path("/bin/bash") : fs::path();
    const auto run = box.runToEnd(c.arguments(box), program);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(NoSpace), std::string::npos) << run.err;

    const auto after = snapshot(box);
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        if (was == before.end()) {
            ADD_FAILURE() << "left behind: " << name << " (" << bytes.size() << " bytes)";
        } else {
            EXPECT_TRUE(bytes == was->second) << name << " changed";
        }
    }
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.count(name), 1u) << name << " is gone";
    if (c.name.rfind("Keybox", 0) == 0 && c.name != "KeyboxInit") {
        Notes notes;
        EXPECT_TRUE(keyBoxOpens(box.work() / "box.dat", Password, &notes));
        EXPECT_TRUE(notes == makeNotes(11));
    }
    if (c.name == "StrongKeyboxAdd") {
        Notes notes;
        EXPECT_TRUE(strongKeyBoxOpens(box.work() / "box.dat", Password, &notes));
        EXPECT_TRUE(notes == makeNotes(11));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FullDiskTest, ::testing::ValuesIn(Cases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace kelvora::testing
