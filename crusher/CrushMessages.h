#pragma once

namespace kelvora::crusher {

// The texts the front ends show about crushing, shared so that the desktop
// program and kelvora-cli ask the same question.
namespace messages {
inline constexpr const char* ConfirmCrush = "Delete file,are you sure? Can not be restored!";
}  // namespace messages

}  // namespace kelvora::crusher
