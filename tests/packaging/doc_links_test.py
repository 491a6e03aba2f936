#!/usr/bin/env python3
"""The documents' links and quoted commands work.

Reads README.md, ARCHITECTURE.md, DECISIONS.md and every doc/**/*.md, and fails on:
- a relative link [text](path#anchor) whose file or folder does not exist, or whose anchor
  is no heading of the page it names (headings as GitHub makes anchors of them);
- a command quoted in a code span or a code block that runs setuppack, mvarc or dcl (as the
  command's first word, after "$ " and VAR=value) with a command word or an option that the
  tool's --help (the command's own --help for its options) does not show; alternatives
  written "a|b" and optional parts "[...]" count each;
- a command quoted so whose first word (or the script after sh, bash or python3) is a path
  of the repository that does not exist or, run directly, is not executable.

usage: doc_links_test.py BIN_DIR ROOT
"""
import glob
import os
import re
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_docs_test import ToolHelp  # noqa: E402  (the tools' --help, read once)

TOOLS = ("setuppack", "mvarc", "dcl")
LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)\)")
SPAN = re.compile(r"`([^`\n]+)`")
INTERPRETERS = {"sh", "bash", "python3"}
REPO_TOPS = ("scripts/", "testbed/", "tests/", "tools/", "debian/", "doc/", ".ci/")
STOP = {"|", "||", "&&", ";", ">", ">>", "<", "2>", "#"}


def documents(root):
    names = ["README.md", "ARCHITECTURE.md", "DECISIONS.md"]
    names += sorted(os.path.relpath(p, root)
                    for p in glob.glob(os.path.join(root, "doc", "**", "*.md"), recursive=True))
    return [n for n in names if os.path.isfile(os.path.join(root, n))]


def slug(heading):
    text = heading.strip().lower().replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"```.*?```", "", f.read(), flags=re.S)
    return {slug(m) for m in re.findall(r"^#+\s+(.*)$", text, re.M)}


def check_links(root, doc, text):
    faults = []
    for target in LINK.findall(re.sub(r"```.*?```", "", text, flags=re.S)):
        if re.match(r"^[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        full = os.path.normpath(os.path.join(root, os.path.dirname(doc), path)) if path \
            else os.path.join(root, doc)
        if not os.path.exists(full):
            faults.append(f"{doc}: link to {target}: no such file")
        elif anchor and full.endswith(".md") and anchor not in anchors(full):
            faults.append(f"{doc}: link to {target}: no such heading")
    return faults


def quoted_commands(text):
    """Every command line a document quotes: the lines of code blocks, and the code spans
    of more than one word (a span of one word names a file, or a tool, as often as not)."""
    blocks = re.findall(r"```[^\n]*\n(.*?)```", text, re.S)
    outside = re.sub(r"```.*?```", "", text, flags=re.S)
    lines = [line for block in blocks for line in block.splitlines()]
    spans = [span.replace("\\|", "|") for span in SPAN.findall(outside)]
    return lines + [span for span in spans if " " in span.strip()]


def words(command):
    command = re.sub(r"^\s*\$\s+", "", command)
    try:
        tokens = shlex.split(command, comments=True)
    except ValueError:
        tokens = command.split()
    while tokens and re.match(r"^[A-Z_]+=", tokens[0]):
        tokens.pop(0)
    out = []
    for token in tokens:
        if token in STOP:
            break
        out.append(token)
    return out


def alternatives(token):
    return [t for t in re.split(r"[|\[\]]", token) if t]


def check_tool(tool, told, tokens, where):
    faults, i = [], 1
    commands = []
    if i < len(tokens) and not tokens[i].startswith("-"):
        commands = alternatives(tokens[i])
        if not all(c.isupper() for c in commands):  # a placeholder (FILE) is no command word
            for c in commands:
                if c not in told.commands:
                    faults.append(f"{where}: {tool} has no command {c!r}")
            i += 1
        else:
            commands = []
    allowed = set(told.shared) | {"-h", "--help"}
    for c in commands:
        allowed |= told.commands.get(c, set())
    for token in tokens[i:]:
        for part in alternatives(token):
            if re.match(r"^--?[A-Za-z]", part):
                option = part.split("=")[0]
                if option not in allowed:
                    faults.append(f"{where}: {tool} {'/'.join(commands)} takes no {option}")
    return faults


def check_script(root, tokens, where):
    first = tokens[0]
    if first in INTERPRETERS and len(tokens) > 1:
        first, direct = tokens[1], False
    else:
        direct = True
    if not first.startswith(REPO_TOPS):
        return []
    path = os.path.join(root, first)
    if not os.path.exists(path):
        return [f"{where}: {first}: no such file"]
    if direct and not os.access(path, os.X_OK):
        return [f"{where}: {first}: not executable"]
    return []


def main():
    bin_dir, root = sys.argv[1], os.path.abspath(sys.argv[2])
    helps = {tool: ToolHelp(os.path.join(bin_dir, tool)) for tool in TOOLS}
    faults, commands = [], 0
    for doc in documents(root):
        with open(os.path.join(root, doc), encoding="utf-8") as f:
            text = f.read()
        faults += check_links(root, doc, text)
        for command in quoted_commands(text):
            tokens = words(command)
            if not tokens:
                continue
            where = f"{doc}: `{command.strip()}`"
            tool = os.path.basename(tokens[0])
            if tool in TOOLS and (tokens[0] == tool or tokens[0].startswith(("out/bin/", "build/"))):
                commands += 1
                faults += check_tool(tool, helps[tool], tokens, where)
            else:
                faults += check_script(root, tokens, where)
    for fault in faults:
        print(fault)
    print(f"{len(documents(root))} documents, {commands} tool commands, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
