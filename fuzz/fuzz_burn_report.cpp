// The burn report's grammar over byte sequences, no line: from one input,
// - a report a receiver that follows the protocol may send, built from the input: 'B' records
//   with any six bytes, any bytes that start no record between them, then an 'F' with what may
//   follow it (up to five bytes, or more that hold no count), or an 'E' record with any eight
//   bytes. It must end as the receiver said (finished with the last count, or its error), never
//   refused; the same report whose last 'B' is damaged into an 'F' must be refused when that
//   record holds a count.
// - the input itself as the line, silent or damaged at its end: the reader ends within it, and
//   reads only what it asked for.
// Nothing is allocated per input.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz/fuzz_input.h"
#include "protocol/burn_record.h"
#include "protocol/burn_report.h"

using namespace stb;
using stb::fuzz::Check;
using stb::fuzz::Input;

namespace {

struct Ended {
  BurnReportStep step = BurnReportStep::More;
  std::uint32_t count = 0;
  std::array<std::uint8_t, 8> error{};
  std::size_t consumed = 0;
};

// Plays a line to the reader: each read gets its bytes while they last; then silence, or a byte
// with a parity error.
Ended Play(std::span<const std::uint8_t> line, bool damagedAtEnd) {
  CBurnReportReader reader;
  Ended out;
  for (std::size_t reads = 0;; ++reads) {
    Check(reads <= line.size() + 1);  // every read but the last takes at least a byte
    const BurnReportRead read = reader.Next();
    Check(read.count >= 1 && read.count <= 8 && read.polls > 0);
    const std::size_t n = static_cast<std::size_t>(read.count);
    BurnReportStep step;
    if (out.consumed + n <= line.size()) {
      step = reader.Take(line.subspan(out.consumed, n));
      out.consumed += n;
    } else {
      step = reader.Failed(damagedAtEnd);
    }
    if (step == BurnReportStep::More || step == BurnReportStep::Progress) continue;
    out.step = step;
    out.count = reader.Count();
    if (step == BurnReportStep::BurnError)
      std::copy(reader.ErrorRecord().begin(), reader.ErrorRecord().end(), out.error.begin());
    return out;
  }
}

bool IsRecordStart(std::uint8_t byte) { return byte == 'B' || byte == 'F' || byte == 'E'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::array<std::uint8_t, 8192> report;
  if (size == 0) return 0;

  // The input as the line.
  {
    const bool damaged = (data[0] & 1) != 0;
    const Ended raw = Play(std::span(data + 1, size - 1), damaged);
    Check(raw.consumed <= size - 1);
  }

  // A report the protocol allows, from the input.
  Input in{data, size};
  std::size_t length = 0;
  std::uint32_t count = 0;
  std::size_t lastProgress = SIZE_MAX;  // where the last 'B' record starts
  const auto put = [&](std::uint8_t byte) { report[length++] = byte; };
  while (in.left > 0 && length + 32 < report.size()) {
    const std::uint8_t op = in.Next();
    if (op % 4 == 0) break;
    if (op % 4 == 1) {  // a byte that starts no record
      std::uint8_t junk = in.Next();
      if (IsRecordStart(junk)) junk ^= 0x80;
      put(junk);
      continue;
    }
    lastProgress = length;
    put('B');
    std::array<std::uint8_t, 6> tail{};
    for (std::uint8_t& b : tail) b = in.Next();
    for (const std::uint8_t b : tail) put(b);
    count = BurnBytesFromRecord(tail);
  }
  const bool finished = (in.Next() & 1) == 0;
  std::array<std::uint8_t, 8> error{};
  if (finished) {
    put('F');
    // What may follow an 'F': up to five bytes, or bytes that hold no count.
    std::array<std::uint8_t, 8> after{};
    const std::size_t n = in.Next() % 9;
    for (std::size_t i = 0; i < n; ++i) after[i] = in.Next();
    if (n >= 6 && HoldsBurnCount(std::span(after).first<6>())) after[0] = 'x';
    for (std::size_t i = 0; i < n; ++i) put(after[i]);
  } else {
    put('E');
    for (std::uint8_t& b : error) b = in.Next();
    for (const std::uint8_t b : error) put(b);
  }
  const std::span<const std::uint8_t> legal(report.data(), length);
  const Ended ended = Play(legal, false);
  if (finished) {
    Check(ended.step == BurnReportStep::Finished);
    Check(ended.count == count);
  } else {
    Check(ended.step == BurnReportStep::BurnError);
    Check(ended.error == error);
    Check(ended.consumed == length);
  }

  // The last 'B' damaged into an 'F': refused when its record holds a count (the bytes after a
  // report that ends there are its own rest, read as the rest of a 'B' record).
  if (lastProgress != SIZE_MAX) {
    report[lastProgress] = 'F';
    const Ended flipped = Play(legal.first(lastProgress + 7), false);
    const bool holds =
        HoldsBurnCount(std::span<const std::uint8_t, 6>(&report[lastProgress + 1], 6));
    Check(flipped.step == (holds ? BurnReportStep::Refused : BurnReportStep::Finished));
  }
  return 0;
}
