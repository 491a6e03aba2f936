#!/usr/bin/env python3
"""Include graph between source folders, checked against the layer order.

Reads every #include "..." line of the source folders, resolves it to a file, and counts
the edges between folders. An edge passes when the layer order below allows it (the
target is reachable from the source through the declared arrows); tolerated.txt lists the
wrong-way edges still waiting to be mended. The check fails on a new wrong-way edge, on a
circle between folders, on a folder the order does not place, on a tolerated edge that no
longer exists (take it off the list), on an include of a folder's private header from
elsewhere, and on a bare include ("file_port.h") of a file that lies in another folder:
such includes are rooted at the repository root ("port/file_port.h"). The link lines of
the folders' CMakeLists.txt (target_link_libraries) are held to the same order: a folder's
target may link only the project's targets of folders beneath it.

usage: include_graph.py ROOT [--graph]   (--graph prints every edge and exits 0)
"""
import os
import re
import sys

# Each folder and the folders directly beneath it; a folder may use everything reachable.
LAYERS = {
    # setup, from the top
    "setup/app": ["setup/bootstrap", "setup/typemgr"],
    "setup/bootstrap": ["setup/install"],
    "setup/typemgr": ["setup/install"],
    "setup/install": ["setup/sysint"],
    "setup/sysint": ["setup/shell"],
    "setup/shell": ["setup/core/record"],
    "setup/core/record": ["setup/core/plan"],
    "setup/core/plan": ["setup/core/resources"],
    "setup/core/resources": ["setup/core/formats"],
    "setup/core/formats": ["codec", "port", "compat", "langlib"],
    # the decompressor
    "decompressor/app": ["decompressor/engine"],
    "decompressor/encoder": ["decompressor/engine"],
    "decompressor/engine": ["port"],
    # host tools sit above whatever they use
    "tools/setuppack": ["tools/common", "setup/core/record"],
    "tools/dcl": ["tools/common", "codec"],
    "tools/mvarc": ["tools/common", "decompressor/encoder", "setup/core/record"],
    "tools/common": ["port", "setup/core/record"],
    # the bottom
    "codec": [],
    "compat": ["port"],
    "langlib": [],
    "port": [],
}

# Folders whose CMakeLists.txt builds one library of the layers beneath them: in the link
# lines that library stands for the top one of those layers (it holds all of them).
GROUPS = {
    "setup/core": "setup/core/record",
}

# Headers private to their folder, and the folders that may include them all the same.
PRIVATE = {
    # the encoder mirrors the decoder's models and tables
    "decompressor/engine/engine_internal.h": ["decompressor/encoder"],
    "decompressor/engine/member_loop.h": [],
}

# Resource scripts name their folder's headers by the bare name, as the resource compiler
# looks beside the script; C and C++ sources root every include.
BARE_TOLERATED_EXT = (".rc", ".inc")

SOURCE_EXT = (".h", ".hpp", ".c", ".cpp", ".rc", ".inc")
TARGET_DEFINED = re.compile(r"\badd_(?:library|executable)\(\s*([A-Za-z0-9_]+)")
LINKED = re.compile(r"\btarget_link_libraries\(\s*([A-Za-z0-9_]+)([^)]*)\)")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(root):
    for folder in LAYERS:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            # A folder of its own in the order is walked on its own.
            dirnames[:] = [d for d in dirnames
                           if os.path.relpath(os.path.join(dirpath, d), root) not in LAYERS]
            for name in filenames:
                if name.endswith(SOURCE_EXT):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def folder_of(path):
    folder = os.path.dirname(path)
    while folder and folder not in LAYERS:
        folder = os.path.dirname(folder)
    return folder or os.path.dirname(path)


def resolve(root, includer, name, by_basename):
    """The file an include names: beside the includer, from the root, or (for the old
    bare-name form) the one file of that name, preferring the includer's product."""
    for candidate in (os.path.join(os.path.dirname(includer), name), name):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    matches = by_basename.get(os.path.basename(name), [])
    if len(matches) > 1:
        top = includer.split("/")[0]
        matches = [m for m in matches if m.split("/")[0] == top] or matches
    return matches[0] if len(matches) == 1 else None


def edges(root):
    files = sorted(source_files(root))
    by_basename = {}
    for f in files:
        by_basename.setdefault(os.path.basename(f), []).append(f)
    counts, unresolved, private, bare = {}, [], [], []
    for f in files:
        with open(os.path.join(root, f), encoding="latin-1") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, f, m.group(1), by_basename)
                if target is None:
                    unresolved.append(f"{f}:{number}: {m.group(1)}")
                    continue
                if ("/" not in m.group(1) and not (f.endswith(BARE_TOLERATED_EXT)
                                                   and os.path.dirname(target) == os.path.dirname(f))):
                    bare.append(f"{f}:{number}: bare include of {target}: root it")
                a, b = folder_of(f), folder_of(target)
                if a != b:
                    counts[(a, b)] = counts.get((a, b), 0) + 1
                    if target in PRIVATE and a not in PRIVATE[target]:
                        private.append(f"{f}:{number}: {target} is private to {b}")
    return counts, unresolved, private + bare


def link_edges(root):
    """{(folder, folder): [linked target, ...]} from the folders' link lines, for the
    project's own targets (system and outside libraries are left out)."""
    owner, links = {}, []
    for folder in list(LAYERS) + list(GROUPS):
        path = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        layer = GROUPS.get(folder, folder)
        for name in TARGET_DEFINED.findall(text):
            owner[name] = layer
        for _, libraries in LINKED.findall(text):
            links += [(layer, library) for library in libraries.split()]
    found = {}
    for folder, library in links:
        b = owner.get(library)
        if b and b != folder:
            found.setdefault((folder, b), []).append(library)
    return found


def reachable(start):
    seen, todo = set(), list(LAYERS.get(start, []))
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(LAYERS.get(n, []))
    return seen


def circles(graph):
    """Strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    counts, unresolved, private = edges(root)
    if "--graph" in sys.argv:
        for (a, b), n in sorted(counts.items()):
            mark = "" if b in reachable(a) else "   <- against the order"
            print(f"{a} -> {b} ({n}){mark}")
        return 0

    here = os.path.dirname(os.path.abspath(__file__))
    tolerated = set()
    with open(os.path.join(here, "tolerated.txt")) as listing:
        for line in listing:
            line = line.split("#")[0].strip()
            if line:
                a, b = (part.strip() for part in line.split("->"))
                tolerated.add((a, b))

    errors = [f"unresolved include {u}" for u in unresolved] + private
    folders = {f for edge in counts for f in edge}
    errors += [f"folder {f} has no place in the layer order" for f in sorted(folders - LAYERS.keys())]
    for (a, b), n in sorted(counts.items()):
        if b not in reachable(a) and (a, b) not in tolerated:
            errors.append(f"{a} -> {b} ({n} includes) goes against the layer order")
    links = link_edges(root)
    for (a, b), libraries in sorted(links.items()):
        if b not in reachable(a):
            errors.append(f"{a} links {', '.join(sorted(set(libraries)))} of {b}: against the layer order")
    for a, b in sorted(tolerated - counts.keys()):
        errors.append(f"{a} -> {b} is tolerated but gone: take it off tolerated.txt")
    graph = {}
    for a, b in counts:
        if (a, b) not in tolerated:
            graph.setdefault(a, []).append(b)
    for comp in circles(graph):
        errors.append("circle between " + ", ".join(comp))

    for e in errors:
        print(e)
    wrong = sum(1 for (a, b) in counts if b not in reachable(a))
    print(f"{len(counts)} edges between folders, {wrong} against the order "
          f"({len(tolerated)} tolerated), {len(links)} link edges, {len(errors)} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
