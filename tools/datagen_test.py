#!/usr/bin/env python3
"""The data generator refuses a number that the field it goes to cannot hold, naming the source
line it came from, and writes nothing then; the sources of the program pass.

    datagen_test.py <data generator> <directory of the sources>"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

GENERATOR, SOURCES = sys.argv[1], sys.argv[2]
NAMES = ["params.txt", "catalogue.txt", "chartable.txt"]

# One changed line each: the source file, the line as it stands, the line put in its place, and
# what the refusal says.
CASES = [
    ("params.txt", "    max 255\n", "    max 4294967296\n", "lies outside -2147483648 to 2147483647"),
    ("params.txt", "    max 255\n", "    max 99999999999999999999\n", "lies outside"),
    ("catalogue.txt", "message 100 0x4000\n", "message 2147483648 0x4000\n",
     "lies outside 0 to 2147483647"),
    ("catalogue.txt", "message 100 0x4000\n", "message 100 0x100000000\n",
     "lies outside 0 to 4294967295"),
    ("catalogue.txt", "message 100 0x4000\n", "message 100 lots\n", "is not a whole number"),
    ("chartable.txt", "entry STANDARD 1 10 6 2 2 1.0 0.2\n",
     "entry STANDARD 1 70000 6 2 2 1.0 0.2\n", "not 70000"),
    ("chartable.txt", "entry STANDARD 1 10 6 2 2 1.0 0.2\n",
     "entry STANDARD 1 10 -32769 2 2 1.0 0.2\n", "not -32769"),
    ("chartable.txt", "entry STANDARD 1 10 6 2 2 1.0 0.2\n",
     "entry STANDARD 1 10 6 2 65536 1.0 0.2\n", "not 65536"),
]


class DataGenerator(unittest.TestCase):
    def run_generator(self, directory, changed=None):
        for name in NAMES:
            with open(os.path.join(SOURCES, name), encoding="utf-8") as source:
                text = source.read()
            if changed and changed[0] == name:
                self.assertIn(changed[1], text, "the source no longer holds the line to change")
                text = text.replace(changed[1], changed[2], 1)
            with open(os.path.join(directory, name), "w", encoding="utf-8") as copy:
                copy.write(text)
        outputs = [os.path.join(directory, "out.def"), os.path.join(directory, "out.chr")]
        done = subprocess.run([GENERATOR] + [os.path.join(directory, n) for n in NAMES] + outputs,
                              capture_output=True, text=True, check=False)
        return done, [os.path.exists(o) for o in outputs]

    def test_the_sources_pass(self):
        with tempfile.TemporaryDirectory() as directory:
            done, written = self.run_generator(directory)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(written, [True, True])

    def test_out_of_range_numbers_are_refused_with_their_line(self):
        for name, line, replacement, says in CASES:
            with self.subTest(replacement=replacement.strip()):
                with open(os.path.join(SOURCES, name), encoding="utf-8") as source:
                    number = source.read().split(line)[0].count("\n") + 1
                with tempfile.TemporaryDirectory() as directory:
                    done, written = self.run_generator(directory, (name, line, replacement))
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertRegex(done.stderr,
                                     re.escape(f"{name}:{number}: ") + ".*" + re.escape(says))
                    self.assertEqual(written, [False, False])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
