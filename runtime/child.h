// Child programs and device files. The file layer starts other programs with an argument list
// built from texts and key-value pairs, waits for them or polls them, and exchanges short texts
// with them through files named after a process id; its main use is the device file, a unit of a
// device mode whose data passes a conversion between machine formats by a conversion program.
//
// Child programs are started from an argument vector, never through a shell, so no text of a
// caller (a file name, a value) can change what runs; each slot of the argument list is one
// argument of the program. The message and result files lie in a private directory (made with
// mkdtemp, mode 0700, by the first program of a family and handed to its children in the
// environment variable MDDXF_CHILD_FILES), so that no other user can put a file or a link there.
//
// Every routine takes its arguments by address (by_address_convention, counted.h) and leaves a
// file-layer status (fileunit.h) in its last out-argument.
//
// Environment:
//   MDDXF_PROGRAMS         directory of the programs of path kind 1 (else /usr/local/bin)
//   MDDXF_TOOLS            directory of the programs of path kind 2 (else /usr/libexec)
//   MDDXF_CHILD_PROGRAM    program of path kind 5 when none is named (else this program)
//   MDDXF_START_DIR        directory in which kinds 1 and 2 look up a detached program (else .)
//   MDDXF_DEVICE_FORMAT    machine format of device files read and written (at open)
//   MDDXF_DEVICE_FORMAT_OUT machine format device files are converted to at close
//   MDDXF_CHILD_FILES      the private directory of message and result files
#pragma once

#include <cstdint>

#include "runtime/counted.h"

// Statuses besides the file layer's own.
constexpr std::int32_t CHILD_CONVERSION_FAILED = -96;  // the conversion program failed
constexpr std::int32_t CHILD_UNKNOWN = -178;           // no such child program
constexpr std::int32_t CHILD_RESULT_FAILED = -179;     // result file not opened or not read
constexpr std::int32_t CHILD_MESSAGE_FAILED = -180;    // message file not written
constexpr std::int32_t CHILD_RUNNING = -181;           // the child program is still running
constexpr std::int32_t CHILD_NO_DEVICE_CODE = -182;    // a device mode without a code at close

constexpr std::int32_t CHILD_ARG_SLOTS = 128;  // slot 0 the program's path
constexpr std::int32_t CHILD_ARG_SIZE = 132;   // characters of a slot

// Run modes: 100 x start style + path kind. Style 0 waits for the program, 1 starts it detached
// (in a session of its own, not waited for beyond its start), 2 starts it without waiting.
constexpr std::int32_t CHILD_STYLE_WAIT = 0;
constexpr std::int32_t CHILD_STYLE_DETACHED = 1;
constexpr std::int32_t CHILD_STYLE_NO_WAIT = 2;
// Path kinds: 1 and 2 look the program up in a directory of programs; 3 the name as it stands
// (looked up on PATH when it holds no slash); 4 the name in the current directory; 5 the name as
// it stands, or MDDXF_CHILD_PROGRAM, or this program itself.

// ---- The argument list of the next child program
// --------------------------------------------------
void child_args_reset(std::int32_t* status);
// Adds one argument: the text as it stands as the first argument or for kind 1, "-" and the text
// for other kinds. -121 when the text's length + 2 exceeds 132 (or the list is full); else the
// new next index.
[[nodiscard]] std::int32_t child_args_add(const std::int32_t* kind, const counted_string* text,
                                          std::int32_t* status);
// Adds "-key=value", or "-key" for an empty value; -121 when the key's length + the value's
// length + 3 exceeds 132.
void child_args_add_pair(const counted_string* key, const counted_string* value,
                         std::int32_t* status);

// ---- Running and waiting
// -------------------------------------------------------------------------- Builds the program's
// path into slot 0, flushes every open stream and starts the program with the argument list; the
// argument is the directory of a detached look-up. Style 2 answers exit 0 at once; the others wait
// (a detached start for the program to have started). -121 for a bad run mode or a name above 132
// characters; a failed start answers the system's error as the file layer maps it. The exit is the
// program's exit status (128 + the signal number when a signal ended it).
void child_run(const std::int32_t* run_mode, const counted_string* program,
               const counted_string* argument, std::int32_t* process_id, std::int32_t* exit_out,
               std::int32_t* status);
void child_path(const std::int32_t* run_mode, const counted_string* program,
                const counted_string* directory, counted_string* path, std::int32_t* status);
// A positive id waits for that child program (-178 when unknown); 0 waits for every running one
// in turn and stops at the first failure; a negative id gives -178.
void child_wait(const std::int32_t* process_id, std::int32_t* exit_out, std::int32_t* status);
// Like child_wait without waiting: the status is the number of child programs still running.
void child_poll(const std::int32_t* process_id, std::int32_t* status);
// Takes a finished child program off the list; -181 for a running one; an unknown id: 0.
void child_forget(const std::int32_t* process_id, std::int32_t* status);
void child_refused(const void* ignored, std::int32_t* status);  // -181

// ---- Messages between programs ----------------------------------------------------------------
// Writes the text to this program's message file (named after its process id); -180 when the
// write failed, else 0 or the open's failure.
void child_message_write(const counted_string* text, std::int32_t* status);
// The message file of a child program on the list, at most text->length characters of it (as
// file_unit_read_counted_max reads): waits for the program first (and answers 0 without a text
// while it still runs); a missing file gives 0 and an empty text, another failure -179; the
// file is removed once read. -178 for an unknown id.
void child_result_read(const std::int32_t* process_id, counted_string* text, std::int32_t* status);
// Runs the account lookup of the system with the text and answers 0 when the first word it
// prints begins with the text (an account of that name exists), 1 otherwise or when the lookup
// cannot run.
void child_command_matches(const counted_string* text, std::int32_t* status);
// Makes the file of that name (touch) through a child program, then answers whether it exists
// (file_op_1500: 0, or 1 when it does not).
void child_command_run(const counted_string* name, std::int32_t* status);
void process_id_get(std::int32_t* id, std::int32_t* status);

// ---- Device files (called by the file units)
// ------------------------------------------------------- Opens a device file (mode modulo 1000 one
// of 21, 26, 86, 95, 97; access below 100). True when the open was taken over here: *status is then
// the unit number or the failure. False: the caller opens the file as an ordinary unit.
bool device_file_open(const counted_string* name, std::int32_t access, std::int32_t mode,
                      std::int32_t* status);
// Closes a unit that is a device file (dispose below 100): stores -1 in *unit and the status in
// *status, and returns true. False when the unit is no device file.
bool device_file_close(std::int32_t* unit, std::int32_t dispose, std::int32_t* status);
// Forgets the device record of a unit that is released without the device-file rules (its number
// may serve an ordinary file next).
void device_file_forget(std::int32_t unit);
