#!/usr/bin/env bash
# The presenter and the main loop as a user meets them: the real deskhall on
# a pseudo-terminal, in one run.
#   - first frame: time from exec until the terminal has the whole first
#     frame, against presenter_frame_writer writing the very same bytes (a
#     plain C program, the C library only, that does nothing but put those
#     2000 cells on the screen); desk and writer take turns for
#     FIRST_FRAME_ROUNDS rounds (25), so that a load on the machine falls on
#     both alike; median and best of each; the write() calls of the first
#     frame
#   - idle at news delays 60 (ticker on), 999 (ticker off) and 0 (the
#     shortest): wake-ups (polls), write() calls, signal calls per second
#     (strace), and CPU use (/proc, without strace)
#   - key latency at delay 999: from a key sent to the first byte of the
#     answer
#   - the presenter alone (presenter_bench): write() calls per frame
#
# Usage: [FIRST_FRAME_ROUNDS=n] bench/presenter_syscalls.sh [build directory]
#
# One run (5 January 2027, Release, xterm-256color, 80 x 25, a virtual
# machine of 15 AMD EPYC cores shared with other builders, load 7 to 12):
#   first frame: 3334 bytes in 1 write() call before the first wait
#   first frame from exec, 25 interleaved rounds: deskhall median 3.51 ms
#     (best 2.93), the same bytes by presenter_frame_writer median 3.00 ms
#     (best 2.41); ratio of medians 1.17, of bests 1.22 (both include the
#     Python pty harness's fork); two runs right after it: 1.19 and 1.23
#   delay  polls/s  zero-timeout/s  writes/s  rt_sigaction/s  rt_sigprocmask/s  CPU %
#   60       18.0        0.0          17.8         0.0             0.0           0.0
#   999       2.2        0.0           1.0         0.0             0.0           0.0
#   0       200.2        0.0         200.0         0.0             0.0           0.8
#   key latency at delay 999, 20 keys: median 0.2 ms, max 0.3 ms
#   presenter_bench: 1.00 write() per frame (whole desk, ticker step, clock
#     tick; 1.01 with the set-up), none for an unchanged frame
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/presenter-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tools="$build/tools"
(
  cd "$work"
  printf 'ALICE\nBOB\n\n\n\n\n\n\n' | "$tools/userprep" >/dev/null
  mkdir -p news
  "$tools/newsprep" news/LOBBY.DAT >/dev/null
  "$tools/newspost" --sender BOB news/LOBBY.DAT "Welcome! The printer in room 4 is back." >/dev/null
  for delay in 0 60 999; do
    "$tools/menuprep" --name ALICE --delay "$delay" --station "Lobby=news/LOBBY.DAT" "menus$delay/A" >/dev/null
  done
)

python3 - "$build" "$work" <<'PY'
import os, pty, re, select, signal, statistics, sys, time, random

build, work = sys.argv[1], sys.argv[2]
desk = os.path.join(build, "shell", "deskhall")
writer = os.path.join(build, "bench", "presenter_frame_writer")
env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
env.pop("ESCDELAY", None)
ROUNDS = int(os.environ.get("FIRST_FRAME_ROUNDS", "25"))

def spawn(argv):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(argv[0], argv, env)
    import fcntl, struct, termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd

def read_for(fd, seconds, until_bytes=None, start=None):
    """Reads the pty for `seconds`; returns (bytes, time when until_bytes were there)."""
    out = bytearray()
    reached = None
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            break
        r, _, _ = select.select([fd], [], [], left)
        if not r:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
        if until_bytes is not None and reached is None and len(out) >= until_bytes:
            reached = time.monotonic()
            break
    return bytes(out), reached

def stop(pid, fd):
    """Ends the program as a user does (Esc, or any key for the writer); kills it after 2 s."""
    try:
        os.write(fd, b"\x1b")
    except OSError:
        pass
    end = time.monotonic() + 2
    while time.monotonic() < end:
        read_for(fd, 0.05)
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            break
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(fd)

def desk_argv(delay):
    return [desk, ".", "menus%d/A" % delay, "0", "0", "1", "1"]

def strace_run(argv, seconds, log):
    pid, fd = spawn(["/usr/bin/strace", "-f", "-qq", "-ttt", "-o", log] + argv)
    read_for(fd, seconds)
    stop(pid, fd)
    calls = []
    for line in open(log):
        m = re.match(r"\d+\s+([\d.]+)\s+(\w+)\((.*)", line)
        if m:
            calls.append((float(m.group(1)), m.group(2), m.group(3)))
    return calls

def first_write(calls):
    """The first write of more than 1000 bytes (the first frame) and the writes before the first wait."""
    for i, (t, name, args) in enumerate(calls):
        if name == "write":
            m = re.search(r"= (\d+)$", args)
            if m and int(m.group(1)) > 1000:
                return int(m.group(1)), i
    return None, None

# --- first frame --------------------------------------------------------
calls = strace_run(desk_argv(999), 1.5, os.path.join(work, "first.log"))
frame_size, at = first_write(calls)
# writes from the first frame up to the first blocking wait (poll with a timeout)
writes_first = 0
for t, name, args in calls[at:]:
    if name == "write":
        writes_first += 1
    if name in ("poll", "ppoll") and not re.search(r", 0\)", args):
        break
def first_frame_ms(argv):
    """From the spawn until the terminal has the whole first frame; the bytes."""
    start = time.monotonic()
    pid, fd = spawn(argv)
    data, reached = read_for(fd, 3, until_bytes=frame_size)
    stop(pid, fd)
    if reached is None:
        sys.exit("%s: the first frame did not come (%d of %d bytes)" % (argv[0], len(data), frame_size))
    return (reached - start) * 1000, data[:frame_size]

# The desk's own first frame is what the writer writes. Then desk and writer
# take turns, so that a load on the machine falls on both alike.
_, captured = first_frame_ms(desk_argv(999))
frame_file = os.path.join(work, "frame.bin")
open(frame_file, "wb").write(captured)
frames, reference = [], []
for _ in range(ROUNDS):
    frames.append(first_frame_ms(desk_argv(999))[0])
    reference.append(first_frame_ms([writer, frame_file])[0])
d, r = statistics.median(frames), statistics.median(reference)
print("first frame: %d bytes in %d write() call(s) before the first wait" % (frame_size, writes_first))
print("first frame from exec, %d interleaved rounds: deskhall median %.2f ms (best %.2f), the same bytes by "
      "presenter_frame_writer median %.2f ms (best %.2f); ratio of medians %.2f, of bests %.2f"
      % (ROUNDS, d, min(frames), r, min(reference), d / r, min(frames) / min(reference)))

# --- idle ----------------------------------------------------------------
def cpu_ticks(pid):
    text = open("/proc/%d/stat" % pid).read()
    fields = text[text.rfind(")") + 2:].split()
    return int(fields[11]) + int(fields[12])

print("%-7s %9s %9s %9s %11s %11s %9s" % ("delay", "polls/s", "zero/s", "writes/s", "sigaction/s", "sigprocm/s", "CPU %"))
for delay in (60, 999, 0):
    window = 5.0
    calls = strace_run(desk_argv(delay), 2.0 + window, os.path.join(work, "idle%d.log" % delay))
    t0 = calls[0][0] + 2.0
    inside = [c for c in calls if t0 <= c[0] < t0 + window]
    polls = [c for c in inside if c[1] in ("poll", "ppoll")]
    zero = [c for c in polls if re.search(r", 0\) = ", c[2])]
    writes = [c for c in inside if c[1] == "write"]
    sigaction = [c for c in inside if c[1] == "rt_sigaction"]
    sigmask = [c for c in inside if c[1] == "rt_sigprocmask"]
    pid, fd = spawn(desk_argv(delay))
    read_for(fd, 1.0)
    before, t = cpu_ticks(pid), time.monotonic()
    read_for(fd, window)
    used = (cpu_ticks(pid) - before) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - t) * 100
    stop(pid, fd)
    print("%-7d %9.1f %9.1f %9.1f %11.1f %11.1f %9.1f" % (delay, len(polls) / window, len(zero) / window,
          len(writes) / window, len(sigaction) / window, len(sigmask) / window, used))
print("(ticker steps at delay 60: 16.7/s, at 0: one per 5 ms, at 999: off; the clock: 1/s)")

# --- key latency at delay 999 -------------------------------------------
pid, fd = spawn(desk_argv(999))
read_for(fd, 1.5)
latencies = []
rng = random.Random(7)
for i in range(20):
    read_for(fd, rng.uniform(0.05, 1.0))
    os.write(fd, b"\x1b[B" if i % 2 == 0 else b"\x1b[A")
    start = time.monotonic()
    data, reached = read_for(fd, 2.0, until_bytes=1)
    latencies.append((reached - start) * 1000)
stop(pid, fd)
print("key latency at delay 999, 20 keys: median %.1f ms, max %.1f ms" % (statistics.median(latencies), max(latencies)))
PY

# --- the presenter alone ------------------------------------------------
bench="$build/bench/presenter_bench"
if [ -x "$bench" ]; then
  echo "presenter_bench: write() calls per frame (strace; 300 iterations each)"
  for filter in BM_DrawWholeDesk BM_TickerStep BM_ClockTick BM_UnchangedFrame; do
    strace -f -qq -e trace=write -o "$work/bench.log" "$bench" --benchmark_filter="^$filter" >/dev/null 2>&1
    # The benchmark's own report goes to fd 1 and 2; the terminal is another fd.
    writes=$(grep -cE 'write\(([3-9]|[1-9][0-9]+),' "$work/bench.log" || true)
    frames=300
    [ "$filter" = BM_DrawWholeDesk ] && frames=600  # the desk and the blank page each time
    awk -v f="$filter" -v w="$writes" -v n="$frames" 'BEGIN { printf "  %-18s %6d writes for %d frames (+ set-up): %.2f per frame\n", f, w, n, w / n }'
  done
fi
