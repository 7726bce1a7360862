/*
 * Checks the word list and the two generators that draw from it and from a character alphabet. The
 * output is random, so the tests look at what must hold for every draw: number of parts,
 * membership, length and refused counts. Evenness and the absence of repeats are matters of
 * chance, with bounds a sound generator will practically always meet. The stated bits must equal
 * the number of draws times log2 of the pool's size.
 */
#include "core/password/PasswordGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kelvora::password;

// Keeps empty parts between separators but not one after the last: with "-", "a--b" gives three
// parts and "a-b-" two. A doubled separator in a passphrase therefore shows as a wrong count.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

TEST(WordListTest, HoldsDistinctShortLowercaseWords) {
    const auto words = wordList();
    ASSERT_EQ(words.size(), 7776U);
    // The order matters to more than looks: adjacent_find sees duplicates only when they are
    // neighbours, and the passphrase test looks words up with binary_search.
    EXPECT_TRUE(std::ranges::is_sorted(words));
    EXPECT_EQ(std::ranges::adjacent_find(words), words.end()) << "a word appears twice";
    for (std::string_view word : words) {
        EXPECT_GE(word.size(), 4U) << word;
        EXPECT_LE(word.size(), 8U) << word;
        EXPECT_TRUE(std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; })) << word;
    }
    // log2(7776) is about 12.925.
    EXPECT_NEAR(bitsPerWord(), 12.925, 0.001);
}

TEST(PassphraseTest, JoinsTheAskedNumberOfListedWords) {
    const auto words = wordList();
    for (int count : {1, 6, 12, MaxWords}) {
        const GeneratedPassword phrase = generatePassphrase(count);
        const std::vector<std::string> parts = split(phrase.text, WordSeparator);
        ASSERT_EQ(parts.size(), static_cast<std::size_t>(count)) << phrase.text;
        for (const std::string& part : parts)
            EXPECT_TRUE(std::ranges::binary_search(words, part)) << part << " is not in the list";
        // Six words give 6 * 12.925, about 77.5 bits.
        EXPECT_DOUBLE_EQ(phrase.bits, count * std::log2(7776.0));
    }
}

TEST(CharactersTest, HaveTheAskedLengthFromTheAlphabet) {
    for (int length : {1, 16, 20, MaxCharacters}) {
        const GeneratedPassword password = generateCharacters(length);
        ASSERT_EQ(password.text.size(), static_cast<std::size_t>(length));
        for (char c : password.text)
            EXPECT_NE(PasswordAlphabet.find(c), std::string_view::npos) << "'" << c << "'";
        EXPECT_DOUBLE_EQ(password.bits, length * std::log2(double(PasswordAlphabet.size())));
    }
}

// Every character of the alphabet turns up, and none far more often than
// the others: a generator stuck on a subset, or biased by a modulo, fails.
TEST(CharactersTest, UseTheWholeAlphabetEvenly) {
    const std::string text = generateCharacters(MaxCharacters).text + generateCharacters(MaxCharacters).text +
                             generateCharacters(MaxCharacters).text + generateCharacters(MaxCharacters).text;
    // How often each character would turn up if all were drawn equally often. The limit below is
    // three times that: with 40 expected, 119 passes and 120 fails.
    const double expected = double(text.size()) / double(PasswordAlphabet.size());
    for (char c : PasswordAlphabet) {
        const auto seen = std::ranges::count(text, c);
        EXPECT_GT(seen, 0) << "'" << c << "' never drawn";
        EXPECT_LT(double(seen), expected * 3) << "'" << c << "' drawn " << seen << " times";
    }
}

TEST(GeneratorTest, NoTwoRunsAreEqual) {
    // One set for both kinds; insert reports false in second when the text was there already.
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(seen.insert(generatePassphrase(DefaultWords).text).second);
        EXPECT_TRUE(seen.insert(generateCharacters(ClassicCharacters).text).second);
    }
}

TEST(GeneratorTest, RefusesCountsOutOfBounds) {
    // The tests above accept 1 and the two maxima, so these refusals fix both ends of each range.
    for (int bad : {0, -1}) {
        EXPECT_THROW(generatePassphrase(bad), std::invalid_argument);
        EXPECT_THROW(generateCharacters(bad), std::invalid_argument);
    }
    EXPECT_THROW(generatePassphrase(MaxWords + 1), std::invalid_argument);
    EXPECT_THROW(generateCharacters(MaxCharacters + 1), std::invalid_argument);
}

}  // namespace
