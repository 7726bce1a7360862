# One INTERFACE target carries the language standard, warnings and sanitizer
# flags for every target of the project.
add_library(kelvora_options INTERFACE)
target_compile_features(kelvora_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(kelvora_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
# Warnings stop the developers' and CI's builds (every preset but release
# turns this on); a user's plain build with a newer compiler should not fail
# on a warning that compiler adds.
option(KELVORA_WERROR "Treat compiler warnings as errors" OFF)
if(KELVORA_WERROR)
  target_compile_options(kelvora_options INTERFACE -Werror)
endif()
target_compile_definitions(kelvora_options INTERFACE _FILE_OFFSET_BITS=64)
# GCC 12 at -O3 reports overlaps inside libstdc++'s own std::string copies
# that cannot happen (GCC bug 105651); the warning stays on elsewhere.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kelvora_options INTERFACE -Wno-restrict)
endif()

if(KELVORA_SANITIZE)
  target_compile_options(kelvora_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kelvora_options INTERFACE -fsanitize=address,undefined)
endif()

if(KELVORA_SANITIZE_THREAD)
  target_compile_options(kelvora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kelvora_options INTERFACE -fsanitize=thread)
endif()
if(KELVORA_FUZZ)
  # Coverage for libFuzzer everywhere; only the fuzz programs link its main.
  target_compile_options(kelvora_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kelvora_options INTERFACE -fsanitize=address,undefined)
endif()
# Sanitizer runtimes cannot be linked statically: a sanitized build makes a
# dynamic stub, which only ever runs on the build machine.
if(KELVORA_SANITIZE OR KELVORA_SANITIZE_THREAD OR KELVORA_FUZZ)
  set(KELVORA_STATIC_STUB OFF)
else()
  set(KELVORA_STATIC_STUB ON)
endif()

# Helper: a static library of one folder of the project.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeViews.cmake)

function(kelvora_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC kelvora_options)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  kelvora_include_view(view ${folder})
  target_include_directories(${name} PUBLIC ${view})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()
