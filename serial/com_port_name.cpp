#include "serial/com_port_name.h"

#include <cctype>

namespace stb {

namespace {

// Windows numbers its COM ports from 1 to 255 (the device namespace takes no more).
constexpr int kHighestComPort = 255;

bool SameLetters(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
  return true;
}

}  // namespace

std::optional<int> ComPortNumber(std::string_view name) {
  constexpr std::string_view kDeviceNamespace = "\\\\.\\";
  if (name.substr(0, kDeviceNamespace.size()) == kDeviceNamespace)
    name.remove_prefix(kDeviceNamespace.size());
  if (name.size() < 4 || name.size() > 6 || !SameLetters(name.substr(0, 3), "COM"))
    return std::nullopt;
  const std::string_view digits = name.substr(3);
  if (digits.front() == '0') return std::nullopt;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > kHighestComPort) return std::nullopt;
  return number;
}

std::string ComPortName(int number) { return "COM" + std::to_string(number); }

}  // namespace stb
