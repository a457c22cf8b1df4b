#include "image/crc32.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace stb {
namespace {

class Crc32Test : public ::testing::Test {
 protected:
  void SetUp() override { CrcMakeTable(); }
};

TEST_F(Crc32Test, CheckValueOfTheNineDigits) {
  const char digits[] = "123456789";
  EXPECT_EQ(CrcUpdate(kCrcInit, digits, 9), 0x0376E6E7u);
  EXPECT_EQ(Crc32Of(digits, 9), 0x0376E6E7u);
}

TEST_F(Crc32Test, NoBytesLeaveTheRunningValueUnchanged) {
  const std::uint8_t byte = 0x5A;
  for (std::int32_t len : {0, -1, -1024, INT32_MIN}) {
    for (std::uint32_t start : {kCrcInit, 0u, 0x12345678u}) {
      EXPECT_EQ(CrcUpdate(start, &byte, len), start) << "len " << len;
    }
  }
}

TEST_F(Crc32Test, FirstTableEntriesAreZeroAndThePolynomial) {
  EXPECT_EQ(CrcTableEntry(0), 0u);
  EXPECT_EQ(CrcTableEntry(1), 0x04C11DB7u);
}

TEST_F(Crc32Test, PiecesChainToTheSameValueAsOneCall) {
  std::vector<std::uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::uint32_t whole = CrcUpdate(kCrcInit, bytes.data(), 1000);

  std::uint32_t single = kCrcInit;
  for (std::uint8_t b : bytes) single = CrcUpdate(single, &b, 1);
  EXPECT_EQ(single, whole);

  std::uint32_t pieces = kCrcInit;
  const std::uint8_t* p = bytes.data();
  for (std::int32_t len : {300, 300, 300, 100}) {
    pieces = CrcUpdate(pieces, p, len);
    p += len;
  }
  EXPECT_EQ(pieces, whole);
}

TEST_F(Crc32Test, BuildingTheTableAgainGivesTheSameTable) {
  std::array<std::uint32_t, 256> first{};
  for (int i = 0; i < 256; ++i) first[static_cast<std::size_t>(i)] = CrcTableEntry(i);
  CrcMakeTable();
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(CrcTableEntry(i), first[static_cast<std::size_t>(i)]) << i;
}

}  // namespace
}  // namespace stb
