// The users of a placed item marked when its statement list is refreshed: the motion entities
// (class 100) and the row users (class 115) of its container whose rows name it, so that they are
// brought up to date after it.
#include <cstdint>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "motion/motion.h"
#include "runtime/report.h"

namespace {

// The bit a user is marked with: a marked motion entity is passed over on the next refresh.
constexpr std::int32_t USER_MARK_BIT = 2;
constexpr std::int32_t USER_MARKED_VALUE = 1 << USER_MARK_BIT;
// Kinds whose rows name entities that in turn name the placed items.
constexpr std::int32_t USER_KINDS_ONE_LEVEL_DOWN[] = {220, 460, 461};

// The first row of the entity's reference list that names the target, 0 when none.
std::int32_t user_row_naming(entity_tag entity, entity_tag target) {
    const std::int32_t rows = attr_value_count(&entity, &PLACED_ITEM_REFS_KEY);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag named = 0;
        attr_get_ref(&entity, &PLACED_ITEM_REFS_KEY, &row, &named);
        if (named == target) return row;
    }
    return 0;
}

// The kind of a motion entity: the first integer of its header row; 0 when it has none.
std::int32_t user_kind(entity_tag entity) {
    std::int32_t header[PLACED_ITEM_INTS] = {}, status = 1;
    const std::int32_t first = 1;
    motion_entity_int_row_get(&entity, &first, header, &status);
    return status == 0 ? header[0] : 0;
}

}  // namespace

void placed_item_user_mark(entity_tag entity, entity_tag item, std::int32_t mode) {
    if (mode == 1) {
        std::int32_t flags[ITEM_FLAG_ROW_WIDTH] = {}, status = 1;
        const std::int32_t first = 1, width = ITEM_FLAG_ROW_WIDTH;
        item_single_int_get(&entity, &first, &width, flags, &status);
        if (status == 0 && (flags[0] & USER_MARKED_VALUE) != 0) return;
    }
    const std::int32_t kind = user_kind(entity);
    bool one_level_down = false;
    for (const std::int32_t k : USER_KINDS_ONE_LEVEL_DOWN) one_level_down = one_level_down || k == kind;
    if (one_level_down) {
        const std::int32_t rows = attr_value_count(&entity, &PLACED_ITEM_REFS_KEY);
        for (std::int32_t row = 1; row <= rows; ++row) {
            entity_tag below = 0;
            attr_get_ref(&entity, &PLACED_ITEM_REFS_KEY, &row, &below);
            if (below == 0 || user_row_naming(below, item) == 0) continue;
            for (const entity_tag marked : {entity, below, item})
                item_bits_set(&marked, &USER_MARK_BIT);
            return;
        }
        return;
    }
    if (user_row_naming(entity, item) == 0) return;
    if (mode == 2) {
        const std::int32_t rows = attr_value_count(&entity, &PLACED_ITEM_REFS_KEY);
        items_bits_set(&entity, &rows, &USER_MARK_BIT);
    } else {
        item_bits_set(&entity, &USER_MARK_BIT);
    }
}

void placed_item_users_mark(entity_tag item) {
    const std::int32_t class_code = entity_class_code(&item);
    if (class_code != CLASS_MOTION_STATEMENTS.value) {
        report_error(__FILE__, __LINE__, "the users of entity %u of class %d are not placed-item users",
                     item, class_code);
        return;
    }
    const std::uint32_t container = entity_container_id(item);
    const struct {
        model_class users;
        std::int32_t mode;
    } walks[] = {{CLASS_MOTION_ENTITY, 1}, {CLASS_MOTION_ITEM_USER, 2}};
    for (const auto& walk : walks) {
        entity_tag cursor = 0;
        for (class_iter_next(&container, &walk.users.value, &cursor); cursor != 0;
             class_iter_next(&container, &walk.users.value, &cursor))
            placed_item_user_mark(cursor, item, walk.mode);
    }
}

void class111_list_refresh(const std::uint32_t* entity) {
    if (*entity == 0 || entity_class_code(entity) != CLASS_MOTION_STATEMENTS.value) return;
    placed_item_users_mark(*entity);
}
