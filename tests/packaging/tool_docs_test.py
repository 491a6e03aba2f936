#!/usr/bin/env python3
"""The manual pages and the bash completion of setuppack, mvarc and dcl agree with the tools.

man: every command and option that a tool's --help shows (and each command's --help) is in
its manual page, under OPTIONS for the options taken anywhere and under the command's own
heading in COMMANDS for the others, and the page names no option the tool lacks; the pages
have their sections in order, share one EXIT STATUS table whose codes are those of --help,
and groff renders them without a warning (when groff is installed).

completion: completing the command word offers the commands, completing "-" after a command
offers exactly that command's options and the shared ones, and files are offered by kind:
archives for mvarc, installers and install scripts for setuppack, directories for -d.

usage: tool_docs_test.py man|completion BIN_DIR ROOT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOLS = ("setuppack", "mvarc", "dcl")
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "EXIT STATUS", "FILES",
            "EXAMPLES", "SEE ALSO"]
HELP = {"-h", "--help"}  # every command takes them; the pages give them once, under OPTIONS


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def help_sections(text):
    """{section title: [lines]} of a CLI11 help text (Options:, Subcommands:, ...)."""
    sections, current = {}, None
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            current = sections.setdefault(line[:-1], [])
        elif current is not None and line.strip():
            current.append(line)
    return sections


def help_options(lines):
    names = set()
    for line in lines:
        m = re.match(r"^  (-\S+)", line)
        if m:
            names |= set(m.group(1).split(","))
    return names


class ToolHelp:
    """What a tool's --help says: shared options, commands and each command's options."""

    def __init__(self, binary):
        top = run([binary, "--help"]).stdout
        sections = help_sections(top)
        self.shared = help_options(sections.get("Options", []))
        self.commands = {}
        for line in sections.get("Subcommands", []):
            m = re.match(r"^  (\S+)", line)
            if m:
                sub = help_sections(run([binary, m.group(1), "--help"]).stdout)
                self.commands[m.group(1)] = help_options(sub.get("Options", [])) - HELP
        m = re.search(r"Exit codes: (.*)", top)
        self.exit_codes = set(re.findall(r"\b(\d+) ", m.group(1))) if m else set()


# --- manual pages ---

def plain(roff):
    return re.sub(r"\\f[BIRP]|\\&", "", roff).replace("\\-", "-").replace('"', "")


def page_options(text):
    """Sections in order, {"": shared options, command: its options}, and the EXIT STATUS text."""
    sections, options, exit_text = [], {}, []
    section, heading, tag_next = None, None, False
    for line in text.splitlines():
        if section == "EXIT STATUS" and not line.startswith(".SH"):
            exit_text.append(line)
        if line.startswith(".SH"):
            section, heading = plain(line[3:]).strip(), None
            sections.append(section)
            if section == "OPTIONS":
                options.setdefault("", set())
        elif line.startswith(".SS") and section == "COMMANDS":
            heading = plain(line[3:]).split()[0]
            options.setdefault(heading, set())
        elif line.startswith(".TP"):
            tag_next = True
            continue
        elif tag_next and (section == "OPTIONS" or heading):
            key = "" if section == "OPTIONS" else heading
            options[key] |= set(re.findall(r"(?<![\w-])(--?[A-Za-z0-9][\w-]*)", plain(line)))
        tag_next = False
    return sections, options, "\n".join(exit_text)


def check_pages(bin_dir, root):
    faults, exit_tables = [], {}
    groff = shutil.which("groff")
    for tool in TOOLS:
        page = os.path.join(root, "doc/man", tool + ".1")
        with open(page, encoding="ascii") as f:  # non-ASCII letters go as roff escapes
            text = f.read()
        told = ToolHelp(os.path.join(bin_dir, tool))
        sections, options, exit_text = page_options(text)
        exit_tables[tool] = exit_text
        present = [s for s in SECTIONS if s in sections]
        if present != [s for s in sections if s in SECTIONS] or len(present) != len(SECTIONS):
            faults.append(f"{tool}.1: sections {sections}, expected {SECTIONS} in this order")
        if not re.search(rf"^\.SH NAME\n{tool} \\- \S", text, re.M):
            faults.append(f"{tool}.1: NAME is not '{tool} \\- what it does'")
        expected = {"": told.shared}
        expected.update(told.commands)
        for key in sorted(set(expected) | set(options)):
            where = f"command {key}" if key else "OPTIONS"
            if key not in options:
                faults.append(f"{tool}.1: no heading for the command {key}")
            elif key not in expected:
                faults.append(f"{tool}.1: a heading for {key}, which is not a command of {tool}")
            else:
                for option in sorted(expected[key] - options[key]):
                    faults.append(f"{tool}.1: {where}: {option} is missing")
                for option in sorted(options[key] - expected[key]):
                    faults.append(f"{tool}.1: {where}: {option} is not in {tool}'s --help")
        codes = set(re.findall(r"^\.TP\n\.B (\d+)$", exit_text, re.M))
        if codes != told.exit_codes:
            faults.append(f"{tool}.1: EXIT STATUS gives {sorted(codes)}, --help {sorted(told.exit_codes)}")
        if groff:
            out = run([groff, "-ww", "-z", "-man", "-Tutf8", page])
            if out.returncode != 0 or out.stderr:
                faults.append(f"{tool}.1: groff -ww: {out.stderr.strip() or out.returncode}")
    if len(set(exit_tables.values())) != 1:
        faults.append("the EXIT STATUS sections differ between the pages")
    if not groff:
        print("groff is not installed: the pages were not rendered")
    return faults


# --- bash completion ---

HARNESS = r"""
for f in "$ROOT"/doc/completion/*; do . "$f"; done
compopt() { :; }  # only meaningful while readline completes
complete -p setuppack mvarc dcl >/dev/null || exit 3
while IFS= read -r line; do
    eval "words=($line)"
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE="${words[*]}"
    COMP_POINT=${#COMP_LINE}
    unset COMPREPLY
    fn=$(complete -p "${words[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')
    "$fn" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD-1]}"
    printf '%s\n' "$(IFS=' '; echo "${COMPREPLY[*]}")"
done
"""

# In a folder holding these, what completing the last word offers (directories end in /).
FILES = ["a.mv", "B.MV", "set.002", "notes.txt", "SETUP.EXE", "other.exe", "UNPACK.INI",
         "extra.ini", "dir/"]
FILE_CASES = [
    ("mvarc x ''", "a.mv B.MV dir"),
    ("mvarc -q t ''", "a.mv B.MV dir"),
    ("mvarc x a.mv ''", ""),
    ("mvarc x -d ''", "dir"),
    ("mvarc a -c 'a b' new.mv ''", "a.mv B.MV set.002 notes.txt SETUP.EXE other.exe UNPACK.INI extra.ini dir"),
    ("setuppack l ''", "SETUP.EXE other.exe dir"),
    ("setuppack plan --language 2 ''", "SETUP.EXE other.exe dir"),
    ("setuppack build --image ''", "SETUP.EXE other.exe dir"),
    ("setuppack build --script ''", "UNPACK.INI extra.ini dir"),
    ("setuppack build --files ''", "dir"),
    ("setuppack x -d ''", "dir"),
    ("setuppack answers ''", "SETUP.EXE other.exe dir"),
    ("setuppack answers --output ''", "UNPACK.INI extra.ini dir"),
    ("setuppack plan --components viewer,re", "viewer,readme"),
    ("dcl explode ''", "a.mv B.MV set.002 notes.txt SETUP.EXE other.exe UNPACK.INI extra.ini dir"),
    ("dcl implode --dict ''", "1024 2048 4096"),
    ("dcl explode in out ''", ""),
]


def check_completion(bin_dir, root):
    cases = []  # (line, expected words)
    for tool in TOOLS:
        told = ToolHelp(os.path.join(bin_dir, tool))
        cases.append((f"{tool} ''", set(told.commands)))
        cases.append((f"{tool} -", told.shared))
        for command, options in told.commands.items():
            cases.append((f"{tool} {command} --", {o for o in options | told.shared if o.startswith("--")}))
            cases.append((f"{tool} {command} -", (options | told.shared) - {"-"}))
    cases += [(line, set(expected.split())) for line, expected in FILE_CASES]
    with tempfile.TemporaryDirectory() as work:
        for name in FILES:
            path = os.path.join(work, name)
            os.makedirs(path) if name.endswith("/") else open(path, "w").close()
        out = run(["bash", "--norc", "--noprofile", "-c", HARNESS], cwd=work,
                  input="".join(line + "\n" for line, _ in cases), env={**os.environ, "ROOT": root})
    if out.returncode != 0:
        return [f"the completion harness failed ({out.returncode}): {out.stderr.strip()}"]
    got = out.stdout.split("\n")
    faults = [f"bash: {out.stderr.strip()}"] if out.stderr else []
    for (line, expected), offered in zip(cases, got):
        offered = set(offered.split()) - {"-"}  # dcl offers - itself, the standard stream
        if offered != expected:
            faults.append(f"{line}<TAB>: offers {sorted(offered)}, expected {sorted(expected)}"
                          f" (missing {sorted(expected - offered)}, extra {sorted(offered - expected)})")
    return faults


def main():
    mode, bin_dir, root = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    faults = check_pages(bin_dir, root) if mode == "man" else check_completion(bin_dir, root)
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        return 1
    print(f"{mode}: the three tools agree with their --help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
