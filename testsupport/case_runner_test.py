#!/usr/bin/env python3
"""The case runner: each case of a fixture executable run through the case client ends the client
as the case's process ended (its exit code, its signal, the sanitizers' leak report), a client
stopped while its case hangs takes the case's process with it, and cases start from a fresh
state. Each case is run through the case server and again with MDDXF_CASE_RUNNER=direct.

Usage: case_runner_test.py CLIENT FIXTURE SANITIZED   (SANITIZED: 1 when leaks are reported)"""
import os
import signal
import subprocess
import sys
import time
import unittest

CLIENT, FIXTURE, SANITIZED = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
RUNNERS = {"server": {}, "direct": {"MDDXF_CASE_RUNNER": "direct"}}


def ended(pid):
    """True when the process has ended (gone, or waiting for its parent to reap it)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def run_case(name, runner, stdin_text=""):
    environment = dict(os.environ, **RUNNERS[runner])
    return subprocess.run([CLIENT, FIXTURE, "--gtest_filter=CaseRunnerFixture." + name],
                          input=stdin_text, capture_output=True, text=True, env=environment,
                          timeout=120)


class CaseRunner(unittest.TestCase):
    def test_cases_end_the_client_as_their_processes_ended(self):
        # (case, the client's return code: negative for a signal, None for any failure)
        rows = [
            ("StartsFresh", 0),
            ("StartsFreshToo", 0),
            ("Fails", 1),
            ("IsKilled", -signal.SIGKILL),
            ("ExitsWithItsCode", 7),
            ("DeathTestsFork", 0),
        ]
        if SANITIZED:
            rows.append(("Leaks", None))
        for runner in RUNNERS:
            for case, code in rows:
                with self.subTest(runner=runner, case=case):
                    run = run_case(case, runner)
                    if code is None:
                        self.assertNotEqual(run.returncode, 0, run.stdout + run.stderr)
                        self.assertIn("LeakSanitizer", run.stderr)
                    else:
                        self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                    self.assertIn("CaseRunnerFixture." + case, run.stdout)

    def test_the_case_reads_the_clients_standard_input(self):
        for runner in RUNNERS:
            with self.subTest(runner=runner):
                run = run_case("ReadsItsStandardInput", runner, stdin_text="given\n")
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_a_stopped_client_ends_its_hanging_case(self):
        for runner in RUNNERS:
            with self.subTest(runner=runner):
                environment = dict(os.environ, **RUNNERS[runner])
                client = subprocess.Popen(
                    [CLIENT, FIXTURE, "--gtest_filter=CaseRunnerFixture.Hangs"],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                    env=environment)
                line = ""
                while "hanging process" not in line:
                    line = client.stdout.readline()
                    self.assertTrue(line, "the case ended before it hung")
                hanging = int(line.split()[-1])
                client.kill()  # as ctest does at a case's time limit
                client.wait()
                deadline = time.monotonic() + 30
                while not ended(hanging) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertTrue(ended(hanging), "the case outlived its client")
                client.stdout.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
