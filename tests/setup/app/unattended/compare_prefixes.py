#!/usr/bin/env python3
"""Compares what two installations left in two copies of one template prefix: every file of
drive C: that differs from the template (bytes, size, date, DOS attributes; shortcuts by
target, arguments and working folder), INI texts as a diff, and the registry keys that hold
the product's values. Prints the differences and exits 1 when there are any.

compare_prefixes.py TEMPLATE FIRST SECOND NAME-OF-FIRST NAME-OF-SECOND START [KNOWN]

Dates from START (seconds) on are the time of the run and equal to one another. KNOWN is a
pattern of paths that only the second installation leaves on purpose: listed, not failed."""
import difflib, os, re, struct, sys

template, first, second = sys.argv[1:4]
names = sys.argv[4:6]
start = int(sys.argv[6])
known = re.compile(sys.argv[7], re.I) if len(sys.argv) > 7 else None
# What the runs leave besides the installation: the answers, logs (the installation record
# among them) and temporary copies, and the record's copies of replaced files.
IGNORED = re.compile(r"^(answers/|dist/|.*/uninstal/|windows/~quorvin\.tmp$|users/[^/]+/temp/|windows/temp/|windows/(system32|syswow64)/"
                     r"(catroot|config|tasks|spool)|windows/logs/|.*\.log$)", re.I)
REGISTRY = re.compile(r"quorvin|\\\\\.pdf\]|currentversion\\\\extensions\]|"
                      r"currentversion\\\\windows\]", re.I)


def attributes(path):
    try:
        return os.getxattr(path, "user.DOSATTRIB").decode()
    except OSError:
        return ""


def link(data):
    """(target, arguments, working folder, icon) of a shell link."""
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 1:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & 2:
        size, _, _, _, local = struct.unpack_from("<IIIII", data, at)
        end = data.index(b"\0", at + local)
        target = data[at + local:end].decode("cp1252")
        at += size
    strings = {}
    for bit in (4, 8, 0x10, 0x20, 0x40):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            width = 2 if flags & 0x80 else 1
            raw = data[at:at + count * width]
            strings[bit] = raw.decode("utf-16-le" if width == 2 else "cp1252")
            at += count * width
    return {"target": target, "arguments": strings.get(0x20, ""),
            "working folder": strings.get(0x10, ""), "icon": strings.get(0x40, "")}


def changed_files(prefix):
    """Lower-case path below drive_c -> path, for files that differ from the template."""
    out = {}
    root = os.path.join(prefix, "drive_c")
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(folder, d))]
        for f in files:
            path = os.path.join(folder, f)
            rel = os.path.relpath(path, root)
            if IGNORED.match(rel.lower()) or os.path.islink(path):
                continue
            base = os.path.join(template, "drive_c", rel)
            if os.path.isfile(base) and open(base, "rb").read() == open(path, "rb").read():
                continue
            out[rel.lower()] = path
    return out


def registry(prefix):
    """Key header -> its value lines, for the product's keys in user.reg and system.reg."""
    keys = {}
    for hive in ("system.reg", "user.reg"):
        key = None
        for line in open(os.path.join(prefix, hive), encoding="utf-8", errors="replace"):
            line = line.rstrip("\n")
            if line.startswith("["):
                header = re.sub(r"\] \d+$", "]", line)
                key = hive + " " + header if REGISTRY.search(header) else None
                if key:
                    keys[key] = []
            elif key and line and not line.startswith("#"):
                keys[key].append(line)
    return keys


problems = []
a, b = changed_files(first), changed_files(second)
for rel in sorted(set(a) | set(b)):
    if rel not in a and known and known.search(rel):
        print(f"known departure, only after {names[1]}: {rel}")
        continue
    if rel not in a or rel not in b:
        problems.append(f"only after {names[0] if rel in a else names[1]}: {rel}")
        continue
    da, db = open(a[rel], "rb").read(), open(b[rel], "rb").read()
    if rel.endswith(".lnk"):
        la, lb = link(da), link(db)
        for field in la:
            if la[field] != lb[field]:
                problems.append(f"{rel}: {field} {la[field]!r} ({names[0]}) != {lb[field]!r} ({names[1]})")
        continue
    sa, sb = os.stat(a[rel]), os.stat(b[rel])
    if int(sa.st_mtime) != int(sb.st_mtime) and min(sa.st_mtime, sb.st_mtime) < start:
        problems.append(f"{rel}: date {int(sa.st_mtime)} ({names[0]}) != {int(sb.st_mtime)} ({names[1]})")
    if attributes(a[rel]) != attributes(b[rel]):
        problems.append(f"{rel}: attributes {attributes(a[rel])!r} != {attributes(b[rel])!r}")
    if da != db:
        if rel.endswith(".ini") or rel.endswith(".reg") or rel.endswith(".txt"):
            diff = difflib.unified_diff(da.decode("cp1252").splitlines(True),
                                        db.decode("cp1252").splitlines(True),
                                        f"{names[0]}/{rel}", f"{names[1]}/{rel}")
            problems.append(f"{rel}: text differs\n" + "".join(diff).replace("\r", "\\r"))
        else:
            problems.append(f"{rel}: {len(da)} bytes ({names[0]}) and {len(db)} bytes ({names[1]}) differ")
ra, rb = registry(first), registry(second)
for key in sorted(set(ra) | set(rb)):
    if ra.get(key) != rb.get(key):
        problems.append(f"registry {key}: {ra.get(key)} ({names[0]}) != {rb.get(key)} ({names[1]})")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
