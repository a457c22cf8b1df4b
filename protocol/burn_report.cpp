#include "protocol/burn_report.h"

#include <algorithm>

#include "base/texts.h"
#include "protocol/burn_record.h"

namespace stb {

namespace {

constexpr std::string_view kRecord = "a status record ('B', 'F' or 'E')";
constexpr std::string_view kProgressTail = "the 6 bytes of a 'B' record";
constexpr std::string_view kErrorTail = "the 8 bytes of an 'E' record";
constexpr std::string_view kNothingAfterFinish = "nothing after the 'F' that ends the report";

}  // namespace

BurnReportRead CBurnReportReader::Next() const {
  switch (m_stage) {
    case Stage::RecordStart:
      return {1, kBurnRecordStartPolls};
    case Stage::ProgressTail:
      return {6, kBurnRecordTailPolls};
    case Stage::ErrorTail:
      return {8, kBurnRecordTailPolls};
    case Stage::AfterFinish:
      return {1, kBurnAfterFinishPolls};
    case Stage::AfterFinishTail:
      return {5, kBurnRecordTailPolls};
    case Stage::Done:
      break;
  }
  return {};
}

BurnReportStep CBurnReportReader::Take(std::span<const std::uint8_t> bytes) {
  if (static_cast<int>(bytes.size()) != Next().count) return Failed(false);
  switch (m_stage) {
    case Stage::RecordStart:
      if (bytes[0] == wire::kBurnProgress) {
        m_stage = Stage::ProgressTail;
        return BurnReportStep::More;
      }
      if (bytes[0] == wire::kBurnError) {
        m_stage = Stage::ErrorTail;
        return BurnReportStep::More;
      }
      if (bytes[0] == wire::kBurnFinished) {
        m_stage = Stage::AfterFinish;
        return BurnReportStep::More;
      }
      // A byte that starts no record: the count is shown again and reading goes on.
      return BurnReportStep::Progress;
    case Stage::ProgressTail:
      m_count = BurnBytesFromRecord(bytes.first<6>());
      m_stage = Stage::RecordStart;
      return BurnReportStep::Progress;
    case Stage::ErrorTail:
      std::copy_n(bytes.begin(), 8, m_error.begin());
      m_stage = Stage::Done;
      return BurnReportStep::BurnError;
    case Stage::AfterFinish:
      m_afterFinish[0] = bytes[0];
      m_stage = Stage::AfterFinishTail;
      return BurnReportStep::More;
    case Stage::AfterFinishTail:
      std::copy_n(bytes.begin(), 5, m_afterFinish.begin() + 1);
      if (HoldsBurnCount(m_afterFinish)) {
        m_flipped = true;
        return Refuse(kNothingAfterFinish, false);
      }
      m_stage = Stage::Done;
      return BurnReportStep::Finished;
    case Stage::Done:
      break;
  }
  return Refuse(kRecord, false);  // nothing is read once the report has ended
}

BurnReportStep CBurnReportReader::Failed(bool damaged) {
  const bool afterFinish = m_stage == Stage::AfterFinish || m_stage == Stage::AfterFinishTail;
  if (afterFinish && !damaged) {
    // The line fell quiet after the 'F', or what came holds no count: the report is over.
    m_stage = Stage::Done;
    return BurnReportStep::Finished;
  }
  return Refuse(Awaited(), damaged);
}

std::string_view CBurnReportReader::Awaited() const {
  switch (m_stage) {
    case Stage::ProgressTail:
      return kProgressTail;
    case Stage::ErrorTail:
      return kErrorTail;
    case Stage::AfterFinish:
    case Stage::AfterFinishTail:
      return kNothingAfterFinish;
    case Stage::RecordStart:
    case Stage::Done:
      break;
  }
  return kRecord;
}

BurnReportStep CBurnReportReader::Refuse(std::string_view expected, bool damaged) {
  m_expected = expected;
  m_damaged = damaged;
  m_stage = Stage::Done;
  return BurnReportStep::Refused;
}

std::string CBurnReportReader::ErrorAddress() const { return BurnErrorAddress(m_error); }

std::span<const std::uint8_t> CBurnReportReader::FlippedRecord() const {
  if (!m_flipped) return {};
  return m_afterFinish;
}

}  // namespace stb
