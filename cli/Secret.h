#pragma once

#include "core/crypto/Secret.h"

namespace kelvora::cli {

// The command line's passwords live in the library's wiping holder.
using Secret = crypto::Secret;

}  // namespace kelvora::cli
