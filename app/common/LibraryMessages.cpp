// The texts of the library layers that the desktop program shows, listed
// here for the translators: lupdate reads the literals below into the
// context "Messages", where ui() (AppMessages.h) looks the shown text up.
// Each literal must equal its constant, which the compiler checks; the
// library layers themselves stay without Qt (kelvora-cli speaks English).

#include <QtGlobal>
#include <string_view>

#include "core/io/ProgressState.h"
#include "core/locked/LockedErrors.h"
#include "core/password/PasswordRule.h"
#include "crusher/CrushMessages.h"
#include "keybox/KeyBoxErrors.h"

namespace kelvora::app {
namespace {

// Compares by length and content at compile time, where == on two char pointers would compare
// addresses. QT_TRANSLATE_NOOP expands to its second argument, so `listed` receives the very text
// that lupdate extracts. A mismatch stops the build, and a match leaves nothing to do at run time.
constexpr bool same(std::string_view listed, std::string_view constant) {
    return listed == constant;
}

// The English text is itself the key of the lookup, so spelling, case, spaces and punctuation all
// count. To reword a message, change the library constant and the literal here together, and carry
// the new text into the translations: Qt shows the source text when it finds no entry for it.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Select a file first, Please"),
                   kelvora::locked::messages::SelectFileFirst));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Plase set a password"), kelvora::locked::messages::SetPassword));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Plase input file's password"),
                   kelvora::locked::messages::FilePassword));
// The 16 is fixed inside this text. PasswordDialog builds its own prompt from "password:(Max
// length:%1)" in the context "PasswordDialog", which is a separate entry for the translators.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "password:(Max length:16)"), kelvora::password::ClassicRule.prompt));
// This ties the wording to lengthMessage alone. maxBytes is not compared here, so a new limit also
// means new numbers in the sentence.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Invoid Length , the length must between 1 and 16"),
                   kelvora::password::ClassicRule.lengthMessage));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Password Error!"), kelvora::locked::messages::PasswordError));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "File format error, is not Kelvora V1.1 files!"),
                   kelvora::locked::messages::FormatError));
static_assert(
    same(QT_TRANSLATE_NOOP("Messages",
                           "the file is damaged: its compressed data is cut short or corrupt; nothing was written"),
         kelvora::locked::messages::DamagedBody));
// Differs from "Password Error!" above in its first letter and in the space before the mark, so it
// needs an entry and a translation of its own.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "password Error !"), kelvora::keybox::messages::PasswordError));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Invoid name , the length must between 1 and 20"),
                   kelvora::keybox::messages::InvalidName));
// The space at the end belongs to the text. Trimmed away, the literal has 11 characters against 12
// and the build fails.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "exists name "), kelvora::keybox::messages::ExistsName));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "select a item before!"), kelvora::keybox::messages::SelectItem));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Content is changed,not save?"),
                   kelvora::keybox::messages::ContentChanged));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "delete this item,are you sure?"),
                   kelvora::keybox::messages::ConfirmDelete));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "plase input password!"), kelvora::keybox::messages::NoPassword));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "plase input old password!"),
                   kelvora::keybox::messages::NoOldPassword));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Old password Error !"), kelvora::keybox::messages::OldPasswordError));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "not same!"), kelvora::keybox::messages::NotSame));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Keybox file have no record, do not need reset"),
                   kelvora::keybox::messages::NoRecord));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "error,Key box file not exists"),
                   kelvora::keybox::messages::FileMissing));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Keybox file not exists, please set first"),
                   kelvora::keybox::messages::FileNotSet));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Input Password"), kelvora::keybox::messages::OpenTitle));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Initialize Password"), kelvora::keybox::messages::InitTitle));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Initialize KEYBOX password"),
                   kelvora::keybox::messages::ChangeTitle));
// Only the small p sets this apart from "Input Password" above; the comparison heeds case, so both
// are listed.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Input password"), kelvora::keybox::messages::DialogTitle));
// Two spaces stand between the words, as in the constant; joining them into one breaks the match.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Input  password:"), kelvora::keybox::messages::PasswordLabel));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Input old Password:"), kelvora::keybox::messages::OldPasswordLabel));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Input password again:"), kelvora::keybox::messages::AgainLabel));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Delete file,are you sure? Can not be restored!"),
                   kelvora::crusher::messages::ConfirmCrush));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "going"), kelvora::steps::Going));
// The dots are three full stops. The single ellipsis character has other bytes and would not
// match.
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Compressing..."), kelvora::steps::Compressing));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Encrypting..."), kelvora::steps::Encrypting));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Decrypting..."), kelvora::steps::Decrypting));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "Decompressing..."), kelvora::steps::Decompressing));
static_assert(same(QT_TRANSLATE_NOOP("Messages", "delete Tempfile..."), kelvora::steps::DeleteTempfile));

}  // namespace
}  // namespace kelvora::app
