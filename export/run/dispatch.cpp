// Entity conversion dispatch, the instance table, the compound converters and group linking. The
// converters themselves are those of the model-to-drawing conversion (export/convert/conversion.h),
// reached through the installed converter table; the model's entities are read through the
// model-data services and entity data access.
//
// The instance table is the generic hash table (runtime/hashtable.h), keyed by model entity; its
// 32-bit value is the number (from 1) of an instance entry in this module's entry array, since an
// entry's address does not fit the table's value word.
#include "export/run/dispatch.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/convert/filter.h"
#include "export/neutral/message_format.h"
#include "export/neutral/neutral_classes.h"
#include "export/params/catalogue.h"
#include "export/params/xutil.h"
#include "export/run/process.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hashtable.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/model_data/model_data.h"

namespace {

// The fixed texts: the model name text given to the failure report (empty: the current model
// is named), the two lines for a nested entity and the reasons the exporter stops.
constexpr const char* FAILURE_TEXT = "";
constexpr const char* NESTED_LINE = "A nested entity is not converted:";
constexpr const char* NESTED_FORMAT = "    entity %u\n";
constexpr const char* NO_ENTRY_MEMORY = "no memory for an entry of the instance table";
constexpr const char* NO_LINK_MEMORY = "no memory for the group link buffer";
constexpr char NAME_MARK = '@';  // character 64: names of the member passes carry it
constexpr std::int32_t KERNEL_CODES[2] = {1001, 6002};  // told after every compound entity

// One instance entry: the neutral entity made for its key (null while records wait for it) and
// the next entry of the waiting chain (an entry number, 0 at the end).
struct InstanceEntry {
    // Records wait only on entries whose neutral is still null. Once the neutral is set, the chain
    // has been served and next is not followed again.
    neutral_entity* neutral;
    std::int32_t next;
};

// One shared state serves all calls in this module, and conversion is recursive. Code that holds a
// pointer or reference into entries must allow for a nested call adding an entry and moving the
// array.
struct DispatchState {
    hash_table table = {};             // the instance table while table_live
    bool table_live = false;           // a table exists for the current model family
    InstanceEntry* entries = nullptr;  // entry n is entries[n - 1]; std::malloc
    // Also the index of the next free slot, and the upper bound that entry_find accepts for a
    // number read from the table.
    std::int32_t entry_count = 0;
    std::int32_t entry_capacity = 0;
    neutral_entity** link_buffer = nullptr;  // the entities gathered for one group
    // Restarts at 0 for each model group, while the buffer and its capacity carry over to the next
    // group until group_members_link ends.
    std::int32_t link_count = 0;
    std::int32_t link_capacity = 0;
    const converter_table* converters = nullptr;  // null: the program's table
};
constinit DispatchState dispatch_state;

// ---- The program's converters in the common form ----------------------------------------------
template <std::int32_t (*convert)(entity_tag, std::int32_t, neutral_entity**)>
std::int32_t plain(entity_tag entity, std::int32_t, std::int32_t list_index, neutral_entity** out) {
    // The unnamed second parameter is the subtype, dropped here because these converters do not
    // take one.
    return convert(entity, list_index, out);
}
template <std::int32_t (*convert)(entity_tag, std::int32_t, neutral_entity**, std::int32_t)>
std::int32_t with_subtype(entity_tag entity, std::int32_t subtype, std::int32_t list_index,
                          neutral_entity** out) {
    // The subtype moves from second to last place, since these converters take it after the output
    // pointer.
    return convert(entity, list_index, out, subtype);
}

// The table is built at compile time. The braces in table{} set all slots to null first, so a
// class not listed below has no converter and run_converter answers DISPATCH_NO_CONVERTER for it.
// To support another class, add its slot here with the wrapper that fits the converter's parameter
// list.
constexpr converter_table PROGRAM_CONVERTERS = [] {
    converter_table table{};
    table.by_class[2] = plain<convert_class2>;
    table.by_class[3] = plain<convert_class3>;
    table.by_class[5] = plain<convert_class5>;
    table.by_class[6] = with_subtype<convert_class6>;
    table.by_class[7] = with_subtype<convert_class7>;
    table.by_class[8] = with_subtype<convert_class8>;
    table.by_class[9] = plain<convert_class9>;
    table.by_class[10] = plain<convert_class10>;
    table.by_class[11] = plain<convert_class11>;
    table.by_class[12] = plain<convert_class12>;
    table.by_class[15] = plain<convert_class15>;
    table.by_class[25] = with_subtype<convert_class25>;
    table.by_class[26] = with_subtype<convert_class26>;
    table.by_class[27] = plain<convert_class27>;
    table.by_class[28] = plain<convert_class28>;
    table.by_class[29] = plain<convert_class29>;
    table.by_class[45] = plain<convert_class45>;
    table.by_class[46] = plain<convert_class46>;
    table.by_class[53] = with_subtype<convert_class53>;
    table.by_class[55] = plain<convert_class55>;
    table.by_class[60] = plain<convert_class60>;
    table.by_class[61] = plain<convert_class61>;
    table.by_class[62] = plain<convert_class62>;
    table.by_class[63] = plain<convert_class63>;
    table.by_class[64] = plain<convert_class64>;
    // The reference and compound converters are kept outside by_class because converter_dispatch
    // chooses them by the reference test, or by class together with subtype, and not by class
    // number alone.
    table.reference_record = plain<convert_reference_record>;
    table.compound_sub0 = plain<convert_class70_sub0>;
    table.compound_sub2 = plain<convert_class70_sub2>;
    table.compound_sub3 = plain<convert_class70_sub3>;
    return table;
}();

// The table is looked up at each use, so an installed table takes effect from the next dispatch
// on.
const converter_table& converters() {
    return dispatch_state.converters != nullptr ? *dispatch_state.converters : PROGRAM_CONVERTERS;
}

// A converter of the table, or status 1 when there is none.
std::int32_t run_converter(class_converter converter, entity_tag entity, std::int32_t subtype,
                           std::int32_t list_index, neutral_entity** out) {
    if (converter == nullptr) return DISPATCH_NO_CONVERTER;
    return converter(entity, subtype, list_index, out);
}

// ---- Instance entries ----------------------------------------------------------------------
// A new entry's number; running out of memory stops the exporter.
std::int32_t entry_new(neutral_entity* neutral, std::int32_t next) {
    DispatchState& s = dispatch_state;
    // The array doubles when full: 1024 entries at first, then 2048, 4096 and so on. Growing may
    // move it, so a reference from entry_at must not be used after a call of entry_new. Entry
    // numbers stay valid, which is why chains and the hash table hold numbers and not addresses.
    if (s.entry_count == s.entry_capacity) {
        const std::int32_t capacity = s.entry_capacity == 0 ? 1024 : s.entry_capacity * 2;
        auto* grown = static_cast<InstanceEntry*>(
            std::realloc(s.entries, sizeof(InstanceEntry) * static_cast<std::size_t>(capacity)));
        // The second test catches a doubled capacity that did not come out larger than the old
        // one.
        if (grown == nullptr || capacity <= s.entry_capacity) exporter_abort(NO_ENTRY_MEMORY);
        s.entries = grown;
        s.entry_capacity = capacity;
    }
    s.entries[s.entry_count] = {neutral, next};
    // The increment comes before the return, so the first entry sits in entries[0] and gets number
    // 1. That leaves 0 free to mean no entry and end of chain.
    return ++s.entry_count;
}

// The number must be from 1 to entry_count; nothing is checked here. Callers pass numbers from
// entry_find after testing for 0, from entry_new, or from a chain.
InstanceEntry& entry_at(std::int32_t number) {
    return dispatch_state.entries[number - 1];
}

std::int32_t entry_find(entity_tag entity) {
    std::int32_t kind = HASH_KEY_INT;
    auto key = static_cast<std::int32_t>(entity);
    std::int32_t number = 0;
    std::int32_t status = 0;
    hash_table_op(HASH_OP_FIND, &dispatch_state.table, &kind, &key, &number, &status);
    // The lookup status is not consulted: the number decides. It starts at 0, and a value outside
    // 1 to entry_count counts as not found, so a nonzero result can go straight to entry_at.
    return number > 0 && number <= dispatch_state.entry_count ? number : 0;
}

// Keys the entry under the entity; a table that cannot take it stops the exporter.
void entry_insert(entity_tag entity, std::int32_t number) {
    std::int32_t kind = HASH_KEY_INT;
    auto key = static_cast<std::int32_t>(entity);
    std::int32_t status = 0;
    // An error raised inside the table makes guard_jump give false. The exporter then stops,
    // because an entity missing from the table would be converted a second time and records
    // waiting for it would never get their target.
    if (!guard_jump([&] {
            hash_table_op(HASH_OP_INSERT, &dispatch_state.table, &kind, &key, &number, &status);
        }))
        exporter_abort(NO_ENTRY_MEMORY);
}

// Writes the target into the single element of the reference record's nattr_members.
std::int32_t reference_store(neutral_entity* record, neutral_entity* target) {
    std::int32_t count = 0;
    std::int32_t status = neutral_attr_count(record, &nattr_members, &count);
    // A missing attribute and an empty one are treated alike: both are sized to one element before
    // the write below. An attribute that already has elements keeps its size and only element 1 is
    // overwritten.
    if (status == NEUTRAL_NO_ATTRIBUTE || (status == NEUTRAL_OK && count < 1)) {
        status = neutral_attr_resize(record, &nattr_members, 1);
        if (status != NEUTRAL_OK) return status;
    } else if (status != NEUTRAL_OK) {
        return status;
    }
    neutral_entity** element = nullptr;
    status = neutral_attr_element(record, &nattr_members, 1, &element);
    if (status == NEUTRAL_OK) *element = target;
    return status;
}

// Appends one element holding value to the entity's attribute.
std::int32_t element_append(neutral_entity* entity, const attribute_descriptor& descriptor,
                            neutral_entity* value) {
    return neutral_attr_append(entity, &descriptor, value);
}

// The neutral entity named by the first element of the entity's target attribute, null when it
// has none.
neutral_entity* target_of(const neutral_entity* entity) {
    neutral_target_ref* first = nullptr;
    // A failed read, for instance of an entity without the attribute, also gives null. That is
    // harmless to the gatherers, since link_gather drops null.
    if (neutral_attr_element(entity, &nattr_target_refs, 1, &first) != NEUTRAL_OK) return nullptr;
    return first != nullptr ? first->target : nullptr;
}

// A class that cannot be read comes back as 0, so callers compare a single number and need no
// status.
std::int32_t class_of(const neutral_entity* entity) {
    std::int32_t class_number = 0;
    if (entity_class(entity, &class_number) != NEUTRAL_OK) return 0;
    return class_number;
}

// ---- Compound entities --------------------------------------------------------------------
std::int32_t compound_dispatch(entity_tag entity, std::int32_t subtype, std::int32_t list_index,
                               neutral_entity** out) {
    const converter_table& table = converters();
    std::int32_t status = 0;
    switch (subtype) {
        case 0:
            // The three options are tested one by one, not as alternatives, so one entity can pass
            // through several of these conversions. The status returned is that of the last one
            // that ran.
            if (option_compound_convert() != 0 || option_compound_convert_b() != 0)
                status = run_converter(table.compound_sub0, entity, subtype, list_index, out);
            if (option_compound_pair() != 0)
                status = compound_pair_convert(entity, list_index, out);
            if (option_compound_as_group_get() != 0)
                status = compound_group_convert(entity, list_index, out);
            break;
        case 2:
            // The classification has to come first: the two body kind queries below take no entity
            // and answer for the one classified last.
            body_kind_classify(entity);
            // Kind a is converted only while compound_pair_convert works through a first member
            // list; kind b depends on its option alone. Otherwise status stays 0 and out stays
            // null, so the entity is passed over without an error and nothing is recorded.
            if ((body_kind_is_a() != 0 && in_first_member_pass_get() != 0) ||
                (body_kind_is_b() != 0 && option_body_kind_b() != 0))
                status = run_converter(table.compound_sub2, entity, subtype, list_index, out);
            break;
        case 3:
            // During the second member pass the entity is converted without further questions.
            // Outside it, the members option must be on and the item names must show that
            // conversion is still needed.
            if (in_second_member_pass_get() != 0 ||
                (option_compound_members_get() != 0 && compound_needs_conversion(entity) != 0))
                status = run_converter(table.compound_sub3, entity, subtype, list_index, out);
            break;
        default:
            break;
    }
    // These calls are made for all subtypes, even when nothing was converted, and their error
    // result does not affect the status.
    for (const std::int32_t code : KERNEL_CODES) {
        std::int32_t error = 0;
        kernel_entry_093(&code, &error);
    }
    return status;
}

// The first or the second member list of an entity.
std::int32_t member_list_of(entity_tag entity, bool second) {
    std::int32_t list = 0;
    if (second)
        member_list_second(&entity, &list);
    else
        member_list_first(&entity, &list);
    // The caller owns the list and releases it with model_list_free once its loop is done.
    return list;
}

// Converts the members of one member list that pass the filter into the group, marking each
// neutral entity; the OR of the conversions (a member without an entity counts as nothing).
std::int32_t members_into_group(entity_tag entity, bool second, std::int32_t list_index,
                                neutral_group* group, std::int32_t* count) {
    const std::int32_t list = member_list_of(entity, second);
    std::int32_t members = 0;
    model_list_count(list, &members);
    std::int32_t status = 0;
    for (std::int32_t index = 0; index < members; ++index) {
        entity_tag member = 0;
        model_list_item(list, index, &member);
        if (entity_filter(member) == 0) continue;
        neutral_entity* made = nullptr;
        // This goes back through entity_convert, so a member converted earlier is not made again:
        // the same neutral entity is appended to this group too.
        const std::int32_t converted = entity_convert(member, list_index, &made);
        if (converted != DISPATCH_NULL_ENTITY) status_keep_first(status, converted);
        // A member can be passed over with status 0 and no entity, such as a compound whose
        // options are off. It is neither appended nor counted.
        if (made == nullptr) continue;
        status_keep_first(status, neutral_group_append(group, made));
        status_keep_first(status, neutral_entity_set_mark(made, 1));
        // The count rises for each entity made, whatever the append and the mark returned.
        // compound_pair_convert uses the counts only when the combined status is 0.
        ++*count;
    }
    model_list_free(list);
    return status;
}

// ---- Group linking ----------------------------------------------------------------------------
void link_gather(neutral_entity* entity) {
    // Null is accepted so that callers can pass the result of neutral_of or target_of directly; an
    // entity without a neutral form just adds no link.
    if (entity == nullptr) return;
    DispatchState& s = dispatch_state;
    // Asking for one more than the count adds a whole step, so the buffer grows at the 1st, 33rd
    // and 65th entity.
    if (s.link_count == s.link_capacity) link_buffer_grow(s.link_count + 1);
    s.link_buffer[s.link_count++] = entity;
}

neutral_entity* neutral_of(entity_tag entity) {
    neutral_entity* neutral = nullptr;
    instance_lookup(entity, &neutral);
    return neutral;
}

// Gathers the neutral entities of a member list's items; with targets_only, the entities named
// by their target attributes instead; items of model class 70 are passed over when skip_compound.
void gather_list(entity_tag entity, bool second, bool targets_only, bool skip_compound) {
    const std::int32_t list = member_list_of(entity, second);
    std::int32_t items = 0;
    model_list_count(list, &items);
    for (std::int32_t index = 0; index < items; ++index) {
        entity_tag item = 0;
        model_list_item(list, index, &item);
        if (skip_compound && model_entity_class(&item) == CLASS_COMPOUND.value) continue;
        neutral_entity* neutral = neutral_of(item);
        if (neutral == nullptr) continue;
        // With targets_only, an item whose neutral entity names no target adds nothing; the item
        // itself is not linked in its place.
        link_gather(targets_only ? target_of(neutral) : neutral);
    }
    model_list_free(list);
}

void gather_member(entity_tag member) {
    const std::int32_t class_code = entity_class_code(&member);
    const std::int32_t subtype = entity_subtype_code(&member);
    neutral_entity* neutral = neutral_of(member);
    if (neutral != nullptr) {
        // A compound member that became a compound reference is replaced by the entity it refers
        // to, so the group is linked to the target and not to the reference. If the reference
        // names no target, nothing is gathered.
        if (class_code == CLASS_COMPOUND.value && subtype == COMPOUND_KIND_MEMBER &&
            class_of(neutral) == NEUTRAL_COMPOUND_REFERENCE.value)
            link_gather(target_of(neutral));
        else
            link_gather(neutral);
        // The two class queries can differ for one member. When the class code says compound but
        // the model class does not, the first member list is gathered as well, leaving out items
        // that are compounds themselves.
        if (class_code == CLASS_COMPOUND.value && subtype == 0 &&
            model_entity_class(&member) != CLASS_COMPOUND.value)
            gather_list(member, /*second=*/false, /*targets_only=*/false, /*skip_compound=*/true);
        return;
    }
    // Reached only when the member has no neutral entity of its own. A subtype 0 compound is then
    // represented by the targets of its second member list; other members without a neutral entity
    // add nothing.
    if (class_code == CLASS_COMPOUND.value && subtype == 0)
        gather_list(member, /*second=*/true, /*targets_only=*/true, /*skip_compound=*/false);
}

// The entities of kinds 70 and 71 whose subtype is not 3, for the groups of the member passes.
void gather_compounds() {
    const std::int32_t iteration = model_member_iteration_handle();
    for (const std::int32_t kind : {CLASS_COMPOUND.value, CLASS_NESTED.value}) {
        // Each kind starts again from 0, and the iteration reports its end by giving 0 back.
        entity_tag entity = 0;
        for (model_entities_of_kind(iteration, kind, &entity); entity != 0;
             model_entities_of_kind(iteration, kind, &entity))
            if (entity_subtype_code(&entity) != 3) link_gather(neutral_of(entity));
    }
}

}  // namespace

// ======== Converter table =======================================================================
const converter_table& program_converter_table() {
    return PROGRAM_CONVERTERS;
}

// Only the pointer is kept, so the table must live as long as it is installed. The result is null
// if the program's table was in use, so passing the result back in later restores the earlier
// state in either case.
const converter_table* converter_table_install(const converter_table* table) {
    const converter_table* previous = dispatch_state.converters;
    dispatch_state.converters = table;
    return previous;
}

// ======== The instance table ====================================================================
void instance_table_init() {
    // Freeing first makes a repeated call start with an empty table instead of leaking the earlier
    // one; with no live table it does nothing.
    instance_table_free();
    mem_messages_register();  // the table's entries come from the pooled heap
    hash_table_init(&dispatch_state.table, INSTANCE_EXPECTED_ENTRIES, INSTANCE_CHAIN_LENGTH,
                    /*value_mode=*/0);
    dispatch_state.table_live = true;
}

void instance_table_free() {
    DispatchState& s = dispatch_state;
    // Makes a second call, or a call before any init, harmless.
    if (!s.table_live) return;
    // The entries and the hash table go together, since the table's values are numbers into this
    // array. The neutral entities that the entries point to are not freed here.
    std::free(s.entries);
    s.entries = nullptr;
    s.entry_count = 0;
    s.entry_capacity = 0;
    hash_table_free(&s.table);
    s.table = {};
    s.table_live = false;
}

// The return value is 0 in all cases; only out tells whether something was found. It is null
// without a table, for an unknown entity, and for an entity that so far only has records waiting
// for it.
std::int32_t instance_lookup(entity_tag entity, neutral_entity** out) {
    *out = nullptr;
    if (!dispatch_state.table_live) return 0;
    const std::int32_t number = entry_find(entity);
    if (number != 0) *out = entry_at(number).neutral;
    return 0;
}

// Example: record R1 refers to T, which is not yet known. Entry 1 holds R1, and entry 2 is a
// placeholder for T with next 1. R2, also for T, becomes entry 3 and is put at the head, so the
// chain from entry 2 runs 3, 1. When T is recorded, entry 2 gets its neutral entity and both
// records are filled in, R2 first.
std::int32_t instance_record(entity_tag entity, neutral_entity* neutral, bool is_reference) {
    if (!dispatch_state.table_live) return 0;
    if (is_reference) {
        const std::int32_t record = entry_new(neutral, 0);
        entry_insert(entity, record);
        const entity_tag target = reference_target(&entity);
        const std::int32_t target_entry = entry_find(target);
        if (target_entry == 0) {
            // The placeholder has a null neutral, so lookups still report the target as not
            // converted and entity_convert will convert it when its turn comes.
            entry_insert(target, entry_new(nullptr, record));  // the record waits for the target
            return 0;
        }
        // This reference may be held because no entry_new call follows it in this function.
        InstanceEntry& waited = entry_at(target_entry);
        if (waited.neutral == nullptr) {
            // The new record takes over the old head before the placeholder is pointed at it; in
            // the other order the records already waiting would be lost from the chain.
            entry_at(record).next = waited.next;
            entry_at(target_entry).next = record;
            return 0;
        }
        // The target was recorded earlier, so the record gets its reference at once and joins no
        // chain.
        return reference_store(neutral, waited.neutral);
    }
    const std::int32_t number = entry_find(entity);
    if (number == 0) {
        entry_insert(entity, entry_new(neutral, 0));
        return 0;
    }
    // The first neutral entity recorded for a model entity stays. Returning here also keeps the
    // waiting chain from being served twice.
    if (entry_at(number).neutral != nullptr) return 0;
    entry_at(number).neutral = neutral;
    std::int32_t status = 0;
    // The walk goes on after a failed store, so one bad record does not keep the others from
    // getting their reference.
    for (std::int32_t waiting = entry_at(number).next; waiting != 0;
         waiting = entry_at(waiting).next)
        status_keep_first(status, reference_store(entry_at(waiting).neutral, neutral));
    return status;
}

// ======== Conversion ============================================================================
std::int32_t entity_convert(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    neutral_entity* known = nullptr;
    const std::int32_t looked = instance_lookup(entity, &known);
    // The test is on the entity and not on an entry being present: a placeholder made for waiting
    // records gives null and must still lead to a conversion.
    if (known != nullptr) {
        *out = known;
        return looked;
    }
    std::int32_t status = 0;
    // The post steps run under the same guard and only after a status of 0. Converters call
    // entity_convert for entities they depend on, and each such call sets up its own guard, so a
    // failing member is reported under its own tag and reaches its caller as status 1.
    if (!guard_jump([&] {
            status = converter_dispatch(entity, list_index, out);
            if (status == 0) status = entity_convert_post(entity, list_index, *out);
        })) {
        // Only a raised error is reported here. A converter that returns a nonzero status has it
        // passed on without a report.
        entity_failure_report(entity, FAILURE_TEXT);
        return 1;
    }
    return status;
}

std::int32_t converter_dispatch(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    if (entity == 0) return DISPATCH_NULL_ENTITY;
    const std::int32_t class_code = entity_class_code(&entity);
    const std::int32_t subtype = entity_subtype_code(&entity);
    exporter_message(MESSAGE_CONVERTING_ENTITY, 0, entity, class_code, subtype);
    // The reference test comes before the choice by class below, so a reference to a compound gets
    // the reference converter and not a compound one. CLASS_INSTANCE is excepted and goes by its
    // class.
    const bool reference = entity_reference_test(&entity) && class_code != CLASS_INSTANCE.value;
    const converter_table& table = converters();

    std::int32_t status = 0;
    if (reference) {
        status = run_converter(table.reference_record, entity, subtype, list_index, out);
    } else if (class_code == CLASS_PLACEMENT_RECORD.value) {
        const entity_tag target = entity_link_target(0, &entity);
        // A placement record has no neutral entity of its own: it shares that of its target.
        // Recording the same entity under the record's tag lets later lookups of either one find
        // it.
        status = entity_convert(target, list_index, out);
        status_keep_first(status, instance_record(entity, *out, reference));
    } else if (class_code == CLASS_COMPOUND.value) {
        status = compound_dispatch(entity, subtype, list_index, out);
    } else if (class_code == CLASS_NESTED.value) {
        std::fprintf(stdout, "%s\n", NESTED_LINE);
        std::fprintf(stdout, NESTED_FORMAT, entity);
        std::fflush(stdout);
    } else {
        // Keeps the index inside by_class, which has 256 slots. A code outside 0 to 255 is handled
        // like a class without a converter and gives status 1.
        const bool known = class_code >= 0 && class_code < 256;
        status = run_converter(known ? table.by_class[class_code] : nullptr, entity, subtype,
                               list_index, out);
    }

    // A placement record leaves here because its target has already been through the steps below
    // in its own entity_convert call; going on would count it and set its source again.
    if (status != 0 || *out == nullptr || class_code == CLASS_PLACEMENT_RECORD.value) return status;
    // Recording comes before the related entities, so if that step leads back to this entity,
    // entity_convert finds it in the table instead of converting it again.
    status_keep_first(status, instance_record(entity, *out, reference));
    status_keep_first(status, related_entity_step(entity, list_index, *out));
    status_keep_first(status, neutral_entity_set_source(static_cast<std::int32_t>(entity),
                                                        class_code, subtype, *out));
    // References are left out, so the statistics count converted entities and not each mention of
    // them.
    if (!reference) conversion_count(class_code, subtype);
    return status;
}

std::int32_t entity_convert_post(entity_tag entity, std::int32_t list_index,
                                 neutral_entity* neutral) {
    if (entity == 0) return DISPATCH_NULL_ENTITY;
    // This is a normal case: a conversion can end with status 0 and no entity, as for nested
    // entities or compounds switched off by options.
    if (neutral == nullptr) return 0;
    const std::int32_t class_code = entity_class_code(&entity);
    if (class_code == CLASS_PLACEMENT_RECORD.value) return 0;
    if (property_kind_of_class(class_code) == 1) (void)property_step_first(entity, neutral);
    (void)property_step_second(entity, neutral);
    const std::int32_t third = property_step_third(entity, neutral);
    // Runs even if the third step failed; both results are taken before they are combined. The
    // results of the first two steps are dropped on purpose and cannot make the conversion fail.
    const std::int32_t final_step = property_step_final(entity, list_index, neutral);
    return third | final_step;
}

// ======== Compound entities =====================================================================
std::int32_t compound_needs_conversion(entity_tag entity) {
    const std::int32_t total = model_name_count_total_get();
    // Without a positive total there is nothing to compare with, so no conversion is asked for.
    if (total <= 0) return 0;
    std::int32_t items = 0;
    named_items_count(&entity, &items);
    // An entity without named items cannot have been covered by an earlier pass as far as its
    // names show, so it is converted.
    if (items == 0) return 1;
    char previous[MODEL_ITEM_NAME_LENGTH + 1] = "";
    std::int32_t new_names = 0;
    bool flagged = false;
    for (std::int32_t number = 1; number <= items; ++number) {
        char name[MODEL_ITEM_NAME_LENGTH + 1];
        std::int32_t data_a = 0, data_b = 0, item_flag = 0, data_c = 0;
        named_item_get(&entity, number, name, &data_a, &data_b, &item_flag, &data_c);
        if (std::strchr(name, NAME_MARK) != nullptr) {
            // Only neighbouring repeats count as one name. With a total of 3, the names A@1, A@1,
            // B@1 give 2 new names, and 2 < 3 asks for conversion. An unmarked name between two
            // equal ones makes the second count again, since previous follows each item.
            if (std::strcmp(name, previous) != 0) ++new_names;
            if (item_flag != 0) flagged = true;
        }
        std::memcpy(previous, name, sizeof previous);
    }
    // One flagged item with a marked name is enough, however many names were counted.
    if (flagged) return 1;
    return new_names < total ? 1 : 0;
}

std::int32_t compound_group_convert(entity_tag entity, std::int32_t list_index,
                                    neutral_entity** out) {
    std::int32_t status = neutral_entity_create(150, out);
    if (status != NEUTRAL_OK) return status;
    neutral_entity* group = *out;
    status = neutral_entity_set_link(group, static_cast<std::uintptr_t>(entity));
    if (status != NEUTRAL_OK) return status;
    std::int32_t added = 0;
    for (const bool second : {false, true}) {
        const std::int32_t list = member_list_of(entity, second);
        std::int32_t members = 0;
        model_list_count(list, &members);
        for (std::int32_t index = 0; index < members; ++index) {
            entity_tag member = 0;
            model_list_item(list, index, &member);
            if (entity_filter(member) == 0) continue;
            neutral_entity* made = nullptr;
            // A member that fails is left out and the group carries on; its status is not passed
            // to the caller, unlike in members_into_group.
            if (entity_convert(member, list_index, &made) != 0 || made == nullptr) continue;
            if (element_append(group, nattr_members, made) != NEUTRAL_OK) continue;
            if (neutral_entity_set_mark(made, 1) != NEUTRAL_OK) continue;
            ++added;
        }
        model_list_free(list);
    }
    // Only a group with at least one member is moved to the list. An empty one gives status 0 and
    // is still handed back through out.
    return added > 0 ? neutral_entity_move(list_index, group) : 0;
}

std::int32_t compound_pair_convert(entity_tag entity, std::int32_t list_index,
                                   neutral_entity** out) {
    neutral_entity* pair = nullptr;
    neutral_group* first_group = nullptr;
    neutral_group* second_group = nullptr;
    std::int32_t status = neutral_entity_create(2532, &pair);
    *out = pair;
    // Each attribute needs its one element before neutral_attr_element can give its address. Each
    // step runs only if all earlier ones succeeded, so one test at the end covers the chain.
    if (status == NEUTRAL_OK) status = neutral_attr_resize(pair, &nattr_pair_record, 1);
    if (status == NEUTRAL_OK) status = neutral_attr_resize(pair, &nattr_pair_first, 1);
    if (status == NEUTRAL_OK) status = neutral_attr_resize(pair, &nattr_pair_second, 1);
    if (status == NEUTRAL_OK) status = neutral_group_create(&first_group);
    if (status == NEUTRAL_OK) status = neutral_group_create(&second_group);
    neutral_group** slot = nullptr;
    if (status == NEUTRAL_OK) status = neutral_attr_element(pair, &nattr_pair_first, 1, &slot);
    if (status == NEUTRAL_OK) *slot = first_group;
    if (status == NEUTRAL_OK) status = neutral_attr_element(pair, &nattr_pair_second, 1, &slot);
    if (status == NEUTRAL_OK) *slot = second_group;
    if (status != NEUTRAL_OK) return status;

    std::int32_t first_count = 0;
    std::int32_t second_count = 0;
    (void)in_first_member_pass_set(0);
    // compound_dispatch reads the first pass state to decide on subtype 2 members, so the calls
    // before and after must stay around this conversion.
    status_keep_first(status, members_into_group(entity, /*second=*/false, list_index, first_group,
                                                 &first_count));
    (void)in_first_member_pass_clear(0);
    // Without the second pass the second list is not converted: its group stays empty and its
    // count is 0.
    if (in_second_member_pass_get() != 0) {
        (void)in_second_member_pass_set(0);
        status_keep_first(status, members_into_group(entity, /*second=*/true, list_index,
                                                     second_group, &second_count));
        (void)in_second_member_pass_clear(0);
    }
    // Stops before the record is filled in and before anything is moved to the list, so a pair
    // with a failed member is not placed there.
    if (status != 0) return status;

    neutral_pair_record* record = nullptr;
    status = neutral_attr_element(pair, &nattr_pair_record, 1, &record);
    if (status != NEUTRAL_OK) return status;
    // The record is written only now because the member counts are not known until both lists have
    // been converted.
    std::int32_t first_word = 0;
    entity_first_data_word_v(&entity, &first_word);
    *record = {static_cast<std::int32_t>(entity), first_word, first_count, second_count};
    status = neutral_entity_move(list_index, pair);
    status_keep_first(status, neutral_group_move(list_index, first_group));
    status_keep_first(status, neutral_group_move(list_index, second_group));
    return status;
}

// ======== Group linking =========================================================================
void link_buffer_grow(std::int32_t needed) {
    DispatchState& s = dispatch_state;
    if (needed <= s.link_capacity) return;
    // Capacity rises in steps of 32 until it covers the need: from 0, a need of 1 gives 32 and a
    // need of 70 gives 96. The buffer may move, so pointers into it do not survive this call.
    std::int32_t capacity = s.link_capacity;
    while (capacity < needed) capacity += LINK_BUFFER_STEP;
    auto* grown = static_cast<neutral_entity**>(
        std::realloc(s.link_buffer, sizeof(neutral_entity*) * static_cast<std::size_t>(capacity)));
    if (grown == nullptr) exporter_abort(NO_LINK_MEMORY);
    s.link_buffer = grown;
    s.link_capacity = capacity;
}

std::int32_t neutral_link_pair(neutral_entity* first, neutral_entity* second) {
    // The single | makes both appends run even if one fails; with || a failure of the first would
    // skip the second. The result is nonzero if either failed.
    return element_append(first, nattr_whole_links, second) |
           element_append(second, nattr_whole_links, first);
}

// Must run while the instance table is still live, because groups and members are found through
// it; after instance_table_free no group would be found and nothing linked. For each converted
// group the entities are gathered first and linked in both directions afterwards.
void group_members_link() {
    DispatchState& s = dispatch_state;
    entity_tag group = 0;
    for (model_entity_next(&group, MODEL_KIND_GROUP); group != 0;
         model_entity_next(&group, MODEL_KIND_GROUP)) {
        neutral_entity* group_neutral = neutral_of(group);
        if (group_neutral == nullptr) continue;
        char name[MODEL_NAME_LENGTH + 1];
        std::int32_t length = 0;
        model_entity_name_get(&group, name, &length);
        // The name is ended here at the reported length, since strchr below needs a terminated
        // string; the buffer has one character to spare for it.
        name[length] = '\0';
        s.link_count = 0;
        group_member_state members{group, 0};
        entity_tag member = 0;
        for (group_member_next(&members, MEMBER_ITERATION_MODE, &member); member != 0;
             group_member_next(&members, MEMBER_ITERATION_MODE, &member))
            gather_member(member);
        // Compounds are added only to groups whose name carries the mark, and only when the second
        // member pass or the members option is on. They are gathered from the whole model, not
        // from the group's own members.
        if ((in_second_member_pass_get() != 0 || option_compound_members_get() != 0) &&
            std::strchr(name, NAME_MARK) != nullptr)
            gather_compounds();
        // The first failing pair ends the linking of this group only; the outer loop goes on with
        // the next one.
        for (std::int32_t k = 0; k < s.link_count; ++k)
            if (neutral_link_pair(group_neutral, s.link_buffer[k]) != NEUTRAL_OK) break;
    }
    // Pointer, count and capacity are reset together, so a later call starts from an empty buffer
    // and grows it afresh.
    std::free(s.link_buffer);
    s.link_buffer = nullptr;
    s.link_count = 0;
    s.link_capacity = 0;
}
