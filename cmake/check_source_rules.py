#!/usr/bin/env python3
"""Reads the sources under src/ and fails, naming each file and line, where they break the rules
that keep the folders in the layers' order. LinkRules.cmake checks the libraries' link closure at
configure time; this checks what the folders say:

- only src/app and src/main.cpp include "app/...": the composition is what nothing depends on;
- src/model includes only the model, src/platform the model and the platform, src/state those and
  the state: the shared state never reaches into a subsystem;
- every header that declares a Q_OBJECT, Q_GADGET or Q_NAMESPACE has its meta-object code included
  by a source file ("moc_<name>.cpp"), so that it is compiled with that file. Left to the build,
  the meta-object code of a whole library lands in one object, and a program that links one class
  of the library then loads all of it, with every FFmpeg and Qt library it calls.

usage: check_source_rules.py <src folder>
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
META = re.compile(r'^\s*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)\b')
ALLOWED = {
    "model": {"model"},
    "platform": {"model", "platform"},
    "state": {"model", "platform", "state"},
}


def problems(src: pathlib.Path):
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    found = []
    meta_headers = {}
    mocs_included = set()
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        relative = path.relative_to(src)
        own = relative.parts[0]
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            if path.suffix == ".h" and META.match(line):
                meta_headers.setdefault(path.stem, relative)
                continue
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            moc = re.fullmatch(r"(?:.*/)?moc_(.+)\.cpp", included)
            if moc:
                mocs_included.add(moc.group(1))
                continue
            first = included.split("/", 1)[0] if "/" in included else None
            if first not in folders:
                continue  # beside the file, generated, or a library's own
            wrong = None
            if first == "app" and own != "app" and str(relative) != "main.cpp":
                wrong = "only src/app and src/main.cpp may include app/..."
            elif own in ALLOWED and first not in ALLOWED[own]:
                wrong = f"src/{own} may include only " + ", ".join(sorted(ALLOWED[own]))
            if wrong:
                found.append(f'src/{relative}:{number}: includes "{included}": {wrong}')
    for stem, header in sorted(meta_headers.items()):
        if stem not in mocs_included:
            found.append(f'src/{header}: declares a meta-object, but no source includes "moc_{stem}.cpp" '
                         f"(add it at the end of {stem}.cpp)")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = problems(pathlib.Path(sys.argv[1]))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} source rule(s) broken")
        return 1
    print("the sources follow the folder rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
