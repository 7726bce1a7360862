# Build settings of the about box: the home page it shows, and where "Help"
# finds the user manual. Included by app/CMakeLists.txt.
set(KELVORA_HOMEPAGE_URL "" CACHE STRING
    "Address shown and opened by the about box; empty for the user manual's index page")

# docs/manual is added by the top-level list before app/.
add_dependencies(kelvora_app kelvora_manual)

if(IS_ABSOLUTE "${KELVORA_MANUAL_INSTALL_DIR}")
  set(kelvora_manual_full_dir "${KELVORA_MANUAL_INSTALL_DIR}")
  set(kelvora_manual_relative_dir "")
else()
  set(kelvora_manual_full_dir "${CMAKE_INSTALL_PREFIX}/${KELVORA_MANUAL_INSTALL_DIR}")
  set(kelvora_manual_relative_dir "${KELVORA_MANUAL_INSTALL_DIR}")
endif()

target_compile_definitions(kelvora_app PRIVATE
  KELVORA_HOMEPAGE_URL="${KELVORA_HOMEPAGE_URL}"
  KELVORA_MANUAL_INSTALL_DIR="${kelvora_manual_full_dir}"
  KELVORA_MANUAL_RELATIVE_DIR="${kelvora_manual_relative_dir}")
