// The port watch on Linux: inotify on the device folder and on its serial/by-id folder, a thread
// that sleeps in poll() until something changes there (or the watch ends), and a quiet period
// after the last change before the callback.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "serial/port_watch.h"

namespace stb {

namespace {

// How long the device folder must stay quiet before the ports are listed again.
constexpr std::chrono::milliseconds kSettle{300};

constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

// Changes in the device folder that can concern a serial port: its tty nodes and the folder of
// the adapters' links.
bool Concerns(std::string_view name) { return name.substr(0, 3) == "tty" || name == "serial"; }

}  // namespace

struct CPortWatch::Impl {
  std::function<void()> changed;
  std::filesystem::path dev;
  int inotify = -1;
  int wake = -1;  // an eventfd: the destructor's signal to end
  int devWatch = -1;
  int serialWatch = -1;
  int linksWatch = -1;
  std::thread thread;

  // The folders of the adapters' links come and go with the first and last adapter: each is
  // watched while it exists (a watch already there is kept as it is).
  void WatchLinks() {
    const std::filesystem::path serial = dev / "serial";
    if (serialWatch < 0)
      serialWatch = ::inotify_add_watch(inotify, serial.c_str(), kChanges | IN_DELETE_SELF);
    if (linksWatch < 0)
      linksWatch =
          ::inotify_add_watch(inotify, (serial / "by-id").c_str(), kChanges | IN_DELETE_SELF);
  }

  // Reads every event queued; true when one concerns the ports.
  bool TakeEvents() {
    bool concerns = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n <= 0) break;  // EAGAIN: all read
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string_view name = event->len > 0 ? event->name : "";
        const bool gone = (event->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0;
        if (event->wd == linksWatch || event->wd == serialWatch) {
          concerns = true;
          if (gone) (event->wd == linksWatch ? linksWatch : serialWatch) = -1;
        } else if (event->wd == devWatch && Concerns(name)) {
          concerns = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return concerns;
  }

  void Run() {
    using Clock = std::chrono::steady_clock;
    bool pending = false;
    Clock::time_point due;
    for (;;) {
      int timeout = -1;
      if (pending) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        timeout = static_cast<int>(std::max<long long>(left.count(), 0));
      }
      pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) != 0 && TakeEvents()) {
        WatchLinks();
        pending = true;
        due = Clock::now() + kSettle;
        continue;
      }
      if (pending && Clock::now() >= due) {
        pending = false;
        WatchLinks();  // a folder made after its parent's event was read
        changed();
      }
    }
  }
};

CPortWatch::CPortWatch(std::function<void()> changed, std::filesystem::path dev)
    : m_impl(std::make_unique<Impl>()) {
  Impl& impl = *m_impl;
  impl.changed = std::move(changed);
  impl.dev = std::move(dev);
  impl.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  impl.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl.inotify < 0 || impl.wake < 0) return;
  impl.devWatch = ::inotify_add_watch(impl.inotify, impl.dev.c_str(), kChanges);
  if (impl.devWatch < 0) return;
  impl.WatchLinks();
  impl.thread = std::thread([&impl] { impl.Run(); });
}

CPortWatch::~CPortWatch() {
  Impl& impl = *m_impl;
  if (impl.thread.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(impl.wake, &one, sizeof one);
    impl.thread.join();
  }
  if (impl.inotify >= 0) ::close(impl.inotify);
  if (impl.wake >= 0) ::close(impl.wake);
}

bool CPortWatch::Watching() const { return m_impl->thread.joinable(); }

}  // namespace stb
