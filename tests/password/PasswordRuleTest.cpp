// The length rule of each format at its edges, counted in bytes of the
// UTF-8 form rather than in characters.

#include "core/password/PasswordRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora::password {
namespace {

// times counts copies, not bytes: nine times a two-byte unit makes 18 bytes, and zero times an
// empty string.
std::string repeated(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

TEST(PasswordRuleTest, AcceptsExactlyTheLengthsOfItsFormat) {
    struct Row {
        PasswordFormat format;
        std::string password;
        bool valid;
    };
    const std::string e = "\xc3\xa9";  // é, two bytes
    // Rows stand on both sides of each limit: 16 and 17 bytes for Classic, 1024 and 1025 for
    // Strong. The two-byte letter tells bytes from characters: 512 of them fill the 1024 bytes
    // exactly, and one more "a" is too much although that makes just 513 characters.
    const std::vector<Row> rows = {
        {PasswordFormat::Classic, "", false},
        {PasswordFormat::Classic, "a", true},
        {PasswordFormat::Classic, repeated("a", 15), true},
        {PasswordFormat::Classic, repeated("a", 16), true},
        {PasswordFormat::Classic, repeated("a", 17), false},
        {PasswordFormat::Classic, repeated(e, 8), true},   // 8 characters, 16 bytes
        {PasswordFormat::Classic, repeated(e, 9), false},  // 9 characters, 18 bytes
        {PasswordFormat::Strong, "", false},
        {PasswordFormat::Strong, "a", true},
        {PasswordFormat::Strong, repeated("a", 17), true},
        {PasswordFormat::Strong, repeated("a", 1024), true},
        {PasswordFormat::Strong, repeated("a", 1025), false},
        {PasswordFormat::Strong, repeated(e, 512), true},
        {PasswordFormat::Strong, repeated(e, 512) + "a", false},
    };
    for (const Row& row : rows) {
        // Names the byte count, which is what the rule judges, instead of printing up to 1025
        // characters.
        SCOPED_TRACE(std::to_string(row.password.size()) + " bytes, " +
                     (row.format == PasswordFormat::Strong ? "Strong" : "Classic"));
        EXPECT_EQ(valid(row.format, row.password), row.valid);
        // The overload that takes a byte count must agree with the one that takes the text, so a
        // caller may use either.
        EXPECT_EQ(valid(row.format, row.password.size()), row.valid);
    }
}

// The prompt and the refusal name the limit the check applies.
TEST(PasswordRuleTest, TextsNameTheLimitTheyEnforce) {
    for (const PasswordFormat format : {PasswordFormat::Classic, PasswordFormat::Strong}) {
        const PasswordRule& limits = rule(format);
        const std::string max = std::to_string(limits.maxBytes);
        // The closing bracket pins the whole number: a prompt saying 160 would not pass for a
        // limit of 16. The search in the message below is looser and finds the digits anywhere.
        EXPECT_NE(std::string(limits.prompt).find("Max length:" + max + ")"), std::string::npos);
        EXPECT_NE(std::string(limits.lengthMessage).find(max), std::string::npos);
    }
}

}  // namespace
}  // namespace kelvora::password
