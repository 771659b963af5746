#!/usr/bin/env python3
"""Runs clang-tidy over the given files with the compile commands of a build folder, skipping every
file whose clean result is already known.

A file's result is known when clang-tidy found nothing in it before with the same checks, the same
clang-tidy and the same preprocessed text (the file and every header it includes, with the source
tree's path taken out, so another clone of the same code hits too). Only clean results are kept:
a file with findings is checked again every time.

usage: tidy-cached.py BUILD_DIR FILE...    (CLANG_TIDY_CACHE: the cache folder)
"""

import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def main():
    build, files = sys.argv[1], sys.argv[2:]
    root = os.getcwd()
    cache = os.environ.get("CLANG_TIDY_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "sorvane-tidy")
    os.makedirs(cache, exist_ok=True)

    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = {os.path.realpath(os.path.join(e["directory"], e["file"])): e for e in json.load(f)}
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    with open(".clang-tidy", "rb") as f:
        config = f.read()

    def key_of(path):
        entry = commands.get(os.path.realpath(path))
        if entry is None:
            return None
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        cleaned, skip = [], False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-c"):
                skip = a == "-o"
                continue
            cleaned.append(a)
        cleaned[0] = "clang++"
        pre = subprocess.run(cleaned + ["-E", "-P", "-Wno-everything", "-o", "-"],
                             cwd=entry["directory"], capture_output=True)
        if pre.returncode != 0:
            return None
        h = hashlib.sha256()
        h.update(version.encode())
        h.update(config)
        h.update(path.encode())
        h.update(pre.stdout.replace(root.encode(), b"@SOURCE@"))
        return h.hexdigest()

    def check(path):
        key = key_of(path)
        if key and os.path.exists(os.path.join(cache, key)):
            return path, 0, "", True
        run = subprocess.run(["clang-tidy", "-quiet", "-p", build, path], capture_output=True,
                             text=True)
        if run.returncode == 0 and key:
            open(os.path.join(cache, key), "w").close()
        return path, run.returncode, run.stdout + run.stderr, False

    failed, hits = 0, 0
    # The cores this process may run on (taskset, a container's limit), as nproc counts them.
    workers = len(os.sched_getaffinity(0)) or 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for path, rc, output, hit in pool.map(check, files):
            hits += hit
            if rc != 0:
                failed += 1
                sys.stdout.write(output)
    print(f"tidy: {len(files)} files, {hits} known clean from the cache, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
