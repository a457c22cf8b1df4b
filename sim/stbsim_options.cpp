#include "sim/stbsim_options.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "base/version.h"

namespace stb::sim {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

// A CLI11 check that a text parses.
template <typename Parse>
CLI::Validator Parses(Parse parse, std::string what) {
  return CLI::Validator(
      [parse, what](std::string& text) { return parse(text) ? std::string() : what; }, "", what);
}

}  // namespace

std::optional<std::string> UnescapeBytes(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r':
        bytes.push_back('\r');
        break;
      case 'n':
        bytes.push_back('\n');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case '\\':
        bytes.push_back('\\');
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return bytes;
}

std::optional<std::vector<std::uint32_t>> ParseBlockList(const std::string& text) {
  constexpr std::uint32_t kMostBlocks = 1u << 16;  // a 64 MiB dump; more is a typing error
  std::vector<std::uint32_t> blocks;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, end - start);
    const std::size_t dash = item.find('-');
    const std::optional<std::uint32_t> from = Number(item.substr(0, dash));
    const std::optional<std::uint32_t> to =
        dash == std::string::npos ? from : Number(item.substr(dash + 1));
    if (!from || !to) return std::nullopt;
    const std::uint32_t count = (*from > *to ? *from - *to : *to - *from) + 1;
    if (blocks.size() + count > kMostBlocks) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) blocks.push_back(*from > *to ? *from - i : *from + i);
    start = end + 1;
  }
  return blocks;
}

std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args, int& exitCode) {
  std::vector<std::string> line{"stbsim"};
  line.insert(line.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : line) argv.push_back(arg.data());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), exitCode);
}

std::optional<ProgramOptions> ParseOptions(int argc, char** argv, int& exitCode) {
  ProgramOptions options;
  SimConfig& config = options.config;
  SimFaults& faults = config.faults;
  CLI::App app{
      "Simulated receiver boot monitor on a pseudo-terminal. The first line it prints is the "
      "pseudo-terminal's device, the port to give stbflash (stbflash upgrade --port DEVICE ...); "
      "it then serves until Ctrl-C or SIGTERM",
      "stbsim"};
  app.set_version_flag("--version", VersionLine("stbsim"),
                       "Print the version of this program and exit");

  unsigned flashType = config.flashType;
  unsigned slave = 0;
  app.add_option(
         "--flash-type", flashType,
         "Flash type reported and sized from (types without a size: --flash-size, else 512 KiB)")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  app.add_option("--flash-size", config.flashSize, "Flash size in bytes instead of the type's");
  app.add_option("--flash", config.flashPath,
                 "Flash file: loaded, created erased if missing, saved after each burn");
  app.add_option("--slave", slave,
                 "Slave flag byte of the version reply (nonzero: slave data destroyed)")
      ->check(CLI::Range(0, 255));
  app.add_flag("--paced", config.paced, "Every byte takes its wire time at 115200 baud");
  app.add_option("--seed", config.seed, "Seed of the dump shuffle and the line noise");
  app.add_option("--wire-log", config.wireLogPath, "Write every byte and event to this file");
  app.add_flag("--exit-on-eof", options.exitOnEof, "Also stop when stdin ends");

  app.add_flag("--silent", faults.silent, "Fault: answer nothing, echo nothing");
  app.add_option("--silent-after", faults.silentAfter,
                 "Fault: fall silent (as if switched off) after answering this command");
  std::optional<unsigned> wrongEcho;
  std::string wrongEchoCommand;
  app.add_option(
      "--wrong-echo", wrongEcho,
      "Fault: echo this character wrongly (index over the session, or in --wrong-echo-command)");
  app.add_option("--wrong-echo-command", wrongEchoCommand,
                 "Count --wrong-echo from the start of this command");
  app.add_flag("--bad-version-crc", faults.versionBadCrc, "Fault: wrong CRC on the version reply");
  std::optional<unsigned> reportedType;
  app.add_option("--report-flash-type", reportedType, "Fault: report this flash type")
      ->check(CLI::Range(0, 255));
  app.add_option("--version-length", faults.versionLength,
                 "Fault: version reply with this payload length L");
  std::optional<std::uint32_t> blockLength;
  unsigned blockLengthAt = 0;
  app.add_option("--version-block-length", blockLength,
                 "Fault: report one block of the version reply with this length");
  app.add_option("--version-block-length-at", blockLengthAt,
                 "Block (position in the chain) of --version-block-length");
  std::vector<unsigned> nakOnce, nakTwice, strayFrames;
  char strayByte = 'X';
  app.add_option("--nak-frame", nakOnce, "Fault: answer frame N with 'E' once");
  app.add_option("--nak-frame-twice", nakTwice, "Fault: answer frame N with 'E' twice");
  app.add_option("--stray-frame", strayFrames, "Fault: answer frame N with a stray byte");
  app.add_option("--stray-byte", strayByte, "The stray answer byte")->capture_default_str();
  std::optional<unsigned> burnErrorAfter;
  std::string burnErrorAddress = "00A1B2";
  app.add_option("--burn-error-after", burnErrorAfter, "Fault: burn error after this many KiB");
  app.add_option("--burn-error-address", burnErrorAddress,
                 "Six-character address of the burn error")
      ->capture_default_str();
  std::optional<std::uint32_t> burnFlipOffset;
  unsigned burnFlipBit = 0;
  app.add_option("--burn-flip", burnFlipOffset,
                 "Fault: the first burn writes the byte at this flash offset with one bit flipped "
                 "and still reports success");
  app.add_option("--burn-flip-bit", burnFlipBit, "The bit (0-7) that --burn-flip flips")
      ->check(CLI::Range(0, 7))
      ->capture_default_str();
  app.add_option(
      "--dump-bad-crc", faults.dumpBadCrcBlock,
      "Fault: dump block (KiB address) sent with a bad CRC (once, or --dump-bad-crc-times)");
  app.add_option("--dump-bad-crc-times", faults.dumpBadCrcTimes,
                 "How many times --dump-bad-crc's block is sent with a bad CRC")
      ->capture_default_str();
  app.add_flag("--dump-shuffle", faults.dumpShuffle,
               "Dump blocks in a seeded random order (as the protocol allows)");
  app.add_option("--dump-total", faults.dumpTotal,
                 "Dump this many bytes instead of the flash (the last block short when not a "
                 "whole KiB; beyond the flash reads as erased)");
  std::optional<std::uint32_t> badLength;
  unsigned badLengthBlock = 0;
  app.add_option("--dump-bad-length", badLength, "Fault: send one dump block with this length");
  app.add_option("--dump-bad-length-at", badLengthBlock,
                 "Block (KiB address) of --dump-bad-length");
  // How this receiver does what the protocol leaves to it: none of these is a fault.
  ReceiverStyle& style = config.style;
  std::string burnCount = "zeros";
  app.add_option("--burn-count", burnCount,
                 "How a 'B' record writes its KiB: zeros (0064), blanks (\"  64\"), sign (+064), "
                 "left (\"64  \")")
      ->check(CLI::IsMember({"zeros", "blanks", "sign", "left"}))
      ->capture_default_str();
  std::string burnBefore, burnAfter;
  app.add_option("--burn-before", burnBefore,
                 "Bytes sent before every burn status record (escapes \\r \\n \\t \\\\ \\xHH)")
      ->check(Parses(UnescapeBytes, "bytes with escapes \\r \\n \\t \\\\ \\xHH"));
  app.add_option("--burn-after", burnAfter,
                 "Bytes sent after every burn status record, the 'F' too (\"\\r\\n\": CR LF)")
      ->check(Parses(UnescapeBytes, "bytes with escapes \\r \\n \\t \\\\ \\xHH"));
  app.add_option("--burn-pause", style.burnPauseMs, "Pause before every burn status record, ms");
  std::string dumpOrder;
  app.add_option("--dump-order", dumpOrder,
                 "Dump blocks (KiB) sent first, in this order (\"0-2,40,3-39\", \"47-0\"; repeats "
                 "allowed); the others follow in rising order")
      ->check(Parses(ParseBlockList, "KiB addresses and ranges, e.g. 0-2,40,3-39"));
  app.add_option("--dump-header-pause", style.dumpHeaderPauseMs,
                 "Pause between each dump block's header and its data, ms");
  app.add_flag("--list-at-reboot", style.listAtReboot,
               "\"version\" lists the blocks as the flash was at start or the last reboot");
  app.add_option("--restart", style.restartMs,
                 "After \"reboot\", take no byte for this long, ms (the receiver restarts)");

  std::string noiseDirection = "both";
  app.add_option("--noise-flip", faults.noise.flipRate,
                 "Line noise: chance per byte of a flipped bit")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--noise-drop", faults.noise.dropRate,
                 "Line noise: chance per byte of a lost byte")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--noise-direction", noiseDirection, "Line noise direction")
      ->check(CLI::IsMember({"to-receiver", "from-receiver", "both"}))
      ->capture_default_str();
  app.add_flag("--noise-parity", faults.noise.flipsShow,
               "Line noise: a byte flipped on its way to the host arrives with a parity error");
  std::optional<unsigned> flipByte;
  BitFlip flip;
  app.add_option("--flip-byte", flipByte,
                 "Fault: flip one bit of this byte (from 0) of those the receiver sends after "
                 "--flip-after's command (else in the whole session), once");
  app.add_option("--flip-bit", flip.bit, "The bit --flip-byte flips (0 = least significant)")
      ->check(CLI::Range(0, 7))
      ->capture_default_str();
  app.add_option("--flip-after", flip.after,
                 "Count --flip-byte from the answer to the first command line with this word");
  app.add_flag("--flip-to-receiver", flip.toReceiver,
               "--flip-byte counts the bytes the host sends instead");
  app.add_flag("--flip-parity-error", flip.parityError,
               "The flipped byte arrives at the host with a parity error");
  app.add_flag("--odd-parity", faults.oddParity,
               "Fault: the receiver's line runs at odd parity: every byte it sends shows a parity "
               "error");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    exitCode = app.exit(e);
    return std::nullopt;
  }

  config.flashType = static_cast<std::uint8_t>(flashType);
  style.burnCount = burnCount == "blanks" ? BurnCountStyle::Blanks
                    : burnCount == "sign" ? BurnCountStyle::Sign
                    : burnCount == "left" ? BurnCountStyle::Left
                                          : BurnCountStyle::Zeros;
  style.burnBefore = UnescapeBytes(burnBefore).value_or("");
  style.burnAfter = UnescapeBytes(burnAfter).value_or("");
  if (!dumpOrder.empty())
    style.dumpOrder = ParseBlockList(dumpOrder).value_or(std::vector<std::uint32_t>{});
  config.slaveFlag = static_cast<std::uint8_t>(slave);
  config.keepWireInMemory = false;  // a long session would grow without end
  if (wrongEcho) faults.wrongEcho = WrongEcho{wrongEchoCommand, *wrongEcho};
  if (reportedType) faults.reportedFlashType = static_cast<std::uint8_t>(*reportedType);
  if (blockLength) faults.versionBlockLength = ReportedBlockLength{blockLengthAt, *blockLength};
  for (unsigned n : nakOnce) faults.frameFaults.push_back({n, FrameFaultKind::NakOnce, 0});
  for (unsigned n : nakTwice) faults.frameFaults.push_back({n, FrameFaultKind::NakTwice, 0});
  for (unsigned n : strayFrames) {
    faults.frameFaults.push_back({n, FrameFaultKind::Stray, static_cast<std::uint8_t>(strayByte)});
  }
  if (burnErrorAfter) faults.burnError = BurnError{*burnErrorAfter, burnErrorAddress};
  if (burnFlipOffset) faults.burnBitFlip = BurnBitFlip{*burnFlipOffset, burnFlipBit};
  if (badLength) faults.dumpBadLength = DumpBadLength{badLengthBlock, *badLength};
  if (flipByte) {
    flip.byte = *flipByte;
    faults.flip = flip;
  }
  faults.noise.direction = noiseDirection == "to-receiver"     ? NoiseDirection::ToReceiver
                           : noiseDirection == "from-receiver" ? NoiseDirection::FromReceiver
                                                               : NoiseDirection::Both;

  return options;
}

}  // namespace stb::sim
