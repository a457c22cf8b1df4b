// The command side of the boot monitor: echo, command lines, the "comtest" pattern, the abort
// marker, and the commands that answer at once. The data exchanges are in monitor_exchanges.cpp.
#include "sim/boot_monitor.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/texts.h"
#include "sim/flash_layout.h"
#include "sim/monitor_replies.h"

namespace stb::sim {
namespace {

constexpr std::size_t kMaxLine = 256;       // longer lines are cut (they are no command anyway)
constexpr std::size_t kMaxExchange = 2048;  // chars kept for matching a wrong-echo fault
constexpr unsigned kMaxPattern = 1024;

struct CommandLine {
  std::string word;
  std::vector<std::uint32_t> args;
  bool argsValid = true;
};

CommandLine Parse(const std::string& line) {
  CommandLine parsed;
  std::size_t pos = 0;
  bool first = true;
  while (pos < line.size()) {
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    const std::string token = line.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) {
      continue;  // runs of blanks separate like one
    }
    if (first) {
      parsed.word = token;
      first = false;
      continue;
    }
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc{} || ptr != token.data() + token.size()) {
      parsed.argsValid = false;
    }
    parsed.args.push_back(value);
  }
  return parsed;
}

std::size_t ArgumentCount(const std::string& word) {
  if (word == "comtest" || word == "address" || word == "transfer" || word == "transferraw") {
    return 1;
  }
  return word == "move" ? 2 : 0;
}

bool IsCommand(const std::string& word) {
  for (const char* known : {"comtest", "version", "address", "move", "transfer", "transferraw",
                            "burn", "reboot", "dump"}) {
    if (word == known) {
      return true;
    }
  }
  return false;
}

}  // namespace

BootMonitor::BootMonitor(const SimConfig& config, Bytes flash, EventSink events)
    : m_config(config), m_flash(std::move(flash)), m_events(std::move(events)), m_rng(config.seed) {
  m_config.flash.clear();  // the live copy is m_flash
  if (m_config.style.listAtReboot) {
    m_listed = m_flash;
  }
}

void BootMonitor::Receive(std::uint8_t byte, Bytes& out) {
  m_pauses.clear();
  if (m_config.faults.silent || m_switchedOff) {
    return;
  }
  if (AbortMarkerCompleted(byte)) {
    Abort();
    return;
  }
  switch (m_mode) {
    case Mode::Command:
      CommandByte(byte, out);
      break;
    case Mode::Pattern:
      PatternByte(byte, out);
      break;
    case Mode::Frames:
      FrameByte(byte, out);
      break;
    case Mode::DumpRequest:
      DumpRequestByte(byte, out);
      break;
    case Mode::DumpAck:
      DumpAckByte(byte, out);
      break;
  }
}

bool BootMonitor::AbortMarkerCompleted(std::uint8_t byte) {
  m_window.push_back(static_cast<char>(byte));
  if (m_window.size() > wire::kAbortMarker.size()) {
    m_window.erase(0, 1);
  }
  return m_window == wire::kAbortMarker;
}

// The marker abandons whatever was going on: a transfer, a dump, a half-typed line. Whatever was
// staged is dropped, so a later "burn" cannot write half an image.
void BootMonitor::Abort() {
  m_mode = Mode::Command;
  m_window.clear();
  m_line.clear();
  EndExchange();
  m_transfer = Transfer{};
  m_dump.reset();
  m_ackBytes = 0;
  m_staging.Drop();
  ++m_counters.aborts;
  Event("abort");
}

void BootMonitor::CommandByte(std::uint8_t byte, Bytes& out) {
  NoteExchangeByte(byte);
  Echo(byte, out);
  if (byte != '\r') {
    if (m_line.size() < kMaxLine) {
      m_line.push_back(static_cast<char>(byte));
    }
    return;
  }
  const std::string line = std::move(m_line);
  m_line.clear();
  Execute(line, out);
  if (m_mode != Mode::Pattern) {
    EndExchange();
  }
}

// The pattern is read as so many characters, but a "\r" ends it early: that is what a host sends
// when it gave up on the handshake half-way, and the next attempt must find the monitor reading
// commands again.
void BootMonitor::PatternByte(std::uint8_t byte, Bytes& out) {
  NoteExchangeByte(byte);
  Echo(byte, out);
  if (byte == '\r') {
    Event("comtest pattern cut short");
    m_patternLeft = 0;
    m_mode = Mode::Command;
    EndExchange();
    return;
  }
  if (--m_patternLeft == 0) {
    const std::size_t lineEnd = m_exchange.find('\r');
    Event("comtest pattern " +
          (lineEnd == std::string::npos ? m_exchange : m_exchange.substr(lineEnd + 1)));
    m_mode = Mode::Command;
    EndExchange();
  }
}

void BootMonitor::NoteExchangeByte(std::uint8_t byte) {
  if (m_exchange.size() < kMaxExchange) {
    m_exchange.push_back(static_cast<char>(byte));
  }
}

void BootMonitor::EndExchange() { m_exchange.clear(); }

void BootMonitor::Echo(std::uint8_t byte, Bytes& out) {
  std::uint8_t echoed = byte;
  if (WrongEchoFires()) {
    echoed = static_cast<std::uint8_t>(byte + 1);
    Event("wrong echo at " + std::to_string(m_echoCount));
  }
  out.push_back(echoed);
  ++m_echoCount;
}

bool BootMonitor::WrongEchoFires() {
  const std::optional<WrongEcho>& fault = m_config.faults.wrongEcho;
  if (!fault || m_wrongEchoDone) {
    return false;
  }
  bool fires = false;
  if (fault->command.empty()) {
    fires = m_echoCount == fault->index;
  } else {
    // Matched on what has arrived so far: a prefix of the word, or the word and more.
    const std::string& word = fault->command;
    const std::size_t common = std::min(word.size(), m_exchange.size());
    fires = m_exchange.size() == std::size_t{fault->index} + 1 &&
            m_exchange.compare(0, common, word, 0, common) == 0;
  }
  m_wrongEchoDone = fires;
  return fires;
}

void BootMonitor::Execute(const std::string& line, Bytes& out) {
  if (line.empty()) {
    return;  // a lone "\r": echoed and nothing else
  }
  const CommandLine cmd = Parse(line);
  if (!IsCommand(cmd.word)) {
    Event("ignored " + line);
    return;
  }
  ++m_counters.commands;
  m_lastCommand = {m_lastCommand.number + 1, cmd.word, out.size()};
  Event("command " + line);
  if (!cmd.argsValid || cmd.args.size() != ArgumentCount(cmd.word)) {
    Event("refused " + line);
    out.push_back(wire::kNak);
    return;
  }
  const auto reply = [&out](bool ok) { out.push_back(ok ? wire::kAck : wire::kNak); };

  if (cmd.word == "comtest") {
    if (cmd.args[0] > 0 && cmd.args[0] <= kMaxPattern) {
      m_patternLeft = cmd.args[0];
      m_mode = Mode::Pattern;
    }
  } else if (cmd.word == "version") {
    VersionReplyShape shape;
    shape.flashType = m_config.faults.reportedFlashType.value_or(m_config.flashType);
    shape.slaveFlag = m_config.slaveFlag;
    shape.length = m_config.faults.versionLength;
    shape.badCrc = m_config.faults.versionBadCrc;
    shape.blockLength = m_config.faults.versionBlockLength;
    const Bytes answer = VersionReply(m_config.style.listAtReboot ? m_listed : m_flash, shape);
    out.insert(out.end(), answer.begin(), answer.end());
  } else if (cmd.word == "address") {
    const bool ok = cmd.args[0] <= m_flash.size();
    if (ok) {
      m_staging.Start(m_flash, cmd.args[0]);
    }
    reply(ok);
  } else if (cmd.word == "move") {
    const bool ok = Staging().Move(m_flash, cmd.args[0], cmd.args[1]);
    Event(line + (ok ? " done" : " refused"));
    reply(ok);
  } else if (cmd.word == "transfer" || cmd.word == "transferraw") {
    StartTransfer(cmd.args[0], cmd.word == "transferraw", out);
  } else if (cmd.word == "burn") {
    Burn(out);
  } else if (cmd.word == "reboot") {
    // The monitor starts over: what was staged is gone, commands are read afresh.
    m_staging.Drop();
    if (m_config.style.listAtReboot) {
      m_listed = m_flash;
    }
    ++m_counters.reboots;
    Event("reboot");
  } else if (cmd.word == "dump") {
    StartDump(out);
  }
  if (!m_config.faults.silentAfter.empty() && cmd.word == m_config.faults.silentAfter) {
    m_switchedOff = true;
    Event("switched off");
  }
}

StagingMemory& BootMonitor::Staging() {
  if (!m_staging.Active()) {
    m_staging.Start(m_flash, 0);  // no "address" yet: staging starts at 0
  }
  return m_staging;
}

}  // namespace stb::sim
