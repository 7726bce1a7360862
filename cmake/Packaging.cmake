# The Debian package, made by CPack from the normal install rules:
#   cmake --build --preset release --target package
# gives kelvora_VERSION_ARCH.deb in the build folder (scripts/package.sh does
# this and checks it). Its dependencies are computed from the binaries by
# dpkg-shlibdeps (package dpkg-dev). The MIME, desktop-entry and icon
# databases are brought up to date by the file triggers that shared-mime-info,
# desktop-file-utils and the icon cache declare on the folders we install
# into, on installation and on removal alike, so the package carries no
# maintainer scripts of its own.
set(KELVORA_PACKAGE_MAINTAINER "The Kelvora developers <developers@kelvora.github.io>"
    CACHE STRING "The Maintainer field of the Debian package")

# What Debian's policy asks of every package: its copyright and changelog.
set(kelvora_package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kelvora)
set(kelvora_changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
include(${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake)
kelvora_gzip_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${kelvora_changelog_gz})
add_custom_target(kelvora_package_changelog ALL DEPENDS ${kelvora_changelog_gz})
install(FILES ${kelvora_changelog_gz} DESTINATION ${kelvora_package_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${kelvora_package_doc_dir})
# Why lintian's findings that remain are right for this package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kelvora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "The Kelvora developers")
set(CPACK_PACKAGE_CONTACT "${KELVORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password file-locker with a key box")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvora locks files into .kvr files beside them (optionally compressed
with zlib, then encrypted with AES-128), unlocks them, makes self-unlocking
programs that restore a file on any x86_64 Linux machine, crushes files and
keeps a password-protected key box of notes. It is a Qt 6 desktop program,
kelvora, with a command-line twin, kelvora-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kelvora.github.io/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# GNOME Files runs the package's menu extension only with nautilus-python.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3-nautilus)
# Qt's own texts (the standard buttons) in the languages the windows speak.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
include(CPack)
