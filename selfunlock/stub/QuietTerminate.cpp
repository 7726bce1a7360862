// Linked into both statically linked self-unlocking programs. An uncaught
// exception ends the program as abort() does; defining the handler here keeps
// the C++ runtime's verbose one, and the symbol demangler it carries (some
// 50 KB), out of programs that must stay small. Every failure the programs
// expect is caught and worded before this could run.

#include <cstdlib>

// The name is the runtime's own, reserved by design.
namespace __gnu_cxx {
void __verbose_terminate_handler() {  // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)
    std::abort();
}
}  // namespace __gnu_cxx
