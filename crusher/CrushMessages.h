#pragma once

#include <cstddef>
#include <string>

namespace kelvora::crusher {

// The texts the front ends show about crushing, shared so that the desktop
// program and kelvora-cli ask the same question.
namespace messages {
inline constexpr const char* ConfirmCrush = "Delete file,are you sure? Can not be restored!";

// The one question before folders are crushed: what will be destroyed.
inline std::string confirmFolders(std::size_t folders, std::size_t files, const std::string& bytes) {
    return "Crush " + std::to_string(folders) + (folders == 1 ? " folder" : " folders") +
           " with everything in it: " + std::to_string(files) + (files == 1 ? " file" : " files") + " (" + bytes +
           ") overwritten three times and deleted, links and folders removed. Can not be restored!";
}
}  // namespace messages

}  // namespace kelvora::crusher
