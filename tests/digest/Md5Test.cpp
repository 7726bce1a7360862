#include "core/crypto/Md5.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelvora::crypto {
namespace {

struct KnownDigest {
    std::string text;
    const char* hex;
};

// RFC 1321 appendix A.5, then lengths around the padding boundaries (55 and
// 56 bytes decide whether the length fits the last block) and bytes above
// 0x7f, which a signed char load would get wrong.
std::vector<KnownDigest> knownDigests() {
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    return {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
        {allBytes, "e2c865db4162bed963bfaa9ef6ac18f0"},
    };
}

TEST(Md5, KnownAnswers) {
    for (const auto& [text, hex] : knownDigests()) {
        SCOPED_TRACE("length " + std::to_string(text.size()));
        EXPECT_EQ(Md5Hex(text), hex);
    }
}

TEST(Md5, DigestBytesAreTheHexInOrder) {
    // "abc": the chaining words written little-endian, A first.
    const Md5DigestBytes expected = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                     0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(Md5Digest("abc"), expected);
}

TEST(PasswordDigest, KnownVerifiers) {
    const struct {
        std::string password;
        const char* verifier;
    } cases[] = {
        {"a", "f3a0377ce26903122eb91b2851f97c96"},
        {"secret", "18744ba9c34832e2212b3b165547b665"},
        {"1234567890123456", "349f4084012158c33b7712aff629c53a"},
        {std::string("p\0w", 3), "a1f20883396312a77c8fa31ec3a337bf"},  // a NUL byte is a character
        {"\xe4\xf6\xfc", "3c01ba24cca3c2796ef7e7067a149a70"},
    };
    for (const auto& c : cases) {
        const std::string verifier = PasswordDigest(c.password);
        EXPECT_EQ(verifier, c.verifier);
        const std::string inner = Md5Hex(c.password);
        EXPECT_EQ(verifier, Md5Hex(inner + inner));
        ASSERT_EQ(verifier.size(), 32u);
        EXPECT_EQ(verifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(PasswordDigest, SameForSamePasswordAndDistinctForNeighbours) {
    // No salt: the verifier depends on the password alone. Passwords that
    // differ in one character, in case or in length give different verifiers.
    EXPECT_EQ(PasswordDigest("Hunter2"), PasswordDigest("Hunter2"));
    std::set<std::string> seen;
    for (const char* password : {"Hunter2", "hunter2", "Hunter3", "Hunter", "Hunter22", "Hunter2 "})
        EXPECT_TRUE(seen.insert(PasswordDigest(password)).second) << password;
}

}  // namespace
}  // namespace kelvora::crypto
