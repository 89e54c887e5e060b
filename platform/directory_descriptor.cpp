#include "platform/directory_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace platform {

std::unique_ptr<DirectoryDescriptor> DirectoryDescriptor::Open(const std::string& path) {
  const std::string name = path.empty() ? std::string(".") : path;
  int fd;
  do {
    fd = ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DirectoryDescriptor>(new DirectoryDescriptor(fd, name));
}

DirectoryDescriptor::DirectoryDescriptor(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), traits_(TraitsOf(fd_, name_)) {}

DirectoryDescriptor::~DirectoryDescriptor() { ::close(fd_); }

std::string DirectoryDescriptor::ResolvedPath() const {
  char resolved[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd_);
  const ssize_t length = ::readlink(link.c_str(), resolved, sizeof resolved - 1);
  if (length <= 0) return std::string();
  return std::string(resolved, static_cast<std::size_t>(length));
}

}  // namespace platform
