#!/usr/bin/env python3
"""Commit-to-screen latency of a message, and the file calls of idle desks.

Starts N real desks (deskhall on pseudo-terminals, all of user A, so that
every desk polls the one store), sends messages with msgpost and takes the
time from the start of msgpost (the commit lies after it: an upper bound)
to the bell byte that the desk sends with the frame of its reloaded
message center. Prints the median and the 99th percentile over all desks
and rounds.

  commit_latency.py latency BUILD DESKDIR POSTDIR DESKS DELAY ROUNDS [PREFIX...]
      DESKDIR: the network as the desks see it; POSTDIR: as msgpost sees
      it (another client of a network file system); PREFIX: a command the
      desks are started under (nsenter --net=... for a client namespace).
  commit_latency.py idle BUILD DESKDIR DELAY SECONDS [PREFIX...]
      One idle desk under strace: its file calls per second.
"""
import os, pty, re, select, signal, statistics, subprocess, sys, time, random, fcntl, struct, termios

def spawn(argv, cwd, env):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd

def stop(pid, fd):
    try:
        os.write(fd, b"\x1b")
    except OSError:
        pass
    end = time.monotonic() + 3
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                if not os.read(fd, 65536):
                    pass
            except OSError:
                pass
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            break
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(fd)

def drain(fds, seconds, bells=None, since=None):
    """Reads every pty for `seconds`; with `bells`, records the first bell per fd."""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        if bells is not None and len(bells) == len(fds):
            return
        r, _, _ = select.select(fds, [], [], left)
        now = time.monotonic()
        for fd in r:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                continue
            if bells is not None and fd not in bells and b"\x07" in chunk:
                bells[fd] = now - since

def desk_argv(build, delay, prefix):
    return prefix + [os.path.join(build, "shell", "deskhall"), ".", "menus%d/A" % delay, "0", "0", "1", "1"]

def latency(build, deskdir, postdir, desks, delay, rounds, prefix):
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    procs = [spawn(desk_argv(build, delay, prefix), deskdir, env) for _ in range(desks)]
    fds = [fd for _, fd in procs]
    samples = []
    missed = 0
    try:
        drain(fds, 3.0)  # start-up and the first poll
        msgpost = os.path.join(build, "tools", "msgpost")
        for n in range(rounds):
            drain(fds, random.uniform(0.3, 1.3))  # no step with the desks' pace
            bells = {}
            t0 = time.monotonic()
            subprocess.run([msgpost, "--dir", postdir, "--sender", "BOB", "ALICE", "--", "PING %d" % n],
                           check=True, stdout=subprocess.DEVNULL)
            drain(fds, 8.0, bells, t0)
            samples += list(bells.values())
            missed += desks - len(bells)
    finally:
        for pid, fd in procs:
            stop(pid, fd)
    samples.sort()
    median = statistics.median(samples) if samples else float("nan")
    p99 = samples[min(len(samples) - 1, int(0.99 * len(samples)))] if samples else float("nan")
    print("desks %3d  delay %3d  messages %d  seen %d  missed %d  median %.3f s  p99 %.3f s  max %.3f s" %
          (desks, delay, rounds, len(samples), missed, median, p99, samples[-1] if samples else float("nan")))

FILE_CALLS = ("openat", "open", "close", "fstat", "newfstatat", "statx", "stat", "lstat", "getdents64",
              "fcntl", "read", "access", "faccessat2", "inotify_add_watch", "statfs", "fstatfs")

def idle(build, deskdir, delay, seconds, prefix):
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    log = os.path.join(deskdir, ".idle-strace.log")
    argv = prefix + ["/usr/bin/strace", "-f", "-qq", "-ttt", "-o", log] + desk_argv(build, delay, [])
    pid, fd = spawn(argv, deskdir, env)
    drain([fd], 3.0)  # start-up
    t_start = time.time()
    drain([fd], seconds)
    t_end = time.time()
    stop(pid, fd)
    counts = {}
    for line in open(log):
        m = re.match(r"\d+\s+([\d.]+)\s+(\w+)\((.*)", line)
        if not m:
            continue
        t, name, args = float(m.group(1)), m.group(2), m.group(3)
        if t < t_start or t > t_end or name not in FILE_CALLS:
            continue
        if name == "read" and re.match(r"0,", args):
            continue  # the terminal
        counts[name] = counts.get(name, 0) + 1
    os.unlink(log)
    total = sum(counts.values())
    span = t_end - t_start
    detail = ", ".join("%s %.2f" % (k, v / span) for k, v in sorted(counts.items())) or "none"
    print("idle desk at delay %d over %.0f s: %.2f file calls/s (%s); per 1000 desks %.0f/s" %
          (delay, span, total / span, detail, 1000 * total / span))

if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "latency":
        build, deskdir, postdir, desks, delay, rounds = sys.argv[2:8]
        latency(build, deskdir, postdir, int(desks), int(delay), int(rounds), sys.argv[8:])
    elif mode == "idle":
        build, deskdir, delay, seconds = sys.argv[2:6]
        idle(build, deskdir, int(delay), float(seconds), sys.argv[6:])
    else:
        sys.exit("usage: see the top of this file")
