// The kernel operation by record kind (kernel_ops.h): the inputs of a reference record through
// its unpack routine (reference_records.h), the operation of services/shared/record_kind_ops.h,
// and the answer tables.
#include "model/rebuild/kernel_ops.h"

#include <array>

#include "access/access.h"
#include "model/features/node_values.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/reference_records.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/message_codes.h"
#include "runtime/paged.h"
#include "services/shared/record_kind_ops.h"

namespace {

// The answers 1 to 10 of the tables, then the code of any other answer.
using AnswerRow = std::array<message_code, 11>;
// Answers 8 and 9 share 670928 with the last entry, so they read the same as an answer outside 1
// to 10. The rows can't be merged: 670941 stands for answer 3 here but for answer 1 in the row of
// kind 170.
constexpr AnswerRow answers_110 = {670936, 670937, 670941, 670944, 670945, 670946,
                                   670947, 670928, 670928, 670948, 670928};
// Just the first three answers have codes of their own; 4 to 10 repeat the last entry, which keeps
// the row at its full eleven entries.
constexpr AnswerRow answers_130_mode_1 = {670944, 670941, 670942, 670929, 670929, 670929,
                                          670929, 670929, 670929, 670929, 670929};
constexpr AnswerRow answers_130_mode_2 = {670949, 670952, 670953, 670954, 670947, 670941,
                                          670938, 670929, 670929, 670929, 670929};
constexpr AnswerRow answers_150 = {670950, 670952, 670955, 670941, 670947, 670939,
                                   670940, 670930, 670930, 670930, 670930};
// The one row in which each of the answers 1 to 10 has a code different from the last entry.
constexpr AnswerRow answers_160 = {670951, 670952, 670956, 670943, 670957, 670958,
                                   670959, 670960, 670947, 671047, 670931};
constexpr AnswerRow answers_170 = {670941, 670961, 670947, 670938, 670932, 670932,
                                   670932, 670932, 670932, 670932, 670932};
// The tables of kind 130's two modes.
constexpr std::int32_t TABLE_130_MODE_1 = 131;
// These two numbers go through the same switch as the REFERENCE_OP kinds in kernel_op_answer_code,
// so they must differ from each kind listed there.
constexpr std::int32_t TABLE_130_MODE_2 = 132;

// Answers count from 1 and the row from 0: with answers_110, answer 3 reads row[2], 670941, while
// 12 or -3 reads row[10], 670928. An answer of 0 would also read row[10], so kernel_op_answer_code
// returns for success before it gets here.
message_code answer_from_row(const AnswerRow& row, std::int32_t answer) {
    if (answer >= 1 && answer <= 10) return row[static_cast<std::size_t>(answer - 1)];
    return row[10];
}

// The value of a parameter item (a value object or a parameter node); a word that names no
// object counts as 0.
double item_value(std::uint32_t word) {
    persistent_object* item = object_at_checked(word);
    if (item == nullptr) return 0.0;
    double value = 0.0;
    std::int32_t status = 0;
    parameter_value_get(item, &value, &status);
    return value;
}

// Reads the kernel tag from the entity's first data word. Entity 0 means none and gives tag 0
// without a lookup.
kernel_tag entity_kernel(std::int32_t entity) {
    if (entity == 0) return 0;
    const entity_tag tag = static_cast<entity_tag>(entity);
    std::int32_t word = 0;
    entity_first_data_word_v(&tag, &word);
    return word;
}

// Keeps order and length: an entity of 0 still takes its place as tag 0, so tags[k] belongs to
// entities[k].
std::vector<kernel_tag> entities_kernel(const std::vector<std::int32_t>& entities) {
    std::vector<kernel_tag> tags;
    for (const std::int32_t entity : entities) tags.push_back(entity_kernel(entity));
    return tags;
}

// The kernel entity an owner link names (its target of the index).
kernel_tag owner_target(persistent_object* owner, std::int32_t index) {
    std::int32_t target = 0;
    link_target_by_index(&index, &owner, &target);
    return target;
}

// Looks at the first owner only, whatever the number of owners; a record without owners gives tag
// 0, which callers pass on as it is.
kernel_tag first_owner_target(const reference_record_contents& in, std::int32_t index = 0) {
    return in.owners.empty() ? 0 : owner_target(in.owners.front(), index);
}

// Answer -1: the operation ran out of memory, which the heap's code reports (it unwinds).
void out_of_memory_check(std::int32_t answer, const persistent_object* record) {
    // Since the report unwinds, nothing after this call runs on answer -1. A caller must therefore
    // have released its raw buffers and closed its paged file before calling; vectors free
    // themselves.
    if (answer != FEATURE_OP_OUT_OF_MEMORY) return;
    report_error_code(__FILE__, __LINE__, MEM_NO_MEMORY,
                      "the operation of reference record %u ran out of memory", object_id(record));
}

std::int32_t record_op(const persistent_object* record) {
    return static_cast<std::int32_t>(object_word(record, REFERENCE_RECORD_OP));
}

}  // namespace

// Turns an operation's answer into a message code, with 0 staying 0 for any table, even an unknown
// one. Kinds with a row get a code per answer; 140, 180, 190 and 200 have one code for any
// failure, 140 and 190 sharing theirs. Kind 130 is looked up by the table number of the mode that
// ran, not by its kind.
message_code kernel_op_answer_code(std::int32_t table, std::int32_t answer) {
    if (answer == 0) return 0;
    switch (table) {
        case REFERENCE_OP_110:
            return answer_from_row(answers_110, answer);
        case TABLE_130_MODE_1:
            return answer_from_row(answers_130_mode_1, answer);
        case TABLE_130_MODE_2:
            return answer_from_row(answers_130_mode_2, answer);
        case REFERENCE_OP_150:
            return answer_from_row(answers_150, answer);
        case REFERENCE_OP_160:
            return answer_from_row(answers_160, answer);
        case REFERENCE_OP_170:
            return answer_from_row(answers_170, answer);
        case REFERENCE_OP_140:
        case REFERENCE_OP_190:
            return KERNEL_OP_VALUE_PAIR_FAILED;
        case REFERENCE_OP_180:
            return KERNEL_OP_180_FAILED;
        case REFERENCE_OP_200:
            return KERNEL_OP_200_FAILED;
        default:
            return KERNEL_OP_UNKNOWN_RECORD;
    }
}

namespace {

// Picks the handler by the record's op word; the handler sets *status and may replace *target. A
// null record is switched on as 0, so its op word is never read.
void kernel_op_dispatch(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    switch (record == nullptr ? 0 : record_op(record)) {
        case REFERENCE_OP_110:
            return kernel_op_110(record, target, status);
        case REFERENCE_OP_130:
            return kernel_op_130(record, target, status);
        case REFERENCE_OP_140:
            return kernel_op_140(record, target, status);
        case REFERENCE_OP_150:
            return kernel_op_150(record, target, status);
        case REFERENCE_OP_160:
            return kernel_op_160(record, target, status);
        case REFERENCE_OP_170:
            return kernel_op_170(record, target, status);
        case REFERENCE_OP_180:
            return kernel_op_180(record, target, status);
        case REFERENCE_OP_190:
            return kernel_op_190(record, target, status);
        case REFERENCE_OP_200:
            return kernel_op_200(record, target, status);
        default:
            *status = KERNEL_OP_UNKNOWN_RECORD;
            return;
    }
}

}  // namespace

// The body an operation copies keeps the attributes of the entities it was copied from: the
// links of the nodes that made them are released, so that the new node links its own faces.
void kernel_op_by_kind(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    *status = 0;
    // The tag is kept to tell a new body from one changed in place. If the operation leaves
    // *target as it was, the attributes belong to the same body and must stay.
    const kernel_tag before = *target;
    kernel_op_dispatch(record, target, status);
    if (*target == 0 || *target == before) return;
    node_table_attributes_release(*target);
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    // The face array is handed over to this function and freed after the loop. If the faces can't
    // be listed, the links on them are left alone and *status still holds the operation's own
    // result.
    if (kernel_entity_items_b(*target, &count, &faces) != 0) return;
    for (std::int32_t k = 0; k < count; ++k) node_link_attribute_drop(faces[k]);
    mem_free(faces);
}

void kernel_op_110(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_110(record, &in);
    // The two entity arrays, sized from the record's counts; freed before any report.
    const auto n = static_cast<std::int32_t>(in.list_a.size());
    const auto m = static_cast<std::int32_t>(in.list_b.size());
    auto* first =
        static_cast<kernel_tag*>(mem_alloc(n * static_cast<std::int32_t>(sizeof(kernel_tag))));
    auto* second =
        static_cast<kernel_tag*>(mem_alloc(m * static_cast<std::int32_t>(sizeof(kernel_tag))));
    feature_op_inputs inputs;
    for (std::int32_t k = 0; k < n; ++k)
        first[k] = entity_kernel(in.list_a[static_cast<std::size_t>(k)]);
    for (std::int32_t k = 0; k < m; ++k)
        second[k] = entity_kernel(in.list_b[static_cast<std::size_t>(k)]);
    inputs.first.assign(first, first + n);
    inputs.second.assign(second, second + m);
    // Values 0, 1 and 2 come from words 6, 7 and 8, each naming a parameter item rather than
    // holding a number.
    for (std::int32_t k = 0; k < 3; ++k) inputs.values[k] = item_value(in.words[6 + k]);
    inputs.modes[0] = static_cast<std::int32_t>(in.words[REFERENCE_MODE]);
    std::int32_t answer = 0;
    feature_op_110(&inputs, target, &answer);
    // The vectors in inputs hold their own copies of the tags, but the raw arrays would be lost if
    // the check below unwound, so they go first.
    mem_free(first);
    mem_free(second);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(REFERENCE_OP_110, answer);
}

void kernel_op_130(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    // The counts match the records written below: two integers each, an entity's tag and its
    // value, and no doubles, hence the null last argument.
    const std::int32_t header_ints = 2, header_doubles = 0;
    std::int32_t unit = 0;
    paged_file_open(KERNEL_OP_130_UNIT, &header_ints, &header_doubles, &unit);
    // The pairs are read straight from the record's two blocks. The count is the smaller of the
    // two lengths, so with 5 entities and 3 values three pairs are made and no read runs past the
    // shorter block.
    const reference_record_contents lists = [&] {
        reference_record_contents pairs;
        pairs.list_a = {};
        const persistent_object* a = object_ref(record, REFERENCE_LIST_A);
        const persistent_object* b = object_ref(record, REFERENCE_LIST_A_VALUES);
        const std::int32_t count = std::min(value_block_count(a), value_block_count(b));
        for (std::int32_t k = 0; k < count; ++k) {
            pairs.list_a.push_back(static_cast<std::int32_t>(value_block_elements(a)[k]));
            pairs.list_a_values.push_back(static_cast<std::int32_t>(value_block_elements(b)[k]));
        }
        return pairs;
    }();
    const auto count = static_cast<std::int32_t>(lists.list_a.size());
    // Paged records are numbered from 1 and the vectors from 0, hence the k - 1. The pairs must be
    // written before the operation is called, as it gets them through the unit and the count
    // alone.
    for (std::int32_t k = 1; k <= count; ++k) {
        const std::int32_t pair[2] = {entity_kernel(lists.list_a[static_cast<std::size_t>(k - 1)]),
                                      lists.list_a_values[static_cast<std::size_t>(k - 1)]};
        paged_file_write_record(&unit, &k, pair, nullptr);
    }
    reference_record_contents in;
    reference_record_unpack_130(record, &in);
    std::int32_t mode = static_cast<std::int32_t>(in.words[REFERENCE_MODE]);
    const std::int32_t sub_kind = static_cast<std::int32_t>(in.words[REFERENCE_SUB_MODE]);
    feature_op_inputs inputs;
    const double v = item_value(in.words[6]);
    // For sub-kind 1 the value overrides the stored mode: above op130_limit mode 2 runs, at or
    // below it mode 1. A value equal to the limit thus turns mode 2 into mode 1. Modes other than
    // 1 and 2 are not touched.
    if (sub_kind == 1) {
        if (mode == 2 && !(v > op130_limit))
            mode = 1;
        else if (mode == 1 && v > op130_limit)
            mode = 2;
    }
    // The mode 2 table is the default, so it also translates the answer given below when the mode
    // is neither 1 nor 2; only mode 1 switches to its own table.
    std::int32_t answer = 0, table = TABLE_130_MODE_2;
    if (mode == 1) {
        inputs.values[0] = v;
        feature_op_130a(unit, count, &inputs, target, &answer);
        table = TABLE_130_MODE_1;
    } else if (mode == 2) {
        // Position in values and word number differ: values[1] is word 7, but values[2] is word 11
        // and values[7] is word 16. Changing the order here changes which input the operation
        // sees.
        const std::int32_t items[8] = {6, 7, 11, 12, 13, 14, 15, 16};
        for (std::int32_t k = 0; k < 8; ++k) inputs.values[k] = item_value(in.words[items[k]]);
        // Sub-kind 5 alone adds one entity and a number that goes with it; for the others
        // inputs.first stays empty and the entities travel only in the paged file.
        if (sub_kind == 5) {
            inputs.first.push_back(
                entity_kernel(static_cast<std::int32_t>(object_word(record, REFERENCE_ENTITY))));
            inputs.modes[0] =
                static_cast<std::int32_t>(object_word(record, REFERENCE_ENTITY_VALUE));
        }
        feature_op_130b(unit, count, &inputs, target, &answer);
    } else {
        answer = FEATURE_OP_NO_ENTITY;
    }
    // Closed before the memory check, which would otherwise unwind with the unit still open.
    paged_file_close(&unit);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(table, answer);
}

void kernel_op_140(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_140(record, &in);
    std::int32_t answer = 0;
    // Kinds 140, 180 and 190 share this operation and differ in the leading two arguments: 1 and 0
    // here, 0 and 0 for 180, and the record's own words for 190.
    feature_op_value_pair(1, 0, first_owner_target(in), item_value(in.words[6]),
                          item_value(in.words[7]), target, &answer);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(REFERENCE_OP_140, answer);
}

void kernel_op_150(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_150(record, &in);
    feature_op_inputs inputs;
    inputs.first = entities_kernel(in.list_a);
    inputs.second = entities_kernel(in.list_b);
    // The order is fixed: the list, then the entity, the third, the second, and last the owner's
    // target. Words of 0 are skipped rather than sent as tag 0, so with a list of two and only the
    // third entity set, that one lands at first[2].
    for (const std::int32_t word :
         {REFERENCE_ENTITY, REFERENCE_THIRD_ENTITY, REFERENCE_SECOND_ENTITY})
        if (in.words[word] != 0)
            inputs.first.push_back(entity_kernel(static_cast<std::int32_t>(in.words[word])));
    if (!in.owners.empty()) inputs.first.push_back(first_owner_target(in));
    const std::int32_t items[8] = {6, 7, 11, 12, 13, 14, 15, 16};
    for (std::int32_t k = 0; k < 8; ++k) inputs.values[k] = item_value(in.words[items[k]]);
    // The four modes are consecutive words starting at REFERENCE_MODE.
    for (std::int32_t k = 0; k < 4; ++k)
        inputs.modes[k] = static_cast<std::int32_t>(in.words[REFERENCE_MODE + k]);
    std::int32_t answer = 0;
    feature_op_150(&inputs, target, &answer);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(REFERENCE_OP_150, answer);
}

void kernel_op_160(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_160(record, &in);
    feature_op_inputs inputs;
    inputs.first = entities_kernel(in.list_a);
    if (in.words[REFERENCE_ENTITY] != 0)
        inputs.first.push_back(
            entity_kernel(static_cast<std::int32_t>(in.words[REFERENCE_ENTITY])));
    // Unlike the kinds that take just the first owner, this one passes the target at index 0 of
    // each owner, in owner order.
    for (persistent_object* owner : in.owners) inputs.second.push_back(owner_target(owner, 0));
    // Words 9 and 10 come before 6 and 7, so values[0] is word 9 and values[2] is word 6.
    const std::int32_t items[4] = {9, 10, 6, 7};
    for (std::int32_t k = 0; k < 4; ++k) inputs.values[k] = item_value(in.words[items[k]]);
    inputs.modes[0] = static_cast<std::int32_t>(in.words[REFERENCE_MODE]);
    inputs.modes[1] = static_cast<std::int32_t>(in.words[REFERENCE_SUB_MODE]);
    // changed starts at 0, so the hook below runs only if the operation reports a change, succeeds
    // and the record asks for it.
    std::int32_t answer = 0, changed = 0;
    feature_op_160(&inputs, target, &changed, &answer);
    out_of_memory_check(answer, record);
    // The last flag of the record's words asks for the step to be told.
    if (answer == 0 && in.words[27] != 0 && changed != 0) step_done_hook();
    *status = kernel_op_answer_code(REFERENCE_OP_160, answer);
}

void kernel_op_170(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_170(record, &in);
    feature_op_inputs inputs;
    inputs.first = entities_kernel(in.list_b);
    // The owner's target is added even when there is no owner, as tag 0, so the last entry of
    // inputs.first is the owner's place and the list entities precede it.
    inputs.first.push_back(first_owner_target(in));
    const std::int32_t items[3] = {11, 12, 6};
    for (std::int32_t k = 0; k < 3; ++k) inputs.values[k] = item_value(in.words[items[k]]);
    inputs.modes[0] = static_cast<std::int32_t>(in.words[REFERENCE_MODE]);
    inputs.modes[1] = static_cast<std::int32_t>(in.words[REFERENCE_SUB_MODE]);
    std::int32_t answer = 0;
    feature_op_170(&inputs, target, &answer);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(REFERENCE_OP_170, answer);
}

// The two values of kind 180 are fixed: a tolerance and a share.
void kernel_op_180(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_180(record, &in);
    std::int32_t answer = 0;
    feature_op_value_pair(0, 0, first_owner_target(in), 0.001, 0.5, target, &answer);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(REFERENCE_OP_180, answer);
}

void kernel_op_190(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_190(record, &in);
    // The sub-mode word serves twice: it selects which target of the first owner is used and is
    // also passed to the operation as its index.
    const auto index = static_cast<std::int32_t>(in.words[REFERENCE_SUB_MODE]);
    std::int32_t answer = 0;
    feature_op_value_pair(static_cast<std::int32_t>(in.words[REFERENCE_MODE]), index,
                          first_owner_target(in, index), item_value(in.words[6]),
                          item_value(in.words[7]), target, &answer);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(REFERENCE_OP_190, answer);
}

void kernel_op_200(persistent_object* record, kernel_tag* target, std::int32_t* status) {
    reference_record_contents in;
    reference_record_unpack_200(record, &in);
    feature_op_inputs inputs;
    // Here the mode word is not a mode but the index of the target taken from the first owner;
    // inputs.modes is not set.
    inputs.first.push_back(
        first_owner_target(in, static_cast<std::int32_t>(in.words[REFERENCE_MODE])));
    // Word 9 comes first and word 6 second, the reverse of their order in the record.
    inputs.values[0] = item_value(in.words[9]);
    inputs.values[1] = item_value(in.words[6]);
    std::int32_t answer = 0;
    feature_op_200(&inputs, target, &answer);
    out_of_memory_check(answer, record);
    *status = kernel_op_answer_code(REFERENCE_OP_200, answer);
}
