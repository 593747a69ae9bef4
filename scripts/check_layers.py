#!/usr/bin/env python3
"""The layer check of the source tree.

Usage: check_layers.py [ROOT]   (ROOT: the repository, by default the parent of this script's folder)
       check_layers.py --objects LISTING   (the link check of a build, see below)
       check_layers.py --stand-ins BUILD ROOT   (the stand-in check of a build, see below)

Every folder of sources is a room; a file's room is the folder it lies in. The bottom rooms form a
chain, lowest first: platform/, services/system/, runtime/, services/objstore/, services/kernel/,
entitydb/. A file of a bottom room includes only headers of its own layer or of a lower one; where
it must reach up it calls through a callback table that the higher rooms fill at start-up (the
entity database's is entitydb/room_links.h). The rooms above the chain include each other's public
headers in both directions, except the exporter's rooms: they stand in their own order
(EXPORT_ROOMS), each including only the exporter's rooms below it, and the neutral store and the
DXF writer include nothing of the entity database or above it but the exporter's rooms below
them. The top room (startup/, the start of the whole library) is used only by the program
(export/main.cpp and the run loop), the tools and the tests.

No file outside the tests includes a test support header (*_test_support.h, *_fixture.h, test_*.h,
anything under testsupport/ or tests/) or another room's inner header (*_inner.h, *_internal.h,
*_testing.h). The tests (*_test.cpp, the test hooks *_testing.h, the test support headers and
sources, tests/, testsupport/, bench/, fuzz/) link the whole core and may include any header.

Headers are named from the repository root ("runtime/heap.h"); a name without a folder is taken
from the including file's own folder. Each offending include is printed with its file and line;
the exit status is 1 when there is one, else 0.

The link check holds the same rule for what the room libraries call: after the build, nm lists
each room's global symbols (LISTING names each room's object files, one room a line, fields
separated by tabs), and a symbol that a room uses is refused when every room that defines it is
one the room may not include. So a local declaration of a higher room's routine does not get
around the rule. Each offence names the using source, the symbol and the room that defines it.

The stand-in check: a routine that a stand-in (pending_*.cpp, the least form of a routine whose
room is not built yet) defines is defined by no other object of the build, a test double
included, so that the real routine replaces the stand-in once and nothing stands in front of it.
A stand-in declares no routine of its own: it is compiled with -Wmissing-declarations, so that a
definition whose parameters differ from the declaration of its room's header (the routine's
specified signature) fails the build.

Each numbering system has one home header (NUMBER_HOMES): the model classes and subtypes, the
neutral classes, the kernel's kinds and codes, the tolerance kinds. Outside the homes and the tests, a constant whose
name says it is a class, type or kind (the word CLASS, TYPE, KIND or SUBTYPE in its name) and whose
value is a number is refused: it names the home's constant instead, or binds a role of its own to
it. Counts, limits, masks and field positions (COUNT, LIMIT, ... in the name, or a plural such as
CLASSES) are not numbers of a class, and codes of 100000 and above are message codes. The few
that are truly local, each the number of a small system of one file, are listed in
local_numbers_allowed.txt beside this script ("path NAME" per line). A message code is named
once, in runtime/message_codes.h (beside the message-code registry): a message code given its
number anywhere else outside the tests, or one number given two names there, is refused.
"""
import os
import re
import subprocess
import sys

# The bottom chain, lowest first: a room of the chain uses only its own layer and those below it.
BOTTOM_CHAIN = [
    "platform", "services/system", "runtime", "services/objstore", "services/kernel", "entitydb"]
ABOVE = len(BOTTOM_CHAIN)

# The exporter's rooms, each with the exporter's rooms it may include. The run loop uses them all;
# the converters use the neutral store and the parameters; the DXF writer only the neutral store.
EXPORT_ROOMS = {
    "export/neutral": set(),
    "export/dxf": {"export/neutral"},
    "export/params": {"export/neutral"},
    "export/convert": {"export/neutral", "export/params"},
    "export/run": {"export/neutral", "export/dxf", "export/params", "export/convert"},
}
# Exporter's rooms that include nothing of the entity database or the rooms above it but the
# exporter's rooms they may include: they use the run-time services below the entity database.
EXPORT_CLOSED = {"export/neutral", "export/dxf"}
CLOSED_FLOOR = BOTTOM_CHAIN.index("entitydb")

# The top room: the start of the whole library, which calls the initialisers of every room. Only
# the program (its main and its run loop), the tools and the tests use it.
TOP_ROOM = "startup"
TOP_USERS = {"export", "export/run", "tools"}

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
# The home of the message codes, beside the message-code registry: each code named there once.
MESSAGE_CODE_HOME = "runtime/message_codes.h"
MESSAGE_CODE = re.compile(
    r"^\s*(?:(?:static|inline)\s+)*constexpr\s+(?:(?:static|inline)\s+)*message_code\s+(\w+)\s*=\s*"
    r"(\d+)\s*;")
ALLOWED_FILE = "local_numbers_allowed.txt"


def room(path):
    return os.path.dirname(path)


def layer(place):
    """The layer of a room of the bottom chain, ABOVE for every other room."""
    return BOTTOM_CHAIN.index(place) if place in BOTTOM_CHAIN else ABOVE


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


def above_it(mine, theirs):
    """When room `mine` may not use room `theirs` (include its headers or call what it defines),
    how `theirs` stands to it ("room occurrence above the bottom chain"); else None."""
    if mine == theirs:
        return None
    if theirs == TOP_ROOM and mine not in TOP_USERS:
        return "the top room %s, which only the program, the tools and the tests use" % theirs
    own, other = layer(mine), layer(theirs)
    if mine in EXPORT_ROOMS:
        if theirs in EXPORT_ROOMS and theirs not in EXPORT_ROOMS[mine]:
            return "%s, which is not below it" % theirs
        if mine in EXPORT_CLOSED and theirs not in EXPORT_ROOMS and other >= CLOSED_FLOOR:
            return "room %s" % (theirs or ".")
    if own < ABOVE and other > own:
        return BOTTOM_CHAIN[other] if other < ABOVE else "room %s above the bottom chain" % (
            theirs or ".")
    return None


def offence(path, header):
    """Why the include of `header` by the file at `path` is refused, or None."""
    if is_test_support(header):
        return "includes a test support header"
    if is_inner(header) and room(header) != room(path):
        return "includes an inner header of room %s" % room(header)
    above = above_it(room(path), room(header))
    return "a file of %s includes a header of %s" % (room(path), above) if above else None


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


COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
# name(parameters) at the end of a statement; a parameter may be a routine pointer "void (*f)(int)".
ROUTINE_DECLARATION = re.compile(
    r"\b(\w+)\s*\((?:[^()]|\([^()]*\))*\)\s*(?:const\s*)?(?:noexcept\s*)?$")


def own_declarations(text):
    """The routines that a source declares at namespace scope (a prototype ending in ";" outside
    every brace), with the line of each."""
    text = "\n".join("" if line.lstrip().startswith("#") else line
                     for line in COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group()),
                                             text).split("\n"))
    found, depth, statement, start = [], 0, "", 0
    for at, char in enumerate(text):
        if char == "{":
            depth, statement = depth + 1, ""
        elif char == "}":
            depth, statement = max(depth - 1, 0), ""
        elif depth == 0 and char == ";":
            declared = ROUTINE_DECLARATION.search(statement.strip())
            if declared and not re.match(r"\s*(using|typedef|static_assert)\b", statement) and \
                    "=" not in statement:
                found.append((declared.group(1), text.count("\n", 0, start) + 1))
            statement = ""
        elif depth == 0:
            if not statement.strip():
                start = at
            statement += char
    return found


def check(root, out=sys.stdout):
    """Prints every offending include and local number; answers how many there were."""
    offences = 0
    numbers = 0
    checked = 0
    allowed = allowed_numbers(root)
    code_names = {}
    for path in sources(root):
        checked += 1
        if is_test_code(path):
            continue
        home = os.path.basename(path) in NUMBER_HOMES
        if os.path.basename(path).startswith("pending_") and path.endswith(".cpp"):
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                for name, number in own_declarations(source.read()):
                    offences += 1
                    print("%s:%d: a stand-in declares its own %s: the room's header declares "
                          "the routine" % (path, number, name), file=out)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                code = MESSAGE_CODE.match(line)
                if code and path != MESSAGE_CODE_HOME:
                    numbers += 1
                    print("%s:%d: a message code named outside its home %s: %s" %
                          (path, number, MESSAGE_CODE_HOME, code.group(1)), file=out)
                elif code:
                    first = code_names.setdefault(int(code.group(2)), code.group(1))
                    if first != code.group(1):
                        numbers += 1
                        print("%s:%d: message code %s named twice: %s and %s" %
                              (path, number, code.group(2), first, code.group(1)), file=out)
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
        print("layer check: %d class, type, kind or message code numbers outside their homes"
              % numbers, file=out)
    else:
        print("layer check: every class, type, kind and message code number is named in its home",
              file=out)
    return offences + numbers


# Symbol types of nm that a room library defines for itself: code, data, read-only data and
# uninitialised data. Weak and unique definitions (inline functions, templates, their statics)
# are made in every room that uses them, so they name no room.
DEFINING_TYPES = set("TDBRGS")


def room_objects(listing):
    """The object files of each room library, from the build's listing: a room, then its objects,
    separated by tabs, one room a line."""
    rooms = {}
    with open(listing, encoding="utf-8") as lines:
        for line in lines:
            fields = [field for field in line.rstrip("\n").split("\t") if field]
            if len(fields) > 1:
                rooms[fields[0]] = fields[1:]
    return rooms


def object_symbols(objects):
    """Per object file: the global symbols it defines and those it uses without defining them."""
    symbols = {path: (set(), set()) for path in objects}
    for first in range(0, len(objects), 200):
        batch = objects[first:first + 200]
        listing = subprocess.run(["nm", "-P", "-g", "-A"] + batch, capture_output=True, text=True)
        if listing.returncode != 0:
            raise SystemExit("nm could not read the objects: %s" % listing.stderr.strip())
        for line in listing.stdout.splitlines():
            path, _, rest = line.partition(": ")
            fields = rest.split()
            if path not in symbols or len(fields) < 2:
                continue
            if fields[1] == "U":
                symbols[path][1].add(fields[0])
            elif fields[1] in DEFINING_TYPES:
                symbols[path][0].add(fields[0])
    return symbols


def demangled(names):
    """The readable form of each symbol."""
    if not names:
        return {}
    answer = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    readable = answer.stdout.splitlines() if answer.returncode == 0 else []
    return dict(zip(names, readable)) if len(readable) == len(names) else {n: n for n in names}


def source_of(room_name, object_path):
    """The source of an object file named after it ("names.cpp.o")."""
    base = os.path.basename(object_path)
    return os.path.join(room_name, base[:-2] if base.endswith(".o") else base)


def check_symbols(listing, out=sys.stdout):
    """Prints every symbol that a room library uses and only a room it may not use defines (a call
    through a local declaration gets around the include rule, not this one); answers how many."""
    rooms = room_objects(listing)
    per_object = object_symbols([path for objects in rooms.values() for path in objects])
    defined, used = {}, {}
    for name, objects in rooms.items():
        defined[name], used[name] = set(), {}
        for path in objects:
            defines, uses = per_object[path]
            defined[name] |= defines
            for symbol in sorted(uses):
                used[name].setdefault(symbol, path)
    for name in used:
        used[name] = {symbol: user for symbol, user in used[name].items()
                      if symbol not in defined[name]}
    owners = {}
    for name, symbols in defined.items():
        for symbol in symbols:
            owners.setdefault(symbol, set()).add(name)
    found = []
    for name in sorted(used):
        for symbol, user in sorted(used[name].items()):
            holders = owners.get(symbol, set())
            if not holders or name in holders:
                continue
            refused = sorted((above_it(name, holder), holder) for holder in holders)
            if all(why is not None for why, _ in refused):
                found.append((source_of(name, user), name, symbol, refused[0][0]))
    readable = demangled(sorted({symbol for _, _, symbol, _ in found}))
    for source, name, symbol, why in found:
        print("%s: a file of %s calls %s, defined in %s" % (source, name, readable[symbol], why),
              file=out)
    if found:
        print("link check: %d symbols used from rooms above their users" % len(found), file=out)
    else:
        print("link check: %d rooms, every linked symbol keeps the layers" % len(rooms), file=out)
    return len(found)


def routine_name(symbol):
    """The name of a global routine or variable without its parameter types ("_Z5splitPKc" is
    "split"); a symbol of a namespace or class stays whole."""
    plain = re.match(r"_Z(\d+)", symbol)
    if plain:
        return symbol[plain.end():plain.end() + int(plain.group(1))]
    return symbol


def build_objects(build, root):
    """The object files of the build tree whose sources are in the tree ("runtime/heap.cpp"),
    each with its source: the rooms' libraries, the tests and their doubles, tools, benchmarks."""
    found = []
    for folder, subfolders, files in os.walk(build):
        subfolders.sort()
        relative = os.path.relpath(folder, build).split(os.sep)
        if "CMakeFiles" not in relative:
            continue
        at = relative.index("CMakeFiles")
        for name in sorted(files):
            if not name.endswith(".o"):
                continue
            # build/ROOM/CMakeFiles/TARGET.dir/[SUBFOLDER/]FILE.cpp.o
            source = os.path.join(*(relative[:at] + relative[at + 2:] + [name[:-2]]))
            if os.path.isfile(os.path.join(root, source)):
                found.append((source, os.path.join(folder, name)))
    return found


def check_stand_ins(build, root, out=sys.stdout):
    """Prints every routine that a stand-in (pending_*.cpp) defines and another file of the build
    defines too, a test double included: a stand-in stands alone for its routine until the room
    is built, and the room's real routine then replaces it. Answers how many."""
    sites = {}
    objects = build_objects(build, root)
    per_object = object_symbols([path for _, path in objects])
    for source, path in objects:
        for symbol in per_object[path][0]:
            sites.setdefault(routine_name(symbol), set()).add(source)
    found = []
    for name, sources in sorted(sites.items()):
        stand_ins = sorted(s for s in sources if os.path.basename(s).startswith("pending_"))
        others = sorted(s for s in sources if s not in stand_ins)
        if stand_ins and (others or len(stand_ins) > 1):
            found.append((stand_ins[0], name, (stand_ins[1:] + others)))
    for stand_in, name, others in found:
        print("%s: the stand-in's %s is defined in %s too" % (stand_in, name, ", ".join(others)),
              file=out)
    if found:
        print("stand-in check: %d routines of stand-ins defined elsewhere" % len(found), file=out)
    else:
        print("stand-in check: every routine of a stand-in is defined there alone", file=out)
    return len(found)


def main(argv):
    if len(argv) > 2 and argv[1] == "--objects":
        return 1 if check_symbols(argv[2]) else 0
    if len(argv) > 3 and argv[1] == "--stand-ins":
        return 1 if check_stand_ins(argv[2], argv[3]) else 0
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    return 1 if check(os.path.abspath(root)) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
