// The yardstick of bench/private_delivery_bench.cpp: the least a setgid
// drop program can do. Installed setgid like msgdrop, it makes one new
// file of 256 bytes in the folder it is given (an exclusive create under a
// random name), syncs it with --sync, closes it, and ends.
//
//   setgid_create_sync [--sync] FOLDER
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char** argv) {
  const bool sync = argc == 3 && std::strcmp(argv[1], "--sync") == 0;
  if (argc != (sync ? 3 : 2)) return 2;
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "/M%08x%08x", random(), random());
  const std::string path = std::string(argv[argc - 1]) + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  char bytes[256];
  std::memset(bytes, 'x', sizeof bytes);
  if (::write(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) return 1;
  if (sync && ::fsync(fd) != 0) return 1;
  return ::close(fd) == 0 ? 0 : 1;
}
