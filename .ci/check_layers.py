#!/usr/bin/env python3
"""Checks that every source file includes only what its target links.

The libraries link one way (check -> app -> messages -> namemap -> core ->
file_layer -> doslayer; system_host -> doslayer; testing -> file_layer;
doslayer/ holds the last two), and CMake only
enforces what is linked, not what is included: every library exports the
repository root, so any file could include any header. This reads the
targets of every CMakeLists.txt below the root (add_library, add_executable
and their sources, target_link_libraries), gives each header to the library
that builds the source of its name (or that it is named for, or else to its
folder's first library),
and fails, naming the file and the include, when a file's quoted include
belongs to a library that its own target neither is nor links, directly or
through the libraries it links.

Usage: check_layers.py [ROOT]   (the repository, by default the parent of
this script's folder). Exit status 0 when every include is allowed, 1 when
one is not, 2 when the build files cannot be read.
"""

import os
import re
import sys

COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries"
                     r"|foreach|endforeach)\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT",
            "EXCLUDE_FROM_ALL"}
SOURCE = (".c", ".cc", ".cpp", ".h")


def words(text):
    text = re.sub(r"#[^\n]*", "", text)
    return text.split()


def read_targets(root):
    """{target: {"folder", "sources" (paths from root), "links"}}."""
    targets = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        if "CMakeLists.txt" not in files:
            continue
        relative = os.path.relpath(folder, root)
        text = open(os.path.join(folder, "CMakeLists.txt")).read()
        loop = None  # (variable, values) of the foreach being read
        body = []
        for match in COMMAND.finditer(text):
            command, args = match.group(1), words(match.group(2))
            if command == "foreach":
                loop = (args[0], args[1:])
                body = []
                continue
            if command == "endforeach":
                for value in loop[1]:
                    for cmd, cmd_args in body:
                        expanded = [a.replace("${%s}" % loop[0], value)
                                    for a in cmd_args]
                        record(targets, relative, cmd, expanded)
                loop = None
                continue
            if loop is not None:
                body.append((command, args))
            else:
                record(targets, relative, command, args)
    return targets


def record(targets, folder, command, args):
    if not args:
        return
    name, rest = args[0], [a for a in args[1:] if a not in KEYWORDS]
    if command in ("add_library", "add_executable"):
        target = targets.setdefault(name, {"folder": folder, "sources": [],
                                           "links": set()})
        target["folder"] = folder
        for source in rest:
            if source.endswith(SOURCE) and "$" not in source:
                target["sources"].append(
                    os.path.normpath(os.path.join(folder, source)))
    elif command == "target_link_libraries":
        target = targets.setdefault(name, {"folder": folder, "sources": [],
                                           "links": set()})
        target["links"].update(rest)


def closure(targets, name, seen=None):
    seen = set() if seen is None else seen
    for link in targets.get(name, {}).get("links", ()):
        if link in targets and link not in seen:
            seen.add(link)
            closure(targets, link, seen)
    return seen


def owners(targets):
    """{header path: library}, and {folder: its first library}."""
    libraries = {}
    by_folder = {}
    for name, target in targets.items():
        for source in target["sources"]:
            stem = os.path.splitext(source)[0]
            libraries.setdefault(stem + ".h", name)
    for name, target in targets.items():
        if target["sources"] and not name.endswith("_tests"):
            by_folder.setdefault(target["folder"], name)
    return libraries, by_folder


def owner_of(path, libraries, by_folder, targets):
    if path in libraries:
        return libraries[path]
    # A header named for a library (host/system_host.h) is that library's.
    stem = os.path.splitext(os.path.basename(path))[0]
    if stem in targets and not stem.endswith("_tests"):
        return stem
    folder = os.path.dirname(path)
    while folder not in by_folder and folder:
        folder = os.path.dirname(folder)
    return by_folder.get(folder)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    targets = read_targets(root)
    if not targets:
        print("no targets found under %s" % root)
        return 2
    libraries, by_folder = owners(targets)
    # Every file, with the target it is built into: sources by their
    # targets, headers by their owners.
    files = {}
    for name, target in targets.items():
        for source in target["sources"]:
            files.setdefault(source, set()).add(name)
    for header, name in libraries.items():
        files.setdefault(header, set()).add(name)
    for folder, _, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative.split(os.sep)[0].startswith((".", "build")):
            continue
        for file_name in names:
            path = os.path.normpath(os.path.join(relative, file_name))
            if path.endswith(".h") and path not in files:
                owner = owner_of(path, libraries, by_folder, targets)
                if owner:
                    files[path] = {owner}
    faults = []
    for path, names in sorted(files.items()):
        full = os.path.join(root, path)
        if not os.path.exists(full):
            continue
        for include in INCLUDE.findall(open(full, errors="replace").read()):
            if not os.path.exists(os.path.join(root, include)):
                continue  # a system header or one made by the build
            owner = owner_of(os.path.normpath(include), libraries, by_folder,
                             targets)
            if owner is None:
                continue
            for name in names:
                if owner != name and owner not in closure(targets, name):
                    faults.append("%s: includes %s (of %s), which %s does not "
                                  "link" % (path, include, owner, name))
    for fault in faults:
        print(fault)
    if faults:
        print("%d include(s) cross the libraries' links" % len(faults))
        return 1
    print("every include of %d files is one its target links" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
