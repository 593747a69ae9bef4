// The links of older models: before views kept link objects, a compound entity kept rows
// {view, dirty} naming the views that show it and a list of those views, and each view kept rows
// {compound entity, dirty} pointing back (the oldest models under a definition of their own).
// The restore of such a model turns them into link objects with the dirty bytes they held.
//
// Row layout of the three row lists (row records of three words):
//   word 0  the reference (position 1)
//   word 2  the dirty value (position 2); word 1 is not used
#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "app/app.h"
#include "app/view_links.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

namespace {

constexpr std::int32_t LEGACY_ROW_WORDS = 3;
constexpr std::int32_t LEGACY_DIRTY_POSITION = 2;
constexpr field_descriptor LEGACY_ROW_FIELDS[] = {
    {0, 1, 0, 1, 0, FIELD_REFERENCE},
    {0, LEGACY_DIRTY_POSITION, 8, 1, 0, FIELD_INT32},
};
constexpr std::int32_t LEGACY_ROW_LISTS[] = {KEY_SLOT_LEGACY_LINK_ROWS, KEY_SLOT_LEGACY_OWNER_ROWS,
                                             KEY_SLOT_LEGACY_OWNER_ROWS_OLD};
constexpr const char* LEGACY_ROW_NAMES[] = {"legacy link rows", "legacy owner rows",
                                            "legacy owner rows old"};

struct LegacyState {
    bool defined = false;
    class_id row_class = CLASS_NONE;  // the row records of the three lists
};
constinit LegacyState legacy_state;

attribute_key legacy_key(std::int32_t slot) {
    return attribute_key_of_slot(slot);
}
// The inverse side of a row list or reference list: same number and kind, mode 1.
attribute_key legacy_inverse(attribute_key key) {
    return attribute_key_make_reference(attribute_key_number(key),
                                        attribute_key_reference_kind(key), INVERSE_MODE_INVERSE);
}

std::int32_t legacy_rows(entity_tag tag, std::int32_t slot) {
    const attribute_key key = legacy_key(slot);
    return tag == 0 ? 0 : attr_value_count(&tag, &key);
}

entity_tag legacy_row_ref(entity_tag tag, std::int32_t slot, std::int32_t row) {
    const attribute_key key = legacy_key(slot);
    const std::int32_t one = 1;
    entity_tag target = 0;
    attr_get_ref_rows(&tag, &key, &row, &one, &target);
    return target;
}

std::int32_t legacy_row_dirty(entity_tag tag, std::int32_t slot, std::int32_t row) {
    const attribute_key key = legacy_key(slot);
    const std::int32_t one = 1, position = LEGACY_DIRTY_POSITION;
    std::int32_t value = 0;
    attr_get_ints(&tag, &key, &row, &position, &one, &value);
    return value;
}

void legacy_row_delete(entity_tag tag, std::int32_t slot, std::int32_t row) {
    const attribute_key key = legacy_key(slot);
    attr_delete_ref_row(&tag, &key, &row);
}

// The slot of the owner's rows: the newer definition, or the oldest models' one.
std::int32_t legacy_owner_slot(entity_tag owner) {
    const bool newer = legacy_rows(owner, KEY_SLOT_LEGACY_OWNER_ROWS) > 0;
    const bool older = legacy_rows(owner, KEY_SLOT_LEGACY_OWNER_ROWS_OLD) > 0;
    if (newer && older)
        report_error(__FILE__, __LINE__,
                     "view %u keeps its link rows under both of the older definitions", owner);
    return older ? KEY_SLOT_LEGACY_OWNER_ROWS_OLD : KEY_SLOT_LEGACY_OWNER_ROWS;
}

// Moves the compound entity's rows {owner, dirty} to the owners, pointing back at it.
void legacy_rows_to_owners(entity_tag compound) {
    for (std::int32_t row = legacy_rows(compound, KEY_SLOT_LEGACY_LINK_ROWS); row >= 1; --row) {
        const entity_tag owner = legacy_row_ref(compound, KEY_SLOT_LEGACY_LINK_ROWS, row);
        const std::int32_t dirty = legacy_row_dirty(compound, KEY_SLOT_LEGACY_LINK_ROWS, row);
        legacy_row_delete(compound, KEY_SLOT_LEGACY_LINK_ROWS, row);
        if (owner != 0) legacy_owner_row_append(owner, compound, dirty);
    }
}

// The dirty value of the owner's row that points at the compound entity; 0 when none.
std::int32_t legacy_owner_dirty(entity_tag owner, entity_tag compound) {
    const std::int32_t slot = legacy_owner_slot(owner);
    const std::int32_t rows = legacy_rows(owner, slot);
    for (std::int32_t row = 1; row <= rows; ++row)
        if (legacy_row_ref(owner, slot, row) == compound) return legacy_row_dirty(owner, slot, row);
    return 0;
}

}  // namespace

void legacy_link_rows_define() {
    if (legacy_state.defined) return;
    legacy_state.defined = true;
    constexpr const char* ROW_CLASS = "legacy link row";
    legacy_state.row_class = class_by_name(ROW_CLASS);
    if (legacy_state.row_class == CLASS_NONE) {
        legacy_state.row_class = class_define(ROW_CLASS, CLASS_NONE, LEGACY_ROW_WORDS);
        class_word_kinds_set(legacy_state.row_class, 0, 1, WORD_REF);
    }
    for (std::size_t k = 0; k < std::size(LEGACY_ROW_LISTS); ++k)
        attribute_name_define(attribute_key_number(legacy_key(LEGACY_ROW_LISTS[k])),
                              {LEGACY_ROW_NAMES[k],
                               &legacy_state.row_class,
                               LEGACY_ROW_FIELDS,
                               {},
                               static_cast<std::uint16_t>(std::size(LEGACY_ROW_FIELDS))});
}

void legacy_row_append(entity_tag holder, std::int32_t slot, entity_tag target,
                       std::int32_t dirty) {
    legacy_link_rows_define();
    const attribute_key key = legacy_key(slot), inverse = legacy_inverse(key);
    std::int32_t row = 0;
    attr_list_append_ref(&holder, &key, &inverse, &target, &row);
    const std::int32_t one = 1, position = LEGACY_DIRTY_POSITION;
    attr_put_ints(&holder, &key, &row, &position, &one, &dirty);
}

void legacy_owner_row_append(entity_tag owner, entity_tag compound, std::int32_t dirty) {
    legacy_row_append(owner, legacy_owner_slot(owner), compound, dirty);
}

void legacy_links_convert(entity_tag compound) {
    legacy_rows_to_owners(compound);
    const attribute_key refs = legacy_key(KEY_SLOT_LEGACY_OWNER_REFS);
    std::vector<entity_tag> met;
    for (std::int32_t row = attr_value_count(&compound, &refs); row >= 1; --row) {
        entity_tag owner = 0;
        const std::int32_t one = 1;
        attr_get_ref_rows(&compound, &refs, &row, &one, &owner);
        const std::int32_t dirty = owner != 0 ? legacy_owner_dirty(owner, compound) : 0;
        attr_delete_ref_row(&compound, &refs, &row);
        if (owner == 0 || std::find(met.begin(), met.end(), owner) != met.end()) continue;
        met.push_back(owner);
        // A view stands for its own member list: the link goes from the view itself.
        view_link_dirty_set(view_link_create(owner, compound), static_cast<std::uint8_t>(dirty));
        if (entity_display_attr_get(owner, 7) == 1) (void)view_link_create(owner, 0);
    }
}

void legacy_links_dedupe_convert(entity_tag owner) {
    const std::int32_t slot = legacy_owner_slot(owner);
    std::vector<entity_tag> met;
    for (std::int32_t row = legacy_rows(owner, slot); row >= 1; --row) {
        const entity_tag target = legacy_row_ref(owner, slot, row);
        if (target == 0 || handle_is_live(target) == 0) continue;
        if (std::find(met.begin(), met.end(), target) != met.end())
            legacy_row_delete(owner, slot, row);
        else
            met.push_back(target);
    }
    for (std::int32_t row = legacy_rows(owner, slot); row >= 1; --row) {
        if (row > legacy_rows(owner, slot)) continue;  // a conversion took rows with it
        const entity_tag target = legacy_row_ref(owner, slot, row);
        if (target == 0) {
            legacy_row_delete(owner, slot, row);
            continue;
        }
        if (handle_is_live(target) != 0 && entity_class_code(&target) == CLASS_COMPOUND.value)
            legacy_links_convert(target);
    }
}

void legacy_links_convert_all() {
    legacy_link_rows_define();
    std::vector<entity_tag> compounds;
    entity_tag entity = 0;
    std::uint8_t found =
        container_bucket_first_checked(current_container(), CLASS_COMPOUND.value, &entity);
    while (found != 0 && entity != 0) {
        if (entity_subtype_code(&entity) == COMPOUND_GROUP) compounds.push_back(entity);
        found = entity_next_of_type(&entity);
    }
    for (const entity_tag compound : compounds) legacy_links_convert(compound);
}
