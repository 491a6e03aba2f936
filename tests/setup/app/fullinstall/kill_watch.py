#!/usr/bin/env python3
"""File events of an installation under Wine, for kill_install.sh.

  kill_watch.py watch DRIVE_C LOG [TRIGGER DELAY_MS]
      Watches the folders the installation writes to (C:\\ORVEX and below, C:\\windows,
      its system32, the user's Temp) and appends one line per event to LOG:
      "MS EVENT[|EVENT] C/PATH COOKIE". Writes "ready" as LOG's first line once watching.
      Where the kernel allows it (fanotify permission events, CAP_SYS_ADMIN), every open of
      a file there is held until it is logged as an OPEN event, so opens are counted exactly.
      With a TRIGGER it stops every process of $WINEPREFIX's Wine with SIGSTOP, logs
      "stopped", and exits; the caller then looks at the disk and kills. "EVENT:GLOB:N"
      fires DELAY_MS after the N-th event EVENT on a path matching GLOB (case ignored);
      "HOLD:GLOB:N" fires at the N-th open of such a path, before the opener gets its file,
      so the stop lands inside that step whatever its length.
  kill_watch.py targets LOG
      From the LOG of an uninterrupted installation, the moments worth a kill, one per line
      "KIND TRIGGER WINDOW_MS WHAT": every write through a temporary file (KIND copy, or
      ini-save for an INI file; held at each open of the temporary file, and for copies
      also a delay within its creation-to-rename window), every open for writing of an INI file
      that the profile functions rewrite in place (profile-write), and the opens of the
      patched .REG file once it is in place, for the merge (reg-merge). Without logged opens the aims are
      delays after inotify events, as above.
"""
import ctypes
import fnmatch
import os
import pwd
import select
import signal
import struct
import sys
import time

IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_FROM, IN_MOVED_TO = 0x2, 0x8, 0x40, 0x80
IN_CREATE, IN_DELETE, IN_ISDIR = 0x100, 0x200, 0x40000000
NAMES = [(IN_MODIFY, "MODIFY"), (IN_CLOSE_WRITE, "CLOSE_WRITE"), (IN_MOVED_FROM, "MOVED_FROM"),
         (IN_MOVED_TO, "MOVED_TO"), (IN_CREATE, "CREATE"), (IN_DELETE, "DELETE")]
MASK = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
FAN_CLOEXEC, FAN_NONBLOCK, FAN_CLASS_CONTENT = 0x1, 0x2, 0x4
FAN_MARK_ADD, FAN_OPEN_PERM, FAN_EVENT_ON_CHILD, FAN_ALLOW = 0x1, 0x10000, 0x08000000, 0x1
FAN_EVENT = struct.Struct("IBBHQii")  # event_len, vers, reserved, metadata_len, mask, fd, pid
AT_FDCWD = -100
# Folders below drive C, and whether folders made inside them are watched too.
ROOTS = [("ORVEX", True), ("windows", False), ("windows/system32", False)]
TEMP_GLOB = "*/~QV????.TMP"
# Files that the profile functions rewrite in place (WIN.INI for its sections that are not
# mapped to the registry, setup's locator file); SYSTEM.INI, TYX.INI and the script's INI
# files are replaced through a temporary file.
PROFILE_INIS = ["C/windows/win.ini", "C/windows/~QUORVIN.TMP"]
REG_FILE = "C/ORVEX/QUORREAD/QUORREAD.REG"
REG_MERGE_WINDOW_MS = 1500  # the registration editor starts and merges in about a second


def prefix_pids(prefix):
    """Processes of this prefix's Wine, its server included."""
    pids, want = [], ("WINEPREFIX=" + prefix).encode()
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            if "wine" not in os.readlink("/proc/%s/exe" % p):
                continue
            with open("/proc/%s/environ" % p, "rb") as f:
                if want in f.read().split(b"\0"):
                    pids.append(int(p))
        except OSError:
            pass
    return pids


def stop_all(prefix, known):
    """SIGSTOP the known processes at once, then every one a new look finds."""
    for round_pids in (known, prefix_pids(prefix), prefix_pids(prefix)):
        for pid in round_pids:
            try:
                os.kill(pid, signal.SIGSTOP)
            except OSError:
                pass


class Opens:
    """Opens of files in the watched folders, each held until answered (fanotify permission
    events on the folders; .fd is None where the kernel refuses them)."""

    def __init__(self, libc, drive_c):
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                                       ctypes.c_char_p]
        self.libc, self.drive_c = libc, os.path.realpath(drive_c)
        fd = libc.fanotify_init(FAN_CLOEXEC | FAN_NONBLOCK | FAN_CLASS_CONTENT,
                                os.O_RDONLY | os.O_LARGEFILE)
        self.fd = fd if fd >= 0 else None

    def add(self, linux_path):
        if self.fd is not None:
            self.libc.fanotify_mark(self.fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD,
                                    AT_FDCWD, linux_path.encode())

    def take(self):
        """The waiting opens as (event fd, path shown as C/...); each must be answered."""
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return []
        out, at = [], 0
        while at + FAN_EVENT.size <= len(data):
            length, _, _, _, _, efd, _ = FAN_EVENT.unpack_from(data, at)
            at += length
            if efd < 0:
                continue
            try:
                path = os.readlink("/proc/self/fd/%d" % efd)
            except OSError:
                path = ""
            shown = "C" + path[len(self.drive_c):] if path.startswith(self.drive_c + "/") else None
            out.append((efd, shown))
        return out

    def answer(self, efd):
        os.write(self.fd, struct.pack("iI", efd, FAN_ALLOW))
        os.close(efd)


def watch(drive_c, log_path, trigger=None, delay_ms=0):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    opens = Opens(libc, drive_c)
    folders = {}

    def add(linux_path, shown, recursive):
        wd = libc.inotify_add_watch(fd, linux_path.encode(), MASK)
        if wd >= 0:
            folders[wd] = (shown, recursive)
            opens.add(linux_path)
        if recursive:
            for entry in os.scandir(linux_path):
                if entry.is_dir(follow_symlinks=False):
                    add(entry.path, shown + "/" + entry.name, True)

    user = pwd.getpwuid(os.getuid()).pw_name
    for folder, recursive in ROOTS + [("users/%s/Temp" % user, False)]:
        if os.path.isdir(os.path.join(drive_c, folder)):
            add(os.path.join(drive_c, folder), "C/" + folder, recursive)
    prefix = os.environ["WINEPREFIX"]
    if trigger:
        event, glob, count = trigger.split(":")
        count = int(count)
        if event == "HOLD" and opens.fd is None:
            sys.exit("kill_watch: opens cannot be held here (fanotify refused)")
    log = open(log_path, "a", buffering=1)
    log.write("ready\n")
    start = time.monotonic()
    known, known_at, fire_at = prefix_pids(prefix), start, None

    def matches(names, path):
        return event in names and fnmatch.fnmatch(path.lower(), glob.lower())

    def stop():
        stop_all(prefix, known)
        log.write("%d stopped\n" % ((time.monotonic() - start) * 1000))

    while True:
        now = time.monotonic()
        if fire_at is not None and now >= fire_at:
            stop()
            return
        if now - known_at > 0.1 and fire_at is None:
            known, known_at = prefix_pids(prefix), now
        timeout = 0.1 if fire_at is None else max(0.0, fire_at - now)
        ready = select.select([fd] + ([opens.fd] if opens.fd is not None else []), [], [], timeout)[0]
        ms = int((time.monotonic() - start) * 1000)
        if opens.fd in ready:
            for efd, path in opens.take():
                if path is not None:
                    log.write("%d OPEN %s 0\n" % (ms, path))
                    if trigger and fire_at is None and matches(["HOLD"], path):
                        count -= 1
                        if count == 0:
                            stop()  # the opener waits for the answer, then finds itself stopped
                            opens.answer(efd)
                            return
                opens.answer(efd)
        if fd not in ready:
            continue
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            continue
        at = 0
        while at < len(data):
            wd, mask, cookie, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode("utf-8", "replace")
            at += 16 + length
            if wd not in folders:
                continue
            shown, recursive = folders[wd]
            path = shown + "/" + name
            if mask & IN_ISDIR:
                if mask & IN_CREATE and recursive:
                    add(os.path.join(drive_c, path[2:]), path, True)
                continue
            events = [n for bit, n in NAMES if mask & bit]
            log.write("%d %s %s %d\n" % (ms, "|".join(events), path, cookie))
            if trigger and fire_at is None and matches(events, path):
                count -= 1
                if count == 0:
                    fire_at = time.monotonic() + delay_ms / 1000.0


def targets(log_path):
    events = []
    with open(log_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4:
                events.append((int(parts[0]), parts[1].split("|"), parts[2], parts[3]))
    held = any("OPEN" in names for _, names, _, _ in events)

    def like(path, glob):
        return fnmatch.fnmatch(path.lower(), glob.lower())

    def opens_of(glob):
        """(n, index) of every open of a path matching GLOB: the n-th such open is event index."""
        found = [i for i, (_, names, path, _) in enumerate(events) if "OPEN" in names and like(path, glob)]
        return list(enumerate(found, 1))

    out = []
    # Writes through a temporary file: from its creation to its rename (or removal).
    lives, created = [], 0
    for i, (ms, names, path, _) in enumerate(events):
        if "CREATE" not in names or not like(path, TEMP_GLOB):
            continue
        created += 1
        end = next((j for j in range(i + 1, len(events)) if events[j][2] == path and
                    ({"MOVED_FROM", "DELETE"} & set(events[j][1]))), None)
        if end is None:
            continue
        final = None
        if "MOVED_FROM" in events[end][1]:
            final = next((p for _, n, p, c in events if "MOVED_TO" in n and c == events[end][3]), None)
        what = final or path + "(deleted)"
        kind = "ini-save" if what.lower().endswith(".ini") else "copy"
        lives.append((path, end, kind, what))
        if kind == "copy" or not held:
            out.append((kind, "CREATE:%s:%d" % (TEMP_GLOB, created), events[end][0] - ms + 1, what))
    # Each open of a temporary file belongs to the first life of its name that ends after it
    # (the open at its creation may be logged just before the creation itself).
    for n, i in opens_of(TEMP_GLOB):
        life = min((l for l in lives if l[0] == events[i][2] and l[1] > i), key=lambda l: l[1],
                   default=None)
        if life:
            out.append((life[2], "HOLD:%s:%d" % (TEMP_GLOB, n), 0, life[3]))
    for ini in PROFILE_INIS:
        if held:
            # The opens for writing: the file is written before it is opened again.
            opens = opens_of(ini)
            for (n, i), after in zip(opens, [i for _, i in opens[1:]] + [len(events)]):
                if any(like(e[2], ini) and {"MODIFY", "CLOSE_WRITE"} & set(e[1]) for e in events[i:after]):
                    out.append(("profile-write", "HOLD:%s:%d" % (ini, n), 0, ini))
            continue
        first = next((e for e in events if e[2].lower() == ini.lower() and "MODIFY" in e[1]), None)
        if first:
            close = next((e[0] for e in events if e[0] >= first[0] and e[2] == first[2]
                          and "CLOSE_WRITE" in e[1]), first[0])
            out.append(("profile-write", "MODIFY:%s:1" % ini, close - first[0] + 1, ini))
    # The patched .REG file is read for the merge (by setup, then by the registration editor)
    # once it is in place.
    renames = [i for i, e in enumerate(events) if like(e[2], REG_FILE) and "MOVED_TO" in e[1]]
    if renames:
        if held:
            out += [("reg-merge", "HOLD:%s:%d" % (REG_FILE, n), 0, REG_FILE)
                    for n, i in opens_of(REG_FILE) if i > renames[-1]]
        else:
            out.append(("reg-merge", "MOVED_TO:%s:%d" % (REG_FILE, len(renames)), REG_MERGE_WINDOW_MS,
                        REG_FILE))
    for kind, trigger, window, what in out:
        print(kind, trigger, window, what)


if __name__ == "__main__":
    if sys.argv[1] == "watch":
        watch(sys.argv[2], sys.argv[3], *(sys.argv[4:5] + [int(x) for x in sys.argv[5:6]]))
    elif sys.argv[1] == "targets":
        targets(sys.argv[2])
    else:
        sys.exit(__doc__)
