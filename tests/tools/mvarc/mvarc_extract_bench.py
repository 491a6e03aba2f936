#!/usr/bin/env python3
"""Extraction speed of `mvarc x` beside `tar -xJf`, on the same files in the same run.

    python3 tests/tools/mvarc/mvarc_extract_bench.py out/bin/mvarc [TEXT_DIR BINARY_DIR]

Two sets of files: a tree of 2,400 small files (the first files of at most 4 KiB under
TEXT_DIR, default /usr/include, in name order, with their folders and dates) and the mixed
corpus of the decoding benchmark (mvbench: 12 MiB of files from TEXT_DIR and 12 MiB from
BINARY_DIR, default /usr/lib/x86_64-linux-gnu, one member per file). Each set is stored by
`mvarc a` and as a tar file compressed by `xz -6 -T1`. Every round extracts each of them
once into an empty folder (the order alternating from round to round), and `mvarc t` decodes
it without writing (what the files cost is the difference), each timed as a whole
process: wall time and processor time (user + system, the tool's children included). The
figures are medians over the rounds, the ratios medians of each round's own ratio, so a
change of load hits both sides alike; quote processor time beside wall time on a shared
machine. Last, the system calls per extracted file of each tool on the tree (strace -c -f),
when strace is there.

    MVARC_BENCH_ROUNDS (default 7) sets the number of rounds.
"""
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TREE_FILES = 2400
TREE_FILE_MAX = 4096
MIXED_EACH = 12 << 20
BINARY_FILE_MAX = 4 << 20  # no single library dominates the binary half


def regular_files(root):
    """Regular files below root (links neither followed nor taken), in the order of their
    paths compared component by component, as the decoding benchmark orders them."""
    found = []
    for folder, subfolders, names in os.walk(root, followlinks=False):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.islink(path) and os.path.isfile(path):
                found.append(path)
    found.sort(key=lambda p: os.path.relpath(p, root).split(os.sep))
    return found


def make_tree(text_dir, into):
    taken = 0
    for path in regular_files(text_dir):
        if taken == TREE_FILES:
            break
        try:
            if os.path.getsize(path) > TREE_FILE_MAX:
                continue
            target = os.path.join(into, os.path.relpath(path, text_dir))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(path, target)
        except OSError:
            continue
        taken += 1
    return taken


def make_mixed(text_dir, binary_dir, into):
    count = 0
    for root, prefix, cap in ((text_dir, "t", None), (binary_dir, "b", BINARY_FILE_MAX)):
        os.makedirs(os.path.join(into, prefix), exist_ok=True)
        used = 0
        for path in regular_files(root):
            if used >= MIXED_EACH:
                break
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            if not data:
                continue
            if cap:
                data = data[:cap]
            data = data[: MIXED_EACH - used]
            with open(os.path.join(into, prefix, "%05d" % count), "wb") as f:
                f.write(data)
            used += len(data)
            count += 1
    return count


def timed(argv):
    """Wall and processor seconds of one run of argv, which must succeed."""
    start = time.perf_counter()
    pid = os.spawnvp(os.P_NOWAIT, argv[0], argv)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit("failed: %s (status %d)" % (" ".join(argv), status))
    return wall, usage.ru_utime + usage.ru_stime


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def same_trees(a, b):
    return subprocess.run(["diff", "-r", "-q", a, b], stdout=subprocess.DEVNULL).returncode == 0


def syscalls_per_file(argv, files, work):
    log = os.path.join(work, "strace.txt")
    subprocess.run(["strace", "-c", "-f", "-o", log] + argv, check=True,
                   stdout=subprocess.DEVNULL)
    with open(log) as f:
        total = [line.split() for line in f if line.rstrip().endswith(" total")]
    return int(total[-1][3]) / files  # percent, seconds, usecs/call, calls


def machine_line():
    model = platform.processor() or "?"
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    load = open("/proc/loadavg").read().split()[:3]
    return "machine: %s, %d processors; load %s" % (model, os.cpu_count(), " ".join(load))


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    mvarc = os.path.realpath(sys.argv[1])
    text_dir = sys.argv[2] if len(sys.argv) == 4 else "/usr/include"
    binary_dir = sys.argv[3] if len(sys.argv) == 4 else "/usr/lib/x86_64-linux-gnu"
    rounds = int(os.environ.get("MVARC_BENCH_ROUNDS", "7"))
    for tool in ("tar", "xz"):
        if not shutil.which(tool):
            sys.exit(tool + " not found")
    sys.stdout.reconfigure(line_buffering=True)
    print(machine_line())
    work = tempfile.mkdtemp(prefix="mvarc-extract-bench-")
    try:
        sets = []
        for name, make in (("tree", lambda d: make_tree(text_dir, d)),
                           ("mixed", lambda d: make_mixed(text_dir, binary_dir, d))):
            source = os.path.join(work, name)
            os.makedirs(source)
            files = make(source)
            size = sum(os.path.getsize(os.path.join(f, n))
                       for f, _, names in os.walk(source) for n in names)
            archive, tarball = os.path.join(work, name + ".mv"), os.path.join(work, name + ".tar.xz")
            subprocess.run([mvarc, "a", "-q", archive, "."], cwd=source, check=True)
            subprocess.run("tar -cf - . | xz -6 -T1 > '%s'" % tarball, shell=True, cwd=source,
                           check=True)
            print("%s: %d files, %.2f MB; mvarc archive %.2f MB, tar.xz %.2f MB" %
                  (name, files, size / 1e6, os.path.getsize(archive) / 1e6,
                   os.path.getsize(tarball) / 1e6))
            sets.append((name, source, files, archive, tarball))

        for name, source, files, archive, tarball in sets:
            out = os.path.join(work, "out")
            commands = {
                "mvarc x": [mvarc, "x", "-q", archive, "-d", out],
                "tar -xJf": ["tar", "-xJf", tarball, "-C", out],
            }
            for label, argv in commands.items():  # both give back the same files
                fresh(out)
                timed(argv)
                if not same_trees(source, out):
                    sys.exit("%s of the %s set does not give back its files" % (label, name))
            # Decoding alone, to show what the writing of the files adds.
            commands["mvarc t"] = [mvarc, "t", "-q", archive]
            runs = {label: [] for label in commands}
            for r in range(rounds):
                order = list(commands) if r % 2 == 0 else list(reversed(commands))
                for label in order:
                    fresh(out)
                    runs[label].append(timed(commands[label]))
            print("\n%s set, %d files: medians of %d rounds" % (name, files, rounds))
            for label, times in runs.items():
                print("  %-9s  wall %7.3f s  processor %7.3f s  (%.0f files/s by wall)" %
                      (label, statistics.median(t[0] for t in times),
                       statistics.median(t[1] for t in times),
                       files / statistics.median(t[0] for t in times)))
            for k, clock in ((0, "wall"), (1, "processor")):
                ratio = statistics.median(t[k] / m[k] for m, t in
                                          zip(runs["mvarc x"], runs["tar -xJf"]))
                print("  tar time / mvarc time by %s: %.2f (above 1: mvarc is faster)" %
                      (clock, ratio))

        if shutil.which("strace"):
            name, source, files, archive, tarball = sets[0]
            out = os.path.join(work, "out")
            print("\nsystem calls per extracted file, %s set (strace -c -f):" % name)
            fresh(out)
            print("  mvarc x   %.2f" % syscalls_per_file([mvarc, "x", "-q", archive, "-d", out],
                                                         files, work))
            fresh(out)
            print("  tar -xJf  %.2f" % syscalls_per_file(["tar", "-xJf", tarball, "-C", out],
                                                         files, work))
        print("\n" + machine_line())
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
