// Linked into both statically linked self-unlocking programs. An uncaught
// exception ends the program as abort() does; defining the handler here keeps
// the C++ runtime's verbose one, and the symbol demangler it carries (some
// 50 KB), out of programs that must stay small. Every failure the programs
// expect is caught and worded before this could run.

#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
