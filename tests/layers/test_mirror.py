#!/usr/bin/env python3
"""Tests mirror the sources: each test sits under the tests/ folder of what it mainly tests.

A test is a file under tests/ named *_test.cpp, *_test.sh, *_test.py, *_e2e.sh or
fuzz_*.cpp. What it mainly tests is found in this order:
1. what its name says, looked up in the source folders: the name without "fuzz_", "_test",
   "_e2e" and the extension, then the same with its last "_word" taken off, and so on; the
   first of these that is the stem of a source file (plan_test.cpp: setup/core/plan/plan.h)
   or the name of a source folder (encoder_test.cpp: decompressor/encoder;
   mvarc_cli_test.sh: tools/mvarc) gives the folder (any of them, if several have it);
2. else, for C++, the source folder that most of its rooted includes name (port, compat
   and langlib, the services every layer uses, only when it includes nothing else; a tie
   gives every folder of the tie);
3. else nothing: a script named after no source tests a run of a program, and sits where
   that program's tests are; it is counted, not checked.
The test passes when it sits in tests/FOLDER or below it (a folder per subject). A test
that does not fails the check unless EXCEPTIONS names it with its reason; the folders of
WHOLE test the tree as a whole and mirror nothing.

usage: test_mirror.py ROOT [--list]   (--list prints every test with its folder)
"""
import os
import re
import sys

SOURCE_TOPS = ["setup", "decompressor", "codec", "tools", "port", "compat", "langlib"]
SOURCE_EXT = (".h", ".hpp", ".c", ".cpp")
SERVICES = {"port", "compat", "langlib"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
WHOLE = ["tests/layers", "tests/packaging", "tests/system", "tests/demo", "tests/uidriver",
         "tests/winebed", "tests/common"]

# test -> the reason it sits where it does.
EXCEPTIONS = {
    "tests/tools/host_tools_test.cpp":
        "the three host tools together (safety rules, exit codes, summaries): no one tool's",
    "tests/setup/app/startup/startup_test.cpp":
        "setup/app's start-up checks, which it reaches through the shell's services it includes",
    "tests/setup/app/unattended/unattended_e2e.sh":
        "SETUP.EXE's unattended run end to end, among setup/app's scenarios; the mode's name "
        "is also that of setup/shell's unattended.*",
}

TEST_SUFFIXES = ("_test.cpp", "_test.sh", "_test.py", "_e2e.sh")


def is_test(name):
    return name.endswith(TEST_SUFFIXES) or (name.startswith("fuzz_") and name.endswith(".cpp"))


def subject_name(name):
    stem = name.rsplit(".", 1)[0]
    if stem.startswith("fuzz_"):
        stem = stem[len("fuzz_"):]
    for suffix in ("_test", "_e2e"):
        if stem.endswith(suffix):
            stem = stem[: -len(suffix)]
    return stem


def source_index(root):
    """{stem: {folder}} of the source files, and {folder name: {folder}}."""
    stems, folders = {}, {}
    for top in SOURCE_TOPS:
        for dirpath, _, filenames in os.walk(os.path.join(root, top)):
            folder = os.path.relpath(dirpath, root)
            folders.setdefault(os.path.basename(folder), set()).add(folder)
            for name in filenames:
                if name.endswith(SOURCE_EXT):
                    stems.setdefault(name.rsplit(".", 1)[0], set()).add(folder)
    return stems, folders


def included_folders(root, test):
    """The source folders that most of a C++ test's rooted includes name."""
    if not test.endswith(".cpp"):
        return []
    with open(os.path.join(root, test), encoding="latin-1") as f:
        names = INCLUDE.findall(f.read())
    counts = {}
    for name in names:
        folder = os.path.dirname(name)
        if name.split("/")[0] in SOURCE_TOPS and os.path.isfile(os.path.join(root, name)):
            counts[folder] = counts.get(folder, 0) + 1
    own = {f: n for f, n in counts.items() if f.split("/")[0] not in SERVICES} or counts
    most = max(own.values(), default=0)
    return sorted(f for f, n in own.items() if n == most)


def tested_folders(root, test, stems, folders):
    words = subject_name(os.path.basename(test)).split("_")
    for n in range(len(words), 0, -1):
        candidate = "_".join(words[:n])
        found = stems.get(candidate) or folders.get(candidate)
        if found:
            return sorted(found)
    return included_folders(root, test)


def test_files(root):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, "tests")):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames
                       if d != "node_modules" and os.path.join(rel, d) not in WHOLE]
        for name in sorted(filenames):
            if is_test(name):
                yield os.path.join(rel, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    stems, folders = source_index(root)
    errors, checked = [], 0
    for test in test_files(root):
        checked += 1
        found = tested_folders(root, test, stems, folders)
        if "--list" in sys.argv:
            print(f"{test} -> {', '.join(found) or '?'}")
        if test in EXCEPTIONS:
            continue
        if found and not any(test.startswith(f"tests/{f}/") for f in found):
            errors.append(f"{test}: tests {' or '.join(found)}; move it under "
                          f"tests/{found[0]}/")
    for gone in sorted(e for e in EXCEPTIONS if not os.path.isfile(os.path.join(root, e))):
        errors.append(f"{gone} is an exception but gone: take it off EXCEPTIONS")
    for e in errors:
        print(e)
    print(f"{checked} tests, {len(errors)} outside their mirror")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
