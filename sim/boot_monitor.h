// The receiver's boot monitor as a byte machine: it takes the bytes the host sends, one at a time,
// and appends what the receiver sends back. No clock and no I/O: SimReceiver feeds it from the
// line and paces what it answers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/dump_session.h"
#include "sim/sim_config.h"
#include "sim/staging_memory.h"

namespace stb::sim {

struct SimCounters {
  unsigned commands = 0;  // command lines of a known word
  unsigned framesAccepted = 0;
  unsigned framesRejected = 0;  // answered 'E' or with a stray byte
  unsigned aborts = 0;
  unsigned burns = 0;  // completed with 'F'
  unsigned reboots = 0;
};

// Receives one readable line per thing the monitor did ("command version", "frame 3 ok", "abort").
using EventSink = std::function<void(std::string)>;

class BootMonitor {
 public:
  // flash must already have its full size (SimReceiver pads it).
  BootMonitor(const SimConfig& config, Bytes flash, EventSink events);

  void Receive(std::uint8_t byte, Bytes& out);

  // Pauses the receiver takes within the answer of the last Receive: before out[at], ms long.
  struct Pause {
    std::size_t at = 0;
    std::uint32_t ms = 0;
  };
  const std::vector<Pause>& Pauses() const { return m_pauses; }

  const Bytes& Flash() const { return m_flash; }
  const SimCounters& Counters() const { return m_counters; }
  // Goes up each time a burn changes the flash (also a burn that stops with an error).
  unsigned FlashGeneration() const { return m_flashGeneration; }

  // The last command line of a known word that was executed: its word, its number in the session
  // (from 1; 0 before the first), and where its answer began in the out of the Receive that
  // executed it (after the echo of its "\r").
  struct CommandMark {
    unsigned number = 0;
    std::string word;
    std::size_t answerStart = 0;
  };
  const CommandMark& LastCommand() const { return m_lastCommand; }

 private:
  enum class Mode { Command, Pattern, Frames, DumpRequest, DumpAck };

  struct Transfer {
    std::uint32_t total = 0;
    std::uint32_t received = 0;
    bool raw = false;
    Bytes frame;            // data and CRC of the frame being received
    unsigned attempts = 0;  // sends of the current frame so far
  };

  bool AbortMarkerCompleted(std::uint8_t byte);
  void Abort();

  void CommandByte(std::uint8_t byte, Bytes& out);
  void PatternByte(std::uint8_t byte, Bytes& out);
  void Echo(std::uint8_t byte, Bytes& out);
  bool WrongEchoFires();
  void NoteExchangeByte(std::uint8_t byte);
  void EndExchange();

  void Execute(const std::string& line, Bytes& out);
  void StartTransfer(std::uint32_t total, bool raw, Bytes& out);
  void FrameByte(std::uint8_t byte, Bytes& out);
  std::optional<std::uint8_t> FaultAnswer(const Transfer& transfer) const;
  void FinishTransfer();
  void Burn(Bytes& out);
  void BurnRecord(const Bytes& record, Bytes& out);
  void FlipBurntBitOnce(std::uint32_t burnt);
  void StartDump(Bytes& out);
  void DumpRequestByte(std::uint8_t byte, Bytes& out);
  void DumpAckByte(std::uint8_t byte, Bytes& out);

  StagingMemory& Staging();
  void Event(std::string text) { m_events(std::move(text)); }

  SimConfig m_config;
  Bytes m_flash;
  Bytes m_listed;  // the flash "version" lists, with the style's listAtReboot
  EventSink m_events;
  std::vector<Pause> m_pauses;
  std::mt19937_64 m_rng;
  SimCounters m_counters;
  unsigned m_flashGeneration = 0;
  bool m_burnFlipDone = false;
  CommandMark m_lastCommand;
  bool m_switchedOff = false;  // the silentAfter fault has fired

  Mode m_mode = Mode::Command;
  std::string m_window;  // the last bytes received, for the abort marker
  std::string m_line;    // the command line so far

  // The current exchange: a command line, and for "comtest" its pattern too.
  std::string m_exchange;
  unsigned m_patternLeft = 0;
  unsigned m_echoCount = 0;  // every character echoed in the session
  bool m_wrongEchoDone = false;

  StagingMemory m_staging;
  Transfer m_transfer;
  unsigned m_frameNumber = 0;  // frames accepted in the session so far
  std::unique_ptr<DumpSession> m_dump;
  std::array<std::uint8_t, 9> m_ack{};
  std::size_t m_ackBytes = 0;
};

}  // namespace stb::sim
