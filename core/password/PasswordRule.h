#pragma once

// How long a password may be in each format, and what the front ends say
// when it is not. One rule for the desktop program, kelvora-cli, the key box
// and both self-unlocking programs: the header needs nothing but the
// standard library, so the Windows program compiles it in as it is.
//
//   const PasswordRule& limit = rule(PasswordFormat::Classic);
//   if (!valid(PasswordFormat::Classic, typed)) refuse(limit.lengthMessage);

#include <cstddef>
#include <string_view>

namespace kelvora::password {

// The formats differ in what a guess costs. Classic (V1.1 files, Encryption
// 0 and 1, and the key box) keeps an MD5 digest of the password and uses at
// most its first 16 bytes as the key: one graphics card tries billions of
// passwords a second. Strong (Kelvora 2, Encryption 2) derives the key with
// Argon2id, about a second and 64 MiB of memory a guess.
enum class PasswordFormat { Classic, Strong };

// The format a "strong" (Encryption 2) choice asks for.
constexpr PasswordFormat formatOf(bool strong) noexcept {
    return strong ? PasswordFormat::Strong : PasswordFormat::Classic;
}

// Lengths count the bytes of the password's UTF-8 form.
struct PasswordRule {
    std::size_t minBytes;
    std::size_t maxBytes;
    const char* prompt;         // the password field's label, which names the limit
    const char* lengthMessage;  // the refusal of a password outside the limits
};

// Classic: the 128-bit key is made of the password's bytes, so no more than
// 16 of them count (docs/file-formats.md). Strong: the bound only keeps
// a typed or piped password to a sane size; Argon2id takes any length.
inline constexpr PasswordRule ClassicRule{1, 16, "password:(Max length:16)",
                                          "Invoid Length , the length must between 1 and 16"};
inline constexpr PasswordRule StrongRule{1, 1024, "password:(Max length:1024)",
                                         "Invalid length: a Kelvora 2 password must be 1 to 1024 bytes"};

constexpr const PasswordRule& rule(PasswordFormat format) noexcept {
    return format == PasswordFormat::Strong ? StrongRule : ClassicRule;
}

constexpr bool valid(PasswordFormat format, std::size_t bytes) noexcept {
    return bytes >= rule(format).minBytes && bytes <= rule(format).maxBytes;
}

constexpr bool valid(PasswordFormat format, std::string_view password) noexcept {
    return valid(format, password.size());
}

}  // namespace kelvora::password
