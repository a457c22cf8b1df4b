// Tells when the computer's serial ports may have changed: an adapter plugged in or pulled out.
// On Linux a thread of its own sleeps on inotify watches of the device folder (and of the adapters'
// by-id links) and calls back once a burst of changes has settled: udev makes a device node and
// then its links, one after the other, and one new listing after the last of them is enough.
// Windows programs hear of the same from their windows (WM_DEVICECHANGE) and need no watch.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace stb {

class CPortWatch {
 public:
  // changed: called on the watch's own thread after each burst of changes. dev: the device folder
  // (tests give a folder of their own).
  explicit CPortWatch(std::function<void()> changed, std::filesystem::path dev = "/dev");
  ~CPortWatch();  // returns once the thread has ended; no call comes after it
  CPortWatch(const CPortWatch&) = delete;
  CPortWatch& operator=(const CPortWatch&) = delete;

  // False when the system gave no watch: the list then changes only when it is opened again.
  bool Watching() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace stb
