// The Windows wizard's tests: the thread's windows made ready as the program does, then GoogleTest.
#include <gtest/gtest.h>

#include "wizard/win32/win32_front_end.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!stb::wizard::InitWindowsUi()) return 3;
  return RUN_ALL_TESTS();
}
