// Runs prepared stations side by side on the main thread's loop until each has finished, and gives
// the overall exit code: 0 when every station succeeded, otherwise the worst (cancelled above bad
// usage above a failed run).
#pragma once

#include <memory>
#include <vector>

#include "cli/main_loop.h"
#include "cli/output_watch.h"
#include "cli/progress_display.h"
#include "cli/station.h"

namespace stb::cli {

// output, when not null, watches the output stream: once a write to it fails, every station is
// stopped as by Ctrl-C, with the exit code of a failed run, and the failure is said.
int RunStations(const std::vector<std::unique_ptr<CStation>>& stations, CMainLoop& loop,
                CProgressDisplay& display, COutputWatch* output = nullptr);

// The worst of two exit codes.
int WorseExitCode(int a, int b);

}  // namespace stb::cli
