/* The floor of a drop program: what any setgid program that delivers one
 * message as one file must do at the least. Statically linked, no C++
 * run-time, no checks: it creates a new file in the directory it is given,
 * writes one record into it and ends. Unless told "nosync" it makes the
 * file and its name durable as a sender must, without opening the folder
 * (which it may not read): fsync of the file, syncfs through it.
 * bench/drop_delivery_bench runs it beside msgdrop, exec'd in the same way.
 *
 *   drop_floor <directory> [nosync]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && strcmp(argv[2], "nosync") == 0)) return 2;
  const int sync = argc == 2;
  char name[4096];
  const int length = snprintf(name, sizeof name, "%s/drop.%ld", argv[1], (long)getpid());
  if (length <= 0 || (size_t)length >= sizeof name) return 2;
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return 1;
  char record[256]; /* a drop file's size */
  memset(record, ' ', sizeof record);
  const int ok = write(fd, record, sizeof record) == (ssize_t)sizeof record &&
                 (!sync || (fsync(fd) == 0 && syncfs(fd) == 0));
  return close(fd) == 0 && ok ? 0 : 1;
}
