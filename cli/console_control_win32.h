// The console control handler that CConsoleEvents registers with Windows while it lives: Ctrl-C
// and Ctrl-Break become SIGINT for its Wait, a closing console window, a log-off and a shut-down
// become SIGTERM, and for those the handler holds the process (which Windows ends as soon as the
// handler returns) until the CConsoleEvents is gone, at most about 5 s. Declared here so that
// tests can deliver the events no program can cause (a close, a log-off) the way Windows does.
#pragma once

#include <windows.h>

namespace stb::cli {

BOOL WINAPI OnConsoleControl(DWORD type);

}  // namespace stb::cli
