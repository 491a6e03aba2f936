#!/usr/bin/env python3
"""Lists the functions longer than a limit in the C++ files below the folders named.

A function is counted from its body's opening brace to its closing one, both included
(the project's style puts each on a line of its own, at the function's indentation). Exits 1
when any is longer than --limit lines, printing them longest first; --all prints every
function's length instead, longest first. --allow FILE names functions still let pass, a
line each: the file's path and a word of the function's first line ("#" starts a comment);
an entry that no longer names a long function fails the check too, so the list only shrinks.

    python3 tests/layers/function_length.py --root . tools --limit 60
"""
import argparse
import os
import re
import sys

OPEN = re.compile(r"^(\s*)\{\s*$")
CONTROL = re.compile(r"^\s*(if|for|while|switch|else|do|try|catch)\b")
HEADER_END = re.compile(r"(\)|\bconst|\boverride|\bnoexcept)\s*$")


def functions(path):
    """(first line, length, signature) of each function body in the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    found = []
    for i, line in enumerate(lines):
        m = OPEN.match(line)
        if not m:
            continue
        j = i - 1
        while j >= 0 and not lines[j].strip():
            j -= 1
        if j < 0 or not HEADER_END.search(lines[j]) or CONTROL.match(lines[j]):
            continue
        close = re.compile("^" + re.escape(m.group(1)) + r"\}\s*;?\s*$")
        for k in range(i + 1, len(lines)):
            if close.match(lines[k]):
                start = j
                while start > 0 and lines[start - 1].strip() and not re.search(
                        r"[;}{]\s*$|^\s*//|^\s*#", lines[start - 1]):
                    start -= 1
                found.append((i + 1, k - i + 1, lines[start].strip()))
                break
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--root", default=".")
    parser.add_argument("--allow")
    args = parser.parse_args()
    allowed = []
    if args.allow:
        with open(args.allow, encoding="utf-8") as f:
            allowed = [line.split("#")[0].split() for line in f]
        allowed = [entry for entry in allowed if entry]
    rows = []
    for folder in args.folders:
        for root, _, names in os.walk(os.path.join(args.root, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h", ".cc", ".hpp")):
                    path = os.path.join(root, name)
                    shown = os.path.relpath(path, args.root)
                    rows += [(n, shown, line, sig) for line, n, sig in functions(path)]
    rows.sort(key=lambda r: (-r[0], r[1], r[2]))
    if args.all:
        for n, path, line, sig in rows:
            print(f"{n:4} {path}:{line} {sig}")
        return 0
    failed = False
    used = set()
    for n, path, line, sig in rows:
        if n <= args.limit:
            continue
        let = [i for i, (file, word) in enumerate(allowed) if file == path and word in sig]
        used.update(let)
        print(f"{n:4} {path}:{line} {sig}{'  (allowed)' if let else ''}")
        failed |= not let
    for i, (file, word) in enumerate(allowed):
        if i not in used:
            print(f"allowed but not longer than {args.limit} lines: {file} {word}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
