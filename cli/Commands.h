#pragma once

// One registration function per subcommand. To add a command: write
// cli/<Name>Command.cpp defining its function (add a CLI::App subcommand,
// its options and a callback that sets ctx.exitCode or throws CliError),
// declare it here and call it from main.cpp. cli/CMakeLists.txt picks the
// new file up by itself.

#include "cli/Context.h"

#include <CLI/CLI.hpp>

namespace kelvora::cli {

void registerLockCommand(CLI::App& app, Context& ctx);
void registerUnlockCommand(CLI::App& app, Context& ctx);
void registerInfoCommand(CLI::App& app, Context& ctx);
void registerCrushCommand(CLI::App& app, Context& ctx);
void registerKeyboxCommand(CLI::App& app, Context& ctx);
void registerSelfUnlockCommand(CLI::App& app, Context& ctx);
void registerGeneratePasswordCommand(CLI::App& app, Context& ctx);

}  // namespace kelvora::cli
