# Compiles through ccache when it is installed, so that the several presets
# of scripts/test.sh, and a fresh clone of sources this machine has built
# before, do not compile the same translation unit twice. Paths under the
# source folder are made relative (CCACHE_BASEDIR) and the build folder is
# left out of the key (CCACHE_NOHASHDIR), so another clone hits the same cache.
option(KELVORA_CCACHE "Compile through ccache when it is installed" ON)
find_program(KELVORA_CCACHE_PROGRAM ccache)
if(KELVORA_CCACHE AND KELVORA_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(KELVORA_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${KELVORA_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${KELVORA_COMPILER_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KELVORA_COMPILER_LAUNCHER})
endif()
