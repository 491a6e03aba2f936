#!/usr/bin/env python3
"""File events of an installation under Wine, for kill_install.sh.

  kill_watch.py watch DRIVE_C LOG [TRIGGER DELAY_MS]
      Watches the folders the installation writes to (C:\\ORVEX and below, C:\\windows,
      its system32, the user's Temp) and appends one line per event to LOG:
      "MS EVENT[|EVENT] C/PATH COOKIE". Writes "ready" as LOG's first line once watching.
      With a TRIGGER ("EVENT:GLOB:N", the N-th event EVENT on a path matching GLOB, case
      ignored) it stops every process of $WINEPREFIX's Wine with SIGSTOP DELAY_MS after
      that event, logs "stopped", and exits; the caller then looks at the disk and kills.
  kill_watch.py targets LOG
      From the LOG of an uninterrupted installation, the moments worth a kill, one per line
      "KIND TRIGGER WINDOW_MS WHAT": every write through a temporary file (KIND copy, or
      ini-save for an INI file; WINDOW_MS from its creation to its rename), every first
      rewrite of an INI file in place through the profile functions (profile-write), and the
      registration editor's merge after the patched .REG file is put in place (reg-merge).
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
# Folders below drive C, and whether folders made inside them are watched too.
ROOTS = [("ORVEX", True), ("windows", False), ("windows/system32", False)]
TEMP_GLOB = "*/~QV????.TMP"
PROFILE_INIS = ["C/windows/system.ini", "C/windows/QUORREAD.INI", "C/windows/TYX.INI"]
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


def watch(drive_c, log_path, trigger=None, delay_ms=0):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    folders = {}

    def add(linux_path, shown, recursive):
        wd = libc.inotify_add_watch(fd, linux_path.encode(), MASK)
        if wd >= 0:
            folders[wd] = (shown, recursive)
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
    log = open(log_path, "a", buffering=1)
    log.write("ready\n")
    start = time.monotonic()
    known, known_at, fire_at = prefix_pids(prefix), start, None
    while True:
        now = time.monotonic()
        if fire_at is not None and now >= fire_at:
            stop_all(prefix, known)
            log.write("%d stopped\n" % ((time.monotonic() - start) * 1000))
            return
        if now - known_at > 0.1 and fire_at is None:
            known, known_at = prefix_pids(prefix), now
        timeout = 0.1 if fire_at is None else max(0.0, fire_at - now)
        if not select.select([fd], [], [], timeout)[0]:
            continue
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            continue
        ms = int((time.monotonic() - start) * 1000)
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
            if trigger and fire_at is None and event in events and \
                    fnmatch.fnmatch(path.lower(), glob.lower()):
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
    out = []
    created = 0
    for i, (ms, names, path, _) in enumerate(events):
        if "CREATE" in names and fnmatch.fnmatch(path.lower(), TEMP_GLOB.lower()):
            created += 1
            end, final = None, None
            for later_ms, later_names, later_path, cookie in events[i + 1:]:
                if later_path == path and ("MOVED_FROM" in later_names or "DELETE" in later_names):
                    end = later_ms
                    if "MOVED_FROM" in later_names:
                        final = next((p for _, n, p, c in events if "MOVED_TO" in n and c == cookie),
                                     None)
                    break
            if end is None:
                continue
            what = final or path + "(deleted)"
            kind = "ini-save" if what.lower().endswith(".ini") else "copy"
            out.append((kind, "CREATE:%s:%d" % (TEMP_GLOB, created), end - ms + 1, what))
    for ini in PROFILE_INIS:
        first = next((e for e in events if e[2].lower() == ini.lower() and "MODIFY" in e[1]), None)
        if first:
            close = next((e[0] for e in events if e[0] >= first[0] and e[2] == first[2]
                          and "CLOSE_WRITE" in e[1]), first[0])
            out.append(("profile-write", "MODIFY:%s:1" % ini, close - first[0] + 1, ini))
    renames = [e for e in events if e[2].lower() == REG_FILE.lower() and "MOVED_TO" in e[1]]
    if len(renames) >= 2:
        out.append(("reg-merge", "MOVED_TO:%s:2" % REG_FILE, REG_MERGE_WINDOW_MS, REG_FILE))
    for kind, trigger, window, what in out:
        print(kind, trigger, window, what)


if __name__ == "__main__":
    if sys.argv[1] == "watch":
        watch(sys.argv[2], sys.argv[3], *(sys.argv[4:5] + [int(x) for x in sys.argv[5:6]]))
    elif sys.argv[1] == "targets":
        targets(sys.argv[2])
    else:
        sys.exit(__doc__)
