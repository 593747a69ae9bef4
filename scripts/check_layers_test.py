#!/usr/bin/env python3
"""The layer check on small fixture trees: a tree that keeps the layers passes; each offending
include, added alone to that tree, fails the check, which prints the file, the line and the
include. So does a local class, type or kind number outside its home, unless it is allowed, and a
message code named outside its home or twice in it. The link check on small compiled rooms: a call
to a higher room's routine through a local declaration fails it, where a call down or between
rooms above the chain passes. The stand-in check: a routine of a stand-in defined elsewhere too,
or declared by the stand-in itself, fails."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# A tree that keeps the layers: the bottom chain includes downwards only, rooms above the chain
# include each other both ways, the exporter's rooms include those below them, a room includes
# its own inner header, and tests include anything.
CLEAN_TREE = {
    "platform/sysinfo.h": [],
    "services/system/sysmem.h": ["platform/sysinfo.h"],
    "services/system/osfile.cpp": ["services/system/osfile.h", "services/system/sysmem.h"],
    "services/system/osfile.h": [],
    "services/shared/fonts.cpp": ["runtime/heap.h", "entitydb/records.h"],
    "runtime/heap.h": ["services/system/sysmem.h"],
    "runtime/journal.cpp": ["runtime/journal_inner.h", "journal.h", "platform/sysinfo.h"],
    "runtime/journal.h": [],
    "runtime/journal_inner.h": [],
    "runtime/journal_test.cpp": ["export/run/exporter.h", "entitydb/handles_inner.h",
                                 "testsupport/files.h"],
    "services/objstore/object.cpp": ["services/objstore/store_internal.h", "runtime/heap.h"],
    "services/objstore/store_internal.h": [],
    "entitydb/records.h": ["services/objstore/objstore.h", "services/kernel/kernel.h"],
    "entitydb/room_links.h": ["entitydb/records.h", "runtime/journal.h"],
    "occurrence/slots.cpp": ["entitydb/room_links.h", "access/access.h"],
    "entitydb/handles_inner.h": [],
    "entitydb/entitydb_test_support.h": ["entitydb/handles_inner.h", "runtime/journal_inner.h"],
    "export/run/exporter.h": ["entitydb/records.h", "runtime/journal.h"],
    "services/kernel/kernel.cpp": ["services/objstore/objstore.h", "runtime/heap.h"],
    "graphics/display/display.h": ["services/kernel/kernel.h", "access/access.h"],
    "occurrence/pending_occurrence.cpp": ["occurrence/occurrence_testing.h"],
    "export/neutral/neutral.h": ["runtime/heap.h"],
    "export/dxf/dxf_writer.cpp": ["export/neutral/neutral.h", "platform/sysinfo.h"],
    "export/params/params.cpp": ["export/neutral/neutral.h", "services/shared/fonts.h"],
    "export/convert/conversion.cpp": ["export/params/params.h", "export/neutral/neutral.h",
                                      "entitydb/records.h"],
    "export/run/process.cpp": ["export/convert/conversion.h", "export/dxf/dxf_writer.h",
                               "export/params/params.h"],
    "export/params/params_test.cpp": ["export/run/exporter.h"],
    "tests/program_run.h": ["runtime/journal_inner.h"],
    "bench/heap_bench.cpp": ["entitydb/entitydb_test_support.h"],
    "startup/startup.cpp": ["startup/startup.h", "occurrence/occurrence.h", "entitydb/init.h"],
    "export/run/driver_steps.cpp": ["startup/startup.h"],
    "export/main.cpp": ["startup/startup.h"],
    "tools/model_builder.cpp": ["startup/startup.h"],
    "occurrence/engine_test.cpp": ["startup/startup.h"],
}

# One offending include each: the file that gets it, the include, and what the check says.
OFFENDING = [
    ("runtime/driver.cpp", "export/run/exporter.h",
     "a file of runtime includes a header of room export/run above the bottom chain"),
    ("platform/console.cpp", "runtime/heap.h",
     "a file of platform includes a header of runtime"),
    ("services/system/osfile.h", "runtime/fileunit.h",
     "a file of services/system includes a header of runtime"),
    ("services/system/sysmem.cpp", "services/shared/fonts.h",
     "a file of services/system includes a header of room services/shared above"),
    ("runtime/heap.cpp", "services/objstore/objstore.h",
     "a file of runtime includes a header of services/objstore"),
    ("services/objstore/object.cpp", "services/kernel/kernel.h",
     "a file of services/objstore includes a header of services/kernel"),
    ("services/kernel/kernel.cpp", "graphics/display/display.h",
     "a file of services/kernel includes a header of room graphics/display above the bottom chain"),
    ("services/objstore/object.cpp", "entitydb/records.h",
     "a file of services/objstore includes a header of entitydb"),
    ("services/kernel/kernel.cpp", "entitydb/records.h",
     "a file of services/kernel includes a header of entitydb"),
    ("entitydb/resolve.cpp", "archive/referenced.h",
     "a file of entitydb includes a header of room archive above the bottom chain"),
    ("entitydb/records.h", "occurrence/occurrence.h",
     "a file of entitydb includes a header of room occurrence above the bottom chain"),
    ("entitydb/journal_use.cpp", "runtime/journal_inner.h",
     "includes an inner header of room runtime"),
    ("export/run/process.cpp", "occurrence/occurrence_testing.h",
     "includes an inner header of room occurrence"),
    ("services/kernel/kernel.cpp", "services/objstore/store_internal.h",
     "includes an inner header of room services/objstore"),
    ("export/convert/conversion.cpp", "export/run/exporter.h",
     "a file of export/convert includes a header of export/run, which is not below it"),
    ("export/params/params.cpp", "export/convert/conversion.h",
     "a file of export/params includes a header of export/convert, which is not below it"),
    ("export/dxf/dxf_writer.cpp", "export/params/params.h",
     "a file of export/dxf includes a header of export/params, which is not below it"),
    ("export/neutral/neutral.h", "export/dxf/dxf_writer.h",
     "a file of export/neutral includes a header of export/dxf, which is not below it"),
    ("export/neutral/neutral.h", "entitydb/records.h",
     "a file of export/neutral includes a header of room entitydb"),
    ("export/dxf/dxf_writer.cpp", "services/shared/fonts.h",
     "a file of export/dxf includes a header of room services/shared"),
    ("services/model_data/archive_models.cpp", "startup/startup.h",
     "a file of services/model_data includes a header of the top room startup"),
    ("export/convert/conversion.cpp", "startup/startup.h",
     "a file of export/convert includes a header of the top room startup"),
    ("entitydb/names.cpp", "testsupport/files.h", "includes a test support header"),
    ("runtime/log.cpp", "entitydb/entitydb_test_support.h", "includes a test support header"),
]


def write_tree(root, tree):
    for path, includes in tree.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a", encoding="utf-8") as source:
            source.write("// fixture\n")
            for include in includes:
                source.write('#include "%s"\n' % include)


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("every include keeps the layers", result.stdout)

    def test_each_offending_include_fails_and_is_printed(self):
        for path, include, message in OFFENDING:
            with self.subTest(path=path, include=include), \
                    tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN_TREE)
                write_tree(root, {path: [include]})
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                offences = [line for line in result.stdout.splitlines() if line.startswith(path)]
                self.assertEqual(len(offences), 1, result.stdout)
                self.assertIn(message, offences[0])
                self.assertIn('#include "%s"' % include, offences[0])
                # The offending include is the file's last line.
                with open(os.path.join(root, path), encoding="utf-8") as source:
                    last_line = len(source.read().splitlines())
                self.assertTrue(offences[0].startswith("%s:%d: " % (path, last_line)),
                                offences[0])


# Lines added to one file of the clean tree, and whether the check lets them pass.
NUMBER_CASES = [
    ("a model class copied into a room", "access/creators.cpp",
     "constexpr std::int32_t POINT_CLASS = 2;", False),
    ("a kernel kind copied under another name", "kernel_if/facets.cpp",
     "static constexpr std::int32_t KIND_FACE = 5004;  // the kernel's face", False),
    ("a subtype in hexadecimal", "occurrence/slots.cpp",
     "inline constexpr std::uint16_t SUBTYPE_EDGE = 0x3;", False),
    ("a class number in its home", "entitydb/entity_classes.h",
     "inline constexpr std::int32_t CLASS_POINT_CODE = 2;", True),
    ("a role bound to the home's name", "access/creators.cpp",
     "constexpr std::int32_t SKIPPED_CLASS = CLASS_VIEW.value;", True),
    ("a count of classes", "access/creators.cpp", "constexpr std::int32_t CLASS_CODES = 256;", True),
    ("a message code", "access/creators.cpp",
     "constexpr std::int32_t ACCESS_BAD_CLASS = 660011;", True),
    ("an allowed local system", "export/front/params.h",
     "constexpr std::int32_t PARAM_KIND_TEXT = 1;", True),
    ("a test's own fixture type", "access/creators_test.cpp",
     "constexpr std::int32_t LISTED_TYPE = 9;", True),
    ("a message code named in a room", "access/creators.h",
     "constexpr message_code ACCESS_BAD_CLASS = 660011;  // the class", False),
    ("a message code in its home", "runtime/message_codes.h",
     "constexpr message_code ACCESS_BAD_CLASS = 660011;", True),
    ("a block bound named after its code", "runtime/message_codes.h",
     "constexpr message_code ACCESS_BAD_CLASS = 660011;\n"
     "constexpr message_code ACCESS_LAST = ACCESS_BAD_CLASS;", True),
    ("a code named twice in its home", "runtime/message_codes.h",
     "constexpr message_code ACCESS_BAD_CLASS = 660011;\n"
     "inline constexpr message_code ACCESS_OUT_OF_RANGE = 660011;", False, "named twice"),
    ("a test's own message code", "access/creators_test.cpp",
     "constexpr message_code RAISED_CODE = 9990001;", True),
]
ALLOWED = "export/front/params.h PARAM_KIND_*\n"


class NumberHomes(unittest.TestCase):
    def test_a_local_number_fails_outside_its_home_and_the_allow_list(self):
        for what, path, line, passes, *expected in NUMBER_CASES:
            with self.subTest(what=what), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN_TREE)
                os.makedirs(os.path.join(root, "scripts"))
                with open(os.path.join(root, "scripts", "local_numbers_allowed.txt"), "w",
                          encoding="utf-8") as allowed:
                    allowed.write(ALLOWED)
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "a", encoding="utf-8") as source:
                    source.write(line + "\n")
                result = run_check(root)
                self.assertEqual(result.returncode, 0 if passes else 1, result.stdout)
                if not passes:
                    self.assertIn("%s:" % path, result.stdout)
                    self.assertIn(expected[0] if expected else "outside its home", result.stdout)


# Rooms of compiled fixture sources: a routine each room defines (None for none), and the routines
# it calls through declarations of its own.
LINKED_ROOMS = {
    "runtime": ("runtime_step", []),
    "services/kernel": ("kernel_entry", ["runtime_step"]),
    "entitydb": ("entity_find", ["kernel_entry", "runtime_step"]),
    "occurrence": ("occurrence_walk", ["runtime_step", "access_walk", "entity_find"]),
    "access": ("access_walk", ["occurrence_walk", "kernel_entry"]),
    "export/neutral": ("neutral_add", []),
    "export/dxf": ("dxf_write", ["neutral_add"]),
    "export/params": ("params_read", []),
    "startup": ("library_start", ["access_walk", "runtime_step"]),
    "export/run": ("run_inputs", ["library_start", "params_read"]),
}
# One upward call each, added to a room of the clean set: the calling room, the routine, and
# where the check says it is defined.
UPWARD_CALLS = [
    ("runtime", "occurrence_walk", "room occurrence above the bottom chain"),
    ("services/kernel", "access_walk", "room access above the bottom chain"),
    ("runtime", "kernel_entry", "defined in services/kernel"),
    ("services/kernel", "entity_find", "defined in entitydb"),
    ("entitydb", "occurrence_walk", "room occurrence above the bottom chain"),
    ("entitydb", "access_walk", "room access above the bottom chain"),
    ("entitydb", "library_start", "the top room startup"),
    ("export/dxf", "params_read", "export/params, which is not below it"),
    ("export/neutral", "occurrence_walk", "room occurrence"),
    ("access", "library_start", "the top room startup"),
]


# The objects compiled so far, by source path and text: the cases share most of their sources.
COMPILED = {}
COMPILED_DIR = tempfile.TemporaryDirectory()


def compile_build(root, build, tree):
    """Writes the sources under root and compiles each into build as CMake lays objects out;
    answers the object of each source."""
    compiler = os.environ.get("CXX") or shutil.which("c++") or "g++"
    objects = {}
    for path, text in tree.items():
        source = os.path.join(root, path)
        os.makedirs(os.path.dirname(source), exist_ok=True)
        with open(source, "w", encoding="utf-8") as out:
            out.write(text)
        folder = os.path.join(build, os.path.dirname(path), "CMakeFiles", "target.dir")
        os.makedirs(folder, exist_ok=True)
        objects[path] = os.path.join(folder, os.path.basename(path) + ".o")
        if (path, text) not in COMPILED:
            COMPILED[(path, text)] = os.path.join(COMPILED_DIR.name, "%d.o" % len(COMPILED))
            subprocess.run([compiler, "-c", source, "-o", COMPILED[(path, text)]], check=True)
        shutil.copyfile(COMPILED[(path, text)], objects[path])
    return objects


def compile_rooms(build, rooms):
    """Compiles each room's fixture source into an object of its own; answers the listing."""
    tree = {}
    for name, (defines, calls) in rooms.items():
        text = "".join("int %s();\n" % call for call in calls)
        if defines:
            text += "int %s() { return 1; }\n" % defines
        text += "int %s_calls() { return 0%s; }\n" % (
            name.replace("/", "_"), "".join(" + %s()" % call for call in calls))
        tree[os.path.join(name, "calls.cpp")] = text
    objects = compile_build(os.path.join(build, "src"), os.path.join(build, "obj"), tree)
    listing = os.path.join(build, "room_objects.txt")
    with open(listing, "w", encoding="utf-8") as out:
        for path, made in objects.items():
            out.write("%s\t%s\n" % (os.path.dirname(path), made))
    return listing


def run_link_check(listing):
    return subprocess.run([sys.executable, CHECK, "--objects", listing], capture_output=True,
                          text=True)


class LinkCheck(unittest.TestCase):
    def test_calls_down_and_between_the_upper_rooms_pass(self):
        with tempfile.TemporaryDirectory() as build:
            result = run_link_check(compile_rooms(build, LINKED_ROOMS))
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("every linked symbol keeps the layers", result.stdout)

    def test_an_upward_call_through_a_local_declaration_fails(self):
        for caller, routine, where in UPWARD_CALLS:
            with self.subTest(caller=caller, routine=routine), \
                    tempfile.TemporaryDirectory() as build:
                rooms = dict(LINKED_ROOMS)
                defines, calls = rooms[caller]
                rooms[caller] = (defines, calls + [routine])
                result = run_link_check(compile_rooms(build, rooms))
                self.assertEqual(result.returncode, 1, result.stdout)
                offences = [line for line in result.stdout.splitlines() if ": a file of" in line]
                self.assertEqual(len(offences), 1, result.stdout)
                self.assertTrue(offences[0].startswith("%s/calls.cpp: a file of %s calls %s()" % (
                    caller, caller, routine)), offences[0])
                self.assertIn(where, offences[0])


# A stand-in and a caller of its routine; each case adds one source that defines a routine too.
STAND_IN_TREE = {
    "graphics/pick/pending_pick.cpp": "int pick_hit(const int* at) { return *at; }\n",
    "curves/graph.cpp": "int pick_hit(const int* at);\nint graph_draw() { int a = 0; "
                        "return pick_hit(&a); }\n",
}
STAND_IN_CASES = [
    ("a test double of the routine", "curves/test_pick_double.cpp",
     "int pick_hit(const int*) { return 1; }\n", "curves/test_pick_double.cpp"),
    ("another room's routine of the name, other parameters", "graphics/display/draw.cpp",
     "int pick_hit(double at) { return at > 0; }\n", "graphics/display/draw.cpp"),
    ("a routine of another name", "curves/test_pick_double.cpp",
     "int pick_hit_count() { return 0; }\n", None),
]


class StandIns(unittest.TestCase):
    def test_a_routine_of_a_stand_in_defined_elsewhere_fails(self):
        for what, path, text, names in STAND_IN_CASES:
            with self.subTest(what=what), tempfile.TemporaryDirectory() as root:
                build = os.path.join(root, "build")
                tree = dict(STAND_IN_TREE)
                tree[path] = text
                compile_build(root, build, tree)
                result = subprocess.run([sys.executable, CHECK, "--stand-ins", build, root],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1 if names else 0, result.stdout)
                if names:
                    self.assertIn("graphics/pick/pending_pick.cpp: the stand-in's pick_hit is "
                                  "defined in %s too" % names, result.stdout)

    def test_a_stand_in_declaring_a_routine_of_its_own_fails(self):
        cases = [("void pick_hit(int*,\n              int);\n", False),
                 ('extern "C" int pick_raw(void (*done)(int));\n', False),
                 ("namespace {\nint helper(int);\n}  // namespace\n", True),
                 ("using hook = void (*)(int);\nint level = 0;\n", True)]
        for text, passes in cases:
            with self.subTest(text=text), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN_TREE)
                full = os.path.join(root, "graphics/pick/pending_pick.cpp")
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as source:
                    source.write('// fixture\n#include "graphics/pick/pick.h"\n' + text)
                result = run_check(root)
                self.assertEqual(result.returncode, 0 if passes else 1, result.stdout)
                if not passes:
                    self.assertIn("graphics/pick/pending_pick.cpp:3: a stand-in declares its own",
                                  result.stdout)


if __name__ == "__main__":
    unittest.main()
