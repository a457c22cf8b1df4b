#include "tests/cli/cli_fixture.h"

#include <fstream>
#include <iterator>

#include "image/image_builder.h"

namespace stb::cli::test {

std::vector<std::uint8_t> SmallImage(std::uint32_t dataBytes, std::uint32_t mainId) {
  return CImageBuilder()
      .BlockOfSize(0x00FF0001u, "loader", 512, 1)
      .BlockOfSize(mainId, "maincode", dataBytes, 2)
      .BlockOfSize(ComplementId(0x03, 1), "data", 700, 3)
      .Build();
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> AgainstReceiver(const std::vector<std::string>& args,
                                         const std::string& device, const std::string& timing) {
  std::vector<std::string> out;
  for (const std::string& a : args) out.push_back(a == "PORT" ? device : a);
  if (!out.empty()) out.insert(out.begin() + 1, timing);
  return out;
}

}  // namespace stb::cli::test
