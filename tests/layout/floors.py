#!/usr/bin/env python3
"""The floors of the program and of the Linux layer: every include runs downward.

What each compiled file reached comes from the compiler's dependency files
(ninja's deps log, or the .d files of another generator), so nothing here
keeps a list of includes. The rules are the one table ROOMS below, which
docs/architecture.md explains.

  floors.py check --root SRC --build DIR [--ninja PROGRAM]
      fails, naming each include against the floors
  floors.py graph --root SRC --build DIR [--ninja PROGRAM]
      prints the include graph between rooms, with the number of includes
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys

# room (a folder of the source tree, its files only, not its sub-folders):
#   the rooms it stands on, and the libraries whose headers it may reach.
# A room may include its own files and whatever the rooms it stands on may
# include, so that the table lists each room's floor below it only; but it
# may reach only the libraries of its own row.
ROOMS = {
    # The program: procedural, platform names as the platform spells them.
    "math": ([], []),
    "scene": (["math"], []),
    "state": (["platform"], []),
    "renderer": (["scene", "state", "platform"], []),
    "app": (["renderer"], []),
    "resources": (["platform/linux/include"], []),
    # The program's one platform include, and what it names.
    "platform": (["platform/linux/include", "platform/windows"], []),
    "platform/windows": ([], []),
    # The Linux layer, ground floor up.
    "platform/linux/include": ([], []),
    "platform/linux/base": (["platform/linux/include"], []),
    "platform/linux/win32": (["platform/linux/base"], ["SDL2", "X11", "Wayland"]),
    "platform/linux/d3dx11/shaderc": (["platform/linux/base"], ["glslang", "SPIRV-Cross"]),
    "platform/linux/d3dx11": (["platform/linux/d3dx11/shaderc"], ["xxHash"]),
    "platform/linux/gfx/gl": (["platform/linux/base"], ["epoxy"]),
    # Above the window part only its surface seam, which names no SDL.
    "platform/linux/gfx/d3d11": (["platform/linux/gfx/gl", "platform/linux/win32"], ["epoxy"]),
    "platform/linux/gfx/dxgi": (["platform/linux/gfx/d3d11"], ["epoxy"]),
    "platform/linux/gfx": (["platform/linux/gfx/dxgi"], ["epoxy"]),
    "platform/linux": (["platform/linux/gfx", "platform/linux/d3dx11"], []),
    # Test controls: the top floor, linked by tests and benchmarks only.
    "platform/linux/probe": (["platform/linux"], ["SDL2", "X11", "epoxy"]),
}

# Header folders of the libraries, and what their own headers bring in.
LIBRARIES = {
    "SDL2": ["SDL2/"],
    "X11": ["X11/"],
    "Wayland": ["wayland-"],
    "epoxy": ["epoxy/", "KHR/"],
    "glslang": ["glslang/"],
    "SPIRV-Cross": ["spirv_cross/"],
    "xxHash": ["xxhash.h"],
}
LIBRARY_BRINGS = {"SDL2": ["X11", "Wayland"], "epoxy": ["X11"]}

# Folders whose files are checked by nobody: tests and benchmarks may include anything.
UNCHECKED = ("tests/", "bench/")


def closure(room, table):
    """The rooms that a room may reach: its own, and recursively its floors'."""
    seen, todo = set(), [room]
    while todo:
        r = todo.pop()
        if r not in seen:
            seen.add(r)
            todo.extend(table[r][0])
    return seen


def libraries_of(room):
    """The libraries a room may reach. Not taken from the floors below: a
    room that includes a header of a lower one reaches that header's
    libraries, and must be allowed them itself."""
    allowed = set(ROOMS[room][1])
    for library in list(allowed):
        allowed.update(LIBRARY_BRINGS.get(library, []))
    return allowed


def table_errors(table):
    errors = []
    for room, (below, _) in table.items():
        for r in below:
            if r not in table:
                errors.append(f"rule table: {room} stands on {r}, which is no room")
    # The rooms must form floors: no room may stand on itself through others.
    for room in table:
        for r in table[room][0]:
            if r in table and room in closure(r, table):
                errors.append(f"rule table: {room} and {r} stand on each other")
    return errors


def ninja_records(build, ninja):
    """(object, [dependency paths]) for each object the build makes now."""
    live = set()
    for line in subprocess.run([ninja, "-C", build, "-t", "targets", "all"], check=True,
                               capture_output=True, text=True).stdout.splitlines():
        live.add(line.rsplit(":", 1)[0])
    out = subprocess.run([ninja, "-C", build, "-t", "deps"], check=True, capture_output=True,
                         text=True).stdout
    records, current = [], None
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            name = line.split(": #deps", 1)[0]
            current = (name, []) if name in live and "(VALID)" in line else None
            if current:
                records.append(current)
        elif current:
            current[1].append(os.path.normpath(os.path.join(build, line.strip())))
    return records


def depfile_records(build):
    records = []
    for path in glob.glob(os.path.join(build, "**", "*.d"), recursive=True):
        text = open(path, errors="replace").read().replace("\\\n", " ")
        _, _, deps = text.partition(": ")
        records.append((path, [os.path.normpath(os.path.join(build, d))
                               for d in deps.split() if d != "\\"]))
    return records


def room_of(path, root):
    """The room of a file of the source tree, None for one in no room, '' for a file outside."""
    if not path.startswith(root + "/"):
        return ""
    folder = os.path.dirname(os.path.relpath(path, root))
    return folder if folder in ROOMS else None


def library_of(path):
    for library, prefixes in LIBRARIES.items():
        for prefix in prefixes:
            if f"/include/{prefix}" in path:
                return library
    return None


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def direct_includes(path, root):
    """What a file of ours includes by itself: (kind, name) pairs."""
    try:
        text = open(path, errors="replace").read()
    except OSError:
        return []
    return [(kind, name) for kind, name in INCLUDE.findall(text)]


def edges(records, root):
    """Direct includes between files that a compile reached: (includer, included) paths."""
    found = set()
    for _, deps in records:
        ours = [d for d in deps if d.startswith(root + "/")]
        for includer in ours:
            for kind, name in direct_includes(includer, root):
                if kind == '"':
                    target = os.path.join(root, name)
                    if target in deps:
                        found.add((includer, target))
                else:
                    for d in deps:
                        if d.endswith("/" + name) and not d.startswith(root + "/"):
                            found.add((includer, d))
                            break
    return found


def allowed(room, path, root):
    """Whether a file of the room may reach the file at path."""
    target = room_of(path, root)
    if target == "":
        library = library_of(path)
        return library is None or library in libraries_of(room)
    return target is not None and target in closure(room, ROOMS)


def why(room, path, root):
    if not path.startswith(root + "/"):
        return f"{room}/ may not reach {library_of(path)}"
    return f"{room}/ may not include {os.path.dirname(os.path.relpath(path, root))}/"


def verdicts(records, root):
    """What each compiled file of a room reached against the floors, as the
    direct includes behind it: (includer, included, why) with paths relative
    to the source tree where they lie in it."""
    bad = []
    for _, deps in records:
        sources = [d for d in deps if d.startswith(root + "/") and d.endswith((".cpp", ".c"))]
        if not sources:
            continue
        source = sources[0]
        rel = os.path.relpath(source, root)
        if rel.startswith(UNCHECKED):
            continue
        room = room_of(source, root)
        if room is None:
            bad.append((rel, "", f"{os.path.dirname(rel)}/ is no room of the floor table"))
            continue
        reached = [d for d in deps if not allowed(room, d, root)]
        if not reached:
            continue
        # The verdict is the dependency file's; the file texts only name the
        # include that breaks the floors, which may lie in a header.
        found = False
        for includer, target in edges([(None, deps)], root):
            if target not in reached:
                continue
            includer_room = room_of(includer, root)
            if includer_room and not allowed(includer_room, target, root):
                bad.append((os.path.relpath(includer, root), shown(target, root),
                            why(includer_room, target, root)))
                found = True
        if not found:
            bad.extend((rel, shown(d, root), why(room, d, root)) for d in reached)
    return bad


def shown(path, root):
    return os.path.relpath(path, root) if path.startswith(root + "/") else path


def check(records, root):
    errors = table_errors(ROOMS)
    if not records:
        errors.append("no dependency records: build first, with a generator that keeps them")
    for includer, included, reason in sorted(set(verdicts(records, root))):
        errors.append(f"{includer} includes {included}: {reason}" if included
                      else f"{includer}: {reason}")
    for e in errors:
        print("FAIL:", e)
    if not errors:
        print(f"every include runs downward ({len(records)} compiled files)")
    return 1 if errors else 0


def graph(records, root):
    counts = collections.Counter()
    for includer, target in edges(records, root):
        if os.path.relpath(includer, root).startswith(UNCHECKED):
            continue
        a = os.path.dirname(os.path.relpath(includer, root))
        if target.startswith(root + "/"):
            b = os.path.dirname(os.path.relpath(target, root))
        else:
            b = library_of(target)
            if b is None:
                continue
            b = "<" + b + ">"
        if a != b:
            counts[(a, b)] += 1
    for (a, b), n in sorted(counts.items()):
        print(f"{a or '.'} -> {b or '.'}  {n}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["check", "graph"])
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--ninja", default="ninja")
    args = parser.parse_args()
    root, build = os.path.realpath(args.root), os.path.realpath(args.build)
    if os.path.exists(os.path.join(build, ".ninja_deps")):
        records = ninja_records(build, args.ninja)
    else:
        records = depfile_records(build)
    return check(records, root) if args.mode == "check" else graph(records, root)


if __name__ == "__main__":
    sys.exit(main())
