// Facet blocks and facet sets made and kept linked to the entities they stand for: a block with
// its vertex store and named facet sets, facets built (and rebuilt) from a source's kernel body
// inside a checkpoint that a failure rolls back, facet sets found by name or number, and the
// source links in both directions, also through occurrences.
#include <algorithm>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "kernel_if/facet_inner.h"
#include "objdb/checkpoints.h"
#include "occurrence/group_refresh.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
// The two default names must differ, because build_facets recognises earlier facets by name alone.
// With one shared name, a request for double precision would be answered with the block already
// built in single precision.
constexpr const char* SINGLE_DEFAULT_NAME = "facets";
constexpr const char* DOUBLE_DEFAULT_NAME = "facets double";

// Any kind other than FACET_DOUBLE_PRECISION selects the single-precision store class, so an
// unknown number is not reported here.
class_id store_class_for(std::int32_t precision_kind) {
    return precision_kind == FACET_DOUBLE_PRECISION ? facet_classes().store_double
                                                    : facet_classes().store_single;
}

// New blocks and facet-set entities go into the container found here, so a tag without one is
// reported as an error before anything is added.
persistent_object* container_of(entity_tag tag) {
    persistent_object* container = container_object_of_id(handle_container(tag));
    if (container == nullptr)
        report_error(__FILE__, __LINE__, "entity %u lies in no container", tag);
    return container;
}

// Gives -1 when the tag leads to no object, so callers can compare the result with a class number
// without a null test of their own.
std::int32_t type_of(entity_tag tag) {
    persistent_object* object = handle_to_object(tag);
    return object == nullptr ? -1 : entity_record_type(object);
}

// The first row of a reference of the entity under the key, 0 when it has none.
entity_tag first_reference(entity_tag tag, attribute_key key) {
    // The count is asked first, so that a missing reference comes back as 0 and the row is read
    // only when there is one.
    if (attr_value_count(&tag, &key) == 0) return 0;
    // Rows of references are numbered from 1, so row 1 with a count of one is the first entry.
    const std::int32_t row = 1, one = 1;
    entity_tag target = 0;
    attr_get_refs(&tag, &key, &row, &one, &target);
    return target;
}

// The inverse key goes into the same call as the key, so both directions of a link are recorded
// together. The code here adds links under the owner and source keys only, and reads them
// backwards through the block-sets and source-sets keys.
void reference_add(entity_tag referrer, attribute_key key, entity_tag target) {
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&referrer, &key, &inverse, &one, &target, &row);
}

// Tag 0 means no entity throughout this code and is turned down before the store is asked about
// the handle.
bool live(entity_tag tag) {
    return tag != 0 && store_handle_is_live(tag) != 0;
}

// A new vertex store of the class in the source's container, linked with the block.
persistent_object* store_create(class_id cls, persistent_object* block) {
    const facet_store_keys& k = facet_store_fields();
    const facet_settings_keys& settings = facet_settings_fields();
    persistent_object* store = object_create(cls);
    // The store is a root and its own owner, since the block refers to it only by handle. The
    // delete hook of the block relies on this: it releases the root and skips the owner update
    // when the owner is the store itself.
    object_make_root(store, nullptr);
    object_owner_set(store, store);
    // The three weld tolerances are copied from the settings record when the store is made. A
    // later change of the settings therefore does not reach stores that already exist.
    const attr_key tolerances[3] = {settings.position_weld_tolerance,
                                    settings.normal_weld_tolerance, settings.third_weld_tolerance};
    for (int i = 0; i < 3; ++i)
        facet_double_set(store, k.weld_tolerance[i],
                         facet_double(facet_settings_object(), tolerances[i]));
    // Block and store name each other by handle. The block's side must be filled before
    // facet_set_create runs, because that function finds the store through it.
    attr_handle_set(block, facet_entity_fields().block_vertex_store, object_to_handle(store));
    attr_handle_set(store, k.store_block, entity_record_tag(block));
    attr_object_set(store, k.copy_set, facet_copy_set_create(store));
    return store;
}

// A facet-set entity with its facet set, named, in the block's container and the block's store.
persistent_object* facet_set_create(persistent_object* block, const char* name) {
    // Makes two objects that refer to each other: the entity, which lies in the container and
    // carries links, and the facet set proper, which is owned by the vertex store and holds the
    // facets. Deleting the entity deletes the set through a hook, so both handles have to be set
    // here.
    const facet_set_keys& s = facet_set_fields();
    const facet_entity_keys& e = facet_entity_fields();
    const entity_tag block_tag = entity_record_tag(block);
    persistent_object* store = store_handle_object(attr_handle_get(block, e.block_vertex_store));
    persistent_object* entity = object_create(facet_classes().set_entity);
    container_add_entity(entity, container_of(block_tag), CLASS_FACET_SET.value, 0);
    persistent_object* set = object_create(facet_classes().set);
    object_owner_set(set, store);
    attr_int_set(entity, e.source_marked, 0);
    attr_int_set(entity, e.side_mode, 1);
    attr_handle_set(entity, e.entity_facet_set, object_to_handle(set));
    attr_handle_set(set, s.set_entity, entity_record_tag(entity));
    entity_display_defaults_set(entity, 0, 0, 0, 0);
    // The set goes to the head of the store's list, and its next link is written before the head
    // is replaced, or the rest of the list would be lost. With B, A in the list, adding C first
    // sets C's next to B and then makes C the head, giving C, B, A.
    attr_object_set(set, s.next_facet_set,
                    attr_object_get(store, facet_store_fields().first_facet_set));
    attr_object_set(store, facet_store_fields().first_facet_set, set);
    // The list of attachment addresses gets its one slot only when the setting is on. Code that
    // walks the list later goes by its actual length and skips slots that hold 0.
    if (attr_int_get(facet_settings_object(), facet_settings_fields().attachment_list_on) != 0)
        (void)attr_array_resize(set, s.attachment_addresses, 1);
    attr_int_set(set, s.set_changed, 1);
    attr_string_set(set, s.set_name, name);
    attr_object_set(set, s.set_vertex_store, store);
    // This link makes the set one of the block's sets: its inverse supplies the rows that
    // facet_set_nth reads by number.
    reference_add(entity_record_tag(entity), facet_owner_key(), block_tag);
    return entity;
}

// A block with its store and one facet set in the source's container.
void block_create(class_id store_class, entity_tag source, const char* name,
                  persistent_object** block_out, persistent_object** entity_out) {
    // The source serves only to pick the container; no source link is made here. The store has to
    // come before the facet set, which is linked into the store's list.
    persistent_object* block = object_create(facet_classes().block);
    container_add_entity(block, container_of(source), CLASS_FACET_BLOCK.value, 0);
    (void)store_create(store_class, block);
    *block_out = block;
    *entity_out = facet_set_create(block, name);
}

// The record is attached to a facet-set entity after its facets were rebuilt or its source was
// detached. The block is passed to entity_node_attach with a null record in the same places.
persistent_object* change_record_create() {
    persistent_object* record = object_create(facet_classes().change_record);
    object_word_set(record, 0, 1);
    object_word_set(record, 1, 1);
    return record;
}

// Runs the body inside a checkpoint and a jump guard: a failure rolls the checkpoint back, its
// code goes to *status_out; 1165005 ends there, every other code passes on. True when the body
// finished.
template <typename Body>
bool checkpointed(message_code* status_out, Body&& body) {
    std::int32_t status = 0;
    // The checkpoint has to exist before the body starts, because everything the body creates or
    // changes is undone by rolling back to it.
    const std::int32_t checkpoint = checkpoint_create(1, nullptr, &status);
    if (status != 0) report_error(__FILE__, __LINE__, "no checkpoint for the facets: %d", status);
    if (guard_jump(std::forward<Body>(body))) {
        // On success the checkpoint is released and the changes stay. A release that fails is
        // itself reported as an error, outside the guard.
        const message_code released = checkpoint_release(checkpoint, nullptr);
        if (released != 0)
            report_error(__FILE__, __LINE__, "the facets' checkpoint was not released: %d",
                         released);
        return true;
    }
    // The code is read before the rollback, so that nothing the rollback does can replace it.
    const message_code code = last_error_code();
    const message_code rolled = checkpoint_rollback(checkpoint, nullptr);
    if (rolled != 0)
        report_error(__FILE__, __LINE__, "the facets' checkpoint was not rolled back: %d", rolled);
    // The settings record may refer to a current object or facet set that the rollback has just
    // undone, so the cached query is reset before anyone uses it again.
    facet_query_cache_clear();
    *status_out = code;
    // Only a refused build is an outcome the caller can go on from. The status is filled before
    // this test, so it is set also when the error is raised again.
    if (code != FACET_BUILD_REFUSED) error_reraise();
    error_mark_handled();
    return false;
}

}  // namespace

// ---- Building -----------------------------------------------------------------------------------

entity_tag build_facets(entity_tag source, std::int32_t precision_kind, const char* name,
                        message_code* status_out) {
    *status_out = 0;
    // Existing facets are looked for through the first facet set linked to the source, and only in
    // the block of that set. If the block has a set of the wanted name, the block is returned
    // unchanged with status 0; the precision kind is not compared.
    const entity_tag first = first_reference(source, facet_source_sets_key());
    if (first != 0) {
        const entity_tag block = facet_block_of(first);
        entity_tag found = 0;
        if (facet_set_find(block, name, &found) == 0) return block;
    }
    entity_tag block_tag = 0;
    // Creation, kernel build and source link share one checkpoint, so a refused build leaves no
    // half-filled block behind. The block's tag is kept outside the body because the body can only
    // finish or fail, not return it.
    const bool built = checkpointed(status_out, [&] {
        persistent_object* block = nullptr;
        persistent_object* entity = nullptr;
        block_create(store_class_for(precision_kind), source, name, &block, &entity);
        block_tag = entity_record_tag(block);
        const entity_tag entity_tag_ = entity_record_tag(entity);
        facet_entity_via_kernel(source,
                                attr_handle_get(block, facet_entity_fields().block_vertex_store),
                                attr_handle_get(entity, facet_entity_fields().entity_facet_set));
        // The source link comes last, once the kernel has delivered the facets, and is what lets
        // the next call find this block.
        reference_add(entity_tag_, facet_source_key(), source);
    });
    // After a refused build block_tag may already hold the tag of a block that was rolled back, so
    // the result of the checkpoint decides and 0 is returned.
    return built ? block_tag : 0;
}

// The status is dropped here, so a refused build shows only as the result 0; other errors still
// pass through to the caller.
entity_tag build_facets_single(entity_tag source) {
    message_code status = 0;
    return build_facets(source, FACET_SINGLE_PRECISION, SINGLE_DEFAULT_NAME, &status);
}
entity_tag build_facets_double(entity_tag source) {
    message_code status = 0;
    return build_facets(source, FACET_DOUBLE_PRECISION, DOUBLE_DEFAULT_NAME, &status);
}

// Rebuilds the facets in place, keeping the block, the store and the facet-set entity with their
// tags. It returns 0 on each path, so a caller cannot tell a rebuild from a skipped or refused one
// by the result.
std::int32_t rebuild_facets(entity_tag facet_set_entity) {
    if (entity_status_bit2(facet_set_entity)) return 0;
    const entity_tag source = first_reference(facet_set_entity, facet_source_key());
    if (!live(source)) return 0;
    // An occurrence can be live while its target is not, so the target is tested separately before
    // its type is read.
    if (is_proxy_handle(source) && !live(proxy_target(source))) return 0;
    if (type_of(is_proxy_handle(source) ? proxy_target(source) : source) != CLASS_COMPOUND.value) return 0;
    const entity_tag block = facet_block_of(facet_set_entity);
    message_code status = 0;
    (void)checkpointed(&status, [&] {
        persistent_object* set = facet_set_of(facet_set_entity);
        persistent_object* store = facet_store_of_set(set);
        // Whether the set had a plane cache is noted before the cache is deleted. It is deleted
        // because it describes the old facets, and made again after the build only for sets that
        // had one.
        const bool had_planes = attr_object_get(set, facet_set_fields().plane_cache) != nullptr;
        facet_plane_cache_delete(set);
        // The vertex store is shared by the facet sets of the block. Its arrays may be emptied
        // only when this is the sole set, since the faces of another set would otherwise point at
        // vectors that are gone. With two sets the arrays stay and the build works on the filled
        // store.
        if (facet_block_set_count(block) == 1) {
            for (int i = 0; i < 3; ++i) {
                const auto which = static_cast<facet_array>(i);
                facet_vectors_resize(store, which, 0);
                attr_int_set(store, facet_store_fields().count[i], 0);
                // The weld registry goes together with the array, because its entries hold indices
                // into the vectors that were just removed.
                facet_registry_free(store, which);
            }
        }
        facet_entity_via_kernel(source, object_handle_peek(store), object_handle_peek(set));
        if (had_planes) facet_plane_cache_update(facet_set_entity);
        (void)entity_node_attach(facet_set_entity, change_record_create());
        (void)entity_node_attach(block, nullptr);
        // The hook runs after both the facet set and the block have been given their nodes, still
        // inside the checkpoint.
        post_change_hook();
    });
    return 0;
}

void rebuild_facets_entry(entity_tag facet_set_entity) {
    (void)rebuild_facets(facet_set_entity);
}

// Makes a block with an empty facet set for callers that supply the facets themselves. Unlike
// build_facets it neither looks for an existing set, nor opens a checkpoint, nor links the set to
// the source; facet_source_set does the last.
void facet_block_create(std::int32_t precision_kind, entity_tag source, const char* name,
                        entity_tag* block_out, entity_tag* facet_set_entity_out) {
    persistent_object* block = nullptr;
    persistent_object* entity = nullptr;
    block_create(store_class_for(precision_kind), source, name, &block, &entity);
    *block_out = entity_record_tag(block);
    *facet_set_entity_out = entity_record_tag(entity);
}
// The name comes first in this form and in the double one, while facet_block_create takes it after
// the source.
void facet_block_create_single(const char* name, entity_tag source, entity_tag* block_out,
                               entity_tag* facet_set_entity_out) {
    facet_block_create(FACET_SINGLE_PRECISION, source, name, block_out, facet_set_entity_out);
}
void facet_block_create_double(const char* name, entity_tag source, entity_tag* block_out,
                               entity_tag* facet_set_entity_out) {
    facet_block_create(FACET_DOUBLE_PRECISION, source, name, block_out, facet_set_entity_out);
}

// ---- Names and numbers --------------------------------------------------------------------------

message_code facet_set_find(entity_tag block, const char* name, entity_tag* facet_set_entity_out) {
    // Walks the store's list, which runs from the newest set to the oldest. A null name is
    // searched for as the empty string, and a set without a stored name matches nothing. When no
    // set matches, the output is left untouched.
    const facet_set_keys& s = facet_set_fields();
    persistent_object* store = facet_store_of_block(block);
    for (persistent_object* set = attr_object_get(store, facet_store_fields().first_facet_set);
         set != nullptr; set = attr_object_get(set, s.next_facet_set)) {
        const char* set_name = attr_string_get(set, s.set_name);
        if (set_name == nullptr || std::strcmp(set_name, name == nullptr ? "" : name) != 0)
            continue;
        // The list holds the entity itself. For a block that is an occurrence the caller gets the
        // matching occurrence of that entity, so block and set belong to the same context.
        const entity_tag entity = attr_handle_get(set, s.set_entity);
        *facet_set_entity_out = is_proxy_handle(block) ? occurrence_member(block, entity) : entity;
        return 0;
    }
    // A missing name is returned and not raised, because build_facets and facet_set_add use the
    // search as a plain yes-or-no question.
    return FACET_SET_NOT_FOUND;
}

message_code facet_set_add(entity_tag block, const char* name, entity_tag* facet_set_entity_out) {
    entity_tag found = 0;
    // Names are unique within a block as far as this function is concerned, so the search for a
    // name cannot depend on the order of the list.
    if (facet_set_find(block, name, &found) == 0) return FACET_SET_EXISTS;
    *facet_set_entity_out = entity_record_tag(facet_set_create(handle_to_object(block), name));
    return 0;
}

// Numbers run from 0, in the order of the block's reference rows and not in that of the store's
// list. A block with three sets accepts 0 to 2; anything else is raised as an error, where
// facet_set_find would return a code.
entity_tag facet_set_nth(entity_tag block, std::int32_t number) {
    const std::int32_t count = facet_block_set_count(block);
    if (number < 0 || number >= count)
        report_error_code(__FILE__, __LINE__, FACET_SET_NOT_FOUND,
                          "facet set %d of block %u: the block has %d", number, block, count);
    const attribute_key key = facet_block_sets_key();
    // Rows start at 1, so set number 2 is read from row 3.
    const std::int32_t row = number + 1, one = 1;
    // The rows are read from the target when the block is an occurrence, and the entity found
    // there is returned without being mapped into the occurrence.
    entity_tag target = is_proxy_handle(block) ? proxy_target(block) : block;
    entity_tag entity = 0;
    attr_get_refs(&target, &key, &row, &one, &entity);
    return entity;
}

// ---- Source links -------------------------------------------------------------------------------

void facet_source_set(entity_tag facet_set_entity, entity_tag source) {
    // Follows the chain of sources from the new one, starting with the new source itself, until it
    // ends. If set B already has set A as its source, giving A the source B walks B, then A, and
    // is refused. Without this test such a walk would never end.
    for (entity_tag at = source; at != 0; at = first_reference(at, facet_source_key()))
        if (at == facet_set_entity)
            report_error_code(__FILE__, __LINE__, FACET_SOURCE_CYCLE,
                              "source %u leads back to facet set %u", source, facet_set_entity);
    reference_add(facet_set_entity, facet_source_key(), source);
}

// Gives the link as stored, without asking whether the source is live, a stub or of a suitable
// type; facet_source_of and facet_usable_source add such tests.
entity_tag facet_source_any(entity_tag facet_set_entity) {
    return first_reference(facet_set_entity, facet_source_key());
}

entity_tag facet_source_of(entity_tag facet_set_entity) {
    const entity_tag source = facet_source_any(facet_set_entity);
    if (source == 0) return 0;
    // Only a live source can be rejected for its type. A source that is no longer live is returned
    // as it stands, so callers must test for that themselves.
    if (live(source) && type_of(source) != CLASS_COMPOUND.value) return 0;
    return source;
}

// The strictest of the source queries: the source must have an object that is more than a stub,
// and it or its target must be a compound. For a facet set that is an occurrence the link is read
// from the target and the answer is translated into the context of the occurrence.
entity_tag facet_usable_source(entity_tag facet_set_entity) {
    if (!is_proxy_handle(facet_set_entity)) {
        const entity_tag source = facet_source_any(facet_set_entity);
        persistent_object* object = handle_to_object(source);
        if (source == 0 || object == nullptr || object_is_stub(object)) return 0;
        // Status bit 3 is the one occurrence_member sets on members their owner does not show, so
        // such an occurrence does not count as a usable source.
        if (is_proxy_handle(source) && entity_status_bit3(source)) return 0;
        const entity_tag target = is_proxy_handle(source) ? proxy_target(source) : source;
        return type_of(target) == CLASS_COMPOUND.value ? source : 0;
    }
    const entity_tag source = facet_source_any(proxy_target(facet_set_entity));
    persistent_object* object = handle_to_object(source);
    if (source == 0 || object == nullptr || object_is_stub(object)) return 0;
    if (type_of(is_proxy_handle(source) ? proxy_target(source) : source) != CLASS_COMPOUND.value) return 0;
    // A source that is itself an occurrence lies under another owner, so it is mapped into the
    // first member of this set's owner. The mapped occurrence is tested for bit 3 again, since it
    // can differ from the source in that.
    if (is_proxy_handle(source)) {
        const entity_tag owner = owner_handle(facet_set_entity);
        const entity_tag mapped =
            occurrence_map(first_member_handle(owner), owner_handle(source), source);
        if (mapped != 0 && is_proxy_handle(mapped) && entity_status_bit3(mapped)) return 0;
        return mapped;
    }
    // A plain source is resolved next to the facet set's own occurrence, so the caller gets an
    // occurrence from the same context.
    return proxy_resolve_ptr(facet_set_entity, source);
}

// True also when a link exists but its source is a stub, hidden or of another type, so it does not
// mean that facet_source_any gives 0.
bool facet_has_no_source(entity_tag facet_set_entity) {
    return facet_usable_source(facet_set_entity) == 0;
}

// The array is allocated for the caller, who frees it with mem_free as the functions below do.
// With no sets the count is 0 and the array null. The tags are not tested, so some may no longer
// be live.
void facet_sets_of(entity_tag entity, std::int32_t* count_out, entity_tag** array_out) {
    const attribute_key key = facet_source_sets_key();
    const std::int32_t count = attr_value_count(&entity, &key);
    *count_out = count;
    *array_out = nullptr;
    if (count == 0) return;
    *array_out = static_cast<entity_tag*>(
        mem_alloc_pool1(count * static_cast<std::int32_t>(sizeof(entity_tag))));
    const std::int32_t row = 1;
    attr_get_refs(&entity, &key, &row, &count, *array_out);
}

// Facets linked to an occurrence itself win over those of its target. Only when they are missing
// is the target asked, and then the block found is mapped back into the occurrence.
entity_tag facet_block_of_source(entity_tag entity) {
    entity_tag first = first_reference(entity, facet_source_sets_key());
    const bool from_target = first == 0 && is_proxy_handle(entity);
    if (from_target) first = first_reference(proxy_target(entity), facet_source_sets_key());
    if (first == 0 || type_of(first) != CLASS_FACET_SET.value) return 0;
    const entity_tag block = facet_block_of(first);
    return from_target ? occurrence_member(entity, block) : block;
}

// Undoes the source link but keeps the facets. The source is read first because its type, needed
// further down, can no longer be found through the link once the row is deleted.
void facet_source_detach(entity_tag facet_set_entity) {
    const entity_tag source = facet_source_any(facet_set_entity);
    if (source == 0) return;
    const attribute_key key = facet_source_key();
    const std::int32_t row = 1;
    attr_delete_ref_row_guarded(&facet_set_entity, &key, &row);
    persistent_object* set = facet_set_of(facet_set_entity);
    const facet_set_keys& s = facet_set_fields();
    // Attachments are removed only for a compound source. The addresses are taken off one by one,
    // with empty slots skipped, before the list that names them is cut to length 0.
    if (type_of(source) == CLASS_COMPOUND.value) {
        const std::uint32_t set_tag = object_handle_peek(set);
        const std::int32_t count = attr_array_count(set, s.attachment_addresses);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t address = facet_word(set, s.attachment_addresses, i);
            if (address != 0) attachment_remove(set_tag, address);
        }
        (void)attr_array_resize(set, s.attachment_addresses, 0);
    }
    (void)entity_node_attach(facet_set_entity, change_record_create());
    (void)entity_node_attach(facet_block_of(facet_set_entity), nullptr);
    post_change_hook();
}

// The registries belong to the vertex store, so ending the welding for one facet set ends it for
// each set that shares the store.
void facet_welding_end(entity_tag facet_set_entity) {
    persistent_object* store = facet_store_of_set(facet_set_of(facet_set_entity));
    for (int i = 0; i < 3; ++i) facet_registry_free(store, static_cast<facet_array>(i));
}

void facet_mark_changed(entity_tag entity) {
    entity_mark_changed(&entity);
}

// Takes the handle of the facet set itself, not that of its entity, and marks the entity as
// changed. A name beginning with the reserved mark is refused with an error; a set without a name
// passes.
void facet_set_mark_changed(entity_tag facet_set) {
    persistent_object* set = store_handle_object(facet_set);
    const char* name = attr_string_get(set, facet_set_fields().set_name);
    if (name != nullptr && name[0] == FACET_RESERVED_NAME_MARK)
        report_error_code(__FILE__, __LINE__, FACET_SET_RESERVED,
                          "facet set %u named \"%s\" is reserved", facet_set, name);
    entity_tag entity = attr_handle_get(set, facet_set_fields().set_entity);
    entity_mark_changed(&entity);
}

// ---- Occurrences --------------------------------------------------------------------------------

entity_tag occurrence_member(entity_tag occurrence, entity_tag entity) {
    const entity_tag owner = owner_handle(occurrence);
    const bool shows = instance_shows_by_group(owner);
    entity_tag member = proxy_resolve_ptr(occurrence, entity);
    if (member == 0) return 0;
    const entity_tag group = group_of_checked(owner);
    persistent_object* full = proxy_make_full(handle_to_object(member));
    if (full != nullptr) member = entity_record_tag(full);
    // The member is marked when the owner does not show by group, or when the owner has a group
    // that does not contain the entity. An owner that shows and has no group leaves the bit alone;
    // it is set here but not cleared.
    if (!shows || (group != 0 && !owner_reference_contains(group, entity)))
        entity_set_status_bit3(member, 1);
    return member;
}

// ---- Facet sets through occurrences
// --------------------------------------------------------------

namespace {
// A tag without any object is not a stub by this test, so callers that need a live entity have to
// check that separately.
bool is_stub(entity_tag tag) {
    persistent_object* object = store_handle_object(tag);
    return object != nullptr && object_is_stub(object);
}
entity_tag proxy_target_of(entity_tag tag) {
    return is_proxy_handle(tag) ? proxy_target(tag) : tag;
}
// An occurrence of another model's source resolved into the first member of the owner of the
// container it lies in.
entity_tag resolved_in_first_member(entity_tag occurrence) {
    const std::uint32_t owner = container_owner_handle(handle_container(occurrence));
    return occurrence_map(first_member_handle(owner), owner_handle(occurrence), occurrence);
}
// Writes the four result fields together, so no value of an earlier query survives. The entity
// field is the caller's input and stays as it is.
void link_fill(facet_link_record* record, entity_tag tag, bool first, entity_tag target,
               bool second) {
    record->tag = tag;
    record->first_flag = first ? 1 : 0;
    record->target = target;
    record->second_flag = second ? 1 : 0;
}
// Returns false so that callers can clear the record and report that no link exists in one
// statement.
bool link_none(facet_link_record* record) {
    link_fill(record, 0, false, 0, false);
    return false;
}
}  // namespace

// Fills the record with the source as seen from the entity and with the underlying target, each
// with a flag that tells whether it can be used. A true result means only that a link exists; both
// flags may still be off, as with a stub source.
bool facet_source_and_target(facet_link_record* record) {
    const entity_tag e = record->entity;
    if (!is_proxy_handle(e)) {
        const entity_tag q = facet_source_any(e);
        if (q == 0) return link_none(record);
        if (is_stub(q)) {
            link_fill(record, q, false, q, false);
            return true;
        }
        // An occurrence marked with bit 3 is accepted without the compound test, and both flags
        // depend on whether its target is more than a stub.
        if (is_proxy_handle(q) && entity_status_bit3(q)) {
            const bool live_target = !is_stub(proxy_target(q));
            link_fill(record, q, live_target, proxy_target(q), live_target);
            return true;
        }
        if (type_of(proxy_target_of(q)) == CLASS_COMPOUND.value) {
            link_fill(record, q, true, proxy_target_of(q), true);
            return true;
        }
        return link_none(record);
    }
    // An occurrence of a facet set has its link on the target, so the source found there still has
    // to be translated for this occurrence.
    const entity_tag q = facet_source_any(proxy_target(e));
    if (q == 0) return link_none(record);
    if (is_stub(q)) {
        // The source is only a stub here, so its occurrence is looked up by the expected type and
        // both flags stay off.
        link_fill(record, proxy_find_typed({owner_handle(e), q, CLASS_COMPOUND.value}), false, q, false);
        return true;
    }
    if (type_of(proxy_target_of(q)) != CLASS_COMPOUND.value) return link_none(record);
    if (is_proxy_handle(q)) {
        // The mapping can fail, so the first flag needs a nonzero result as well as a source that
        // is not a stub. The second flag describes the source alone.
        const entity_tag r = resolved_in_first_member(q);
        const bool live_source = !is_stub(q);
        link_fill(record, r, r != 0 && live_source, proxy_target(q), live_source);
        return true;
    }
    link_fill(record, occurrence_member(e, q), true, q, true);
    return true;
}

// The same query in the other direction, from a source to its first facet set. A link on the
// entity itself is used as found; only an occurrence without one falls back to its target.
bool facet_set_and_target(facet_link_record* record) {
    const entity_tag e = record->entity;
    entity_tag s = first_reference(e, facet_source_sets_key());
    if (!is_proxy_handle(e) || s != 0) {
        if (s == 0) return link_none(record);
        const bool live_set = !is_stub(s);
        link_fill(record, s, live_set, s, live_set);
        return true;
    }
    s = first_reference(proxy_target(e), facet_source_sets_key());
    if (s == 0 || type_of(s) != CLASS_FACET_SET.value) return link_none(record);
    persistent_object* object = handle_to_object(s);
    // The entity and the facet set it names are separate objects, and either may be a stub. The
    // flags go on only when both are more than that; otherwise the occurrence is just looked up by
    // type.
    const std::uint32_t set_tag =
        object == nullptr ? 0 : attr_handle_get(object, facet_entity_fields().entity_facet_set);
    if (!is_stub(s) && set_tag != 0 && !is_stub(set_tag)) {
        link_fill(record, occurrence_member(e, s), true, s, true);
        return true;
    }
    link_fill(record, proxy_find_typed({owner_handle(e), s, CLASS_FACET_SET.value}), false, s, false);
    return true;
}

namespace {
// The facet sets of the entity, and of its target mapped into it when it is an occurrence; only
// live sets with a live facet set when visible.
void sets_with_target(entity_tag entity, bool visible, std::int32_t* count_out,
                      entity_tag** array_out) {
    // Collects the entity's own sets first and then those of its target, so the order of the
    // result is fixed.
    std::int32_t own = 0, theirs = 0;
    entity_tag* own_sets = nullptr;
    entity_tag* target_sets = nullptr;
    facet_sets_of(entity, &own, &own_sets);
    if (is_proxy_handle(entity) && live(proxy_target(entity)))
        facet_sets_of(proxy_target(entity), &theirs, &target_sets);
    std::vector<entity_tag> all(own_sets, own_sets + own);
    for (std::int32_t i = 0; i < theirs; ++i) {
        const entity_tag s = target_sets[i];
        // A target's set is dropped before it is mapped, so no occurrence is resolved for an
        // entity whose facet set is gone.
        if (visible) {
            if (!live(s) || type_of(s) != CLASS_FACET_SET.value) continue;
            const std::uint32_t set_tag =
                attr_handle_get(handle_to_object(s), facet_entity_fields().entity_facet_set);
            if (!live(set_tag)) continue;
        }
        all.push_back(occurrence_member(entity, s));
    }
    // Both lists came from facet_sets_of and are released here; the result goes into a new array
    // that the caller frees.
    mem_free(own_sets);
    mem_free(target_sets);
    *count_out = static_cast<std::int32_t>(all.size());
    *array_out = nullptr;
    if (all.empty()) return;
    *array_out = static_cast<entity_tag*>(
        mem_alloc_pool1(*count_out * static_cast<std::int32_t>(sizeof(entity_tag))));
    std::copy(all.begin(), all.end(), *array_out);
}
}  // namespace

void facet_sets_of_with_target(entity_tag entity, std::int32_t* count_out, entity_tag** array_out) {
    sets_with_target(entity, false, count_out, array_out);
}
void facet_sets_of_visible(entity_tag entity, std::int32_t* count_out, entity_tag** array_out) {
    sets_with_target(entity, true, count_out, array_out);
}

namespace {
// Adapts the visitor's argument pair to the insert callback; the user pointer must be the id set.
void idset_insert_visit(std::uint32_t tag, void* user) {
    facet_idset_insert_cb(tag, static_cast<persistent_object*>(user));
}
}  // namespace

// Gathers facet sets linked to occurrences of the entity, not those linked to the entity itself.
// It goes through the members of the owner of the entity's container, looks up the occurrence in
// each, and inserts the occurrences of the live sets found there into the id set.
void facet_sets_of_occurrences(entity_tag entity, persistent_object* ids) {
    const entity_tag own = proxy_target_of(entity);
    if (!live(own)) return;
    const std::uint32_t owner = container_owner_handle(handle_container(own));
    std::int32_t members = 0;
    std::uint32_t* member_tags = nullptr;
    members_of(owner, &members, &member_tags);
    for (std::int32_t m = 0; m < members; ++m) {
        const entity_tag occurrence = proxy_find(member_tags[m], own);
        // A member need not have an occurrence of the entity, and is passed over then.
        if (occurrence == 0) continue;
        std::int32_t count = 0;
        entity_tag* sets = nullptr;
        facet_sets_of(occurrence, &count, &sets);
        for (std::int32_t i = 0; i < count; ++i)
            if (live(sets[i]))
                entity_occurrences_visit({member_tags[m], sets[i], idset_insert_visit, ids, 0});
        mem_free(sets);
    }
    mem_free(member_tags);
}

// ---- Walk callbacks
// ------------------------------------------------------------------------------

void facet_delete_cb(const entity_tag* tag) {
    persistent_object* object = store_handle_object(*tag);
    if (object != nullptr) object_delete(object);
}

// The id set is made on the first call, when the caller's word is still 0, and is passed on as a
// handle between calls. The word stays 0 when the walk meets nothing.
std::int32_t facet_collect_cb(std::uint32_t* ids, const entity_tag* tag) {
    if (*ids == 0) *ids = object_to_handle(idset_create(store_handle_object(*tag)));
    (void)idset_insert(store_handle_object(*ids), *tag);
    return 1;
}

std::int32_t facet_collect_store_cb(std::uint32_t* ids, const entity_tag* facet_set_entity) {
    // Facet sets with a source are skipped, and before the id set is made, so a walk that meets
    // only such sets leaves the word at 0. What is collected is the vertex store, not the facet
    // set.
    if (facet_source_any(*facet_set_entity) != 0) return 0;
    persistent_object* store = facet_store_of_set(facet_set_of(*facet_set_entity));
    if (*ids == 0) *ids = object_to_handle(idset_create(store_handle_object(*facet_set_entity)));
    (void)idset_insert(store_handle_object(*ids), object_to_handle(store));
    return 1;
}

void facet_idset_insert_cb(entity_tag tag, persistent_object* ids) {
    (void)idset_insert(ids, tag);
}
