#include "cli/help_format.h"

namespace stb::cli {
namespace {

bool TakesAValueOrNot(const CLI::Option* option) {
  return option->get_option_text().rfind("[=", 0) == 0 && !option->get_lnames().empty();
}

}  // namespace

std::string CHelpFormatter::make_option_name(const CLI::Option* option, bool positional) const {
  if (positional || !TakesAValueOrNot(option))
    return Formatter::make_option_name(option, positional);
  return "--" + option->get_lnames().front() + option->get_option_text();
}

std::string CHelpFormatter::make_option_opts(const CLI::Option* option) const {
  return TakesAValueOrNot(option) ? std::string() : Formatter::make_option_opts(option);
}

}  // namespace stb::cli
