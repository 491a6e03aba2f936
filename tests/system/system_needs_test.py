#!/usr/bin/env python3
"""The install step is complete, even on a machine where everything happens to be present.

1. Every file of scripts/system-needs belongs to a Debian package (dpkg -S, through
   /etc/alternatives links) that scripts/install-packages installs: one named in
   scripts/debian-packages, or one that those need through Depends and Pre-Depends. A choice
   between alternatives ("a | b") counts only when one of its choices is already in; an
   Essential package counts as present everywhere.
2. Every command that our scripts and CMake files call is a file of scripts/system-needs.

usage: system_needs_test.py ROOT [--packages FILE] [--needs FILE]
"""
import os
import re
import subprocess
import sys

APT_DEPENDS = ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
               "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"]
# Run by hand, never by a build, test or demo step: the drawings need ImageMagick's convert
# and the DejaVu fonts, the package trial needs root and debootstrap, which the project does
# not install.
HAND_RUN = {"langlib/art/make-banner", "setup/app/make-icon", "scripts/package-trial"}
SKIP_DIRS = {".git", "build", "out", "demo-output", "node_modules"}
BIN_DIRS = ("/bin/", "/usr/bin/", "/sbin/", "/usr/sbin/")


def read_list(path):
    with open(path, encoding="utf-8") as f:
        return [line.split("#", 1)[0].strip() for line in f if line.split("#", 1)[0].strip()]


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


# --- 1. owners and the closure of the package list ---

def owners(paths):
    """{path: the package that owns it, following links into /etc/alternatives, or None}."""
    result, asked = {}, {p: p for p in paths}  # the path dpkg is asked about -> the listed one
    while asked:
        found = {}
        for line in run(["dpkg", "-S"] + list(asked)).stdout.splitlines():
            packages, _, owned = line.partition(": ")
            if owned in asked and not line.startswith("diversion by"):
                found[owned] = packages.split(", ")[0].split(":")[0]
        follow = {}
        for path, listed in asked.items():
            result[listed] = found.get(path)
            link = os.path.join(os.path.dirname(path), os.readlink(path)) if os.path.islink(path) else ""
            if path not in found and link.startswith("/etc/alternatives/"):
                follow[os.path.normpath(os.path.join("/etc/alternatives", os.readlink(link)))] = listed
        asked = follow
    return result


def dependency_groups(packages):
    """{package: [[choice, ...], ...]} for every package apt-cache reaches, and the
    providers of each virtual package ("<name>")."""
    out = run(APT_DEPENDS + packages)
    if out.returncode != 0:
        sys.exit("apt-cache depends failed: " + out.stderr)
    groups, providers = {}, {}
    current, pending, virtual = None, [], None
    for line in out.stdout.splitlines():
        m = re.match(r"^ ([ |])(Depends|PreDepends): (\S+)", line)
        if not line.startswith(" "):
            current, pending, virtual = line.strip(), [], None
            groups.setdefault(current, [])
        elif m:
            choice = m.group(3).split(":")[0] if not m.group(3).startswith("<") else m.group(3)
            pending.append(choice)
            if m.group(1) == " ":
                groups[current].append(pending)
                pending = []
            virtual = choice if choice.startswith("<") else None
        elif virtual and line.startswith("    "):
            providers.setdefault(virtual, set()).add(line.strip().split(":")[0])
    return groups, providers


def essential_packages():
    out = run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\n"]).stdout
    return {line.split()[0] for line in out.splitlines() if line.endswith(" yes")}


def closure(listed):
    present = set(listed) | essential_packages()
    groups, providers = dependency_groups(sorted(present))

    def names(choice):  # a virtual package stands for its providers
        return providers.get(choice, set()) if choice.startswith("<") else {choice}

    todo = list(present)
    while todo:
        for group in groups.get(todo.pop(), []):
            choices = set().union(*(names(c) for c in group))
            if choices & present or len(group) != 1 or len(choices) != 1:
                continue  # satisfied, or a choice that only counts when made in the list
            present |= choices
            todo += choices
    return present


def check_owners(needs, listed):
    present = closure(listed)
    faults = []
    owner = owners(needs)
    for path in needs:
        package = owner[path]
        if package is None:
            faults.append(f"{path}: no Debian package owns it")
        elif package not in present:
            faults.append(f"{path}: comes with {package}, which is neither in "
                          "scripts/debian-packages nor among their Depends and Pre-Depends")
    return faults


# --- 2. the commands our scripts and CMake files call ---

def lex(text, i=0, closer=None, line=1):
    """Shell text to tokens: ("w", word, literal, quoted, line) where literal means no
    expansion or quoting, ("op", operator, line), and ("sub", tokens, line) for a command
    substitution. From text[i] to the end, or past the closer. Returns (tokens, index, line)."""
    toks, word, literal, quoted, heredocs, depth = [], None, True, False, [], 0

    def flush():
        nonlocal word, literal, quoted
        if word is not None:
            toks.append(("w", word, literal, quoted, line))
        word, literal, quoted = None, True, False

    def skip_balanced(j, open_, close):
        """From just after an opener: the index of the last character of its closer."""
        level = 1
        while j < len(text):
            if text.startswith(open_, j):
                level, j = level + 1, j + len(open_)
            elif text.startswith(close, j):
                level -= 1
                if level == 0:
                    return j + len(close) - 1
                j += len(close)
            else:
                j += 1
        return len(text) - 1

    while i < len(text):
        c = text[i]
        two, three = text[i:i + 2], text[i:i + 3]
        if c == "\\":
            if text[i + 1:i + 2] == "\n":
                line += 1
            else:
                word = (word or "") + text[i + 1:i + 2]
            i += 2
        elif c in " \t":
            flush()
            i += 1
        elif c == "\n":
            flush()
            toks.append(("op", "\n", line))
            line += 1
            i += 1
            for delimiter in heredocs:  # skip the here-document bodies
                while i < len(text):
                    end = text.find("\n", i)
                    end = len(text) if end < 0 else end
                    body_line, i = text[i:end], end + 1
                    line += 1
                    if body_line.strip() == delimiter:
                        break
            heredocs = []
        elif c == "#" and word is None:
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
        elif c == "'":
            j = text.index("'", i + 1)
            word, literal, quoted = (word or "") + text[i + 1:j], False, True
            line += text.count("\n", i, j)
            i = j + 1
        elif c == '"':
            j, part = i + 1, ""
            while text[j] != '"':
                if text[j] == "\\":
                    part += text[j:j + 2]
                    j += 2
                elif text.startswith("$((", j):
                    k = skip_balanced(j + 3, "((", "))")
                    part, j = part + text[j:k + 1], k + 1
                elif text.startswith("$(", j):
                    sub, j, line = lex(text, j + 2, ")", line)
                    toks.append(("sub", sub, line))
                    part += "$(...)"
                else:
                    line += text[j] == "\n"
                    part += text[j]
                    j += 1
            word, literal, quoted = (word or "") + part, False, True
            i = j + 1
        elif three == "$((" or (two == "((" and word is None):
            k = skip_balanced(i + len(three if three == "$((" else two), "((", "))")
            word, literal = (word or "") + text[i:k + 1], False
            i = k + 1
        elif two == "${":
            k = skip_balanced(i + 2, "${", "}")
            for m in re.finditer(r"\$\((?!\()", text[i:k]):  # ${x:-$(command)}
                toks.append(("sub", lex(text, i + m.end(), ")", line)[0], line))
            word, literal = (word or "") + text[i:k + 1], False
            i = k + 1
        elif two in ("$(", "<(", ">(") or c == "`":
            if c == "`":
                end = text.index("`", i + 1)
                sub = lex(text[i + 1:end], 0, None, line)[0]
                i = end + 1
            else:
                sub, i, line = lex(text, i + 2, ")", line)
            toks.append(("sub", sub, line))
            word, literal = (word or "") + "$(...)", False
        elif c == "(" and word is not None and word.endswith("="):  # an array's elements
            k = skip_balanced(i + 1, "(", ")")
            word, literal = word + text[i:k + 1], False
            line += text.count("\n", i, k)
            i = k + 1
        elif c in "<>" and word is not None and word.isdigit():  # 2>, 9>: a descriptor
            word = None
        elif c == ")" and closer == ")" and depth == 0:
            flush()
            return toks, i + 1, line
        elif c in ";&|()<>":
            flush()
            op = c
            for longer in ("<<<", "<<-", ";;", "&&", "||", "<<", ">>", ">&", "<&", "&>", "|&"):
                if text.startswith(longer, i):
                    op = longer
                    break
            depth += {"(": 1, ")": -1}.get(op, 0)
            toks.append(("op", op, line))
            i += len(op)
            if op in ("<<", "<<-"):
                m = re.match(r"\s*(['\"]?)([\w.-]+)\1", text[i:])
                heredocs.append(m.group(2))
                i += m.end()
        else:
            if c == "$":
                literal = False
            word = (word or "") + c
            i += 1
    flush()
    return toks, i, line


KEEP_POSITION = {"if", "then", "else", "elif", "do", "while", "until", "!", "{", "time"}
SEPARATORS = {"\n", ";", "&", "&&", "||", "|", "|&", "(", ")"}
REDIRECTIONS = {"<", ">", ">>", ">&", "<&", "&>", "<<<", "<<", "<<-"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=")
# Commands that run the command after their own options: how many words to skip past.
WRAPPERS = {"timeout": 1, "nice": 0, "setsid": 0, "xvfb-run": 0, "env": 0, "exec": 0,
            "quorvin_step": 1, "quorvin_quiet_step": 1}
TAKES_VALUE = {"timeout": {"-k", "-s"}, "nice": {"-n"}, "xvfb-run": {"-s", "-n", "-f", "-e"}}


def called_commands(tokens, found):
    """Adds (name, line) for every literal word in command position to found."""
    position, skip_target, wrapper, skip_words, pattern, case_in = True, False, None, 0, False, False
    test, option_value = False, False  # inside [[ ... ]]; a wrapper's option value next
    for kind, value, *rest in tokens:
        if kind == "sub":
            called_commands(value, found)
            continue
        if kind == "op":
            if value in REDIRECTIONS:
                skip_target = True
            elif pattern and value == ")":
                pattern, position = False, True
            elif value == ";;":
                pattern, position = True, False
            elif value in SEPARATORS and not pattern:
                position, wrapper = True, None
            continue
        word, literal, quoted, line = value, rest[0], rest[1], rest[2]
        if skip_target:
            skip_target = False
            continue
        if test:
            test = word != "]]"
            continue
        if pattern:
            if word == "esac":
                pattern, position = False, False
            continue
        if wrapper:
            if option_value:
                option_value = False
                continue
            if word.startswith("-") or ASSIGNMENT.match(word):
                option_value = word in TAKES_VALUE.get(wrapper, ())
                continue
            if skip_words:
                skip_words -= 1
                continue
            wrapper, position = None, True
        if not position:
            if word == "in" and case_in:  # the patterns of a case follow
                pattern, case_in = True, False
            continue
        if ASSIGNMENT.match(word):
            continue
        case_in = word == "case"
        test = word == "[["
        if word in KEEP_POSITION:
            continue
        position = False
        if not literal:
            # An unquoted lone variable in front of a command is a prefix ($SUDO apt-get).
            position = not quoted and bool(re.fullmatch(r"\$[A-Za-z_]+", word))
            continue
        if word in WRAPPERS:
            wrapper, skip_words = word, WRAPPERS[word]
        found.append((word, line))


def shell_files(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        for name in sorted(files):
            path = os.path.join(top, name)
            rel = os.path.relpath(path, root)
            if rel in HAND_RUN or name.endswith(".py"):
                continue
            with open(path, "rb") as f:
                head = f.read(64)
            if name.endswith(".sh") or re.match(rb"#!\s*/\S*/(env )?(ba)?sh\b", head):
                yield rel


# Imported targets that CMake resolves to a program of the system.
IMPORTED_COMMANDS = {"Python3::Interpreter": "python3"}


def cmake_commands(root, found_by_file):
    """Programs that CMake files run: COMMAND words that are not our own targets, the
    compilers and the emulator."""
    texts, targets = {}, set()
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        for name in sorted(files):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                with open(os.path.join(top, name), encoding="utf-8") as f:
                    text = re.sub(r"#.*", "", f.read())
                texts[os.path.relpath(os.path.join(top, name), root)] = text
                targets |= set(re.findall(r"(?:add_executable|add_library|quorvin_add_\w+)\((\w+)", text))
    pattern = (r"\bCOMMAND\s+([^\s)]+)|set\(CMAKE_(?:C|CXX|RC)_COMPILER\s+([^\s)]+)"
               r"|CROSSCOMPILING_EMULATOR\s+([^\s)]+)")
    for rel, text in texts.items():
        for m in re.finditer(pattern, text):
            command = next(g for g in m.groups() if g)
            command = IMPORTED_COMMANDS.get(command, command)
            if not command.startswith(("$", "<")) and command not in targets:
                found_by_file.setdefault(rel, []).append((command, text.count("\n", 0, m.start()) + 1))


def check_commands(root, needs):
    listed = {os.path.basename(p) for p in needs if p.startswith(BIN_DIRS)}
    builtins = set(run(["bash", "-c", "compgen -b; compgen -k"]).stdout.split())
    found_by_file, functions = {}, set()
    for rel in shell_files(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        functions |= set(re.findall(r"^\s*(?:function\s+)?([A-Za-z_][\w-]*)\s*\(\)", text, re.M))
        found = []
        called_commands(lex(text)[0], found)
        found_by_file[rel] = found
    cmake_commands(root, found_by_file)
    faults = []
    for rel, found in sorted(found_by_file.items()):
        for command, line in found:
            if command.startswith("/"):
                ok = command in needs or not command.startswith(BIN_DIRS)
            else:
                ok = "/" in command or command in listed or command in builtins or command in functions
            if not ok:
                faults.append(f"{rel}:{line}: calls {command}, which scripts/system-needs does not list")
    return faults


def main():
    args = sys.argv[1:]
    root = os.path.abspath(args[0])
    packages_file = os.path.join(root, "scripts/debian-packages")
    needs_file = os.path.join(root, "scripts/system-needs")
    for option, value in zip(args[1::2], args[2::2]):
        if option == "--packages":
            packages_file = value
        elif option == "--needs":
            needs_file = value
    needs = read_list(needs_file)
    faults = check_owners(needs, read_list(packages_file)) + check_commands(root, needs)
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        return 1
    print(f"{len(needs)} needed files come with the listed packages; every called command is listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
