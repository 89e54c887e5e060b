/* The yardstick of the first-frame comparison (presenter_syscalls.sh): a
 * plain C program, linked like any small C program (the C library only),
 * that writes the same cells as the desk's first frame and nothing else. It
 * takes the terminal into raw mode as a full-screen program does, writes
 * the bytes of the file named by its argument (the desk's own first frame,
 * captured by the script) in one write, and waits for a key.
 *
 *   presenter_frame_writer FRAME-FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

static char frame[1 << 20];

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: presenter_frame_writer FRAME-FILE\n", stderr);
    return 2;
  }
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int frameFile = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (tty < 0 || frameFile < 0) return 1;
  size_t size = 0;
  for (ssize_t n; size < sizeof frame && (n = read(frameFile, frame + size, sizeof frame - size)) > 0;) size += (size_t)n;
  close(frameFile);
  struct termios original;
  if (tcgetattr(tty, &original) != 0) return 1;
  struct termios raw = original;
  cfmakeraw(&raw);
  tcsetattr(tty, TCSADRAIN, &raw);
  if (write(tty, frame, size) != (ssize_t)size) return 1;
  char key = 0;
  (void)!read(tty, &key, 1);
  tcsetattr(tty, TCSADRAIN, &original);
  return 0;
}
