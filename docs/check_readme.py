#!/usr/bin/env python3
"""Holds the commands of the README files to what the tree and the build have.

Reads every text in backquotes and every line of the sh blocks of each
Markdown file given, and reports:
  - a CMake preset named by `cmake --preset`, `cmake --build --preset` or
    `ctest --preset` that CMakePresets.json does not define, and a preset of
    the README's preset table without its configure, build and test presets;
  - a path of the source tree (scripts/, bench/, docs/, packaging/, cmake/,
    cmd/, internal/, fuzz/, .ci/) that does not exist;
  - a program path under build/cmd/ that the build folder BUILD does not hold
    as an executable file (the README's build folder is `build`; BUILD is
    built from the same tree);
  - a mode of scripts/install-deps.sh, or a topic of bench/figures.sh, that
    the script does not accept.
Prints one line a fault and exits 1 when there is any.

Usage: check_readme.py SOURCE_DIR BUILD_DIR MARKDOWN...
"""
import json
import os
import re
import sys

TREE_PATH = re.compile(r"(?<![\w./-])((?:scripts|bench|docs|packaging|cmake|cmd|internal|fuzz|\.ci)/[\w./+-]*)")
BUILD_PROGRAM = re.compile(r"(?<![\w.-])(?<![\w-]/)build/(cmd/[\w./+-]+)")
PRESET = re.compile(r"\b(cmake --build|cmake|ctest) --preset[ =](\S+)")
INSTALL_MODE = re.compile(r"install-deps\.sh ([a-z]+)")
FIGURES_TOPICS = re.compile(r"bench/figures\.sh \[([a-z|]+)\]")
TABLE_PRESET = re.compile(r"^\| `([\w-]+)` \|")


def code_texts(markdown):
    """Every line of the sh blocks and every text in backquotes outside them."""
    texts = []
    in_block = False
    for line in markdown.splitlines():
        if line.startswith("```"):
            in_block = not in_block
            continue
        if in_block or line.startswith("    "):
            texts.append(line)
        else:
            texts.extend(re.findall(r"`([^`]+)`", line))
    return texts


def presets(source):
    with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as f:
        data = json.load(f)
    kinds = {"cmake": "configurePresets", "cmake --build": "buildPresets", "ctest": "testPresets"}
    return {tool: {p["name"] for p in data.get(key, []) if not p.get("hidden")} for tool, key in kinds.items()}


def accepted_words(script, pattern):
    """The words of a shell script's case arms matching `pattern` (e.g. `  build) `)."""
    with open(script, encoding="utf-8") as f:
        text = f.read()
    return set(re.findall(pattern, text, re.MULTILINE))


def check(source, build, name, markdown, defined, modes, topics):
    faults = []
    for text in code_texts(markdown):
        for tool, preset in PRESET.findall(text):
            if preset not in defined[tool]:
                faults.append(f"{name}: `{tool} --preset {preset}`: CMakePresets.json has no such preset")
        for path in TREE_PATH.findall(text):
            path = path.rstrip(".,:;)")
            if "*" not in path and not os.path.exists(os.path.join(source, path)):
                faults.append(f"{name}: {path}: no such file or folder in the tree")
        for program in BUILD_PROGRAM.findall(text):
            program = program.rstrip(".,:;)")
            built = os.path.join(build, program)
            if not (os.path.isfile(built) and os.access(built, os.X_OK)):
                faults.append(f"{name}: build/{program}: the build makes no program there")
        for mode in INSTALL_MODE.findall(text):
            if mode not in modes:
                faults.append(f"{name}: install-deps.sh {mode}: the script has no such mode")
        for listed in FIGURES_TOPICS.findall(text):
            for topic in listed.split("|"):
                if topic not in topics:
                    faults.append(f"{name}: bench/figures.sh {topic}: the script has no such topic")
            for topic in sorted(topics - set(listed.split("|"))):
                faults.append(f"{name}: bench/figures.sh [{listed}] leaves out its topic {topic}")
    for line in markdown.splitlines():
        match = TABLE_PRESET.match(line)
        if match and match.group(1) in defined["cmake"]:
            for tool in ("cmake --build", "ctest"):
                if match.group(1) not in defined[tool]:
                    faults.append(f"{name}: preset {match.group(1)}: CMakePresets.json has no {tool} preset of it")
    return faults


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    source, build, files = argv[1], argv[2], argv[3:]
    defined = presets(source)
    modes = accepted_words(os.path.join(source, "scripts/install-deps.sh"), r"^  ([a-z]+)\) want=")
    topics = accepted_words(os.path.join(source, "bench/figures.sh"), r"^    ([a-z]+)\)$")
    faults = []
    for name in files:
        with open(name, encoding="utf-8") as f:
            faults += check(source, build, os.path.relpath(name, source), f.read(), defined, modes, topics)
    for fault in dict.fromkeys(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
