#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Checks the Grafana dashboard that ships beside the Prometheus rules.

    check_dashboard.py <dashboard.json> <source folder> <rules.yml>...
        [--promtool PROGRAM] [--print-queries]

It fails when the dashboard is not one Grafana's file provisioning takes as it
is (a fixed uid, no database id, no import-time inputs, every query on the
dashboard's own Prometheus data source variable), when panels overlap or leave
the 24-column grid, when a query does not parse (each is handed to promtool as
a recording rule, Grafana's variables replaced), or when a query names a
metric that neither the program serves (the names written in its sources)
nor a rule records. A query may select a family by a regular expression on
the name only for the families the program serves when the user turns them
on (applications, networks); the check says when this build serves none of
them.

--print-queries prints, for each query, "required" or "optional", the panel
title and the query with the variables replaced, tab-separated, for a test
that runs them against a real Prometheus.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

OPTIONAL_FAMILIES = ("flowtally_application_", "flowtally_network_")
VARIABLES = {
    "$__rate_interval": "1m",
    "$__range": "1h",
    "$__interval": "15s",
    "$group": ".*",
    "$instance": ".*",
}
NAME_TOKEN = re.compile(r"(?<![A-Za-z0-9_:\"$])(flowtally[A-Za-z0-9_:]*|up)(?![A-Za-z0-9_:])")
NAME_REGEX = re.compile(r'__name__\s*=~\s*"([^"]*)"')
QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"')


def served_names(source_root):
    names = set()
    skip = {"tests", "build", "prometheus", ".git", "fuzz", "bench"}
    literal = re.compile(r'"(flowtally_[a-z0-9_]+)"')
    for folder, dirs, files in os.walk(source_root):
        dirs[:] = [d for d in dirs if d not in skip and not d.startswith("build")]
        for f in files:
            if f.endswith((".cpp", ".h")):
                with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as text:
                    names.update(literal.findall(text.read()))
    return names


def recorded_names(rule_files):
    names = set()
    for path in rule_files:
        with open(path, encoding="utf-8") as text:
            names.update(re.findall(r"^\s*-?\s*record:\s*([A-Za-z_:][A-Za-z0-9_:]*)\s*$", text.read(), re.M))
    return names


def substitute(expr):
    for var in sorted(VARIABLES, key=len, reverse=True):
        expr = expr.replace(var, VARIABLES[var])
    return expr


def all_panels(dashboard):
    for panel in dashboard.get("panels", []):
        yield panel
        yield from panel.get("panels", [])


def main(argv):
    promtool = "promtool"
    print_queries = False
    args = []
    it = iter(argv)
    for a in it:
        if a == "--promtool":
            promtool = next(it)
        elif a == "--print-queries":
            print_queries = True
        else:
            args.append(a)
    if len(args) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    dashboard_path, source_root, rule_files = args[0], args[1], args[2:]
    with open(dashboard_path, encoding="utf-8") as f:
        dashboard = json.load(f)

    problems = []
    queries = []  # (panel title, refId, expr)

    if not isinstance(dashboard.get("uid"), str) or not re.fullmatch(r"[A-Za-z0-9_-]{1,40}", dashboard["uid"]):
        problems.append("the dashboard needs a fixed uid of at most 40 letters, digits, - and _")
    if dashboard.get("id") is not None:
        problems.append("the dashboard carries a database id; provisioning needs none")
    if "__inputs" in dashboard or "${DS_" in json.dumps(dashboard):
        problems.append("the dashboard has import-time inputs, which file provisioning does not fill in")
    if not dashboard.get("title"):
        problems.append("the dashboard has no title")
    variables = {v.get("name"): v for v in dashboard.get("templating", {}).get("list", [])}
    ds = variables.get("datasource")
    if not ds or ds.get("type") != "datasource" or ds.get("query") != "prometheus":
        problems.append("no data source variable 'datasource' of type prometheus")
    for name, v in variables.items():
        if v.get("type") == "query":
            q = v.get("query")
            expr = q.get("query") if isinstance(q, dict) else q
            m = re.fullmatch(r"label_values\((.*),\s*([A-Za-z_][A-Za-z0-9_]*)\)", expr or "")
            if not m:
                problems.append(f"variable {name}: not a label_values() query: {expr!r}")
            else:
                queries.append((f"variable {name}", name, m.group(1)))

    ids = set()
    cells = {}
    for panel in all_panels(dashboard):
        title = panel.get("title", "?")
        pid = panel.get("id")
        if not isinstance(pid, int) or pid in ids:
            problems.append(f"panel {title!r}: missing or repeated id {pid!r}")
        ids.add(pid)
        g = panel.get("gridPos", {})
        try:
            x, y, w, h = g["x"], g["y"], g["w"], g["h"]
        except KeyError:
            problems.append(f"panel {title!r}: no full gridPos")
            continue
        if x < 0 or w <= 0 or h <= 0 or x + w > 24:
            problems.append(f"panel {title!r}: gridPos {g} leaves the 24 columns")
        for cx in range(x, x + w):
            for cy in range(y, y + h):
                if (cx, cy) in cells:
                    problems.append(f"panel {title!r} overlaps {cells[(cx, cy)]!r} at column {cx}, row {cy}")
                    break
                cells[(cx, cy)] = title
            else:
                continue
            break
        if panel.get("type") == "row":
            continue
        targets = panel.get("targets") or []
        if not targets:
            problems.append(f"panel {title!r}: no queries")
        refs = set()
        for t in targets:
            if t.get("refId") in refs:
                problems.append(f"panel {title!r}: refId {t.get('refId')} twice")
            refs.add(t.get("refId"))
            for where, source in (("panel", panel.get("datasource")), ("query", t.get("datasource"))):
                if source != {"type": "prometheus", "uid": "${datasource}"}:
                    problems.append(f"panel {title!r}: {where} data source {source!r} is not the variable")
            if not t.get("expr"):
                problems.append(f"panel {title!r} query {t.get('refId')}: no expression")
                continue
            queries.append((title, t.get("refId"), t["expr"]))

    served = served_names(source_root)
    known = served | recorded_names(rule_files) | {"up"}
    lines = []
    optional_unserved = set()
    for title, ref, expr in queries:
        optional = False
        for pattern in NAME_REGEX.findall(expr):
            family = next((f for f in OPTIONAL_FAMILIES if pattern.startswith(f)), None)
            if family is None:
                problems.append(f"{title!r} {ref}: a name chosen by a regular expression outside the "
                                f"families served when turned on: {pattern!r}")
                continue
            optional = True
            if not any(re.fullmatch(pattern, n) for n in served):
                optional_unserved.add(pattern)
        for name in NAME_TOKEN.findall(QUOTED.sub('""', expr)):
            if name not in known:
                problems.append(f"{title!r} {ref}: {name} is neither served by the program nor recorded by a rule")
        lines.append(("optional" if optional else "required", title, substitute(expr)))

    # Every query through promtool's own parser.
    with tempfile.TemporaryDirectory() as scratch:
        rules = os.path.join(scratch, "dashboard-queries.yml")
        with open(rules, "w", encoding="utf-8") as f:
            f.write("groups:\n  - name: dashboard\n    rules:\n")
            for i, (_, title, expr) in enumerate(lines):
                f.write(f"      - record: dashboard:query_{i}\n        expr: {json.dumps(expr)}\n")
        check = subprocess.run([promtool, "check", "rules", rules], capture_output=True, text=True)
        if check.returncode != 0:
            problems.append("promtool does not parse the queries:\n" + check.stdout + check.stderr)

    if print_queries:
        for kind, title, expr in lines:
            print(f"{kind}\t{title}\t{expr}")
        return 1 if problems else 0
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    for pattern in sorted(optional_unserved):
        print(f"note: this build serves no metric named like {pattern!r}; its panels stay empty")
    if problems:
        return 1
    print(f"PASS: {len(lines)} queries in {len(ids)} panels name only served or recorded metrics")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
