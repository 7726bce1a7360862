#include "core/password/PasswordGenerator.h"
#include "core/password/PasswordStrength.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kelvora::password;

struct StrengthCase {
    const char* password;
    StrengthLevel level;
    bool weakForClassic;
    bool weakForStrong;
};

// Common passwords and patterns are very weak whatever their length; a
// few uncommon words are enough for Strong; no password a person makes up
// is enough for Classic, whose fast check lets billions of guesses a second.
const StrengthCase StrengthCases[] = {
    {"", StrengthLevel::VeryWeak, true, true},
    {"password", StrengthLevel::VeryWeak, true, true},
    {"123456789", StrengthLevel::VeryWeak, true, true},
    {"qwertyuiop", StrengthLevel::VeryWeak, true, true},
    {"Summer2024!", StrengthLevel::VeryWeak, true, true},
    {"lampshade77", StrengthLevel::Weak, true, true},
    {"my dog rex", StrengthLevel::Weak, true, true},
    {"tr0ub4dor&3", StrengthLevel::Fair, true, true},
    {"correcthorsebatterystaple", StrengthLevel::Fair, true, true},
    {"Correct Horse Battery", StrengthLevel::Fair, true, false},
    {"Vx7#qP2m!Lz9@wR4", StrengthLevel::VeryStrong, false, false},
    {"gravel-mitten-orbit-lantern-quiver-saddle", StrengthLevel::VeryStrong, true, false},
};

TEST(PasswordStrengthTest, LevelsAndFormatVerdicts) {
    for (const StrengthCase& c : StrengthCases) {
        const Strength strong = estimateStrength(c.password, PasswordFormat::Strong);
        const Strength classic = estimateStrength(c.password, PasswordFormat::Classic);
        EXPECT_EQ(strong.level, c.level) << c.password << ": " << strong.bits << " bits";
        EXPECT_EQ(classic.weakForFormat, c.weakForClassic) << c.password << ": " << classic.bits << " bits";
        EXPECT_EQ(strong.weakForFormat, c.weakForStrong) << c.password << ": " << strong.bits << " bits";
    }
}

// Only the first 16 bytes make a classic key: what follows adds nothing.
TEST(PasswordStrengthTest, ClassicCountsSixteenBytes) {
    const std::string first = "Vx7#qP2m!Lz9@wR4";
    const Strength alone = estimateStrength(first, PasswordFormat::Classic);
    const Strength longer = estimateStrength(first + "kT8$uN3^bY6*", PasswordFormat::Classic);
    EXPECT_DOUBLE_EQ(longer.bits, alone.bits);
    EXPECT_GT(estimateStrength(first + "kT8$uN3^bY6*", PasswordFormat::Strong).bits, alone.bits);
}

// What the generator makes for each format is enough for it: zxcvbn judges
// a passphrase strong; 16 random characters can look like words to it now
// and then, so for them the exact entropy is what counts (and what the
// desktop's meter shows for a generated password).
TEST(PasswordStrengthTest, GeneratedPasswordsAreNotWeakForTheirFormat) {
    for (int i = 0; i < 20; ++i) {
        const std::string phrase = generatePassphrase(DefaultWords).text;
        EXPECT_FALSE(estimateStrength(phrase, PasswordFormat::Strong).weakForFormat) << phrase;
    }
    EXPECT_GE(generatePassphrase(DefaultWords).bits, StrongSafeBits);
    EXPECT_GE(generateCharacters(ClassicCharacters).bits, ClassicSafeBits);
}

TEST(PasswordStrengthTest, LevelBoundaries) {
    const std::pair<double, StrengthLevel> cases[] = {
        {0, StrengthLevel::VeryWeak},    {24.9, StrengthLevel::VeryWeak},  {25, StrengthLevel::Weak},
        {39.9, StrengthLevel::Weak},     {40, StrengthLevel::Fair},        {55, StrengthLevel::Strong},
        {70, StrengthLevel::VeryStrong}, {200, StrengthLevel::VeryStrong},
    };
    for (const auto& [bits, level] : cases)
        EXPECT_EQ(levelOf(bits), level) << bits;
    EXPECT_EQ(formatOfEncryption(2), PasswordFormat::Strong);
    EXPECT_EQ(formatOfEncryption(1), PasswordFormat::Classic);
    EXPECT_EQ(formatOfEncryption(0), PasswordFormat::Classic);
}

}  // namespace
