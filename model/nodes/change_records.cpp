// Change records of kernel operations: each entity's reported changes merged into one record by
// fixed rules, sorted into four lists by kind, the kernel's change report read into eight kernel
// lists, and the mirror entities (compound entities of the entity database) that stand for new
// kernel entities. The record sets hash by the entity's tag (links.cpp names their callbacks).
#include "model/nodes/nodes.h"

#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "kernel_if/kernel_if.h"
#include "entitydb/entity_classes.h"
#include "objdb/model_records.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

// Words of a change record; the set's key is word 0.
constexpr std::int32_t CHANGE_TAG = 0;
// The partner given with the entity's first report. Later merges leave it alone, so the lists show
// where the entity was first said to come from.
constexpr std::int32_t CHANGE_PARTNER = 1;
// Never 0 in a stored record: a merge that ends with no flags removes the record instead. Modified
// and transferred may stand together, while created and deleted each end up alone.
constexpr std::int32_t CHANGE_FLAGS = 2;
constexpr std::int32_t CHANGE_WORDS = 3;
constexpr std::int32_t TEMPORARY_SET_SLOTS = 128;

// The four kinds in the order of the lists, with their flags.
struct change_kind_row {
    std::int32_t kind;
    std::int32_t flag;
};
// The row index is also the index into change_lists::tags and partners, and picks the output pair
// 2k and 2k+1 in model_entity_statistics. Row 2, deleted, therefore fills outputs 4 and 5,
// gone_tags and gone_partners. Reordering the rows without those outputs would hand callers the
// wrong kind.
constexpr change_kind_row change_kind_rows[4] = {
    {KERNEL_CHANGE_CREATED, CHANGE_FLAG_CREATED},
    {KERNEL_CHANGE_MODIFIED, CHANGE_FLAG_MODIFIED},
    {KERNEL_CHANGE_DELETED, CHANGE_FLAG_DELETED},
    {KERNEL_CHANGE_TRANSFERRED, CHANGE_FLAG_TRANSFERRED},
};

// Keeps the record class between calls; CLASS_NONE means that it has not been looked up yet.
struct ChangeRecordsState {
    class_id record = CLASS_NONE;
};
constinit ChangeRecordsState change_records_state;

// Looks the class up by name before defining it, so a definition already registered under that
// name is reused. After the first call the answer comes from change_records_state.
class_id change_record_class() {
    ChangeRecordsState& c = change_records_state;
    if (c.record != CLASS_NONE) return c.record;
    const class_id known = class_by_name("change_record");
    c.record =
        known != CLASS_NONE ? known : class_define("change_record", CLASS_NONE, CHANGE_WORDS);
    return c.record;
}

// Searches the four rows for the kind. An unknown kind raises, and since no value is returned
// after that, the function relies on report_error_code not coming back.
std::int32_t change_flag_of(std::int32_t kind) {
    for (const change_kind_row& row : change_kind_rows)
        if (row.kind == kind) return row.flag;
    report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "change kind %d", kind);
}

// Keeps the first error of a series: with status 0, the errors 5 and then 7 leave 5. Callers can
// run several kernel calls in a row and test the status once at the end.
void change_status_into(std::int32_t error, std::int32_t* status) {
    if (error != 0 && *status == 0) *status = error;
}

// Reads a whole kernel list and then deletes it, so the caller must not use the list word
// afterwards. Lists that have to survive, such as those passed to model_statistics_report, must
// not go through here.
std::vector<std::int32_t> change_list_words(std::int32_t list, std::int32_t* status) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    change_status_into(error, status);
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    // The read starts at position 1 and takes count words, which is the whole list. An empty list
    // is not read at all.
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_123(&list, &first, &count, words.data(), &error);
    change_status_into(error, status);
    kernel_delete_a(&list, &error);
    return words;
}

// Makes an empty kernel list of the given kind, tags or integers. On failure the error goes into
// the status, unless an earlier one is already there.
std::int32_t change_list_new(std::int32_t kind, std::int32_t* status) {
    std::int32_t list = 0, error = 0;
    kernel_entry_060(&kind, &list, &error);
    change_status_into(error, status);
    return list;
}

// Appends all words in one kernel call. With no words it returns before calling the kernel, so an
// entity kind without changes leaves its list empty and the status untouched.
void change_list_append(std::int32_t list, const std::vector<std::int32_t>& words,
                        std::int32_t* status) {
    if (words.empty()) return;
    const std::int32_t at_end = 0;
    const auto count = static_cast<std::int32_t>(words.size());
    std::int32_t error = 0;
    kernel_entry_204(&list, &at_end, &count, words.data(), &error);
    change_status_into(error, status);
}

}  // namespace

// Merges one report into the set, which holds at most one record for each tag. A first report is
// stored as it is; a later one is combined with the flags already there and may change the record,
// remove it or be refused.
void change_record_add(persistent_object* set, kernel_tag tag, std::int32_t kind,
                       std::int32_t partner) {
    // The kind is translated before the set is touched, so an unknown kind raises without leaving
    // a half-made record behind.
    const std::int32_t flag = change_flag_of(kind);
    persistent_object* record = objset_find(set, &tag);
    if (record == nullptr) {
        record = object_create(change_record_class());
        object_owner_set(record, set);
        // The tag is the set's key and must be in the record before objset_insert hashes it.
        object_word_set(record, CHANGE_TAG, static_cast<std::uint32_t>(tag));
        object_word_set(record, CHANGE_PARTNER, static_cast<std::uint32_t>(partner));
        object_word_set(record, CHANGE_FLAGS, static_cast<std::uint32_t>(flag));
        (void)objset_insert(set, record);
        return;
    }
    std::int32_t flags = static_cast<std::int32_t>(object_word(record, CHANGE_FLAGS));
    // Nothing may follow a deletion, and a creation can only be an entity's first report. Created
    // twice, modified then created, and deleted then deleted all raise here, before the record is
    // changed.
    if ((flags & CHANGE_FLAG_DELETED) != 0 || (flag == CHANGE_FLAG_CREATED && flags != 0))
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "entity %d: change %d cannot follow the changes %d", tag, kind, flags);
    flags |= flag;
    // Created absorbs modified and transferred, and deleted absorbs them too. Created followed by
    // deleted cancels out to 0. Modified with transferred has neither end flag, so both flags stay
    // and the entity later appears in two lists.
    const bool made = (flags & CHANGE_FLAG_CREATED) != 0;
    const bool gone = (flags & CHANGE_FLAG_DELETED) != 0;
    const std::int32_t merged = made && gone ? 0
                                : gone       ? CHANGE_FLAG_DELETED
                                : made       ? CHANGE_FLAG_CREATED
                                             : flags;
    // An entity made and deleted within the same set leaves no trace. The record must leave the
    // set before it is deleted, because the set would otherwise still refer to it. A later
    // creation of the same tag then counts as a first report.
    if (merged == 0) {
        (void)objset_remove(set, record);
        object_delete(record);
        return;
    }
    object_word_set(record, CHANGE_FLAGS, static_cast<std::uint32_t>(merged));
}

// Empties the output first, then sorts each record into the list of every flag it carries. Tag and
// partner are pushed together, so tags[k][n] and partners[k][n] belong to the same entity. The
// order within a list is that of the set's iterator.
void change_lists_get(persistent_object* set, change_lists* out) {
    *out = {};
    objset_iter iter{};
    objset_iter_begin(set, &iter);
    while (persistent_object* record = objset_iter_next(&iter)) {
        const auto flags = static_cast<std::int32_t>(object_word(record, CHANGE_FLAGS));
        for (std::int32_t k = 0; k < 4; ++k) {
            if ((flags & change_kind_rows[k].flag) == 0) continue;
            out->tags[k].push_back(static_cast<kernel_tag>(object_word(record, CHANGE_TAG)));
            out->partners[k].push_back(
                static_cast<std::int32_t>(object_word(record, CHANGE_PARTNER)));
        }
    }
    objset_iter_end(&iter);
}

// Works on an array copy of the set's records, because removing them during an iteration would
// disturb the iterator. Each record is removed before it is deleted. The set itself stays usable,
// and the array is freed here.
void change_set_clear(persistent_object* set) {
    std::int32_t count = 0;
    persistent_object** records = nullptr;
    objset_to_array(set, &count, &records);
    for (std::int32_t k = 0; k < count; ++k) {
        (void)objset_remove(set, records[k]);
        object_delete(records[k]);
    }
    mem_free(records);
}

// Adds count entities of one kind to the registry's set; partners must hold as many entries as
// tags. The merge rules apply to each entity, so a refused one raises with the earlier ones
// already added.
void change_records_add(const kernel_tag* tags, const std::int32_t* partners, std::int32_t count,
                        std::int32_t kind) {
    persistent_object* set = change_set_registry();
    for (std::int32_t k = 0; k < count; ++k) change_record_add(set, tags[k], kind, partners[k]);
}

// Feeds the lists through the merge in the order created, modified, deleted, transferred. An
// entity in both the created and the deleted list therefore vanishes, while one in both the
// deleted and the transferred list is refused.
void change_lists_add(persistent_object* set, const change_lists& lists) {
    for (std::int32_t k = 0; k < 4; ++k) {
        // Only complete pairs are added: with three tags and two partners, the third tag is left
        // out.
        const std::size_t count = std::min(lists.tags[k].size(), lists.partners[k].size());
        for (std::size_t at = 0; at < count; ++at)
            change_record_add(set, lists.tags[k][at], change_kind_rows[k].kind,
                              lists.partners[k][at]);
    }
}
void change_lists_add_registry(const change_lists& lists) {
    change_lists_add(change_set_registry(), lists);
}
void statistics_lists_get(change_lists* out) {
    change_lists_get(change_set_registry(), out);
}
void change_set_clear_registry() {
    change_set_clear(change_set_registry());
}

// Returns 0 for a tag without a record, which no stored record can have as its flags.
std::int32_t change_flags_get(kernel_tag tag) {
    persistent_object* record = objset_find(change_set_registry(), &tag);
    return record == nullptr ? 0 : static_cast<std::int32_t>(object_word(record, CHANGE_FLAGS));
}

// Overwrites the flags instead of merging, so it can turn a deleted record into a modified one,
// which change_record_add would refuse. A tag without a record is ignored, but an unknown kind
// raises even then.
void change_kind_set(kernel_tag tag, std::int32_t kind) {
    const std::int32_t flag = change_flag_of(kind);
    if (persistent_object* record = objset_find(change_set_registry(), &tag))
        object_word_set(record, CHANGE_FLAGS, static_cast<std::uint32_t>(flag));
}

// Turns the kernel's flat change report into eight new lists, a tag list and a partner list for
// each kind. The entries pass through a temporary set, so several reports of one entity are merged
// before they are listed. If the report call itself fails, the outputs are not written.
void model_entity_statistics(std::int32_t* made_tags, std::int32_t* made_partners,
                             std::int32_t* changed_tags, std::int32_t* changed_partners,
                             std::int32_t* gone_tags, std::int32_t* gone_partners,
                             std::int32_t* moved_tags, std::int32_t* moved_partners,
                             std::int32_t* status) {
    *status = 0;
    std::int32_t count = 0, kinds_list = 0, entities_list = 0, partners_list = 0, error = 0;
    kernel_change_report(&count, &kinds_list, &entities_list, &partners_list, &error);
    if (error != 0) {
        *status = error;
        return;
    }
    std::int32_t* outputs[8] = {made_tags, made_partners, changed_tags, changed_partners,
                                gone_tags, gone_partners, moved_tags,   moved_partners};
    // Even outputs hold entity tags and odd ones integers. All eight are made before the report is
    // read, so unused kinds come back as empty lists.
    for (std::int32_t k = 0; k < 8; ++k)
        *outputs[k] = change_list_new(k % 2 == 0 ? KERNEL_LIST_TAGS : KERNEL_LIST_INTS, status);
    // The three report lists are read and deleted here even when an earlier call failed, and the
    // status is tested once after them.
    const std::vector<std::int32_t> kinds = change_list_words(kinds_list, status);
    const std::vector<std::int32_t> entities = change_list_words(entities_list, status);
    const std::vector<std::int32_t> partners = change_list_words(partners_list, status);
    if (*status != 0) return;

    persistent_object* set = change_set_create(nullptr, TEMPORARY_SET_SLOTS);
    std::size_t position = 0;
    for (const std::int32_t kind : kinds) {
        // A transfer takes two entries of the entity and partner lists, any other kind one. For
        // the kinds created, transferred, modified the entries are 0, then 1 and 2, then 3. Only
        // the first of a transfer's two entries is recorded.
        const std::size_t taken = kind == KERNEL_CHANGE_TRANSFERRED ? 2 : 1;
        if (kind != KERNEL_CHANGE_TRANSFERRED && kind != KERNEL_CHANGE_CREATED &&
            kind != KERNEL_CHANGE_MODIFIED && kind != KERNEL_CHANGE_DELETED)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "the kernel reports a change of kind %d", kind);
        // Checked before the entries are read. In the example above, lists of three entries would
        // raise at the last kind, since 3 + 1 is more than 3.
        if (position + taken > entities.size() || position + taken > partners.size())
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "the kernel's change report lists too few entities");
        change_record_add(set, entities[position], kind, partners[position]);
        position += taken;
    }
    change_lists lists;
    change_lists_get(set, &lists);
    // The row index k leads to the output pair: k = 1, modified, appends to changed_tags and
    // changed_partners.
    for (std::int32_t k = 0; k < 4; ++k) {
        change_list_append(*outputs[2 * k], lists.tags[k], status);
        change_list_append(*outputs[2 * k + 1], lists.partners[k], status);
    }
    // The records are deleted first and the set after them, since clearing needs the set to list
    // them.
    change_set_clear(set);
    object_delete(set);
}

// ---- Mirror entities
// -------------------------------------------------------------------------------

entity_tag mirror_entity_make(kernel_tag tag, std::int32_t subtype) {
    // Makes the compound entity and enters it in the kernel tag index, without which
    // entity_of_kernel_tag could not find it. It does not check for an earlier mirror, so a second
    // call with the same tag makes a second entity.
    const std::int32_t compound = CLASS_COMPOUND.value;
    entity_tag entity = 0;
    entity_create_in_context(&compound, &subtype, &entity);
    kernel_tag_index_insert(&tag, &entity);
    return entity;
}

namespace {

// The display properties a mirror takes from its template: colour, line style and width class.
struct mirror_look {
    std::int32_t colour = 0;
    std::int32_t line_style = 0;
    std::int32_t width = 0;
};
mirror_look mirror_look_of(entity_tag mirror) {
    mirror_look look;
    (void)entity_property_triplet_get(&mirror, &look.colour, &look.line_style, &look.width);
    return look;
}
// The second value of the triplet is written by entity_property4_set and the third by
// entity_property3_set; swapping the two would exchange line style and width.
void mirror_look_apply(entity_tag mirror, const mirror_look& look) {
    (void)entity_colour_set(mirror, look.colour);
    (void)entity_property4_set(mirror, look.line_style);
    (void)entity_property3_set(mirror, look.width);
}

// The mirror of the body a kernel entity belongs to; 0 when it has none.
entity_tag body_mirror_of(kernel_tag tag) {
    kernel_tag body = 0;
    // A nonzero return is a failed query and a zero body an entity outside any body. Both give 0,
    // and the caller then leaves the new mirror's look as it was made.
    if (kernel_entity_ref_b(tag, &body) != 0 || body == 0) return 0;
    std::uint32_t mirror = 0;
    return entity_of_kernel_tag(&body, &mirror);
}

}  // namespace

// Makes one mirror for each tag of two kernel lists and returns them as two new integer lists in
// the same order. The input lists are only read. A list that is 0 or empty gives 0 as its output,
// so callers must test the output before deleting it.
void mirror_entities_create(const kernel_tag* template_tag, const std::int32_t* first_list,
                            const std::int32_t* second_list, entity_tag* template_mirror,
                            std::int32_t* first_mirrors, std::int32_t* second_mirrors,
                            std::int32_t* status) {
    *status = 0;
    *template_mirror = 0;
    *first_mirrors = *second_mirrors = 0;
    // A template tag of 0, or one without a mirror, leaves template_mirror at 0, and each new
    // mirror then falls back on the mirror of its own body.
    if (*template_tag != 0) entity_of_kernel_tag(template_tag, template_mirror);
    const mirror_look look =
        *template_mirror != 0 ? mirror_look_of(*template_mirror) : mirror_look{};
    // The list decides the subtype: mirrors from the first become COMPOUND_CLASS_MEMBER, those
    // from the second COMPOUND_KIND_MEMBER. Passing faces and edges the wrong way round would give
    // them each other's subtype.
    const struct {
        std::int32_t list;
        std::int32_t subtype;
        std::int32_t* out;
    } inputs[2] = {{*first_list, COMPOUND_CLASS_MEMBER, first_mirrors},
                   {*second_list, COMPOUND_KIND_MEMBER, second_mirrors}};
    for (const auto& input : inputs) {
        if (input.list == 0) continue;
        std::int32_t count = 0, error = 0;
        kernel_entry_025(&input.list, &count, &error);
        change_status_into(error, status);
        if (count == 0 || *status != 0) continue;
        std::vector<kernel_tag> tags(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        kernel_entry_125(&input.list, &first, &count, tags.data(), &error);
        change_status_into(error, status);
        if (*status != 0) return;
        std::vector<std::int32_t> mirrors;
        for (const kernel_tag tag : tags) {
            const entity_tag mirror = mirror_entity_make(tag, input.subtype);
            // The template's look was read once before the loop. Without a template it is looked
            // up for each tag, since the tags may belong to different bodies.
            if (*template_mirror != 0)
                mirror_look_apply(mirror, look);
            else if (const entity_tag body_mirror = body_mirror_of(tag))
                mirror_look_apply(mirror, mirror_look_of(body_mirror));
            mirrors.push_back(static_cast<std::int32_t>(mirror));
        }
        *input.out = change_list_new(KERNEL_LIST_INTS, status);
        change_list_append(*input.out, mirrors, status);
    }
}

// A kernel body brought into the session's model: its own compound entity, which the kernel tag
// index finds. Its faces and edges get mirrors when links come to name them.
void model_body_register(std::int32_t body, std::int32_t* error_out) {
    (void)mirror_entity_make(body, COMPOUND_GROUP);
    *error_out = 0;
}

// ---- The report of a kernel operation
// ----------------------------------------------------------

namespace {

// A list passed by address: 0 for none.
std::int32_t statistics_list_word(const std::int32_t* list) {
    return list != nullptr ? *list : 0;
}

// An absent list, given as a null pointer or as the word 0, counts as empty without asking the
// kernel. A word that the kernel rejects puts its error into the status.
std::int32_t statistics_list_length(const std::int32_t* list, std::int32_t* status) {
    std::int32_t word = statistics_list_word(list), count = 0, error = 0;
    if (word == 0) return 0;
    kernel_entry_025(&word, &count, &error);
    change_status_into(error, status);
    return count;
}

// The counts of every list of a report, read without changing the lists.
struct statistics_counts {
    std::int32_t made_faces = 0;
    std::int32_t made_edges = 0;
    std::int32_t total = 0;
};
statistics_counts statistics_lists_count(const statistics_triple (&triples)[STATISTICS_TRIPLES],
                                         const std::int32_t* pair_faces,
                                         const std::int32_t* pair_edges, std::int32_t* status) {
    statistics_counts counts;
    for (const statistics_triple& triple : triples)
        for (const std::int32_t* list : {triple.entities, triple.faces, triple.edges})
            counts.total += statistics_list_length(list, status);
    counts.total += statistics_list_length(pair_faces, status);
    counts.total += statistics_list_length(pair_edges, status);
    counts.made_faces = statistics_list_length(triples[STATISTICS_MADE].faces, status);
    counts.made_edges = statistics_list_length(triples[STATISTICS_MADE].edges, status);
    return counts;
}

}  // namespace

// Counts all lists first, then makes mirrors for the new faces and edges, and last pairs the
// replaced entities with their replacements. The lists belong to the caller and are not deleted.
// pair_faces and pair_edges only count towards whether there is anything to report.
void model_statistics_report(const statistics_triple (&triples)[STATISTICS_TRIPLES],
                             const std::int32_t* pair_faces, const std::int32_t* pair_edges,
                             std::int32_t trace_level, std::int32_t* status) {
    *status = 0;
    // The lists' counts: a report of nothing changes nothing.
    const statistics_counts counts =
        statistics_lists_count(triples, pair_faces, pair_edges, status);
    // Returning before trace_section_push keeps the sections balanced, and a list the kernel
    // rejects stops the report before any mirror exists.
    if (*status != 0 || counts.total == 0) return;
    if (trace_level != 0) trace_section_push();
    // The mirrors of the faces and edges made.
    const statistics_triple& made = triples[STATISTICS_MADE];
    if (counts.made_faces + counts.made_edges != 0) {
        // Without a template, each new face or edge takes the look of its own body's mirror.
        const kernel_tag no_template = 0;
        const std::int32_t faces = statistics_list_word(made.faces);
        const std::int32_t edges = statistics_list_word(made.edges);
        entity_tag template_mirror = 0;
        std::int32_t face_mirrors = 0, edge_mirrors = 0;
        mirror_entities_create(&no_template, &faces, &edges, &template_mirror, &face_mirrors,
                               &edge_mirrors, status);
        std::int32_t error = 0;
        // Only the lists of mirrors are deleted. The mirrors themselves stay and are found through
        // the kernel tag index.
        if (face_mirrors != 0) kernel_delete_a(&face_mirrors, &error);
        if (edge_mirrors != 0) kernel_delete_a(&edge_mirrors, &error);
    }
    // The replaced entities paired with their replacements: the faces, then the edges.
    const statistics_triple& old_tags = triples[STATISTICS_PAIR_TAGS];
    const statistics_triple& new_handles = triples[STATISTICS_PAIR_HANDLES];
    // The pairing is skipped if making the mirrors failed, but control still reaches the end of
    // the function so that the trace section is closed.
    if (*status == 0) {
        persistent_object* model = session_current_model_get();
        node_pair_op(model, statistics_list_word(old_tags.faces),
                     statistics_list_word(new_handles.faces));
        node_pair_op(model, statistics_list_word(old_tags.edges),
                     statistics_list_word(new_handles.edges));
        post_change_hook();
    }
    if (trace_level != 0) trace_section_pop("model statistics");
}

// Splits the list by whether a tag carries the identity attribute of a node. The old list is
// deleted and *list gets a new word, so copies of the old word become useless. The target must
// already exist, and the other tags are appended to it. Both sides keep their order.
void kernel_list_filter_nodes(std::int32_t* list, std::int32_t target) {
    std::int32_t status = 0;
    const std::vector<std::int32_t> tags = change_list_words(*list, &status);
    *list = change_list_new(KERNEL_LIST_TAGS, &status);
    std::vector<std::int32_t> kept, passed;
    for (const std::int32_t tag : tags) {
        // Only the error matters here: 0 means that the attribute could be read, and the values
        // are not used.
        std::int32_t values[4] = {}, count = 0, error = 0;
        node_attr_get_int_raw(tag, node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_NODE), values,
                              &count, &error);
        (error == 0 ? kept : passed).push_back(tag);
    }
    change_list_append(*list, kept, &status);
    change_list_append(target, passed, &status);
    if (status != 0) (void)check_kernel_status(&status);
}
