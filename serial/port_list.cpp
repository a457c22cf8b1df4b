// Ordering and de-duplicating a port listing; the same on every platform.
#include "serial/port_list.h"

#include <algorithm>
#include <set>

namespace stb {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DigitRunEnd(std::string_view s, std::size_t from) {
  while (from < s.size() && IsDigit(s[from])) ++from;
  return from;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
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
  std::stable_sort(kept.begin(), kept.end(),
                   [](const SerialPortEntry& x, const SerialPortEntry& y) {
                     return NaturalLess(x.device, y.device);
                   });
  return kept;
}

}  // namespace stb
