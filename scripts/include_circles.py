#!/usr/bin/env python3
"""Lists the include circles among the sources of a folder (and its subfolders).

A source and its header count as one unit (Name.h with Name.cpp), so that a circle through
a .cpp is found: A.cpp includes B.h while B.cpp includes A.h. Only includes of files inside
the folder count, matched by their file name. Prints every circle and exits 1 when there is
one, 0 when there is none.

    scripts/include_circles.py app/gui
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def units(folder):
    """The unit of each source file, and the files of each unit."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if name.endswith((".h", ".hpp", ".cpp")):
                path = os.path.join(root, name)
                files.setdefault(os.path.splitext(path)[0], []).append(path)
    return files


def graph(folder):
    members = units(folder)
    by_name = {}
    for unit, paths in members.items():
        for path in paths:
            by_name.setdefault(os.path.basename(path), unit)
    edges = {unit: set() for unit in members}
    for unit, paths in members.items():
        for path in paths:
            with open(path, encoding="utf-8", errors="replace") as source:
                for included in INCLUDE.findall(source.read()):
                    target = by_name.get(os.path.basename(included))
                    if target and target != unit:
                        edges[unit].add(target)
    return edges


def circles(edges):
    """The strongly connected components of more than one unit (Tarjan, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print("usage: include_circles.py FOLDER", file=sys.stderr)
        return 2
    edges = graph(sys.argv[1])
    found = circles(edges)
    for component in found:
        print(f"circle of {len(component)}:")
        for unit in component:
            inside = sorted(os.path.basename(t) for t in edges[unit] if t in component)
            print(f"  {unit} -> {', '.join(inside)}")
    if not found:
        print(f"no include circle among the {len(edges)} units of {sys.argv[1]}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
