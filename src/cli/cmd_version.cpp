// "version": the program's version as a command, for --json scripts.
#include "Cli.h"

namespace dornakell::cli {
namespace {
int Run(Args& args, Context& ctx) {
    args.Finish();
    ctx.out.Set("version", DORNAKELL_VERSION);
    ctx.Print(std::string("dornakell-cli ") + DORNAKELL_VERSION);
    return 0;
}
Register reg({"version", "print the program's version", "version [--json]", Run});
} // namespace
} // namespace dornakell::cli
