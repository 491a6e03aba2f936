#!/usr/bin/env python3
"""Compares what an installation left in a Wine prefix with `setuppack plan --json`.

  compare_plan.py PLAN.json PREFIX REGISTRY.tsv [--progman RECORDING]

Checks every planned file (path, size, and the DOS date, read in local time as Wine
stamps it, unless a patch or a move gives the file a new one) after the type manager's moves, every INI value the plan sets, adds or deletes
(script entries and the type manager's settings), and writes the registry values to check
to REGISTRY.tsv (key, value name or empty for the default, expected data), which the
scenario reads back with Wine's reg tool. With --progman, the Program Manager
conversations that the recording stand-in saw (its log: INITIATE, EXECUTE and TERMINATE
lines) must be the plan's Program Manager actions, command by command and in order. Prints
one line per difference; exit 1 when there is any."""
import argparse
import difflib
import json
import os
import re
import sys
import time

SETTING = re.compile(r"^(?P<file>.*?) \[(?P<section>[^\]]*)\] (?P<key>[^=]*?)(?:=(?P<value>.*)| deleted)$")
# Where Wine keeps WIN.INI [Extensions]: the registry, not the file.
EXTENSIONS_KEY = r"HKCU\Software\Microsoft\Windows NT\CurrentVersion\Extensions"


def unix_path(prefix, windows_path):
    """The prefix's file for a Windows path, names matched without regard to case."""
    drive, rest = windows_path[0].lower(), windows_path[2:]
    path = os.path.join(prefix, "dosdevices", drive + ":")
    for part in [p for p in rest.split("\\") if p]:
        candidate = os.path.join(path, part)
        if not os.path.exists(candidate) and os.path.isdir(path):
            for name in os.listdir(path):
                if name.lower() == part.lower():
                    candidate = os.path.join(path, name)
                    break
        path = candidate
    return path


def read_ini(path):
    """{section: [(key, value), ...]} with lower-case section names, lines in order."""
    sections, current = {}, None
    try:
        with open(path, "rb") as f:
            text = f.read().decode("cp1252")
    except FileNotFoundError:
        return sections
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            current = sections.setdefault(line[1:line.find("]")].strip().lower(), [])
        elif current is not None and "=" in line:
            key, value = line.split("=", 1)
            current.append((key.strip(), value.strip()))
    return sections


def progman_problems(plan, recording):
    """The differences between the recorder's log and the conversations the plan's Program
    Manager actions make: one each, the initiate, the commands, the terminate."""
    expected = []
    for action in plan["actions"]:
        if action["kind"] == "progman" and action["commands"]:  # none: setup does not connect
            expected += ["INITIATE PROGMAN,PROGMAN"] + ["EXECUTE " + c for c in action["commands"]] + ["TERMINATE"]
    with open(recording, encoding="cp1252") as f:  # the commands' bytes, as setup sent them
        seen = f.read().splitlines()
    if seen == expected:
        return []
    diff = list(difflib.unified_diff(expected, seen, lineterm="", n=1))[2:]  # without the file names
    return ["Program Manager conversation (- planned, + seen):"] + diff


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("plan")
    parser.add_argument("prefix")
    parser.add_argument("registry_out")
    parser.add_argument("--progman", metavar="RECORDING")
    args = parser.parse_args()
    plan_path, prefix, registry_out, recording = args.plan, args.prefix, args.registry_out, args.progman
    with open(plan_path, encoding="utf-8") as f:
        plan = json.load(f)
    problems = []
    files = {}  # Windows path (upper case) -> expected (size, date or None), or None: gone
    ini_sets = {}  # (file, section, key) lower case -> value or None, the last one wins
    ini_adds = []
    registry = []
    checked = {"files": 0, "ini": 0, "registry": 0, "progman": 0}

    for action in plan["actions"]:
        kind = action["kind"]
        if action.get("problem"):
            problems.append("the plan reports a problem: %s" % json.dumps(action))
        if kind == "file":
            files[action["target"].upper()] = (action["size"], action["date"])
        elif kind == "ini":
            target = (action["file"].upper(), action["section"].lower(), action["key"].lower())
            if action["mode"] == "add":
                ini_adds.append((target, action["key"], action["value"]))
            else:
                ini_sets[target] = action["value"]
        elif kind == "registry":
            for entry in action["entries"]:
                key = entry["key"].replace("HKEY_CLASSES_ROOT", "HKCR", 1)
                registry.append((key, "", entry["value"]))
        elif kind == "association":
            registry.append((EXTENSIONS_KEY, action["key"], action["value"]))
        elif kind == "type-manager":
            for setting in action["settings"]:
                m = SETTING.match(setting)
                if m:
                    ini_sets[(m["file"].upper(), m["section"].lower(), m["key"].lower())] = m["value"]
            for move in action.get("moves", []):
                source = move["from"].upper()
                expected = files.pop(source, None)
                if expected is None:
                    problems.append("a move of a file the plan does not install: %s" % source)
                    continue
                files[source] = None
                if move["to"] is not None:
                    size, date = expected
                    files[move["to"].upper()] = (size, date if move["keeps_date"] else None)

    for path, expected in sorted(files.items()):
        local = unix_path(prefix, path)
        checked["files"] += 1
        if expected is None:
            if os.path.exists(local):
                problems.append("%s: is there, the plan moves or deletes it" % path)
            continue
        size, date = expected
        if not os.path.isfile(local):
            problems.append("%s: not installed" % path)
            continue
        st = os.stat(local)
        if st.st_size != size:
            problems.append("%s: %d bytes, the plan says %d" % (path, st.st_size, size))
        landed = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(st.st_mtime))
        if date is not None and landed != date:
            problems.append("%s: dated %s, the plan says %s" % (path, landed, date))

    cache = {}
    def ini(file):
        if file not in cache:
            cache[file] = read_ini(unix_path(prefix, file))
        return cache[file]

    for (file, section, key), value in sorted(ini_sets.items(), key=lambda kv: str(kv[0])):
        checked["ini"] += 1
        lines = ini(file).get(section, [])
        found = next((v for k, v in lines if k.lower() == key), None)
        if found != value:
            problems.append("%s [%s] %s: %r, the plan says %r" % (file, section, key, found, value))
    for (file, section, key_lower), key, value in ini_adds:
        checked["ini"] += 1
        lines = ini(file).get(section, [])
        if not any(k.lower() == key_lower and v == value for k, v in lines):
            problems.append("%s [%s]: no line %s=%s" % (file, section, key, value))

    if recording:
        checked["progman"] = sum(len(a["commands"]) for a in plan["actions"] if a["kind"] == "progman")
        problems += progman_problems(plan, recording)

    with open(registry_out, "w", encoding="utf-8") as f:
        for key, name, value in registry:
            checked["registry"] += 1
            f.write("%s\t%s\t%s\n" % (key, name, value))

    for p in problems:
        print(p)
    print("compared with the plan: %(files)d files, %(ini)d INI values, %(progman)d Program Manager commands, "
          "%(registry)d registry values to read" % checked,
          file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
