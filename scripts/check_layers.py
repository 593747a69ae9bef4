#!/usr/bin/env python3
"""The layer check of the source tree.

Usage: check_layers.py [ROOT]   (ROOT: the repository, by default the parent of this script's folder)

Every folder of sources is a room; a file's room is the folder it lies in. The bottom rooms form a
chain, lowest first: platform/, services/system/, runtime/, services/objstore/. A file of a bottom
room includes only headers of its own layer or of a lower one; where it must reach up it calls
through a callback table that the higher room fills. The rooms above the chain include each
other's public headers in both directions, except the exporter's rooms: they stand in their own
order (EXPORT_ROOMS), each including only the exporter's rooms below it, and the neutral store and
the DXF writer include nothing above the bottom chain but the exporter's rooms below them.

No file outside the tests includes a test support header (*_test_support.h, *_fixture.h, test_*.h,
anything under testsupport/ or tests/) or another room's inner header (*_inner.h, *_internal.h,
*_testing.h). The tests (*_test.cpp, the test hooks *_testing.h, the test support headers and
sources, tests/, testsupport/, bench/, fuzz/) link the whole core and may include any header.

Headers are named from the repository root ("runtime/heap.h"); a name without a folder is taken
from the including file's own folder. Each offending include is printed with its file and line;
the exit status is 1 when there is one, else 0.

Each numbering system has one home header (NUMBER_HOMES): the model classes and subtypes, the
neutral classes, the kernel's kinds and codes, the tolerance kinds. Outside the homes and the tests, a constant whose
name says it is a class, type or kind (the word CLASS, TYPE, KIND or SUBTYPE in its name) and whose
value is a number is refused: it names the home's constant instead, or binds a role of its own to
it. Counts, limits, masks and field positions (COUNT, LIMIT, ... in the name, or a plural such as
CLASSES) are not numbers of a class, and codes of 100000 and above are message codes. The few
that are truly local, each the number of a small system of one file, are listed in
local_numbers_allowed.txt beside this script ("path NAME" per line).
"""
import os
import re
import sys

# The bottom chain, lowest first: (folder, stems of the files that belong to the layer, or None
# for every file of the folder).
BOTTOM_CHAIN = [
    ("platform", None),
    ("services/system", None),
    ("runtime", None),
    ("services/objstore", None),
]
ABOVE = len(BOTTOM_CHAIN)
LAYER_NAMES = ["platform", "services/system", "runtime", "services/objstore"]

# The exporter's rooms, each with the exporter's rooms it may include. The run loop uses them all;
# the converters use the neutral store and the parameters; the DXF writer only the neutral store.
EXPORT_ROOMS = {
    "export/neutral": set(),
    "export/dxf": {"export/neutral"},
    "export/params": {"export/neutral"},
    "export/convert": {"export/neutral", "export/params"},
    "export/run": {"export/neutral", "export/dxf", "export/params", "export/convert"},
}
# Exporter's rooms that include nothing of the rooms above the bottom chain but the exporter's
# rooms they may include.
EXPORT_CLOSED = {"export/neutral", "export/dxf"}

SOURCE_SUFFIXES = (".h", ".cpp")
SKIPPED_FOLDERS = {".git", "out", "samples", "data"}
TEST_FOLDERS = {"tests", "testsupport", "bench", "fuzz"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# The homes of the numbering systems; a file named so in any folder is a home.
NUMBER_HOMES = ("entity_classes.h", "neutral_classes.h", "kernel.h", "drawing_session.h")
# constexpr [type] NAME = number; (one constant, an integer literal)
NUMBER_CONSTANT = re.compile(
    r"^\s*(?:(?:static|inline)\s+)*constexpr\s+(?:(?:static|inline)\s+)*[\w:]+\s+(\w+)\s*=\s*"
    r"(-?(?:0[xX][0-9a-fA-F]+|\d+))[uUlL]*\s*;")
NUMBER_WORDS = {"CLASS", "TYPE", "KIND", "SUBTYPE"}
NOT_A_CODE_WORDS = {"COUNT", "LIMIT", "MAX", "MASK", "SHIFT", "BITS", "WIDTH", "OFFSET", "BYTES",
                    "WORDS", "INTS", "REALS", "DOUBLES", "FLAG", "SIZE", "FIRST", "LAST", "BASE",
                    "CLASSES", "TYPES", "KINDS", "SUBTYPES", "CODES"}
MESSAGE_CODES_FROM = 100000
ALLOWED_FILE = "local_numbers_allowed.txt"


def stem(path):
    return os.path.splitext(os.path.basename(path))[0]


def room(path):
    return os.path.dirname(path)


def layer(path):
    for index, (folder, stems) in enumerate(BOTTOM_CHAIN):
        if room(path) == folder and (stems is None or stem(path) in stems):
            return index
    return ABOVE


def is_test_support(path):
    name = os.path.basename(path)
    return (path.split("/")[0] in ("tests", "testsupport") or name.startswith("test_") or
            re.search(r"(_test_support|_fixture)\.(h|cpp)$", name) is not None)


def is_test_code(path):
    return (path.split("/")[0] in TEST_FOLDERS or path.endswith(("_test.cpp", "_testing.h")) or
            is_test_support(path))


def is_inner(path):
    return re.search(r"_(inner|internal|testing)\.h$", os.path.basename(path)) is not None


def included_path(including, name):
    """The repository path of a quoted include."""
    return name if "/" in name else os.path.join(room(including), name)


def offence(path, header):
    """Why the include of `header` by the file at `path` is refused, or None."""
    if is_test_support(header):
        return "includes a test support header"
    if is_inner(header) and room(header) != room(path):
        return "includes an inner header of room %s" % room(header)
    own, other = layer(path), layer(header)
    mine, theirs = room(path), room(header)
    if mine in EXPORT_ROOMS and theirs != mine:
        if theirs in EXPORT_ROOMS and theirs not in EXPORT_ROOMS[mine]:
            return "a file of %s includes a header of %s, which is not below it" % (mine, theirs)
        if mine in EXPORT_CLOSED and theirs not in EXPORT_ROOMS and other == ABOVE:
            return "a file of %s includes a header of room %s" % (mine, theirs or ".")
    if own < ABOVE and other > own:
        above = LAYER_NAMES[other] if other < ABOVE else "room %s above the bottom chain" % (
            room(header) or ".")
        return "a file of %s includes a header of %s" % (LAYER_NAMES[own], above)
    return None


def sources(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = sorted(
            name for name in subfolders
            if name not in SKIPPED_FOLDERS and not name.startswith(("build", ".")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield name if relative == "." else os.path.join(relative, name)


def names_a_code(name, value):
    """Whether a constant of that name and value is a local class, type or kind number."""
    words = name.split("_")
    stems = {re.sub(r"\d+$", "", word) for word in words}
    if not stems & NUMBER_WORDS or stems & NOT_A_CODE_WORDS:
        return False
    return abs(value) < MESSAGE_CODES_FROM


def allowed_numbers(root):
    """The (path, name) pairs of the allow-list."""
    allowed = set()
    listing = os.path.join(root, "scripts", ALLOWED_FILE)
    if os.path.exists(listing):
        with open(listing, encoding="utf-8") as entries:
            for line in entries:
                line = line.split("#", 1)[0].split()
                if len(line) == 2:
                    allowed.add((line[0], line[1]))
    return allowed


def is_allowed(allowed, path, name):
    """Whether the allow-list names the constant, alone or by its prefix ("PREFIX_*")."""
    return any(listed == path and (entry == name or
                                   (entry.endswith("*") and name.startswith(entry[:-1])))
               for listed, entry in allowed)


def check(root, out=sys.stdout):
    """Prints every offending include and local number; answers how many there were."""
    offences = 0
    numbers = 0
    checked = 0
    allowed = allowed_numbers(root)
    for path in sources(root):
        checked += 1
        if is_test_code(path):
            continue
        home = os.path.basename(path) in NUMBER_HOMES
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                constant = None if home else NUMBER_CONSTANT.match(line)
                if constant and names_a_code(constant.group(1), int(constant.group(2), 0)) and \
                        not is_allowed(allowed, path, constant.group(1)):
                    numbers += 1
                    print("%s:%d: a local class, type or kind number outside its home: %s" %
                          (path, number, constant.group(1)), file=out)
                match = INCLUDE.match(line)
                if not match:
                    continue
                why = offence(path, included_path(path, match.group(1)))
                if why:
                    offences += 1
                    print('%s:%d: %s: #include "%s"' % (path, number, why, match.group(1)),
                          file=out)
    if offences:
        print("layer check: %d offending includes in %d files" % (offences, checked), file=out)
    else:
        print("layer check: %d files, every include keeps the layers" % checked, file=out)
    if numbers:
        print("layer check: %d local class, type or kind numbers outside their homes" % numbers,
              file=out)
    else:
        print("layer check: every class, type and kind number is named in its home", file=out)
    return offences + numbers


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    return 1 if check(os.path.abspath(root)) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
