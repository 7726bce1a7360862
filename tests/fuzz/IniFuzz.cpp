// The reader of Kelvora.ini, a file anyone may edit by hand: any text parses,
// is written back unchanged, and a setting written into it reads back while
// the other settings keep their values.

#include "core/config/IniFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    config::IniFile ini = config::IniFile::parse(text);
    if (ini.text() != text) fuzzing::fail("an unchanged file did not write back as it was");

    static constexpr std::array<std::string_view, 5> Keys = {"Encryption", "Compression", "TempFilePath", "IsDelFile",
                                                             "KeyBoxFile"};
    std::array<std::optional<std::string>, Keys.size()> before;
    for (std::size_t i = 0; i < Keys.size(); ++i)
        before[i] = ini.readString("COMMON", Keys[i]);

    ini.writeString("COMMON", "Compression", "3");
    const config::IniFile again = config::IniFile::parse(ini.text());
    if (again.readString("COMMON", "Compression") != std::optional<std::string>("3")) {
        fuzzing::fail("a written setting did not read back");
    }
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        if (Keys[i] != "Compression" && again.readString("COMMON", Keys[i]) != before[i]) {
            fuzzing::fail("writing one setting changed another");
        }
    }
    return 0;
}
