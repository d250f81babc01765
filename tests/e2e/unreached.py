#!/usr/bin/env python3
"""What the program holds that it never uses, from the linker map of
korvex-trimmed (cmake/trimmed_program.cmake) and the list of its sources beside it: the functions and writable
variables of our own sources under FOLDER that a link from the process entry
with --gc-sections left out. Without inlining, a function that the program
calls keeps its own section; so each one named here is called by tests only,
or by nothing, and has no place in the shipped program.

  unreached.py MAP FOLDER      prints one per line; fails if there is any
"""
import re
import subprocess
import sys

SECTION = re.compile(r"^ (\.\S+)\s*\n?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", re.M)
# Code and writable data; constants are folded into their users even without
# optimisation, so a constant's own copy says nothing.
KINDS = re.compile(r"^\.(?:text(?:\.unlikely|\.hot|\.startup)?|data(?:\.rel(?:\.ro)?(?:\.local)?)?"
                   r"|bss|tdata|tbss)\.(.+)$")
# Instantiations of the standard library's templates are its, not ours.
LIBRARY = re.compile(r"(?:^|[\s*&])(?:std|__gnu_cxx|__pstl)::")
# Names reserved to the implementation are hooks that its tools look up by
# name at run time (a sanitizer's __lsan_default_suppressions, say).
RESERVED = re.compile(r"^__\w+$")


def symbol_of(section):
    m = KINDS.match(section)
    return m.group(1) if m else None


def main():
    map_path, folder = sys.argv[1], sys.argv[2].strip("/") + "/"
    folder = "" if folder in ("./", "/") else folder
    text = open(map_path).read()
    sources = {}
    for line in open(re.sub(r"\.map$", ".sources", map_path)).read().split():
        sources[line.rsplit("/", 1)[-1]] = line
    if "Discarded input sections" not in text:
        print(f"FAIL: {map_path} has no list of discarded sections")
        return 1
    discarded, _, kept_part = text.partition("Discarded input sections")[2].partition(
        "Memory Configuration")
    # A section discarded as a duplicate of one kept elsewhere is in use.
    kept = {symbol_of(m.group(1)) for m in SECTION.finditer(kept_part)}
    found = []
    for m in SECTION.finditer(discarded):
        section, size, source = m.group(1), int(m.group(2), 16), m.group(3)
        symbol = symbol_of(section)
        if symbol is None or size == 0 or symbol in kept:
            continue
        # An object is named after its source's file name: lib.a(x.cpp.o) or .../x.cpp.o
        where = sources.get(re.sub(r"\.o\)?$", "", re.split(r"[(/]", source)[-1]))
        if where is not None and where.startswith(folder):
            found.append((symbol, where))
    names = subprocess.run(["c++filt"], input="\n".join(s for s, _ in found), check=True,
                           capture_output=True, text=True).stdout.splitlines()
    unreached = sorted({(name, where) for name, (_, where) in zip(names, found)
                        if not LIBRARY.search(name.split("<")[0]) and not RESERVED.match(name)})
    for name, where in unreached:
        print(f"{where}: {name}")
    return 1 if unreached else 0


if __name__ == "__main__":
    sys.exit(main())
