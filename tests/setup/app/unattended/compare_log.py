#!/usr/bin/env python3
"""Compares the actions of an unattended installation's log with `setuppack plan --json`
for the same answers: the files (target, size, date), deletion patterns, INI values,
registry values, association and Program Manager commands of the plan were carried out
("done") one by one in the plan's order, and the log names nothing the plan does not.
Prints the differences; exit 1 when there are any.

usage: compare_log.py PLAN.json LOG
"""
import json
import sys


def key(action):
    """What identifies an action and what must agree, paths compared without case."""
    kind = action["kind"]
    if kind == "file":
        return (kind, action["target"].upper(), action["size"], action.get("date", ""))
    if kind == "delete":
        return (kind, action["pattern"].upper())
    if kind == "ini":
        return (kind, action["file"].upper(), action["section"], action["key"], action["value"],
                action.get("mode", "set"))
    if kind == "registry":
        return (kind, action["file"].upper(),
                tuple((e["key"], e["value"]) for e in action["entries"]))
    if kind == "association":
        return (kind, action["section"], action["key"], action["value"].upper())
    if kind == "progman":
        return (kind, action["group"], tuple(action["commands"]))
    return None  # the type manager's road is compared by what landed


def main():
    plan = json.load(open(sys.argv[1], encoding="utf-8"))
    records = [json.loads(line) for line in open(sys.argv[2], encoding="utf-8")]
    planned = [key(a) for a in plan["actions"] if key(a) and not a.get("problem")]
    logged = [r for r in records if r["kind"] in ("file", "delete", "ini", "registry", "association", "progman")]
    problems = [f"not done: {r}" for r in logged if r["result"] not in ("done", "skipped")]
    done = [key(r) for r in logged]
    problems += [f"planned, not in the log: {k}" for k in planned if k not in done]
    problems += [f"in the log, not planned: {k}" for k in done if k not in planned]
    if not problems and done != planned:
        at = next(i for i, (p, d) in enumerate(zip(planned + [None], done + [None])) if p != d)
        problems.append(f"action {at + 1} out of the plan's order: planned {planned[at:at + 1]}, "
                        f"logged {done[at:at + 1]}")
    for p in problems:
        print(p)
    print(f"{len(done)} logged actions, {len(planned)} planned")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
