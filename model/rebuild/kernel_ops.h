// The kernel operation of a reference record by its kind: the record's inputs read through its
// kind's unpack routine, the values of its parameter items read, the record-kind operation of
// the shared model services run, and its answer told as a message code of the model facility.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The value above which a kind-130 operation of sub-kind 1 works in mode 2, at or below it in
// mode 1, whatever mode its record asks.
constexpr double op130_limit = 1.0;
// The name of the paged scratch unit that carries a kind-130 record's pairs to its operation.
constexpr const char* KERNEL_OP_130_UNIT = "RFPAIR";

// *status 0, a translated answer of the operation, or KERNEL_OP_UNKNOWN_RECORD; the body the
// operation made goes to *target. An operation that ran out of memory is reported with the heap's
// code (MEM_NO_MEMORY), which unwinds: the kind's scratch unit and arrays are released first.
void kernel_op_by_kind(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_110(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_130(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_140(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_150(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_160(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_170(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_180(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_190(persistent_object* record, kernel_tag* target, std::int32_t* status);
void kernel_op_200(persistent_object* record, kernel_tag* target, std::int32_t* status);

// The message code of an operation's answer (0 for 0) by the answer tables; table is the kind,
// or 131 and 132 for kind 130's modes 1 and 2.
message_code kernel_op_answer_code(std::int32_t table, std::int32_t answer);
