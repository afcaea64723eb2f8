"""Checks that the folders under src/ depend downward only.

Each folder's CMakeLists.txt defines its libraries and what they link. A folder may include from
itself and from the folders whose libraries it links, directly or through them; the links between
folders must form no cycle. Prints each breach and exits 1 when there is one.
"""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1])
owner = {}  # library -> folder
links = {}  # library -> libraries of the project it links
for cmake in sorted(src.glob("*/CMakeLists.txt")):
    folder = cmake.parent.name
    text = re.sub(r"#.*", "", cmake.read_text())
    for name in re.findall(r"add_(?:library|executable)\(\s*([\w-]+)", text):
        owner[name] = folder
        links.setdefault(name, set())
    for target, body in re.findall(r"target_link_libraries\(\s*([\w-]+)(.*?)\)", text, re.S):
        links.setdefault(target, set()).update(re.findall(r"\bmorvane_\w+", body))

uses = {}  # folder -> folders its libraries link directly
for lib, linked in links.items():
    uses.setdefault(owner[lib], set()).update(
        owner[other] for other in linked if other in owner and owner[other] != owner[lib])

problems = []


def reach(folder, path):
    """The folders `folder` reaches; a cycle on the way is a problem."""
    found = set()
    for other in uses.get(folder, ()):
        if other in path:
            problems.append("cycle: " + " -> ".join(path + [other]))
            continue
        found |= {other} | reach(other, path + [other])
    return found


allowed = {folder: reach(folder, [folder]) | {folder} for folder in uses}
for path in sorted(src.glob("*/*.[ch]*")):
    folder = path.parent.name
    for number, line in enumerate(path.read_text().splitlines(), 1):
        m = re.match(r'\s*#\s*include\s+"(\w+)/', line)
        if m and m.group(1) not in allowed.get(folder, {folder}):
            problems.append(f"{path.relative_to(src.parent)}:{number}: includes {m.group(1)}/, "
                            f"which {folder}/ does not link")

for problem in sorted(set(problems)):
    print(problem)
sys.exit(1 if problems else 0)
