#!/usr/bin/env python3
"""Real SMT-LIB scripts (tests/import/corpus) through import and export.

Each script of EXPECTED.tsv is imported and exported again. A script the
import refuses must be refused with one located error naming what is
unsupported. Otherwise z3 and cvc5 answer the original and the round-tripped
script, each with the same time limit, and the answers must agree (a
timeout or unknown on both sides agrees). With --table the outcome is
written as the Markdown table of docs/import.md.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

from import_test_support import run, run_cases

HERE = os.path.dirname(os.path.abspath(__file__))
LOCATED = re.compile(r"^(?P<file>[^:\n]+):(\d+):(\d+): error: (?P<message>.+)$", re.M)
UNSUPPORTED = re.compile(r"unsupported (theory|option|command|construct): (.+?)(?: \(|$)")


def reason_of(message):
    """What kind of refusal a message is, for the table."""
    match = UNSUPPORTED.search(message)
    if match:
        return f"{match.group(1)}: {match.group(2).strip()}"
    return message


def check(tool, folder, name, limit):
    path = os.path.join(folder, name)
    imported = subprocess.run([tool, "--import-smtlib", name], cwd=folder,
                              capture_output=True, timeout=120)
    if imported.returncode != 0:
        errors = LOCATED.findall(imported.stderr.decode("utf-8", "replace"))
        # The scripts are valid SMT-LIB: the only reason to refuse one is a
        # construct the dialect cannot say, and the message must name it.
        if imported.returncode != 1 or len(errors) != 1 or \
                errors[0][0] != name or not UNSUPPORTED.search(errors[0][3]):
            return name, "bad refusal", imported.stderr.decode("utf-8", "replace")
        return name, "refused", reason_of(errors[0][3])
    exported = subprocess.run([tool, "--export-smtlib", "-"],
                              input=imported.stdout, capture_output=True,
                              timeout=120)
    if exported.returncode != 0:
        errors = LOCATED.findall(exported.stderr.decode("utf-8", "replace"))
        message = errors[0][3] if errors else exported.stderr.decode()
        return name, "export refused", message
    with open(path, "rb") as f:
        original = f.read()
    answers = {}
    for solver in ("z3", "cvc5"):
        before = run(solver, original, limit)
        after = run(solver, exported.stdout, limit)
        answers[solver] = (before, after)
    return name, "answered", answers


UNDECIDED = ("unknown", "timeout")


def compared(before, after):
    """The answers that can be compared: when the solver reports an error on
    the original ("error"), only those before it; when it was stopped by the
    limit, only those both sides gave."""
    if before and before[-1] == "error":
        before = before[:-1]
        after = after[:len(before)]
    if "timeout" in (before[-1:] + after[-1:]):
        n = min(len(before), len(after))
        before, after = before[:n], after[:n]
    return before, after


def agree(before, after):
    """Answers agree answer by answer, where an undecided one (unknown, or
    the solver stopped by the limit) agrees with anything: the same limit
    can stop a solver on either side."""
    before, after = compared(before, after)
    if len(before) != len(after):
        return False
    return all(a == b or a in UNDECIDED or b in UNDECIDED
               for a, b in zip(before, after))


def decided(before, after):
    """Whether both sides decided the same, sat or unsat, every time."""
    before, after = compared(before, after)
    return bool(before) and before == after and \
        all(a in ("sat", "unsat") for a in before)


def rejected(before):
    """Whether the solver rejected the original before its first answer."""
    return before == ("error",)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--folder", default=os.path.join(HERE, "corpus"))
    parser.add_argument("--solver-timeout", type=float, default=3)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--table", help="write the outcome table to this file")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    with open(os.path.join(options.folder, "EXPECTED.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    group_of = {row[0]: row[1] for row in rows}

    outcomes = []

    def one(name):
        outcome = check(tool, options.folder, name, options.solver_timeout)
        outcomes.append(outcome)
        name, kind, detail = outcome
        if kind == "bad refusal":
            return (f"{name}: refused without one located error naming an "
                    f"unsupported construct:\n{detail}")
        if kind == "answered":
            for solver, (before, after) in detail.items():
                if not agree(before, after):
                    return (f"{name}: {solver} answers {before} to the original, "
                            f"{after} after the trip")
        return None

    status = run_cases(sorted(group_of), one, options.jobs, "corpus scripts")
    if options.table:
        write_table(outcomes, group_of, options)
    return status


def write_table(outcomes, group_of, options):
    by_group = collections.defaultdict(collections.Counter)
    reasons = collections.Counter()
    for name, kind, detail in outcomes:
        counts = by_group[group_of[name]]
        counts["files"] += 1
        if kind in ("refused", "export refused"):
            counts["unsupported"] += 1
            reasons[("import" if kind == "refused" else "export") + " " + detail] += 1
            continue
        counts["imported"] += 1
        for solver, (before, after) in detail.items():
            if rejected(before):
                counts[solver + " rejects original"] += 1
            elif not agree(before, after):
                counts[solver + " disagree"] += 1
            else:
                counts[solver + " agree"] += 1
                if decided(before, after):
                    counts[solver + " decided"] += 1
    groups = sorted(by_group)
    columns = ["files", "imported", "unsupported", "z3 agree", "z3 disagree",
               "z3 rejects original", "z3 decided", "cvc5 agree",
               "cvc5 disagree", "cvc5 rejects original", "cvc5 decided"]
    lines = ["| group | " + " | ".join(columns) + " |",
             "|---|" + "---:|" * len(columns)]
    total = collections.Counter()
    for group in groups:
        total.update(by_group[group])
        lines.append(f"| {group} | " +
                     " | ".join(str(by_group[group][c]) for c in columns) + " |")
    lines.append("| **all** | " + " | ".join(f"**{total[c]}**" for c in columns) + " |")
    lines.append("")
    lines.append("| refused by | reason | files |")
    lines.append("|---|---|---:|")
    for reason, count in sorted(reasons.items(), key=lambda r: (-r[1], r[0])):
        where, text = reason.split(" ", 1)
        lines.append(f"| {where} | {text} | {count} |")
    with open(options.table, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
