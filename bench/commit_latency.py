#!/usr/bin/env python3
"""Commit-to-screen latency of a change, and the file calls of idle desks.

Starts N real desks (deskhall on pseudo-terminals, all of user A, so that
every desk polls the one store and shows the one station), makes changes
(messages with msgpost, or broadcasts to the station with newspost) and
takes the time from the start of the tool (the commit lies after it: an
upper bound) to the bell byte that the desk sends with the frame of its
reloaded window. Prints the median and the 99th percentile over all desks
and rounds.

  commit_latency.py latency|latency-news BUILD DESKDIR POSTDIR DESKS DELAY ROUNDS [PREFIX...]
      latency: messages to the store; latency-news: broadcasts to the
      station news/LOBBY.DAT. DESKDIR: the network as the desks see it;
      POSTDIR: as the tool sees it (another client of a network file
      system); PREFIX: a command the desks are started under.
  commit_latency.py idle BUILD DESKDIR DELAY SECONDS [--counter CMD] [PREFIX...]
      One idle desk under strace: its file calls per second; with
      --counter, also the requests the file server was asked for: CMD is
      run (by bash) before and after the idle time and prints lines
      "NAME COUNT" of the server's counters, the total of requests first,
      whose growth is shown (and the same over a time with no desk).
"""
import os, pty, re, select, signal, statistics, subprocess, sys, tempfile, time, random, fcntl, struct, termios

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

def change_argv(build, postdir, news, n):
    if news:
        return [os.path.join(build, "tools", "newspost"), "--dir", postdir, "--sender", "BOB",
                os.path.join(postdir, "news", "LOBBY.DAT"), "FLASH %d" % n]
    return [os.path.join(build, "tools", "msgpost"), "--dir", postdir, "--sender", "BOB", "ALICE", "--",
            "PING %d" % n]

def latency(build, deskdir, postdir, desks, delay, rounds, prefix, news=False):
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    procs = [spawn(desk_argv(build, delay, prefix), deskdir, env) for _ in range(desks)]
    fds = [fd for _, fd in procs]
    samples = []
    missed = 0
    try:
        drain(fds, 3.0)  # start-up and the first poll
        woken = time.monotonic()
        for n in range(rounds):
            if time.monotonic() - woken > 10:
                # Home, which leaves the main menu on its first entry:
                # the desks' screen saver (after 30 s without a key) would
                # stop their polls.
                for fd in fds:
                    os.write(fd, b"\x1b[H")
                woken = time.monotonic()
            drain(fds, random.uniform(0.3, 2.3))  # no step with the desks' pace (two periods)
            bells = {}
            t0 = time.monotonic()
            subprocess.run(change_argv(build, postdir, news, n), check=True, stdout=subprocess.DEVNULL)
            drain(fds, 8.0, bells, t0)
            samples += list(bells.values())
            missed += desks - len(bells)
    finally:
        for pid, fd in procs:
            stop(pid, fd)
    samples.sort()
    median = statistics.median(samples) if samples else float("nan")
    p99 = samples[min(len(samples) - 1, int(0.99 * len(samples)))] if samples else float("nan")
    print("%s  desks %3d  delay %3d  changes %d  seen %d  missed %d  median %.3f s  p99 %.3f s  max %.3f s" %
          ("news    " if news else "message ", desks, delay, rounds, len(samples), missed, median, p99,
           samples[-1] if samples else float("nan")))

FILE_CALLS = ("openat", "open", "close", "fstat", "newfstatat", "statx", "stat", "lstat", "getdents64",
              "fcntl", "read", "access", "faccessat2", "inotify_add_watch", "statfs", "fstatfs")

def read_counters(command):
    """The server's counters as CMD prints them: [(name, count)], the first the total of requests."""
    out = subprocess.run(command, shell=True, executable="/bin/bash", check=True, capture_output=True,
                         text=True).stdout
    counters = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[1].isdigit():
            counters.append((parts[0], int(parts[1])))
    return counters

def counter_growth(before, after, span):
    """(total requests per second, detail text) between two readings."""
    was = dict(before)
    grown = [(name, count - was.get(name, 0)) for name, count in after]
    if not grown:
        return 0.0, "none"
    detail = ", ".join("%s %.2f" % (name, v / span) for name, v in grown[1:] if v > 0) or "none"
    return grown[0][1] / span, detail

def idle(build, deskdir, delay, seconds, counter, prefix):
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    # The trace is written on this machine's own disk: on the file server
    # it would be counted as the desk's requests.
    handle, log = tempfile.mkstemp(prefix="idle-strace.", suffix=".log")
    os.close(handle)
    argv = prefix + ["/usr/bin/strace", "-f", "-qq", "-ttt", "-o", log] + desk_argv(build, delay, [])
    if counter:
        # What the file server is asked for with no desk running (the file
        # system's own keep-alives), over the same time.
        quiet = read_counters(counter)
        q_start = time.time()
        time.sleep(seconds)
        quiet_rate, quiet_detail = counter_growth(quiet, read_counters(counter), time.time() - q_start)
    pid, fd = spawn(argv, deskdir, env)
    drain([fd], 3.0)  # start-up
    before = read_counters(counter) if counter else None
    t_start = time.time()
    drain([fd], seconds)
    t_end = time.time()
    after = read_counters(counter) if counter else None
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
    if counter:
        rate, detail = counter_growth(before, after, span)
        print("  file server, no desk: %.2f requests/s (%s)" % (quiet_rate, quiet_detail))
        print("  file server, one idle desk: %.2f requests/s (%s); the desk's part per 1000 desks %.0f/s" %
              (rate, detail, 1000 * max(0.0, rate - quiet_rate)))

if __name__ == "__main__":
    mode = sys.argv[1]
    if mode in ("latency", "latency-news"):
        build, deskdir, postdir, desks, delay, rounds = sys.argv[2:8]
        latency(build, deskdir, postdir, int(desks), int(delay), int(rounds), sys.argv[8:], mode == "latency-news")
    elif mode == "idle":
        build, deskdir, delay, seconds = sys.argv[2:6]
        rest = sys.argv[6:]
        counter = None
        if rest[:1] == ["--counter"]:
            counter, rest = rest[1], rest[2:]
        idle(build, deskdir, int(delay), float(seconds), counter, rest)
    else:
        sys.exit("usage: see the top of this file")
