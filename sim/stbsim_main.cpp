// stbsim: a simulated receiver boot monitor on a pseudo-terminal. Prints the device to open on the
// first line of stdout, serves until SIGINT/SIGTERM (or the end of stdin with --exit-on-eof), and
// keeps the flash in a file when one is given.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "sim/flash_file.h"
#include "sim/sim_receiver.h"
#include "sim/stbsim_options.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

void InstallSignalHandlers() {
  if (pipe(g_signalPipe) != 0) {
    throw std::runtime_error("cannot create the signal pipe");
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Blocks until a signal arrives or, when asked, stdin ends.
void WaitForEnd(bool exitOnEof) {
  pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, exitOnEof ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0 || fds[0].revents != 0) {
      return;
    }
    if (exitOnEof && fds[1].revents != 0) {
      char scratch[256];
      const ssize_t n = read(STDIN_FILENO, scratch, sizeof scratch);
      if (n <= 0 && !(n < 0 && errno == EINTR)) {
        return;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace stb::sim;
  int exitCode = 0;
  std::optional<ProgramOptions> options = ParseOptions(argc, argv, exitCode);
  if (!options) {
    return exitCode;
  }
  SimConfig& config = options->config;
  const std::string flashPath = config.flashPath;
  try {
    InstallSignalHandlers();
    ValidateConfig(config);
    if (!config.flashPath.empty()) {
      config.flash = LoadFlashFile(config.flashPath, FlashSizeOf(config));
    }
    SimReceiver receiver(std::move(config));
    std::cout << receiver.DevicePath() << std::endl;
    WaitForEnd(options->exitOnEof);
    receiver.Stop();
    if (!receiver.Failure().empty()) {
      std::cerr << "stbsim: the line failed: " << receiver.Failure() << '\n';
    }
    if (!flashPath.empty() && receiver.FlashChangedSinceSave() && !receiver.SaveFlash()) {
      std::cerr << "stbsim: the flash could not be saved\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "stbsim: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
