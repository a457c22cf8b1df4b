// The port watch on a made-up device folder: an adapter's node and its by-id link coming and going
// are told, other devices are not.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "serial/port_watch.h"
#include "tests/support/temp_folder.h"

namespace stb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PortWatchTest : public ::testing::Test {
 protected:
  // Waits until the watch has called back more often than `seen` times; false after 10 s.
  bool ToldAfter(int seen) {
    std::unique_lock lock(m_mutex);
    return m_told.wait_for(lock, 10s, [&] { return m_calls > seen; });
  }
  int Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

  test::TempFolder m_folder{"stbflash-port-watch"};
  const fs::path m_dev = m_folder.Root();
  std::mutex m_mutex;
  std::condition_variable m_told;
  int m_calls = 0;
  CPortWatch m_watch{[this] {
                       std::lock_guard lock(m_mutex);
                       ++m_calls;
                       m_told.notify_all();
                     },
                     m_dev};
};

TEST_F(PortWatchTest, TellsOfAdaptersPluggedAndPulledOnce) {
  ASSERT_TRUE(m_watch.Watching());
  // Plugged: the node, then udev's links folder and link, in one burst.
  std::ofstream(m_dev / "ttyUSB3").put('\0');
  fs::create_directories(m_dev / "serial" / "by-id");
  ASSERT_TRUE(ToldAfter(0));
  const int afterPlug = Calls();
  // A link made later, in the folder the watch took up when it appeared.
  fs::create_symlink("../../ttyUSB3", m_dev / "serial" / "by-id" / "usb-Adapter-if00-port0");
  ASSERT_TRUE(ToldAfter(afterPlug));
  const int afterLink = Calls();
  // Pulled.
  fs::remove_all(m_dev / "serial");
  fs::remove(m_dev / "ttyUSB3");
  EXPECT_TRUE(ToldAfter(afterLink));
}

TEST_F(PortWatchTest, OtherDevicesAreNotTold) {
  ASSERT_TRUE(m_watch.Watching());
  std::ofstream(m_dev / "sda1").put('\0');
  std::ofstream(m_dev / "null0").put('\0');
  // Longer than a burst settles: a call for them would come before the port's below. (A machine
  // too slow for that would merge them into one call and let a fault pass, never fail a sound
  // watch.)
  std::this_thread::sleep_for(1s);
  std::ofstream(m_dev / "ttyACM0").put('\0');
  ASSERT_TRUE(ToldAfter(0));
  EXPECT_EQ(Calls(), 1);
}

TEST(PortWatch, AFolderThatCanNotBeWatchedGivesNoWatch) {
  CPortWatch watch([] {}, "/nonexistent-device-folder");
  EXPECT_FALSE(watch.Watching());
}

}  // namespace
}  // namespace stb
