#include "tests/faults/FaultSupport.h"

#include "core/crypto/Scramble.h"
#include "core/crypto/StreamCipher.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/KeyBoxRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kelvora::testing {

namespace fs = std::filesystem;

FaultSandbox::FaultSandbox() : scratch_("kelvora-fault") {
    root = scratch_.path();
    work = root / "work";
    home = root / "home";
    tmp = root / "tmp";
    settingTmp = root / "setting-tmp";
    target = root / "target";
    secrets = root / "secrets";
    for (const auto& dir : {work, home, tmp, settingTmp, target, secrets})
        fs::create_directory(dir);
    writeBytes(home / "Kelvora.ini", "[COMMON]\nTempFilePath=" + settingTmp.string() + "/\n");
}

FaultSandbox::~FaultSandbox() = default;

std::string FaultSandbox::passwordFile(const std::string& password) const {
    const fs::path path = secrets / ("password-" + std::to_string(std::hash<std::string>{}(password)));
    writeBytes(path, password + "\n");
    return path.string();
}

pid_t FaultSandbox::start(const std::vector<std::string>& args, const std::string& program) const {
    const ProgramSetup setup{program.empty() ? fs::path(KELVORA_CLI_PATH) : fs::path(program),
                             args,
                             work,
                             {{"KELVORA_HOME", home.string()}, {"TMPDIR", tmp.string()}},
                             {"XDG_CONFIG_HOME"}};
    return startProgram(setup, {}, root / "stderr");
}

FaultSandbox::Result FaultSandbox::finish(pid_t child) const {
    Result result;
    result.exitCode = waitExit(child);
    std::error_code error;
    if (fs::exists(root / "stderr", error)) result.err = readBytes(root / "stderr");
    return result;
}

FaultSandbox::Result FaultSandbox::run(const std::vector<std::string>& args, const std::string& program) const {
    return finish(start(args, program));
}

Notes makeNotes(std::size_t count) {
    Notes notes;
    std::mt19937 random(11);
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        const std::size_t length = 1 + random() % 100;
        for (std::size_t j = 0; j < length; ++j)
            text.push_back(static_cast<char>(' ' + random() % 95));
        notes["note-" + std::to_string(i)] = text;
    }
    return notes;
}

void writeKeyBox(const fs::path& path, const std::string& password, const Notes& notes) {
    keybox::KeyBoxFile file = keybox::KeyBoxFile::create(path);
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
    if (!keybox::passwordMatches(file, password)) return false;
    notes->clear();
    const std::int64_t count = file.count();
    for (std::int64_t i = 1; i < count; ++i) {
        const keybox::KeyBoxRecord record = file.read(i);
        std::string text = crypto::DecryptTextAES(record.Content, password, crypto::AESKeySize::Bits128);
        text.resize(std::min(text.size(), text.find('\0')));
        (*notes)[crypto::UnscrambleHex(record.ItemName)] = text;
    }
    file.close();
    return true;
}

}  // namespace kelvora::testing
