// Where the leak check of a test process starts its search for blocks still in use.
#pragma once

namespace testsupport {

// The leak checker's options for a test process: the whole-segment search of the variables off,
// since leak_roots_setup gives the check a copy of them instead.
const char* leak_check_options();

// Lists the variables of every loaded image and registers the exit handler that copies them for
// the check. Runs from the test program's pre-initialisation (test_main.cpp): after the sanitizer's
// start, before any library's constructor. Does nothing in a build without the leak checker.
void leak_roots_setup(int argc, char** argv, char** environment);

// Takes the copy of the variables now. The case server does so before it forks the cases: a
// case's process then writes only the pages of the copy whose variables it changed.
void leak_roots_refresh();

// Runs the leak check now, as the end of the process would, and answers its result (0: no leak).
// The variables are read as they are at this call. Answers 0 in a build without the leak checker.
int leak_check_now();

}  // namespace testsupport
