// `--port sim`: a simulated receiver inside the program, on a line of its own, so that a job runs
// without a receiver and without any serial device, on Windows as on Linux. The port talks to it
// through the same code as to hardware. Its flash starts erased, or comes from --sim-flash FILE,
// which keeps it for the next run (saved after every burn).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace stb::sim {
class SimReceiver;
}

namespace stb::cli {

// What --port takes for it, and how output names its station.
inline constexpr std::string_view kSimulatedPort = "sim";

// The device a port opens for it.
std::string SimulatedReceiverDevice();

class CSimulatedReceiver {
 public:
  CSimulatedReceiver();
  ~CSimulatedReceiver();
  CSimulatedReceiver(const CSimulatedReceiver&) = delete;
  CSimulatedReceiver& operator=(const CSimulatedReceiver&) = delete;

  // Starts it, its flash loaded from flashPath (made erased when missing) or, without one, erased
  // and kept nowhere. Empty when it runs, else why it does not.
  std::string Start(const std::string& flashPath);
  // Stops it once the ports are closed. False when its flash changed and could not be saved.
  bool Stop();

 private:
  std::unique_ptr<sim::SimReceiver> m_receiver;
  std::string m_flashPath;
};

}  // namespace stb::cli
