// Decrypting the hexadecimal text form (a key box item's stored text): any
// text either decrypts or is refused with one of the
// library's own errors (anything else escaping is a finding), and a text
// encrypted here decrypts back to itself.

#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the password length (1 to 16 bytes) and the key size.
    const std::size_t passwordLength = 1 + data[0] % 16;
    const auto keySize = static_cast<crypto::AESKeySize>((data[0] >> 6) % 3);
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string password(rest.substr(0, passwordLength));
    if (password.empty()) return 0;
    const std::string_view hex = rest.substr(password.size());

    try {
        (void)crypto::DecryptTextAES(hex, password, keySize);
    } catch (const Exception&) {
        // Refused: not hexadecimal, too short to hold the stored length, or
        // not whole cipher blocks.
    }

    // The same bytes as a text: encrypted and decrypted, they come back with
    // only zero padding after them.
    const std::string encrypted = crypto::EncryptTextAES(hex, password, keySize);
    const std::string decrypted = crypto::DecryptTextAES(encrypted, password, keySize);
    if (decrypted.compare(0, hex.size(), hex) != 0 ||
        decrypted.find_first_not_of('\0', hex.size()) != std::string::npos) {
        fuzzing::fail("an encrypted text did not decrypt back");
    }
    return 0;
}
