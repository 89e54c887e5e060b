#include "platform/file_change_watch.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/beneath.h"
#include "platform/file_system_traits.h"

namespace platform {

namespace {

// What changes a name in a directory: a rename onto it or away, a create,
// a removal, a write that ends, a change of its times; and the directory
// itself renamed away (its path then names another one, or none).
constexpr std::uint32_t kWatchMask =
    IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_ONLYDIR;

struct Watch {
  int id = 0;
  int wd = -1;
  std::string name;  // the last component watched for
  bool changed = false;
  bool covered = true;
};

struct Watches {
  std::mutex mutex;
  int fd = -1;
  int nextId = 1;
  std::vector<Watch> list;

  Watch* Find(int id) {
    for (Watch& w : list) {
      if (w.id == id) return &w;
    }
    return nullptr;
  }

  bool AnyChanged() const {
    for (const Watch& w : list) {
      if (w.changed) return true;
    }
    return false;
  }

  // Reads every queued event and marks the watches it concerns.
  void Drain() {
    if (fd < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (int round = 0; round < 64; ++round) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return;  // EAGAIN: all read
      for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* eventName = buffer + at + sizeof event;
        Mark(event, event.len > 0 ? eventName : "");
        at += sizeof event + event.len;
      }
    }
  }

  void Mark(const inotify_event& event, const char* eventName) {
    bool movedAway = false;
    for (Watch& w : list) {
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        w.changed = true;  // events were dropped: any of them may be this one
        continue;
      }
      if (w.wd != event.wd) continue;
      if ((event.mask & IN_MOVE_SELF) != 0) {
        // The directory was renamed: what its path names now is not
        // watched. The watch ends as if the kernel had ended it.
        if (!movedAway) (void)::inotify_rm_watch(fd, w.wd);
        movedAway = true;
        w.changed = true;
        w.covered = false;
        w.wd = -1;
        continue;
      }
      if ((event.mask & IN_IGNORED) != 0) {
        // The kernel ended the watch: the reader polls from now on.
        w.changed = true;
        w.covered = false;
        w.wd = -1;  // the kernel may give the number to a new watch
        continue;
      }
      if (::strcasecmp(eventName, w.name.c_str()) == 0) w.changed = true;
    }
  }
};

Watches& All() {
  static Watches watches;
  return watches;
}

}  // namespace

int WatchFileChanges(const std::string& path) {
  const FileAt at = LocateFile(path);
  std::string directory;
  std::string name = at.name;
  if (at.dirFd != AT_FDCWD) {
    if (name.find('/') != std::string::npos) return 0;
    directory = "/proc/self/fd/" + std::to_string(at.dirFd);
  } else {
    const auto slash = name.rfind('/');
    directory = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : name.substr(0, slash);
    if (slash != std::string::npos) name.erase(0, slash + 1);
  }
  if (name.empty()) return 0;
  // The traits are kept by the directory's name as the program spells it.
  const auto cut = path.rfind('/');
  const std::string named = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
  if (!TraitsOfDirectoryAt(at, named).watchWorks) return 0;

  Watches& all = All();
  const std::lock_guard<std::mutex> guard(all.mutex);
  if (all.fd < 0) {
    all.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (all.fd < 0) return 0;
  }
  const int wd = ::inotify_add_watch(all.fd, directory.c_str(), kWatchMask);
  if (wd < 0) return 0;
  Watch w;
  w.id = all.nextId++;
  w.wd = wd;
  w.name = name;
  all.list.push_back(w);
  return w.id;
}

void UnwatchFileChanges(int watch) {
  if (watch == 0) return;
  Watches& all = All();
  const std::lock_guard<std::mutex> guard(all.mutex);
  int wd = -1;
  for (auto it = all.list.begin(); it != all.list.end(); ++it) {
    if (it->id == watch) {
      wd = it->covered ? it->wd : -1;
      all.list.erase(it);
      break;
    }
  }
  if (wd < 0) return;
  for (const Watch& w : all.list) {
    if (w.wd == wd && w.covered) return;  // the directory is still watched for another name
  }
  (void)::inotify_rm_watch(all.fd, wd);
}

bool TakeFileChange(int watch) {
  Watches& all = All();
  const std::lock_guard<std::mutex> guard(all.mutex);
  Watch* w = all.Find(watch);
  if (w == nullptr) return false;
  const bool changed = w->changed;
  w->changed = false;
  return changed;
}

bool IsFileWatchCovered(int watch) {
  Watches& all = All();
  const std::lock_guard<std::mutex> guard(all.mutex);
  const Watch* w = all.Find(watch);
  return w != nullptr && w->covered;
}

int FileChangeDescriptor() {
  Watches& all = All();
  const std::lock_guard<std::mutex> guard(all.mutex);
  return all.list.empty() ? -1 : all.fd;
}

bool DrainFileChanges() {
  Watches& all = All();
  const std::lock_guard<std::mutex> guard(all.mutex);
  all.Drain();
  return all.AnyChanged();
}

}  // namespace platform
