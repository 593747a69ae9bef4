// The process step of the segment-0 handler: a changed object is brought up to date by its store
// class and, for an entity of the entity database, by its entity class; then it is queued for
// redisplay when it is shown in the model being worked on, and its payloads are given back.
#include <vector>

#include "app/app.h"
#include "app/entity_refs.h"
#include "app/nodes.h"
#include "app/segment0_classes.h"
#include "app/segment0_guard.h"
#include "app/view_links.h"
#include "archive/restore.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "graphics/display/entity_display.h"
#include "motion/motion.h"
#include "occurrence/occurrence.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"
#include "services/shared/change_services.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t PAIR_NO_OWN_UPDATE = -2;             // the class's own update is not run
constexpr std::int32_t PAIR_COMPOUND_SHOWN = -3;            // a compound group stays shown
constexpr std::int32_t RUN_MODE_AT_ONCE = 1;                // the global mode that redraws at once
constexpr model_class MEMBER_CURVE = CLASS_MEMBER_CURVE;    // class 200
constexpr model_class LISTING = CLASS_LISTING;              // class 48
constexpr std::int32_t LISTING_REPLACED = LISTING_CURRENT;  // the subtype a replacement has
constexpr std::int32_t MOTION_FIRST_SUBTYPE = 1, MOTION_LAST_SUBTYPE = 4;
constexpr std::int32_t MOTION_ELEMENT_UPDATE = 5, MOTION_ELEMENT_RESET = 7;
constexpr std::int32_t INSTANCE_SUBTYPE_A = 1, INSTANCE_SUBTYPE_B = 2;
constexpr std::int32_t CLASS_FIRST_HANDLED = 14, CLASS_LAST_HANDLED = 203;

// The classes that are brought up to date even while what they refer to is not loaded.
bool updated_when_unresolved(std::int32_t type) {
    for (const model_class c :
         {CLASS_PLACED_MODEL, SEGMENT0_CUT_ANNOTATION, CLASS_NOTE, CLASS_DIMENSION, CLASS_VIEW_LINK,
          CLASS_FACET_SET, CLASS_NODE_RECORD_A, CLASS_NODE_RECORD_B, SEGMENT0_ANNOTATION_SPLIT})
        if (type == c.value) return true;
    return false;
}

struct change {
    entity_tag entity;
    std::uint32_t container;
    std::int32_t type;
    std::int32_t subtype;
    bool occurrence;
    std::int32_t count;
    persistent_object* const* payloads;
    std::int32_t first;  // the first payload's first int; 0 when there is none
    bool has_first;
    bool redisplay = true;
    bool second_model = false;
};

// The payloads are given back and the node's list emptied, on every path out.
struct payloads_release {
    const change& c;
    ~payloads_release() {
        for (std::int32_t i = 0; i < c.count; ++i)
            if (c.payloads[i] != nullptr && c.payloads[i] != node_payload_all() &&
                object_is_valid(c.payloads[i]))
                object_delete(c.payloads[i]);
        std::uint8_t has = 0;
        entity_has_node(c.entity, &has);
        if (has != 0) entity_node_payloads_set(c.entity, 0, nullptr);
    }
};

bool is_plain_payload(const persistent_object* payload) {
    return payload != nullptr && payload != node_payload_all();
}

// Runs the step in the entity's container as the current one.
template <typename Step>
void in_container(std::uint32_t container, Step step) {
    const std::uint32_t was = current_container();
    if (container == 0 || container == was) {
        step();
        return;
    }
    set_current_container(container);
    struct restore {
        std::uint32_t was;
        ~restore() { set_current_container(was); }
    } back{was};
    step();
}

// Store classes outside the entity database: 1 when the class's step is the whole update.
bool store_class_update(entity_tag entity, persistent_object* object, change_role role) {
    switch (role) {
        case change_role::container_definition:
            if (const std::uint32_t owner = owner_id_of(entity); owner != 0)
                container_mark_modified(owner);
            return true;
        case change_role::container_record: {
            const std::uint32_t container = handle_container(entity);
            if (const std::uint32_t owner = container_owner_handle(container); owner != 0)
                if (persistent_object* held = store_handle_object(owner); held != nullptr)
                    (void)object_refresh(held);
            container_mark_modified(container);
            return true;
        }
        // The record holding a placed entity, the uses of a definition (brought up to date by the
        // occurrence model as it places them), the tables of typed rows (their rows are read as
        // they stand), the light proxies and the quiet classes: nothing.
        case change_role::placement_record:
        case change_role::definition_use:
        case change_role::table:
        case change_role::light_proxy:
        case change_role::quiet:
            return true;
        case change_role::instance:
        case change_role::instance_copy:
        case change_role::entity:
            return false;
        case change_role::foreign:
            break;
    }
    (void)object;
    return true;
}

void listing_update(change& c) {
    if (c.subtype != LISTING_REPLACED) {
        c.redisplay = false;
        return;
    }
    in_container(c.container, [&] {
        if (class48_replacement_wanted(c.entity) == 0) return;
        std::uint8_t confirmed = 0;
        const std::uint32_t replacement = class48_replacement_resolve(c.entity, &confirmed);
        if (confirmed == 0) return;
        set_member_add(replacement);
        c.redisplay = false;
    });
}

void motion_statements_update(const change& c) {
    if (c.count == 0) {
        if (c.subtype >= MOTION_FIRST_SUBTYPE && c.subtype <= MOTION_LAST_SUBTYPE) {
            const std::int32_t none[2] = {0, 0};
            class111_reevaluate(&c.entity, none);
        }
    } else {
        for (std::int32_t i = 0; i < c.count; ++i) {
            if (!is_plain_payload(c.payloads[i])) continue;
            std::int32_t pair[2] = {};
            node_payload_pair_get(c.payloads[i], &pair[0], &pair[1]);
            class111_reevaluate(&c.entity, pair);
        }
    }
    class111_list_refresh(&c.entity);
}

// A class-199 entity drops its owner rows that name nothing, the last first.
void owner_rows_compact(entity_tag entity) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS);
    for (std::int32_t row = attr_value_count(&entity, &key); row >= 1; --row) {
        entity_tag held = 0;
        const std::int32_t one = 1;
        attr_get_refs(&entity, &key, &row, &one, &held);
        if (held == 0) attr_delete_ref_row_keep(&entity, &key, &row);
    }
}

void blocked_related_joins(const change& c, std::uint32_t related) {
    if (related != 0 && entity_blocked(related) != 0) set_member_add(c.entity);
}

// The update by entity class (14 to 203; any other keeps redisplay).
void class_update(change& c) {
    const std::int32_t t = c.type;
    if (t < CLASS_FIRST_HANDLED || t > CLASS_LAST_HANDLED) return;
    if ((t >= CLASS_GROUPED_FIRST.value && t <= CLASS_GROUPED_LAST.value) ||
        (t >= CLASS_GROUPED_B_FIRST.value && t <= CLASS_GROUPED_B_LAST.value)) {
        group_update(&c.entity, &c.type, &c.subtype);
        return;
    }
    if (t == CLASS_PROPERTY_RECORD.value) {
        // No property record kept here has the kind that would spare its redisplay.
        in_container(c.container, [&] { class14_update(c.entity); });
    } else if (t == CLASS_NOTE.value || t == CLASS_DIMENSION.value ||
               t == SEGMENT0_ANNOTATION_SPLIT.value) {
        std::uint8_t redisplay = c.redisplay ? 1 : 0;
        annotation_update(c.entity, &redisplay);
        c.redisplay = redisplay != 0;
    } else if (t == LISTING.value) {
        listing_update(c);
    } else if (t == CLASS_VIEW.value) {
        sheet_entity_update({c.entity, c.has_first ? c.first : ENTITY_DISPLAY_DRAW});
        c.redisplay = false;
    } else if (t == CLASS_PLACED_MODEL.value) {
        class62_update(c.entity);
    } else if (t == CLASS_INSTANCE.value) {
        if (c.subtype == INSTANCE_SUBTYPE_A || c.subtype == INSTANCE_SUBTYPE_B)
            class63_update(c.entity, 1);
    } else if (t == CLASS_COMPOUND.value) {
        if (c.subtype == COMPOUND_KIND_MEMBER && !c.occurrence)
            class70_facet_update(c.entity);
        else if (c.subtype == COMPOUND_GROUP)
            view_links_add_for_entity(c.entity);
    } else if (t == CLASS_NESTED.value) {
        c.redisplay = false;
    } else if (t == CLASS_KERNEL_UPDATE.value) {
        c.redisplay = false;
        class81_update(c.entity);
        update_extra_finish_set(1);
    } else if (t == CLASS_MOTION_STATEMENTS.value) {
        motion_statements_update(c);
    } else if (t == CLASS_MOTION_ELEMENT.value) {
        if (c.subtype == MOTION_ELEMENT_UPDATE) class118_update(&c.entity);
        if (c.subtype == MOTION_ELEMENT_RESET) class118_reset(&c.entity);
    } else if (t == CLASS_ENTITY_LIST.value) {
        c.redisplay = false;
        class134_update(c.entity);
    } else if (t == CLASS_FACET_SET.value) {
        if (c.count == 0) class139_update(c.entity);
    } else if (t == CLASS_ACCESS_RECORD.value) {
        class191_update(c.entity, 1);
    } else if (t == CLASS_NODE_RECORD_A.value) {
        c.redisplay = false;
        blocked_related_joins(c, class198_related(c.entity));
    } else if (t == CLASS_OWNER_ROWS.value) {
        owner_rows_compact(c.entity);
    } else if (t == MEMBER_CURVE.value) {
        member_changed(c.entity);
    } else if (t == SEGMENT0_CUT_ANNOTATION.value) {
        annotation_rebuild_guarded(c.entity);
    } else if (t == CLASS_VIEW_LINK.value) {
        view_link_mark_dirty(c.entity);
    } else if (t == CLASS_NODE_RECORD_B.value) {
        c.redisplay = false;
        blocked_related_joins(c, class201_related(c.entity));
    }
    // Classes 82 and 83 and every class not named: nothing.
}

// Whether the entity's class stops here while what it refers to is not loaded or is blocked.
bool unresolved_stops(const change& c) {
    if (!updated_when_unresolved(c.type)) return entity_refs_unresolved(c.entity, 1, 0, 0, 0) != 0;
    // Dimensions are brought up to date from their own points; notes from their own texts.
    const bool tested =
        c.occurrence || (c.type != CLASS_NOTE.value && c.type != CLASS_DIMENSION.value);
    return tested && entity_refs_unresolved(c.entity, 1, 0, 0, 1) != 0;
}

void redisplay_rules(change& c) {
    const bool listing_replaced = c.type == LISTING.value && c.subtype == LISTING_REPLACED;
    if (!listing_replaced) {
        if ((entity_type_flag_word(c.type) & TYPE_FLAG_PROPERTY_CLASS) == 0) c.redisplay = false;
        if (c.redisplay) {
            std::uint8_t has = 0;
            entity_has_node(c.entity, &has);
            c.redisplay = has != 0;
        }
    }
    if (c.type != CLASS_COMPOUND.value) return;
    if (c.subtype == COMPOUND_CLASS_MEMBER || c.subtype == COMPOUND_KIND_MEMBER) {
        c.redisplay = false;
        c.second_model = true;
    } else if (c.subtype == COMPOUND_GROUP_DECLARED || c.subtype == COMPOUND_LINK) {
        c.redisplay = false;
    } else if (c.subtype == COMPOUND_GROUP && !(c.has_first && c.first == PAIR_COMPOUND_SHOWN)) {
        c.redisplay = false;
    }
}

void second_model_step(const change& c) {
    if (!c.second_model) return;
    if (!c.occurrence && entity_status_bit6(c.entity) != 0) return;
    if (c.container != current_second()) return;
    if (c.occurrence && entity_status_bit3(c.entity) != 0) return;
    second_model_update(c.entity, c.subtype, 1);
}

void redisplay_queue(const change& c, const persistent_object* object) {
    if (!c.redisplay || c.container == 0 || c.container != current_second()) return;
    entity_tag entity = c.entity;
    if (current_mode_get() == RUN_MODE_AT_ONCE) {
        redisplay_mode1(entity);
    } else if (c.type == CLASS_INSTANCE.value &&
               (c.subtype == INSTANCE_SUBTYPE_A || c.subtype == INSTANCE_SUBTYPE_B) &&
               instance_class() != CLASS_NONE && class_is_a(object->class_id, instance_class())) {
        instance_refresh_add(entity);
    } else if (c.occurrence && full_proxy_class() != CLASS_NONE &&
               class_is_a(object->class_id, full_proxy_class()) != 0) {
        const entity_tag target = proxy_target(entity);
        const persistent_object* placed = target != 0 ? store_handle_object(target) : nullptr;
        if (placed != nullptr && object_is_stub(placed) == 0 && entity_status_bit3(entity) == 0)
            update_queue_add(&entity);
    } else {
        update_queue_add(&entity);
    }
}

}  // namespace

void entity_change_process(void*, std::uint32_t container, std::uint32_t entity, std::int32_t count,
                           persistent_object* const* payloads) {
    change c{entity, container, 0, 0, false, count, payloads, 0, false};
    const payloads_release release{c};
    persistent_object* object = entity != 0 ? store_handle_object(entity) : nullptr;
    if (object == nullptr || object_is_valid(object) == 0) return;
    if (container != 0 && entity_flags_bit5(container) != 0 &&
        !is_occurrence_model_object(object)) {
        entity_defer(entity);
        return;
    }
    const change_role role = change_role_of(entity, object);
    if (role == change_role::entity || role == change_role::instance ||
        role == change_role::instance_copy) {
        if (set_member_find(entity) != 0 || entity_blocked(entity) != 0) return;
        if (object_is_stub(object) != 0) object = object_refresh(object);
    }
    if (role == change_role::quiet) (void)module_node_change(entity, object);
    if (store_class_update(entity, object, role)) return;

    c.type = entity_type(entity);
    c.subtype = entity_subtype(entity);
    c.occurrence = is_proxy_handle_ref(&entity) != 0;
    if (count > 0 && is_plain_payload(payloads[0])) {
        std::int32_t second = 0;
        node_payload_pair_get(payloads[0], &c.first, &second);
        c.has_first = true;
    }
    if (unresolved_stops(c)) return;
    const bool class_step =
        !c.occurrence || c.type == CLASS_INSTANCE.value || c.type == CLASS_COMPOUND.value;
    if (!(c.has_first && c.first == PAIR_NO_OWN_UPDATE) && class_step) class_update(c);
    redisplay_rules(c);
    second_model_step(c);
    redisplay_queue(c, object);
}
