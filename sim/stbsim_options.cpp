#include "sim/stbsim_options.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "base/version.h"

namespace stb::sim {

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
  app.add_flag("--dump-shuffle", faults.dumpShuffle, "Fault: dump blocks in a seeded random order");
  app.add_option("--dump-total", faults.dumpTotal, "Fault: announce this dump total");
  std::optional<std::uint32_t> badLength;
  unsigned badLengthBlock = 0;
  app.add_option("--dump-bad-length", badLength, "Fault: send one dump block with this length");
  app.add_option("--dump-bad-length-at", badLengthBlock,
                 "Block (KiB address) of --dump-bad-length");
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
