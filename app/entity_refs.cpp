#include "app/entity_refs.h"

#include <vector>

#include "entitydb/defaults.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "services/objstore/objstore_object.h"

namespace {

// The reference kinds a change depends on (plain references of kinds 1, 5, 6 and 7).
bool kind_counts(std::int32_t kind) {
    return kind == 2 || (kind >= 6 && kind <= 8);
}

bool is_occurrence_tag(entity_tag tag) {
    return is_proxy_handle_ref(&tag) != 0;
}

// Read without loading: a model not loaded leaves its objects as stubs.
bool not_loaded(entity_tag tag) {
    const persistent_object* object = store_handle_object(tag);
    return object == nullptr || object_is_stub(object) != 0;
}

// Not loaded, or (unless only loading is asked about) blocked.
bool unusable(entity_tag tag, std::uint8_t stub_only) {
    if (tag == 0) return false;  // an occurrence placing nothing
    if (not_loaded(tag)) return true;
    return stub_only == 0 && entity_blocked(tag) != 0;
}

}  // namespace

std::uint8_t entity_blocked(entity_tag entity) {
    if (entity == 0 || is_entity(entity) == 0) return 0;
    return entity_status_bit2(entity);
}

std::uint8_t entity_refs_unresolved(entity_tag entity, std::int32_t mode, entity_tag excluded,
                                    std::int32_t depth, std::uint8_t stub_only) {
    if (depth > 1 || entity == 0) return 0;
    const entity_tag object = is_occurrence_tag(entity) ? proxy_target_ref(&entity) : entity;
    if (object == 0) return 0;
    if (unusable(object, stub_only)) return 1;
    const std::uint32_t iterator = entity_ref_iter_open(object);
    if (iterator == 0) return 0;
    for (;;) {
        attribute_key key = 0;
        std::int32_t kind = 0, found_mode = 0, mark = 0, count = 0;
        entity_ref_attr_next(object, iterator, &key, &kind, &found_mode, &mark, &count);
        if (key == 0) return 0;  // the iterator closed itself
        // Lists of rows with a reference field are read by their own readers, not as rows of
        // references.
        if (found_mode != mode || !kind_counts(kind) || count <= 0 || attribute_key_is_list(key))
            continue;
        std::vector<entity_tag> rows(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        attr_get_ref_rows(&object, &key, &first, &count, rows.data());
        for (const entity_tag row : rows) {
            if (row == 0 || row == excluded) continue;
            const bool hit =
                is_occurrence_tag(row)
                    ? unusable(proxy_target_ref(&row), stub_only)
                    : entity_refs_unresolved(row, mode, excluded, depth + 1, stub_only) != 0;
            if (hit) {
                ref_iter_close(object, iterator);
                return 1;
            }
        }
    }
}

std::uint8_t entity_refs_resolved(entity_tag entity, entity_tag excluded, std::int32_t depth,
                                  std::uint8_t stub_only) {
    return entity_refs_unresolved(entity, 1, excluded, depth, stub_only) == 0 ? 1 : 0;
}
