/*
 * Sets up what the kill and full-disk tests run in, and makes the key boxes they compare.
 * Constructors do the set-up and destructors undo it, so a mount or server must outlive the
 * programs that use it. Notes go from makeNotes through a writer into a box, and an opener later
 * reads them back into the same kind of map for a plain equality check. Each writer and its opener
 * must therefore agree on name scrambling, key size and record order.
 */
#include "tests/faults/FaultSupport.h"

#include "core/crypto/Scramble.h"
#include "core/crypto/StreamCipher.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/KeyBoxRecord.h"
#include "keybox/StrongKeyBox.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace kelvora::testing {

namespace fs = std::filesystem;

FaultSandbox::FaultSandbox() : CliSandbox("kelvora-fault") {
    settingTmp_ = root() / "setting-tmp";
    target_ = root() / "target";
    fs::create_directory(settingTmp_);
    fs::create_directory(target_);
    // This folder is apart from TMPDIR, so a test can tell which of the two a leftover is in.
    writeBytes(home() / "Kelvora.ini", "[COMMON]\nTempFilePath=" + settingTmp_.string() + "/\n");
}

std::string FaultSandbox::passwordLineFile(const std::string& password) const {
    return passwordFile(password + "\n");
}

CliRun FaultSandbox::runToEnd(const std::vector<std::string>& args, const fs::path& program) const {
    return finish(start(args, program));
}

FuseBindMount::FuseBindMount(const fs::path& source, const fs::path& target) : target_(target) {
    fs::create_directories(source);
    const ProgramRun run = runProgram("/usr/bin/bindfs", {source.string(), target.string()});
    // A failed mount is recorded instead of thrown, so that the test can skip itself and print the
    // reason.
    mounted_ = run.exitCode == 0;
    if (!mounted_) why_ = "bindfs: exit " + std::to_string(run.exitCode) + " " + run.err;
}

FuseBindMount::~FuseBindMount() {
    // MNT_DETACH takes the mount away even while a file in it is still open. Declare the mount
    // after its sandbox, so that it goes before the folders under it are removed.
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
}

WineServer::WineServer(std::string program, std::vector<std::pair<std::string, std::string>> environment)
    : program_(std::move(program)), environment_(std::move(environment)) {
    for (const auto& [name, value] : environment_) {
        // The folder has to exist before the first run below starts the server with it.
        if (name == "TMPDIR") fs::create_directories(value);
    }
    run({"-p"});
}

WineServer::~WineServer() {
    // This uses the same environment as the start, because WINEPREFIX decides which server is
    // stopped.
    run({"-k"});
}

void WineServer::run(const std::vector<std::string>& args) const {
    // Its outputs go nowhere: the server stays behind when `-p` returns,
    // and a pipe it held open would never end.
    (void)waitExit(startProgram(ProgramSetup{program_, args, {}, environment_, {}}, {}, {}));
}

void WineServer::settle(const fs::path& folder) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const auto hasWineTemporary = [&folder] {
        const std::vector<std::string> names = listing(folder);
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& name) { return name.starts_with("kvr") && name.ends_with(".tmp"); });
    };
    // Running out of time is no error here: a kill can leave a file that was not yet marked for
    // deletion, and the caller's own checks judge what remains.
    while (hasWineTemporary() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

Notes makeNotes(std::size_t count) {
    Notes notes;
    // The fixed seed gives the same notes for the same count, so tests call makeNotes again for
    // the expected value instead of keeping a copy.
    std::mt19937 random(11);
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        // Lengths run from 1 to 100 and characters from 32 to 126, so no text is empty or holds a
        // zero byte, at which keyBoxOpens would cut it.
        const std::size_t length = 1 + random() % 100;
        for (std::size_t j = 0; j < length; ++j)
            text.push_back(static_cast<char>(' ' + random() % 95));
        notes["note-" + std::to_string(i)] = text;
    }
    return notes;
}

void writeKeyBox(const fs::path& path, const std::string& password, const Notes& notes) {
    keybox::KeyBoxFile file = keybox::KeyBoxFile::create(path);
    // The password takes record 0, so this comes before any note is appended: 11 notes make 12
    // records.
    keybox::InitKeyBoxPassword(file, password);
    for (const auto& [name, text] : notes) {
        keybox::KeyBoxRecord record = keybox::KeyBoxRecord::itemRecord(crypto::ScrambleHex(name));
        record.Content = crypto::EncryptTextAES(text, password, crypto::AESKeySize::Bits128);
        file.append(record);
    }
    file.sync();
    file.close();
}

bool keyBoxOpens(const fs::path& path, const std::string& password, Notes* notes) {
    // Read record by record rather than through KeyBox::text, which looks
    // each name up from the start: a box of thousands of notes stays quick.
    keybox::KeyBoxFile file = keybox::KeyBoxFile::open(path);
    // On a wrong password the caller's map keeps its old content, as it is cleared only after the
    // match.
    if (!keybox::passwordMatches(file, password)) return false;
    notes->clear();
    const std::int64_t count = file.count();
    // Starts at 1 to pass over the password record.
    for (std::int64_t i = 1; i < count; ++i) {
        const keybox::KeyBoxRecord record = file.read(i);
        std::string text = crypto::DecryptTextAES(record.Content, password, crypto::AESKeySize::Bits128);
        // Cuts at the first zero byte. Without one, find returns npos, the largest value, and min
        // keeps the whole size: "ab" followed by two zero bytes becomes 2 long, and plain "ab"
        // stays 2.
        text.resize(std::min(text.size(), text.find('\0')));
        (*notes)[crypto::UnscrambleHex(record.ItemName)] = text;
    }
    file.close();
    return true;
}

void writeStrongKeyBox(const fs::path& path, const std::string& password, const Notes& notes) {
    keybox::Notes list;
    // The library's Notes is a list of name and text pairs, unlike the map of the same name here,
    // so the notes are copied over in name order.
    for (const auto& [name, text] : notes)
        list.push_back({name, text});
    writeBytes(path, keybox::sealStrongKeyBox(list, keybox::newPasswordKey(password, {8, 1})));
}

bool strongKeyBoxOpens(const fs::path& path, const std::string& password, Notes* notes) {
    const std::vector<std::uint8_t> bytes = readByteVector(path);
    // The key is derived from what the box's own header says, so the header is parsed first and
    // the costs chosen by the writer need not be repeated here.
    const keybox::StrongHeader header = keybox::StrongHeader::parse(bytes);
    const std::optional<keybox::Notes> opened =
        keybox::openStrongKeyBox(bytes, keybox::derivePasswordKeyFor(header, password));
    if (!opened) return false;
    notes->clear();
    for (const keybox::Note& note : *opened)
        (*notes)[note.name] = note.text;
    return true;
}

}  // namespace kelvora::testing
