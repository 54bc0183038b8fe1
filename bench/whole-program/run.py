#!/usr/bin/env python3
"""Whole-program figures of velmap5, run by hand (not by CI).

Each run starts the player from a fresh copy of the program folder on an Xvfb
server of its own, pinned with taskset to the same cores, and measures:

  startup      exec to the first mapped top-level window (MapNotify, no polling),
               and to the deck's window (the first may be the splash)
  idle         PSS/USS/RSS 10 s after the window maps, CPU seconds of those
               first 10 s, then CPU seconds and thread wake-ups over 10 s idle
  playing      PSS/USS/RSS after 10 s of playing a generated MP3, whether an
               FFmpeg library is mapped, then CPU seconds over --play-seconds
               (60) of playing, in all and per thread, in three set-ups: every
               display on (deck and equalizer analysers at the 128-bar
               spectrum, the meters, the visuals window), the analysers on and
               the visuals window hidden, every display off
  m3u          M3U lists of 1,000 / 10,000 / 100,000 entries given on the
               command line: seconds until the CPU is quiet, and the count the
               player keeps (read from its playlist file after it closes);
               then the same list handed to a running player (a second start),
               whose private memory before and after (once its autosave has
               written the list and it is quiet again) gives the bytes per entry
  quit         seconds from the close command (SIGTERM) to the end of the
               process while playing with every display on, and whether the
               playlist and settings files were written
  seek         seek latency inside the sound library (bench/SeekLatency.cpp
               against the build's libbass.so): BASS_ChannelSetPosition to the
               first block of the new position in the mixer
  analysers    the cost of each analyser beside the displays-off reference of
               the same round: CPU seconds per --play-seconds of playing with
               the equalizer's spectrum alone, the deck's analyser setting
               alone, both analysers and the meters, every display off (and
               each one's own cost: minus displays off); the pixels the X
               server receives per analyser frame (DAMAGE rectangles over 10 s
               of each, at 50 frames a second); CPU over 30 s at rest, 10 s
               after the start; the 10,000 and 100,000-entry M3U loads (CPU
               seconds until quiet, Pss_Anon then); and the least such frames
               cost on this machine: a bare X client (frames.c) and a bare Qt
               window (qtframes.cpp) sending as many pixels 50 times a
               second, nothing else. --compare LABEL=BUILD adds
               other builds (today's main...) to the same interleaved rounds.

N runs of each (--runs), min and median printed. Optional reference commands
(--reference NAME=COMMAND) are measured the same way where that makes sense
(start-up, idle, playing with the MP3 as argument, M3U as argument); the
ratio column compares velmap5's median against the best reference median.

Needs: Xvfb, xdotool, ffmpeg (libmp3lame), a C compiler with the Xlib and xcb
headers (libx11-dev, libxcb1-dev), g++ (with Qt 6's development files for the
bare Qt window). Installs nothing.
"""
import argparse
import math
import os
import select
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TICKS = os.sysconf("SC_CLK_TCK")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ---- /proc readings -------------------------------------------------------------------

def memory_kib(pid):
    """PSS, USS and RSS of a process in KiB, from smaps_rollup."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":"):
                values[parts[0][:-1]] = int(parts[1])
    uss = values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)
    return values.get("Pss", 0), uss, values.get("Rss", 0)


def pss_anon_kib(pid):
    """Proportional anonymous memory (the heap, mostly) in KiB."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss_Anon:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """User plus system CPU seconds of all threads of a process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def bytes_read(pid):
    """Bytes the process has read through system calls (/proc/PID/io rchar):
    files, sockets and pipes alike."""
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def thread_seconds(pid):
    """CPU seconds per thread name (threads of one name added up)."""
    seconds = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                text = f.read()
        except OSError:
            continue  # a thread that ended meanwhile
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        seconds[name] = seconds.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICKS
    return seconds


def maps_ffmpeg(pid):
    """Whether an FFmpeg library (libavformat, libavcodec...) is mapped."""
    with open(f"/proc/{pid}/maps") as f:
        return any(("/libavformat.so" in line or "/libavcodec.so" in line) for line in f)


def context_switches(pid):
    """Voluntary and involuntary switches of all threads: each is a wake-up."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


# ---- The environment ------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="velmap5-bench-")
        self.cores = args.cores
        self.xvfb = None
        self.display = None
        self.bus_pid = None
        self.bus_address = None
        self.build = os.path.abspath(args.build)
        self.program = os.path.join(self.build, "program")
        if not os.path.isfile(os.path.join(self.program, "velmap5")):
            sys.exit(f"no velmap5 in {self.program}: build first")
        self.references = []
        for ref in args.reference:
            name, _, command = ref.partition("=")
            if not name or not command:
                sys.exit(f"--reference needs NAME=COMMAND, got {ref!r}")
            self.references.append((name, shlex.split(command)))

    def pinned(self, argv):
        return ["taskset", "-c", self.cores] + argv

    def start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            self.pinned(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                         "-noreset"]),
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.display = ":" + number

    def start_session_bus(self):
        """A D-Bus session bus of the run's own, as every desktop session has:
        without one, each program's toolkit would start a bus of its own on
        its first window (D-Bus autolaunch), a cost no user meets."""
        if not shutil.which("dbus-daemon"):
            print("no dbus-daemon: the programs run without a session bus", file=sys.stderr)
            return
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             check=True, capture_output=True, text=True).stdout.split()
        self.bus_address, self.bus_pid = out[0], int(out[1])

    def close(self):
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def compile_helpers(self):
        self.firstmap = os.path.join(self.work, "firstmap")
        subprocess.run(["cc", "-O2", "-o", self.firstmap, os.path.join(HERE, "firstmap.c"), "-lX11"], check=True)
        self.damage = os.path.join(self.work, "damage")
        subprocess.run(["cc", "-O2", "-o", self.damage, os.path.join(HERE, "damage.c"), "-lxcb"], check=True)
        # The least an analyser's frames can cost on this machine, beside
        # which the analysers' own costs are read: a bare X client, and a
        # Qt Widgets window with nothing but its 20 ms repaint.
        self.frames = os.path.join(self.work, "frames")
        subprocess.run(["cc", "-O2", "-o", self.frames, os.path.join(HERE, "frames.c"), "-lxcb"], check=True)
        self.qtframes = os.path.join(self.work, "qtframes")
        qt = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"], capture_output=True, text=True)
        if qt.returncode != 0 or subprocess.run(
                ["g++", "-std=c++20", "-O2", "-fPIC", "-o", self.qtframes, os.path.join(HERE, "qtframes.cpp")]
                + qt.stdout.split()).returncode != 0:
            print("no Qt 6 development files: the Qt frames row is left out", file=sys.stderr)
            self.qtframes = None
        self.seek = os.path.join(self.work, "seek_latency")
        subprocess.run(["g++", "-std=c++20", "-O2", "-I", os.path.join(SOURCE, "platform/bass/include"),
                        os.path.join(SOURCE, "bench/SeekLatency.cpp"), "-o", self.seek,
                        "-L", self.program, "-lbass", "-Wl,-rpath," + self.program], check=True)

    def make_media(self):
        self.mp3 = os.path.join(self.work, "music.mp3")
        # Music-like material, long enough for the play run and for seeks.
        seconds = max(200, self.args.play_seconds + 40)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "aevalsrc=exprs='0.3*sin(2*PI*220*t)*(1+0.5*sin(t))+0.2*sin(2*PI*331*t)|"
                        f"0.3*sin(2*PI*277*t)+0.2*sin(2*PI*440*t)*(1+0.5*cos(t))':s=44100:d={seconds}",
                        "-c:a", "libmp3lame", "-b:a", "192k", self.mp3], check=True)
        self.m3u = {}
        sizes = [n for n in (1000, 10000, 100000) if n <= self.args.max_entries]
        if not sizes:
            return
        # Every entry names a real file: links to the MP3 in a folder per thousand.
        music = os.path.join(self.work, "music")
        for k in range(max(sizes)):
            folder = os.path.join(music, f"Artist {k // 1000:03d}")
            if k % 1000 == 0:
                os.makedirs(folder, exist_ok=True)
            os.symlink(self.mp3, os.path.join(folder, f"{k % 1000 + 1:03d} - Track number {k}.mp3"))
        for n in sizes:
            path = os.path.join(self.work, f"list-{n}.m3u")
            with open(path, "w") as f:
                f.write("#EXTM3U\n")
                for k in range(n):
                    if not self.args.no_extinf:
                        f.write(f"#EXTINF:200,Artist {k // 1000:03d} - Track number {k}\n")
                    f.write(os.path.join(music, f"Artist {k // 1000:03d}", f"{k % 1000 + 1:03d} - Track number {k}.mp3\n"))
            self.m3u[n] = path

    # ---- One program run ----

    def fresh_folder(self, settings=None, program=None):
        """A copy of the program folder (of another build with program)
        without settings or playlist. With settings: a first start lays the
        windows out and writes the settings file, whose keys are then
        changed as given."""
        folder = tempfile.mkdtemp(prefix="program-", dir=self.work)
        shutil.rmtree(folder)
        shutil.copytree(program or self.program, folder, symlinks=True)
        for name in os.listdir(folder):
            if name == "velmap5.ini" or name.endswith(".vpl"):
                os.remove(os.path.join(folder, name))
        if settings:
            helper, _, pid, _ = self.start([os.path.join(folder, "velmap5")])
            time.sleep(4.0)  # the second start-up phase has run
            self.stop(helper, pid)
            path = os.path.join(folder, "velmap5.ini")
            if not os.path.exists(path):
                raise RuntimeError("the first start wrote no settings file")
            with open(path, newline="") as f:
                text = f.read()
            newline = "\r\n" if "\r\n" in text else "\n"
            lines = text.split(newline)
            for key, value in settings.items():
                lines = [f"{key}={value}" if line.split("=", 1)[0] == key else line for line in lines]
            with open(path, "w", newline="") as f:
                f.write(newline.join(lines))
            playlist = os.path.join(folder, "velmap5.vpl")
            if os.path.exists(playlist):
                os.remove(playlist)
        return folder

    @staticmethod
    def setting(folder, key):
        with open(os.path.join(folder, "velmap5.ini")) as f:
            for line in f.read().splitlines():
                if line.split("=", 1)[0] == key:
                    return int(line.split("=", 1)[1])
        raise RuntimeError(f"no {key} in the settings file")

    def environment(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
                   XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="runtime-", dir=self.work))
        env.pop("VELMAP5_TEST_EVENT_LOG", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    # The deck's window title begins with this.
    DECK_NAME = "Velmora Audio Player"

    def start(self, argv, main_window=None, env=None):
        """Starts argv under firstmap; returns (helper, ms to first map, pid,
        window). With main_window, firstmap also waits for the first window
        of that name: its time is then in self.last_main_ms (None when it did
        not map within 10 s)."""
        options = ["-n", main_window] if main_window else []
        helper = subprocess.Popen([self.firstmap] + options + self.pinned(argv), env=env or self.environment(),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  start_new_session=True)
        line = helper.stdout.readline().split()
        if len(line) != 3:
            helper.kill()
            raise RuntimeError(f"{argv[0]} mapped no window")
        self.last_main_ms = None
        if main_window:
            ready, _, _ = select.select([helper.stdout], [], [], 10.0)
            second = helper.stdout.readline().split() if ready else []
            if len(second) == 3:
                self.last_main_ms = float(second[0])
        # taskset execs the program in place: the pid is the program's.
        return helper, float(line[0]), int(line[1]), line[2]

    @staticmethod
    def stop(helper, pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            helper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.kill(pid, signal.SIGKILL)
            helper.wait()

    # Where the built-in skin's Play button lies on the deck.
    PLAY_BUTTON = (239, 152)

    def press_play(self, folder):
        """A real click on the deck's Play button (the deck stands where the
        settings file says)."""
        x = self.setting(folder, "Options_DeckLeft") + self.PLAY_BUTTON[0]
        y = self.setting(folder, "Options_DeckTop") + self.PLAY_BUTTON[1]
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.environment(), check=True)

    def wait_quiet(self, pid, start_time, window=0.5, share=0.05, step=0.05, limit=120.0):
        """Seconds from start to the beginning of the first window in which
        the program used less than share of a core (the load is done). The
        process's own count: a worker thread that ended is no longer in
        /proc/PID/task, and its time would drop out of the window."""
        samples = [(time.monotonic(), cpu_seconds(pid))]
        per_window = int(round(window / step))
        while time.monotonic() - start_time < limit:
            time.sleep(step)
            samples.append((time.monotonic(), cpu_seconds(pid)))
            if len(samples) > per_window:
                (t0, c0), (t1, c1) = samples[-1 - per_window], samples[-1]
                if c1 - c0 < share * (t1 - t0):
                    return t0 - start_time
        return limit

    # ---- The measurements of one run of one program ----

    def warm_up(self, argv, is_velmap5):
        """One start that is not measured, for every program alike: the disk
        cache holds its files and the session bus has started the services
        a first window asks for (such as the accessibility bus), as on a
        desktop where programs have run before."""
        folder = self.fresh_folder() if is_velmap5 else None
        helper, _, pid, _ = self.start([os.path.join(folder, "velmap5")] if is_velmap5 else argv)
        time.sleep(3.0)
        self.stop(helper, pid)

    # The set-ups of the playing runs: the settings file's keys.
    PLAY_SETUPS = {
        "all on": {"Options_EQVisibleState": 1, "Options_VisExVisibleState": 1,
                   "Options_DeckCurrentVisualEffect": 3, "Options_EQCurrentVisualEffect": 3,
                   "Options_EQVisualEffectsVolLevelState": 1},
        "analysers on": {"Options_EQVisibleState": 1, "Options_VisExVisibleState": 0,
                         "Options_DeckCurrentVisualEffect": 3, "Options_EQCurrentVisualEffect": 3,
                         "Options_EQVisualEffectsVolLevelState": 1},
        "displays off": {"Options_EQVisibleState": 0, "Options_VisExVisibleState": 0,
                         "Options_DeckCurrentVisualEffect": 7, "Options_EQCurrentVisualEffect": 7,
                         "Options_EQVisualEffectsVolLevelState": 0},
    }

    def run_idle_and_play(self, name, argv, is_velmap5):
        results = {}
        folder = self.fresh_folder() if is_velmap5 else None
        command = [os.path.join(folder, "velmap5")] if is_velmap5 else argv
        helper, ms, pid, _ = self.start(command, self.DECK_NAME if is_velmap5 else None)
        results["startup ms"] = ms
        if self.last_main_ms is not None:
            results["startup to the deck ms"] = self.last_main_ms
        time.sleep(10.0)
        results["first 10 s CPU s"] = cpu_seconds(pid)
        pss, uss, rss = memory_kib(pid)
        results["idle PSS MiB"], results["idle USS MiB"], results["idle RSS MiB"] = pss / 1024, uss / 1024, rss / 1024
        cpu0, switches0, t0 = cpu_seconds(pid), context_switches(pid), time.monotonic()
        time.sleep(10.0)
        results["idle CPU s per 10 s"] = cpu_seconds(pid) - cpu0
        results["idle wake-ups per s"] = (context_switches(pid) - switches0) / (time.monotonic() - t0)
        self.stop(helper, pid)

        # Playing: a start with the MP3 in the list, in each set-up.
        setups = self.PLAY_SETUPS if is_velmap5 else {"reference": None}
        for setup, settings in setups.items():
            if setup not in self.args.setups.split(",") and is_velmap5:
                continue
            folder = self.fresh_folder(settings) if is_velmap5 else None
            command = ([os.path.join(folder, "velmap5"), self.mp3] if is_velmap5 else argv + [self.mp3])
            helper, _, pid, _ = self.start(command)
            time.sleep(3.0)
            if is_velmap5:
                self.press_play(folder)  # a reference plays the file it was given
            time.sleep(10.0)
            pss, uss, rss = memory_kib(pid)
            results[f"playing PSS MiB ({setup})"], results[f"playing RSS MiB ({setup})"] = pss / 1024, rss / 1024
            results[f"FFmpeg mapped while playing ({setup})"] = 1.0 if maps_ffmpeg(pid) else 0.0
            cpu0, threads0 = cpu_seconds(pid), thread_seconds(pid)
            time.sleep(self.args.play_seconds)
            threads1 = thread_seconds(pid)
            results[f"CPU s per {self.args.play_seconds:g} s playing ({setup})"] = cpu_seconds(pid) - cpu0
            for thread, spent in sorted(threads1.items()):
                results[f"  thread {thread} ({setup})"] = spent - threads0.get(thread, 0.0)
            self.stop(helper, pid)
        return results

    def run_m3u(self, name, argv, is_velmap5):
        results = {}
        for n, path in sorted(self.m3u.items()):
            folder = self.fresh_folder() if is_velmap5 else None
            command = [os.path.join(folder, "velmap5"), path] if is_velmap5 else argv + [path]
            start = time.monotonic()
            helper, _, pid, _ = self.start(command)
            results[f"m3u {n} s"] = self.wait_quiet(pid, start)
            # The lengths the list does not state are counted in the
            # background at a gentle pace, after the load is quiet: done when
            # 3 s pass without a quarter second of 4 KB read (the event loop's
            # own small reads go on).
            read, last = bytes_read(pid), time.monotonic()
            while time.monotonic() - start < 120 and time.monotonic() - last < 3.0:
                time.sleep(0.25)
                now = bytes_read(pid)
                if now - read >= 4096:
                    last = time.monotonic()
                read = now
            results[f"m3u {n} s until reads end"] = last - start
            results[f"m3u {n} MB read"] = read / 1e6
            results[f"m3u {n} CPU s then"] = cpu_seconds(pid)  # with the threads that ended
            self.stop(helper, pid)
            if is_velmap5:
                results[f"m3u {n} count"] = count_playlist_records(os.path.join(folder, "velmap5.vpl"))
                results[f"m3u {n} bytes/entry"] = self.bytes_per_entry(n, path)
        return results

    def bytes_per_entry(self, n, path):
        """Private memory a list costs, within one start: the player quiet
        with an empty list, then the list handed over by a second start,
        read once the autosave has written it and the player is quiet again."""
        folder = self.fresh_folder()
        env = self.environment()  # one runtime folder: the second start finds the first
        playlist = os.path.join(folder, "velmap5.vpl")
        start = time.monotonic()
        helper, _, pid, _ = self.start([os.path.join(folder, "velmap5")], env=env)
        time.sleep(3.0)
        self.wait_quiet(pid, start)
        _, uss0, _ = memory_kib(pid)
        saved_before = os.path.getmtime(playlist) if os.path.exists(playlist) else None
        subprocess.run(self.pinned([os.path.join(folder, "velmap5"), path]), env=env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        handed = time.monotonic()
        # The autosave writes the list 2 s after the load; wait for a file
        # that holds it, then for quiet.
        while time.monotonic() - handed < 120:
            if (os.path.exists(playlist) and os.path.getmtime(playlist) != saved_before
                    and count_playlist_records(playlist) >= n):
                break
            time.sleep(0.2)
        self.wait_quiet(pid, time.monotonic())
        time.sleep(1.0)
        self.wait_quiet(pid, time.monotonic())
        _, uss1, _ = memory_kib(pid)
        self.stop(helper, pid)
        return (uss1 - uss0) * 1024 / n

    def run_quit(self, name, argv, is_velmap5):
        """Seconds from the close command (SIGTERM, the program's close
        request, as a logout sends it) to the end of the process, while
        playing with every display on; and whether the close wrote the
        playlist (the MP3's one record) and the settings file."""
        if not is_velmap5:
            return {}
        folder = self.fresh_folder(self.PLAY_SETUPS["all on"])
        helper, _, pid, _ = self.start([os.path.join(folder, "velmap5"), self.mp3])
        time.sleep(3.0)
        self.press_play(folder)
        time.sleep(5.0)
        settings = os.path.join(folder, "velmap5.ini")
        before = os.path.getmtime(settings)
        start = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        try:
            helper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.kill(pid, signal.SIGKILL)
            helper.wait()
        seconds = time.monotonic() - start
        written = (count_playlist_records(os.path.join(folder, "velmap5.vpl")) == 1
                   and os.path.getmtime(settings) > before)
        return {"quit while playing s": seconds, "quit wrote playlist and settings": 1.0 if written else 0.0}

    # The analysers part: each set-up beside every display off, in one round.
    ANALYSER_SETUPS = {
        "displays off": PLAY_SETUPS["displays off"],
        "equalizer spectrum alone": {"Options_EQVisibleState": 1, "Options_VisExVisibleState": 0,
                                     "Options_DeckCurrentVisualEffect": 7, "Options_EQCurrentVisualEffect": 3,
                                     "Options_EQVisualEffectsVolLevelState": 0},
        "deck analyser setting": {"Options_EQVisibleState": 0, "Options_VisExVisibleState": 0,
                                  "Options_DeckCurrentVisualEffect": 3, "Options_EQCurrentVisualEffect": 7,
                                  "Options_EQVisualEffectsVolLevelState": 0},
        "both analysers and meters": PLAY_SETUPS["analysers on"],
    }
    ANALYSER_FRAMES_PER_S = 50  # the equalizer's 20 ms timer
    DAMAGE_SECONDS = 10.0

    def run_analysers(self, program):
        results = {}
        for setup, settings in self.ANALYSER_SETUPS.items():
            folder = self.fresh_folder(settings, program)
            helper, _, pid, _ = self.start([os.path.join(folder, "velmap5"), self.mp3])
            time.sleep(3.0)
            self.press_play(folder)
            time.sleep(5.0)
            cpu0, t0 = cpu_seconds(pid), time.monotonic()
            damage = subprocess.run([self.damage, str(min(self.DAMAGE_SECONDS, self.args.play_seconds))],
                                    env=self.environment(), capture_output=True, text=True, check=True)
            rectangles, pixels = (int(v) for v in damage.stdout.split())
            seconds = min(self.DAMAGE_SECONDS, self.args.play_seconds)
            time.sleep(max(0.0, self.args.play_seconds - (time.monotonic() - t0)))
            cpu = cpu_seconds(pid) - cpu0
            self.stop(helper, pid)
            results[f"CPU s per {self.args.play_seconds:g} s: {setup}"] = cpu
            results[f"  pixels per frame: {setup}"] = pixels / (seconds * self.ANALYSER_FRAMES_PER_S)
            results[f"  rectangles per s: {setup}"] = rectangles / seconds
        reference = results[f"CPU s per {self.args.play_seconds:g} s: displays off"]
        for setup in list(self.ANALYSER_SETUPS)[1:]:
            results[f"own cost s: {setup}"] = results[f"CPU s per {self.args.play_seconds:g} s: {setup}"] - reference

        # The same frames at their least, in the same round on the same
        # cores: 50 times a second one picture of as many pixels as the
        # spectrum's own frames sent (beyond the deck's, 16 rows), and
        # nothing else.
        pixels = (results["  pixels per frame: equalizer spectrum alone"]
                  - results["  pixels per frame: displays off"])
        size = [str(max(1, math.ceil(pixels / 16))), "16"]
        for name, least in (("a bare X client", self.frames), ("a bare Qt window", self.qtframes)):
            if not least:
                continue
            out = subprocess.run(self.pinned([least, "5", f"{self.args.play_seconds:g}"] + size),
                                 env=self.environment(), capture_output=True, text=True, timeout=300)
            if out.returncode != 0:
                raise RuntimeError(f"{least} failed: " + out.stderr.strip())
            frames, cpu = out.stdout.split()
            results[f"least cost s: {name}, 50 frames/s"] = float(cpu)

        # At rest: 30 s, 10 s after the start, nothing playing.
        folder = self.fresh_folder(program=program)
        helper, _, pid, _ = self.start([os.path.join(folder, "velmap5")])
        time.sleep(10.0)
        cpu0 = cpu_seconds(pid)
        time.sleep(30.0)
        results["CPU s at rest over 30 s"] = cpu_seconds(pid) - cpu0
        self.stop(helper, pid)

        for n, path in sorted(self.m3u.items()):
            if n < 10000:
                continue
            folder = self.fresh_folder(program=program)
            start = time.monotonic()
            helper, _, pid, _ = self.start([os.path.join(folder, "velmap5"), path])
            self.wait_quiet(pid, start)
            results[f"m3u {n} CPU s"] = cpu_seconds(pid)
            results[f"m3u {n} Pss_Anon MiB"] = pss_anon_kib(pid) / 1024
            self.stop(helper, pid)
        return results

    def run_seek(self):
        out = subprocess.run(self.pinned([self.seek, self.mp3, "20"]), capture_output=True, text=True,
                             env=self.environment())
        if out.returncode != 0:
            raise RuntimeError("seek_latency failed: " + out.stderr.strip())
        last = out.stdout.split("\n")[-2].split()
        return {"seek latency ms (median of 20)": float(last[3])}


def count_playlist_records(path):
    """Records in a playlist stream: six length-prefixed strings, then 85 bytes."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return 0
    position, count = 0, 0
    while position < len(data):
        for _ in range(6):
            if position + 4 > len(data):
                return count
            (length,) = struct.unpack_from("<i", data, position)
            position += 4 + length
        position += 85
        if position > len(data):
            return count
        count += 1
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"), help="build folder (default: build)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each measurement (default 5)")
    parser.add_argument("--cores", default="2,3", help="cores for taskset (default 2,3)")
    parser.add_argument("--play-seconds", type=float, default=60.0, help="playing time for the CPU figure")
    parser.add_argument("--max-entries", type=int, default=100000, help="largest M3U list (1000, 10000, 100000)")
    parser.add_argument("--no-extinf", action="store_true",
                        help="M3U lists without #EXTINF lines: the player counts every entry's length")
    parser.add_argument("--setups", default="all on,analysers on,displays off",
                        help="playing set-ups: all on, analysers on, displays off")
    parser.add_argument("--only", default="startup,m3u,seek,quit",
                        help="parts: startup (start-up, idle and playing), m3u, seek, quit, analysers")
    parser.add_argument("--compare", action="append", default=[], metavar="LABEL=BUILD",
                        help="another build's velmap5 in the analysers part's rounds (repeatable)")
    parser.add_argument("--reference", action="append", default=[], metavar="NAME=COMMAND",
                        help="another program measured the same way (repeatable)")
    args = parser.parse_args()
    parts = set(args.only.split(","))
    # A terminated run still stops its X server and removes its files.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    bench = Bench(args)
    try:
        bench.start_xvfb()
        bench.start_session_bus()
        bench.compile_helpers()
        log("making the media ...")
        bench.make_media()
        if parts == {"analysers"}:
            run_analyser_rounds(bench, args)
            return
        programs = [("velmap5", None, True)] + [(n, c, False) for n, c in bench.references]
        table = {name: {} for name, _, _ in programs}
        for name, argv, is_velmap5 in programs:
            log(f"warming up: {name}")
            bench.warm_up(argv, is_velmap5)
        for run in range(args.runs):
            # Interleaved: each run measures every program once.
            for name, argv, is_velmap5 in programs:
                log(f"run {run + 1}/{args.runs}: {name}")
                figures = {}
                if "startup" in parts:
                    figures.update(bench.run_idle_and_play(name, argv, is_velmap5))
                if "m3u" in parts and bench.m3u:
                    figures.update(bench.run_m3u(name, argv, is_velmap5))
                if "quit" in parts:
                    figures.update(bench.run_quit(name, argv, is_velmap5))
                if "seek" in parts and is_velmap5:
                    figures.update(bench.run_seek())
                for key, value in figures.items():
                    table[name].setdefault(key, []).append(value)
        print_table(table, [name for name, _, _ in programs], args.runs)
    finally:
        bench.close()


def run_analyser_rounds(bench, args):
    """The analysers part alone: this build and the --compare builds, one
    after the other in every round, each set-up beside its own displays-off
    run of the same round."""
    builds = [("velmap5", bench.program)]
    for item in args.compare:
        label, _, build = item.partition("=")
        program = os.path.join(os.path.abspath(build), "program")
        if not label or not os.path.isfile(os.path.join(program, "velmap5")):
            sys.exit(f"--compare needs LABEL=BUILD with a built program, got {item!r}")
        builds.append((label, program))
    table = {label: {} for label, _ in builds}
    for label, program in builds:
        log(f"warming up: {label}")
        folder = bench.fresh_folder(program=program)
        helper, _, pid, _ = bench.start([os.path.join(folder, "velmap5")])
        time.sleep(3.0)
        bench.stop(helper, pid)
    for run in range(args.runs):
        order = builds if run % 2 == 0 else builds[::-1]  # interleaved, each first in turn
        for label, program in order:
            log(f"run {run + 1}/{args.runs}: {label}")
            for key, value in bench.run_analysers(program).items():
                table[label].setdefault(key, []).append(value)
    print_table(table, [label for label, _ in builds], args.runs)


def print_table(table, names, runs):
    keys = []
    for name in names:
        for key in table[name]:
            if key not in keys:
                keys.append(key)
    header = f"{'figure':36}" + "".join(f"{name + ' min':>16}{name + ' median':>18}" for name in names)
    if len(names) > 1:
        header += f"{'ratio':>8}"
    print(f"{runs} run(s) each, min and median")
    print(header)
    for key in keys:
        row = f"{key:36}"
        medians = {}
        for name in names:
            values = table[name].get(key)
            if values:
                medians[name] = statistics.median(values)
                row += f"{min(values):16.2f}{medians[name]:18.2f}"
            else:
                row += f"{'-':>16}{'-':>18}"
        others = [v for n, v in medians.items() if n != names[0] and v > 0]
        if len(names) > 1 and names[0] in medians and others and not key.endswith("count"):
            row += f"{medians[names[0]] / min(others):8.2f}"
        print(row)


if __name__ == "__main__":
    main()
