#!/usr/bin/env python3
"""Every source path that the top-level documents and the pages of doc/ name in backticks exists.

A token counts as a source path when it starts with one of the repository's top-level
folders (build outputs such as out/ and build/ are not sources). Globs and placeholders in
capitals are skipped.

usage: doc_paths.py ROOT
"""
import glob
import os
import re
import sys

DOCUMENTS = ["README.md", "ARCHITECTURE.md", "compat/README.md", "tests/uidriver/README.md"]
DOCUMENT_GLOBS = ["doc/**/*.md"]
SOURCE_TOPS = {"setup", "decompressor", "codec", "tools", "tests", "port", "compat", "langlib",
               "testbed", "cmake", "scripts", "doc", "debian"}


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    missing = []
    pages = [os.path.relpath(p, root) for g in DOCUMENT_GLOBS
             for p in sorted(glob.glob(os.path.join(root, g), recursive=True))]
    for doc in DOCUMENTS + pages:
        path = os.path.join(root, doc)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                for token in re.findall(r"`([^`\s]+)", line):
                    token = token.rstrip(".,:;)")
                    if token.split("/")[0] not in SOURCE_TOPS or "*" in token:
                        continue
                    if re.search(r"[A-Z]{3,}", token.split("/")[-1]) and "." not in token:
                        continue  # a placeholder such as DIR
                    if not os.path.exists(os.path.join(root, token)):
                        missing.append(f"{doc}:{number}: {token}")
    for m in missing:
        print(f"names a path that does not exist: {m}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
