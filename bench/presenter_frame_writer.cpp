// The yardstick of the first-frame comparison (presenter_syscalls.sh): a
// program that writes the same cells as the desk's first frame and nothing
// else. It takes the terminal into raw mode as a full-screen program does,
// writes the bytes of the file named by its argument (the desk's own first
// frame, captured by the script) in one write, and waits for a key.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: presenter_frame_writer FRAME-FILE\n");
    return 2;
  }
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int frameFile = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (tty < 0 || frameFile < 0) return 1;
  std::string frame;
  char buffer[65536];
  for (ssize_t n; (n = read(frameFile, buffer, sizeof buffer)) > 0;) frame.append(buffer, static_cast<std::size_t>(n));
  close(frameFile);
  struct termios original {};
  tcgetattr(tty, &original);
  struct termios raw = original;
  cfmakeraw(&raw);
  tcsetattr(tty, TCSADRAIN, &raw);
  if (write(tty, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return 1;
  char key = 0;
  (void)!read(tty, &key, 1);
  tcsetattr(tty, TCSADRAIN, &original);
  return 0;
}
