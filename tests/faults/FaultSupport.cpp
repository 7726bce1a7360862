#include "tests/faults/FaultSupport.h"

#include "core/crypto/Scramble.h"
#include "core/crypto/StreamCipher.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/KeyBoxRecord.h"
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kelvora::testing {

namespace fs = std::filesystem;

FaultSandbox::FaultSandbox() {
    std::string pattern = (fs::temp_directory_path() / "kelvora-fault-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    work = root / "work";
    home = root / "home";
    tmp = root / "tmp";
    settingTmp = root / "setting-tmp";
    target = root / "target";
    secrets = root / "secrets";
    for (const auto& dir : {work, home, tmp, settingTmp, target, secrets})
        fs::create_directory(dir);
    putFile(home / "Kelvora.ini", "[COMMON]\nTempFilePath=" + settingTmp.string() + "/\n");
}

FaultSandbox::~FaultSandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::string FaultSandbox::passwordFile(const std::string& password) const {
    const fs::path path = secrets / ("password-" + std::to_string(std::hash<std::string>{}(password)));
    putFile(path, password + "\n");
    return path.string();
}

pid_t FaultSandbox::start(const std::vector<std::string>& args, const std::string& program) const {
    const std::string path = program.empty() ? std::string(KELVORA_CLI_PATH) : program;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string errPath = (root / "stderr").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::chdir(work.c_str()) != 0) ::_exit(125);
        ::setenv("KELVORA_HOME", home.c_str(), 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        moveFd(::open("/dev/null", O_RDONLY), 0);
        moveFd(::open("/dev/null", O_WRONLY), 1);
        moveFd(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    if (child < 0) throw std::runtime_error("fork failed");
    return child;
}

FaultSandbox::Result FaultSandbox::finish(pid_t child) const {
    Result result;
    result.exitCode = waitExit(child);
    std::error_code error;
    if (fs::exists(root / "stderr", error)) result.err = fileBytes(root / "stderr");
    return result;
}

FaultSandbox::Result FaultSandbox::run(const std::vector<std::string>& args, const std::string& program) const {
    return finish(start(args, program));
}

std::vector<std::string> FaultSandbox::names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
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

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string noiseContent(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

}  // namespace kelvora::testing
