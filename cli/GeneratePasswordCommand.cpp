// kelvora-cli generate-password [--words N | --chars N]: a new password from
// the system's randomness, on standard output; how strong it is, on stderr.

#include "cli/Commands.h"
#include "cli/Secret.h"

#include "core/locked/LockedErrors.h"
#include "core/password/PasswordGenerator.h"
#include "core/password/PasswordStrength.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kelvora::cli {

namespace {

// 0 means that the option was not given: the ranges set at registration start at 1, so it cannot
// be typed.
struct GenerateOptions {
    int words = 0;
    int chars = 0;
};

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "strength: very strong, 77.5 bits (6 words from a list of 7776, 12.9 bits each)"
std::string strengthLine(const password::GeneratedPassword& generated, int count, bool words) {
    const std::string source = words ? std::to_string(count) + (count == 1 ? " word" : " words") + " from a list of " +
                                           std::to_string(password::wordList().size()) + ", " +
                                           oneDecimal(password::bitsPerWord()) + " bits each"
                                     : std::to_string(count) + (count == 1 ? " character" : " characters") + " from " +
                                           std::to_string(password::PasswordAlphabet.size()) + ", " +
                                           oneDecimal(password::bitsPerCharacter()) + " bits each";
    // Rounding happens only for display: one word of 7776 gives log2(7776) = 12.925 bits, so six
    // give 77.549, shown as 77.5 and not the 77.4 that six times 12.9 would suggest. The level is
    // taken from the unrounded bits too.
    return "strength: " + std::string(password::levelName(password::levelOf(generated.bits))) + ", " +
           oneDecimal(generated.bits) + " bits (" + source + ")";
}

void run(const Context& ctx, const GenerateOptions& options) {
    // Words are the default: with neither option both fields are 0 and the count becomes
    // DefaultWords. With --chars 12, words is false and the count is 12.
    const bool words = options.chars == 0;
    const int count = words ? (options.words == 0 ? password::DefaultWords : options.words) : options.chars;
    password::GeneratedPassword generated =
        words ? password::generatePassphrase(count) : password::generateCharacters(count);
    // Moves the text out of generated; after this only its bits may be used, which is all that
    // strengthLine reads.
    const Secret text(std::move(generated.text));
    std::string line = text.str() + "\n";
    // fwrite may do no more than fill stdio's buffer, so a full disk may show only at the flush.
    // Both must succeed before the strength is reported.
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
    Secret wipeLine(std::move(line));
    if (!written) throw CliError(ExitFailure, "cannot write the password to standard output");
    ctx.note(strengthLine(generated, count, words));
    // Judged by the bytes of the finished password, not by the option used, so a long passphrase
    // gets the note as well as a large --chars. It is only a remark: the password is already
    // printed and the exit code does not change.
    if (!password::valid(password::PasswordFormat::Classic, text.size())) {
        const std::string classicMax = std::to_string(password::ClassicRule.maxBytes);
        ctx.note("longer than " + classicMax +
                 " bytes: for Strong (Encryption 2) files and strong key boxes only; classic files "
                 "and classic key boxes take 1 to " +
                 classicMax + " bytes (--chars " + classicMax + ")");
    }
}

}  // namespace

void registerGeneratePasswordCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<GenerateOptions>();
    CLI::App* command = app.add_subcommand(
        "generate-password", "Print a new random password and how strong it is (6 words unless told otherwise)");
    auto* words = command
                      ->add_option("--words", options->words,
                                   "A passphrase of N words from a list of 7776, 12.9 bits each (default 6)")
                      ->type_name("N")
                      ->check(CLI::Range(1, password::MaxWords));
    auto* chars =
        command
            ->add_option("--chars", options->chars,
                         "N random letters, digits and symbols, 6.2 bits each (" +
                             std::to_string(password::ClassicRule.maxBytes) + " for classic files and the key box)")
            ->type_name("N")
            ->check(CLI::Range(1, password::MaxCharacters));
    // Giving both is refused during parsing, so run() can tell the two cases apart by looking at
    // chars alone.
    words->excludes(chars);
    command->callback([&ctx, options] { run(ctx, *options); });
}

}  // namespace kelvora::cli
