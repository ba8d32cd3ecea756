#!/usr/bin/python3
"""Runs clang-tidy (the checks of .clang-tidy) over the tree's C++ files in a
build folder's compile database, in parallel through run-clang-tidy.

    /usr/bin/python3 tools/check-tidy.py BUILD_DIR [JOBS]

A file that passed is not checked again while nothing it was compiled from
changed: the build's dependency files (.o.d) name every header a translation
unit read, and a stamp in BUILD_DIR/tidy-stamps/ keeps the hash of those
files, its compile command and the .clang-tidy files. A fresh build folder
checks all.
"""

import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
CHECKED = ("src/", "tests/", "tools/", "bench/")


def dependencies(entry):
    """The files a translation unit was compiled from, by its .o.d file."""
    output = re.search(r"-o (\S+)", entry["command"])
    if output is None:
        return None
    depfile = pathlib.Path(entry["directory"]) / (output.group(1) + ".d")
    if not depfile.exists():
        return None
    text = depfile.read_text().replace("\\\n", " ")
    files = text.split(":", 1)[1].split()
    return sorted(f for f in files if not f.startswith("/usr/"))


def stamp_of(entry, tidy_config):
    files = dependencies(entry)
    if files is None:
        return None
    digest = hashlib.sha256(tidy_config + entry["command"].encode())
    for name in files:
        path = pathlib.Path(entry["directory"]) / name
        if not path.exists():
            return None
        digest.update(name.encode() + b"\0" + path.read_bytes())
    return digest.hexdigest()


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: check-tidy.py BUILD_DIR [JOBS]")
    build = pathlib.Path(sys.argv[1]).resolve()
    jobs = sys.argv[2] if len(sys.argv) > 2 else str(os.cpu_count() or 2)
    entries = json.loads((build / "compile_commands.json").read_text())
    configs = [ROOT / ".clang-tidy"]
    for folder in CHECKED:
        configs += sorted((ROOT / folder).glob("**/.clang-tidy"))
    tidy_config = b"".join(path.read_bytes() for path in configs)
    stamps = build / "tidy-stamps"
    stamps.mkdir(exist_ok=True)

    stale = {}
    for entry in entries:
        source = pathlib.Path(entry["file"]).resolve()
        relative = source.relative_to(ROOT) if source.is_relative_to(ROOT) else None
        if relative is None or not str(relative).startswith(CHECKED):
            continue
        key = hashlib.sha256(str(source).encode()).hexdigest()[:16]
        stamp = stamp_of(entry, tidy_config)
        if stamp is not None and (stamps / key).exists() and (stamps / key).read_text() == stamp:
            continue
        stale[str(source)] = (key, stamp)
    print(f"clang-tidy: {len(stale)} of the tree's files to check", flush=True)
    if not stale:
        return 0
    patterns = ["^" + re.escape(path) + "$" for path in sorted(stale)]
    result = subprocess.run(["run-clang-tidy", "-p", str(build), "-j", jobs, "-quiet"] + patterns,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        noise = re.compile(r"^(\S*clang-tidy\S* |Running clang-tidy|\d+ warnings? |Suppressed |"
                           r"Use -header-filter|Error while processing)")
        plain = re.sub(r"\x1b\[[0-9;]*m", "", result.stdout)
        print("\n".join(line for line in plain.splitlines() if not noise.match(line)))
        print("clang-tidy: findings above (fix them, or say in .clang-tidy why a check is off)")
        return 1
    for key, stamp in stale.values():
        if stamp is not None:
            (stamps / key).write_text(stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
