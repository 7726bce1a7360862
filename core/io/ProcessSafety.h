#pragma once

namespace kelvora {

// Keeps secrets inside the process: no core dump (it would hold the password
// and plaintext), and no other process of the same user may attach to it or
// read its memory. Called first thing by every Kelvora program; best effort.
void disableCoreDumps() noexcept;

}  // namespace kelvora
