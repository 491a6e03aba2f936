#!/usr/bin/env python3
"""Checks the tools' --json output on standard input against the documented schema and
prints one line per record for the test to compare: "member RESULT [CODE]" and
"input KIND MEMBERS EXIT". Exits 1, naming the line, when a record breaks the schema."""
import json
import re
import sys

STAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
MEMBER = {"input": str, "name": str, "size": int, "date": str, "result": str}
OPTIONAL = {"output_name": str, "packed_size": int, "attributes": int, "packing": str,
            "path": str, "error": dict}
INPUT = {"input": str, "kind": str, "members": int, "bytes": int, "exit": int}
INPUT_OPTIONAL = {"product": str, "version": str, "languages": str, "payload_bytes": int,
                  "set": str, "volume": int}
KINDS = {"installer", "payload", "archive", "volume", "not-ours", "damaged", "unreadable", "file",
         "stream"}
CODES = {"checksum", "truncated", "damaged", "format", "exists", "read-only", "link", "same-file",
         "duplicate", "name", "folder", "no-space", "write", "read", "out-of-step", "interrupted",
         "memory", "failed"}
RESULTS = {"ok", "failed", "skipped", "kept"}


def fail(number, why):
    print(f"line {number}: {why}")
    sys.exit(1)


def check(record, number, required, optional):
    for key, kind in required.items():
        if not isinstance(record.get(key), kind):
            fail(number, f"{key} missing or not {kind.__name__}")
    for key, value in record.items():
        if key != "record" and key not in required and key not in optional:
            fail(number, f"unknown key {key}")
        if key in optional and not isinstance(value, optional[key]):
            fail(number, f"{key} is not {optional[key].__name__}")


lines = sys.stdin.read().splitlines()
if not lines:
    fail(0, "no output")
head = json.loads(lines[0])
if head.get("schema") != "quorvin-tools/1" or not head.get("tool") or not head.get("version"):
    fail(1, "the first line is not the schema line")
for number, text in enumerate(lines[1:], start=2):
    record = json.loads(text)
    if record.get("record") == "member":
        check(record, number, MEMBER, OPTIONAL)
        if not STAMP.match(record["date"]) or record["result"] not in RESULTS:
            fail(number, "bad date or result")
        if (record["result"] == "ok") == ("error" in record):
            fail(number, "an error goes with a result that is not ok, and only then")
        if "error" in record and (record["error"].get("code") not in CODES
                                  or not isinstance(record["error"].get("message"), str)):
            fail(number, "an error needs a documented code and a message")
        code = " " + record["error"]["code"] if "error" in record else ""
        print(f"member {record['result']}{code}")
    elif record.get("record") == "input":
        check(record, number, INPUT, INPUT_OPTIONAL)
        if record["kind"] not in KINDS:
            fail(number, "unknown kind")
        extra = "".join(f" {key}={record[key]}" for key in INPUT_OPTIONAL if key in record)
        print(f"input {record['kind']} {record['members']} {record['exit']}{extra}")
    else:
        fail(number, "unknown record")
