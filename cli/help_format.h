// The help's own layout of a few options. A flag that may also take a value (--verify, or
// --verify=full) is shown as it is typed, "--verify[=MODE]", where the library would show the
// value a bare flag stands for ("--verify{blocks}"). Such an option says so with the option text
// "[=NAME]".
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace stb::cli {

class CHelpFormatter final : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* option, bool positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
};

}  // namespace stb::cli
