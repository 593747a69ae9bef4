#!/usr/bin/env python3
"""The batch check on a small fixture room: sources whose file-local names are distinct pass;
each pair of files that meets in one unit fails the check, which names the pair or prints the
compiler's error. A file compiled with flags of its own (a stand-in) is left out, as the batched
build leaves it out, and the batch units of a configured build stand for the files they include."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_unity")
COMPILER = os.environ.get("CXX", "c++")

# Two sources that meet nowhere: each keeps its helpers in an anonymous namespace or `static`,
# under names of its own, and both define routines of the room's header.
CLEAN = {
    "room/first.cpp": "namespace {\nint first_helper(int value) { return value + 1; }\n}  // namespace\n"
                      "int room_first(int value) { return first_helper(value); }\n",
    "room/second.cpp": "static int second_helper(int value) { return value * 2; }\n"
                       "int room_second(int value) { return second_helper(value); }\n",
}

# One file added to the clean room each, and what the check prints about it.
MEETING = [
    # The same helper in both: a redefinition in one unit.
    ("room/third.cpp",
     "static int second_helper(int value) { return value * 3; }\n"
     "int room_third(int value) { return second_helper(value); }\n",
     "redefinition"),
    # A helper of another file's name with other parameters: no error, a silent overload.
    ("room/third.cpp",
     "namespace {\nint first_helper(const char* text) { return text[0]; }\n}  // namespace\n"
     "int room_third(const char* text) { return first_helper(text); }\n",
     "file-local routine first_helper is defined in first.cpp, third.cpp"),
    # A type of an anonymous namespace that another file declares as well.
    ("room/third.cpp",
     "namespace {\nstruct State { int count = 0; };\nState state;\n}  // namespace\n"
     "int room_third() { return state.count; }\n",
     None),
]
STATE_OF_FIRST = ("namespace {\nstruct State { double total = 0; };\n}  // namespace\n"
                  "double room_total() { State s; return s.total; }\n")


class CheckUnityTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.build = os.path.join(self.root, "build")
        os.makedirs(self.build)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, files):
        for name, text in files.items():
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)

    def listing(self, sources, batched=(), alone=()):
        """compile_commands.json of room `room`: plain sources, one batch unit, stand-ins."""
        entries = []

        def entry(path, extra=""):
            output = f"room/CMakeFiles/room_room.dir/{os.path.basename(path)}.o"
            entries.append({"directory": self.build, "file": path,
                            "command": f"{COMPILER} -std=c++20 -Wall{extra} -o {output} -c {path}"})
        for name in sources:
            entry(os.path.join(self.root, name))
        if batched:
            unit = os.path.join(self.build, "room/CMakeFiles/room_room.dir/Unity/unity_0_cxx.cxx")
            os.makedirs(os.path.dirname(unit))
            with open(unit, "w", encoding="utf-8") as out:
                out.write("".join(f'#include "{os.path.join(self.root, name)}"\n'
                                  for name in batched))
            entries.append({"directory": self.build, "file": unit,
                            "command": f"{COMPILER} -std=c++20 -Wall -o "
                                       f"room/CMakeFiles/room_room.dir/Unity/unity_0_cxx.cxx.o "
                                       f"-c {unit}"})
        for name in alone:
            entry(os.path.join(self.root, name), " -Wmissing-declarations")
        with open(os.path.join(self.build, "compile_commands.json"), "w", encoding="utf-8") as out:
            json.dump(entries, out)

    def run_check(self, *extra):
        return subprocess.run([sys.executable, CHECK, self.build, *extra], capture_output=True,
                              text=True, check=False)

    def test_distinct_names_pass(self):
        self.write(CLEAN)
        self.listing(CLEAN)
        run = self.run_check()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_each_meeting_fails_with_its_report(self):
        for name, text, expected in MEETING:
            with self.subTest(text=text):
                files = dict(CLEAN, **{name: text})
                if expected is None:
                    files["room/first.cpp"] = STATE_OF_FIRST
                    expected = "redefinition of"
                self.write(files)
                self.listing(files)
                run = self.run_check()
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn("== room room", run.stdout)
                self.assertIn(expected, run.stdout)

    def test_names_only_finds_the_overload_without_compiling(self):
        name, text, expected = MEETING[1]
        files = dict(CLEAN, **{name: text})
        self.write(files)
        self.listing(files)
        run = self.run_check("--names-only")
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn(expected, run.stdout)
        self.assertNotIn("error", run.stdout)

    def test_batch_units_stand_for_their_files_and_stand_ins_stay_out(self):
        # The stand-in repeats a helper of a batched file; the build compiles it alone.
        files = dict(CLEAN, **{"room/pending_room.cpp": CLEAN["room/second.cpp"]})
        self.write(files)
        self.listing([], batched=list(CLEAN), alone=["room/pending_room.cpp"])
        run = self.run_check()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        # A batched file that meets another is found through the unit.
        files["room/third.cpp"] = MEETING[0][1]
        self.write(files)
        shutil.rmtree(os.path.join(self.build, "room"))
        self.listing([], batched=list(CLEAN) + ["room/third.cpp"], alone=["room/pending_room.cpp"])
        run = self.run_check()
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("redefinition", run.stdout)


if __name__ == "__main__":
    unittest.main()
