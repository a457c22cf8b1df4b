// Finding serial devices in a /dev and /sys/class/tty tree, and ordering the result; nothing here
// touches a device.
#include "serial/port_list.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace stb {

namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DigitRunEnd(std::string_view s, std::size_t from) {
  while (from < s.size() && IsDigit(s[from])) ++from;
  return from;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The entries of a folder; none when it is missing or unreadable (never throws).
std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  return entries;
}

// The resolved device path, or empty when the link leads nowhere.
std::string Resolved(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  return error ? std::string{} : real.string();
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t ie = DigitRunEnd(a, i);
      const std::size_t je = DigitRunEnd(b, j);
      const std::string_view na = WithoutLeadingZeros(a.substr(i, ie - i));
      const std::string_view nb = WithoutLeadingZeros(b.substr(j, je - j));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ie;
      j = je;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if (i == a.size() && j != b.size()) return true;
  if (j == b.size() && i != a.size()) return false;
  return a < b;  // equal as numbers ("x01", "x1"): any fixed order
}

std::vector<SerialPortEntry> SortedWithoutDuplicates(std::vector<SerialPortEntry> entries) {
  std::vector<SerialPortEntry> kept;
  std::set<std::string> seen;
  for (auto& entry : entries)
    if (seen.insert(entry.device).second) kept.push_back(std::move(entry));
  std::stable_sort(kept.begin(), kept.end(), [](const SerialPortEntry& x, const SerialPortEntry& y) {
    return NaturalLess(x.device, y.device);
  });
  return kept;
}

std::vector<SerialPortEntry> ScanSerialPorts(const PortScanRoots& roots, const UartCheck& isUart) {
  std::vector<SerialPortEntry> found;

  // Adapters first: their by-id names say which adapter is which.
  for (const auto& link : Entries(roots.dev / "serial" / "by-id")) {
    const std::string device = Resolved(link);
    if (!device.empty()) found.push_back({device, link.filename().string()});
  }

  for (const auto& node : Entries(roots.dev)) {
    const std::string name = node.filename().string();
    bool wanted = StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
    if (!wanted && StartsWith(name, "ttyS")) {
      // Most ttyS nodes are placeholders without a UART behind them.
      std::error_code missing;
      wanted = fs::exists(roots.sysTty / name / "device" / "driver", missing) &&
               (!isUart || isUart(node.string()));
    }
    if (!wanted) continue;
    const std::string device = Resolved(node);
    if (!device.empty()) found.push_back({device, name});
  }
  return SortedWithoutDuplicates(std::move(found));
}

}  // namespace stb
