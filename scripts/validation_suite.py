#!/usr/bin/env python3
"""Runs `zym-cli check` on every file of the CellML 1.0 validation suite and prints how many
files were classified right, by section (the leading number up to its second dot) and in
total, then the files classified wrong.

Usage: scripts/validation_suite.py [--cli PATH] [--suite DIR] [--quiet]
"""
import argparse
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def Section(Name):
    # "3.4.2.1.component_name_missing.cellml": "3.4"; "4.algebraic_model.cellml": "4".
    Numbers = []
    for Part in Name.split(".")[:2]:
        Digits = re.match(r"\d+", Part)
        if not Digits:
            break
        Numbers.append(Digits.group(0))
        if Digits.group(0) != Part:
            break
    return ".".join(Numbers)


def SectionKey(Section):
    return tuple(int(Part) if Part.isdigit() else 0 for Part in Section.split("."))


def Main():
    Parser = argparse.ArgumentParser()
    Parser.add_argument("--cli", default=os.path.join(HERE, "..", "build", "app", "cli", "zym-cli"))
    Parser.add_argument("--suite", default=os.path.join(HERE, "..", "..", "shared", "models", "suite"))
    Parser.add_argument("--quiet", action="store_true", help="leave out the messages of the misses")
    Args = Parser.parse_args()

    Counts = collections.defaultdict(lambda: [0, 0])  # section: [right, wrong]
    Misses = []
    for Expected in ("valid", "invalid"):
        Folder = os.path.join(Args.suite, Expected)
        for Name in sorted(os.listdir(Folder)):
            if not Name.endswith(".cellml"):
                continue
            Run = subprocess.run([Args.cli, "check", os.path.join(Folder, Name)], capture_output=True, text=True)
            if Run.returncode not in (0, 1):
                print(f"{Name}: zym-cli exited with {Run.returncode}: {Run.stderr.strip()}", file=sys.stderr)
            Accepted = Run.returncode == 0
            Right = Accepted == (Expected == "valid")
            Counts[Section(Name)][0 if Right else 1] += 1
            if not Right:
                Lines = Run.stdout.strip().splitlines()
                Errors = [Line for Line in Lines if Line.startswith("[Error]")]
                First = (Errors or Lines or [""])[0].replace(os.path.join(Folder, Name), "").replace("  ", " ")
                Misses.append((Expected, Name, First))

    def Line(Label, Right, Wrong):
        Total = Right + Wrong
        return f"{Label:<8} {Right:>4} right {Wrong:>4} wrong  {100.0 * Right / Total:6.1f} %"

    TotalRight = TotalWrong = 0
    for Key in sorted(Counts, key=SectionKey):
        Right, Wrong = Counts[Key]
        TotalRight += Right
        TotalWrong += Wrong
        print(Line(Key, Right, Wrong))
    print(Line("total", TotalRight, TotalWrong))
    if Misses:
        print(f"\nMisses ({len(Misses)}):")
        for Expected, Name, First in Misses:
            What = "rejected" if Expected == "valid" else "accepted"
            print(f"  {Expected}/{Name}: {What}" + ("" if Args.quiet or not First else f" ({First})"))
    return 0


if __name__ == "__main__":
    sys.exit(Main())
