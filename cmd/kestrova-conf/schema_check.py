#!/usr/bin/env python3
"""Holds `kestrova-conf schema` against independent checkers.

1. The schema is valid under the draft 2020-12 meta-schema (python3-jsonschema).
2. For every configuration of the check table, loaded with python3-yaml (a YAML
   1.1 loader), the validator flags exactly the places that `kestrova-conf
   check` flags as type mismatches (at the value), unknown keys (at the
   mapping that holds them) or values the schema can judge alone (SCHEMA_CODES:
   bounds, address and netmask forms, absolute paths; at the value, or at the
   export entry that leaves the key out). What only the check sees is left
   out: a value emptied by "Null" or "NULL", which python3-yaml loads as
   every other null. A text that python3-yaml cannot load must be one that
   the check refuses (syntax or a refusal).

Usage: schema_check.py KESTROVA_CONF CHECK_CASES_JSON
"""
import json
import re
import subprocess
import sys

import jsonschema
import yaml


def key_path(key):
    """'nfs.export paths[1].mnt' -> ('nfs', 'export paths', 1, 'mnt'); a segment
    holding '.', '[' or a quote is written as a JSON string: 'nfs."a.b"'."""
    parts = []
    i = 0
    while i < len(key):
        if key[i] == '"':
            text, end = json.JSONDecoder().raw_decode(key, i)
            parts.append(text)
            i = end
        elif key[i] == "[":
            end = key.index("]", i)
            parts.append(int(key[i + 1:end]))
            i = end + 1
        elif key[i] == ".":
            i += 1
        else:
            end = len(key)
            for stop in ".[":
                at = key.find(stop, i)
                if at != -1:
                    end = min(end, at)
            parts.append(key[i:end])
            i = end
    return tuple(parts)


# The value codes whose cases a JSON Schema can say: each is about one value.
SCHEMA_CODES = {"bad-port", "bad-interval", "bad-address", "bad-netmask", "relative-path"}


def place_in(doc, path):
    """Where the validator flags a value problem at `path`: the value when the
    document holds it, the mapping that leaves its key out, or None where the
    document holds a null on the way (a record emptied by Null or NULL)."""
    node = doc
    for i, part in enumerate(path):
        if node is None:
            return None
        if isinstance(part, int):
            node = node[part]
        elif part in node:
            node = node[part]
        else:
            return path[:i]
    return path


def check(program, text):
    r = subprocess.run([program, "check", "--format=json", "-"], input=text.encode(),
                       capture_output=True, check=False)
    if r.returncode not in (0, 1):
        raise SystemExit(f"check exited with {r.returncode}: {r.stderr.decode()}")
    return json.loads(r.stdout)["diagnostics"]


def main():
    program, cases_file = sys.argv[1], sys.argv[2]
    schema = json.loads(subprocess.run([program, "schema"], capture_output=True, check=True).stdout)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    failures = 0
    compared = 0
    flagged = 0
    with open(cases_file, encoding="utf-8") as f:
        cases = json.load(f)
    for case in cases:
        name, text = case["name"], case["text"]
        if "only_check" in case:
            # What a schema cannot say (the manual page lists it).
            print(f"{name}: only the check sees it: {case['only_check']}")
            continue
        diagnostics = check(program, text)
        codes = {d["code"] for d in diagnostics}
        try:
            docs = list(yaml.safe_load_all(text))
        except (yaml.YAMLError, ValueError) as e:
            if not codes & {"syntax", "refused"}:
                print(f"{name}: python3-yaml cannot load it ({e}), yet the check neither "
                      f"refuses it nor finds a syntax error")
                failures += 1
            continue
        doc = docs[0] if docs else None
        flagged_by_check = set()
        for d in diagnostics:
            if d["code"] == "type-mismatch":
                flagged_by_check.add(key_path(d.get("key", "")))
            elif d["code"] == "unknown-key":
                flagged_by_check.add(key_path(d["key"])[:-1])
            elif d["code"] in SCHEMA_CODES:
                place = place_in(doc, key_path(d["key"]))
                if place is not None:
                    flagged_by_check.add(place)
        flagged_by_schema = {tuple(e.absolute_path) for e in validator.iter_errors(doc)}
        compared += 1
        flagged += bool(flagged_by_schema)
        if flagged_by_check != flagged_by_schema:
            print(f"{name}: the check flags {sorted(map(str, flagged_by_check))}, "
                  f"the schema {sorted(map(str, flagged_by_schema))}")
            failures += 1
    print(f"{compared} configurations compared, {flagged} of them flagged, {failures} disagreements")
    if flagged == 0 or flagged == compared:
        print("the table must hold configurations that the schema flags and ones that it passes")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
