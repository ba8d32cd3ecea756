#!/usr/bin/python3
"""Runs clang-tidy (the checks of .clang-tidy) over the tree's C++ files in a
build folder's compile database, one clang-tidy a file, in parallel.

    /usr/bin/python3 tools/check-tidy.py BUILD_DIR [JOBS]

Run by a make that shares a pool of jobs (./test's steps), the clang-tidy runs
take their turns from that pool, so they never run beside more builds than the
pool allows; run alone, JOBS of them run at once.

clang-tidy reads each file as the build compiles it, but without the
precompiled header the build forces in (tests/CMakeLists.txt): that header is
GCC's, which clang cannot read, and without it each file must include what it
uses.

A file that passed is not checked again while nothing it was compiled from
changed: the build's dependency files (.o.d) name every header a translation
unit read, and a stamp in BUILD_DIR/tidy-stamps/ keeps the hash of those
files, its compile command, the .clang-tidy files and clang-tidy's version.
The same hash, taken with the tree's and the build folder's paths left out,
also goes to a cache that other clones of the tree share,
$DAYVANE_TIDY_CACHE (by default ~/.cache/dayvane/tidy; set it empty for
none), so a fresh clone checks only what differs from a tree checked before.
"""

import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
CHECKED = ("src/", "tests/", "tools/", "bench/")
# What the build adds for its precompiled header, left out for clang-tidy.
PCH_FLAGS = re.compile(r" -Winvalid-pch| -include \S*/cmake_pch\.hxx(?= |$)")
NOISE = re.compile(r"^(\d+ warnings? |Suppressed |Use -header-filter|Error while processing)")


def without_pch(entry):
    return dict(entry, command=PCH_FLAGS.sub("", entry["command"]))


def dependencies(entry):
    """The files a translation unit is compiled from, as absolute paths (the
    system's headers and the precompiled header left out): from its .o.d file
    once the build has compiled it, else from the compiler's preprocessor."""
    output = re.search(r"-o (\S+)", entry["command"])
    if output is None:
        return None
    directory = pathlib.Path(entry["directory"])
    depfile = directory / (output.group(1) + ".d")
    text = depfile.read_text() if depfile.exists() else preprocessor_dependencies(entry)
    if text is None:
        return None
    files = text.replace("\\\n", " ").split(":", 1)[1].split()
    return sorted({os.path.normpath(directory / f) for f in files
                   if not f.startswith("/usr/") and not f.endswith(".gch")})


def preprocessor_dependencies(entry):
    """What the build's .o.d will say, asked of the compiler (-MM: its own
    headers only, which is all that is kept of a .o.d): a fresh build folder
    has none yet, and a clean file in the shared cache is found by them."""
    arguments = shlex.split(re.sub(r" -o \S+", "", entry["command"])) + ["-MM"]
    found = subprocess.run(arguments, cwd=entry["directory"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, check=False)
    return found.stdout.decode() if found.returncode == 0 else None


def stamp_of(entry, tidy_config, build):
    """The hash of what clang-tidy's verdict on the file depends on, and the
    same with the paths of the tree and the build folder left out (for the
    shared cache)."""
    files = dependencies(entry)
    if files is None:
        return None, None
    places = ((str(build), "<build>"), (str(ROOT), "<tree>"))

    def placeless(text):
        for place, name in places:
            text = text.replace(place, name)
        return text.encode()

    digest = hashlib.sha256(tidy_config + entry["command"].encode())
    shared = hashlib.sha256(tidy_config + placeless(entry["command"] + entry["directory"]))
    for name in files:
        path = pathlib.Path(entry["directory"]) / name
        if not path.exists():
            return None, None
        text = path.read_bytes()
        digest.update(name.encode() + b"\0" + text)
        shared.update(placeless(name) + b"\0" + text)
    return digest.hexdigest(), shared.hexdigest()


def shared_cache():
    """The cache of clean files that clones share, or None."""
    default = pathlib.Path(os.environ.get("XDG_CACHE_HOME") or pathlib.Path.home() / ".cache")
    place = os.environ.get("DAYVANE_TIDY_CACHE", str(default / "dayvane" / "tidy"))
    if not place:
        return None
    cache = pathlib.Path(place)
    try:
        cache.mkdir(parents=True, exist_ok=True)
    except OSError:
        return None
    return cache


def jobserver_fds():
    """The pipe of the make running us (MAKEFLAGS --jobserver-auth=R,W), if any
    and if it was handed to us."""
    found = re.search(r"--jobserver-auth=(\d+),(\d+)", os.environ.get("MAKEFLAGS", ""))
    if found is None:
        return None
    fds = (int(found.group(1)), int(found.group(2)))
    try:
        for fd in fds:
            os.fstat(fd)
    except OSError:
        return None
    return fds


def run_checks(work, stale, jobs):
    """clang-tidy on each stale file as a target of a make of its own, which
    joins the pool of the make running us or else runs JOBS at once; each
    file's output and status land in WORK/KEY.log and WORK/KEY.status."""
    tidy = "clang-tidy -p " + shlex.quote(str(work)) + " -quiet"
    # The largest files first (a file's size is the best guess at its time
    # here, which ranges from 1 to 20 s): started last, one would be checked
    # alone at the end while the rest of the pool waits.
    order = sorted(stale.items(), key=lambda item: -os.path.getsize(item[0]))
    lines = [".PHONY: all", "all: " + " ".join(key for _, (key, *_) in order)]
    for source, (key, *_) in order:
        log = shlex.quote(str(work / (key + ".log")))
        status = shlex.quote(str(work / (key + ".status")))
        lines += [f"{key}:", f"\t@{tidy} {shlex.quote(source)} >{log} 2>&1; echo $$? >{status}"]
    makefile = work / "checks.mk"
    makefile.write_text("\n".join(lines) + "\n")
    command = ["make", "-f", str(makefile), "--no-print-directory"]
    fds = jobserver_fds()
    if fds is None:
        command += ["-j", jobs]
    subprocess.run(command, check=True, pass_fds=fds or ())


def findings(work, key):
    """The file's findings, or None when it passed."""
    status = work / (key + ".status")
    if status.exists() and status.read_text().strip() == "0":
        return None
    log = work / (key + ".log")
    text = re.sub(r"\x1b\[[0-9;]*m", "", log.read_text() if log.exists() else "no output")
    return "\n".join(line for line in text.splitlines() if not NOISE.match(line))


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
    tidy_config += subprocess.run(["clang-tidy", "--version"], stdout=subprocess.PIPE,
                                  check=True).stdout
    stamps = build / "tidy-stamps"
    stamps.mkdir(exist_ok=True)
    cache = shared_cache()

    checked = []
    for entry in entries:
        source = pathlib.Path(entry["file"]).resolve()
        relative = source.relative_to(ROOT) if source.is_relative_to(ROOT) else None
        if relative is not None and str(relative).startswith(CHECKED):
            checked.append(without_pch(entry))
    # Where the compiler must be asked for a file's headers, that takes a
    # moment a file: they are asked at once.
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
        stamps_of = list(pool.map(lambda entry: stamp_of(entry, tidy_config, build), checked))

    stale = {}
    for entry, (stamp, shared) in zip(checked, stamps_of):
        source = pathlib.Path(entry["file"]).resolve()
        key = hashlib.sha256(str(source).encode()).hexdigest()[:16]
        if stamp is not None and (stamps / key).exists() and (stamps / key).read_text() == stamp:
            continue
        if shared is not None and cache is not None and (cache / shared).exists():
            (stamps / key).write_text(stamp)
            continue
        stale[str(source)] = (key, stamp, shared)
    print(f"clang-tidy: {len(stale)} of the tree's files to check", flush=True)
    if not stale:
        return 0
    work = build / "tidy"
    work.mkdir(exist_ok=True)
    for old in work.glob("*.status"):
        old.unlink()
    (work / "compile_commands.json").write_text(json.dumps(checked, indent=1))
    run_checks(work, stale, jobs)

    failed = False
    for key, stamp, shared in stale.values():
        found = findings(work, key)
        if found is None:
            if stamp is not None:
                (stamps / key).write_text(stamp)
            if shared is not None and cache is not None:
                (cache / shared).touch()
        else:
            print(found)
            failed = True
    if failed:
        print("clang-tidy: findings above (fix them, or say in .clang-tidy why a check is off)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
