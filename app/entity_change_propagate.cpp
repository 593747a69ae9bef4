// The pre-process step of the segment-0 handler: a changed object brings in, behind its own node,
// the objects that depend on it. What depends on it is told by its store class and, for entities
// of the entity database, by their container, their occurrences and the entities that refer to
// them, each by the attribute through which it refers.
#include <unordered_set>
#include <vector>

#include "access/access.h"
#include "app/app.h"
#include "app/entity_refs.h"
#include "app/nodes.h"
#include "app/segment0_classes.h"
#include "app/segment0_guard.h"
#include "app/view_links.h"
#include "archive/restore.h"
#include "entitydb/attr_values.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "graphics/display/display.h"
#include "graphics/display/entity_display.h"
#include "graphics/display/viewing.h"
#include "model/nodes/node_change_services.h"
#include "motion/motion.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_object.h"
#include "services/shared/change_services.h"

namespace {

// The attributes through which an entity refers to a changed one, as the reference iterator
// reports them on the changed entity's side.
constexpr attribute_key KEY_PASSIVE_A = 0x24015661, KEY_PASSIVE_B = 0x24015B21;
constexpr attribute_key KEY_MODEL_REFERENCE = 0x28014621;
constexpr attribute_key KEY_VIEW_MEMBER = 0x280165A1, KEY_VIEW_BINDING = 0x30015BA1;
constexpr attribute_key KEY_MOTION_USER_A = 0x34014EC1, KEY_MOTION_USER_B = 0x34014EE1;
constexpr attribute_key KEY_PAIRED_240 = 0x34014FE1;
constexpr attribute_key KEY_MOTION_ROW = 0x340162E1;
constexpr attribute_key KEY_INVERSE_ROW = 0x34016301;
constexpr attribute_key KEY_FLAGGED_TEXTS = 0x3C016BE1;
constexpr attribute_key KEY_PAIR_UPDATE = 0x24010261;
constexpr attribute_key KEY_RESET_ROWS = 0xA4014381;

constexpr std::int32_t PAIR_STOP = -1;     // no propagation past the container and occurrences
constexpr std::int32_t PAIR_PASS_ON = -2;  // propagate with second int -2
constexpr std::int32_t PAIR_DISPLAY = 4;   // a display kind
constexpr std::int32_t PAIRED_240_FIRST = 240;
constexpr std::int32_t VALUE_DIMENSION_SUBTYPES = 6;  // dimension subtypes that follow a value pair
constexpr std::int32_t RESET_RECORD[2] = {4, 0};      // the reset rows' record
constexpr const char* SCRATCH_UNIT_NAME = "S0PROP";   // six characters

constexpr model_class VIEW_LINK_CLASS = CLASS_VIEW_LINK;  // class 203: its kind-3 rows too

std::int32_t referrer_class_of(entity_tag tag) {
    return tag != 0 && is_entity(tag) != 0 ? entity_type(tag) : 0;
}

bool propagate_payloads_all(std::int32_t count, persistent_object* const* payloads) {
    return count == 1 && payloads[0] == node_payload_all();
}

// The first payload's pair; (0, 0) when there is none or it is the whole-entity payload.
void propagate_first_pair(std::int32_t count, persistent_object* const* payloads,
                          std::int32_t pair[2]) {
    pair[0] = pair[1] = 0;
    if (count > 0 && payloads[0] != nullptr && payloads[0] != node_payload_all())
        node_payload_pair_get(payloads[0], &pair[0], &pair[1]);
}

void propagate_attach(entity_tag tag) {
    if (tag != 0) (void)entity_node_attach(tag, nullptr);
}
void propagate_attach_pair(entity_tag tag, std::int32_t first, std::int32_t second) {
    const std::int32_t pair[2] = {first, second};
    if (tag != 0) entity_node_attach_pair(&tag, pair);
}

// The entities reached through the motion keys during one propagation, each once, kept in a
// scratch unit that is closed on every path out (an error included).
class scratch_entities {
public:
    ~scratch_entities() { close(); }
    void add(entity_tag tag) {
        if (!seen_.insert(tag).second) return;
        if (unit_ == 0) {
            const std::int32_t none = 0;
            paged_file_open(SCRATCH_UNIT_NAME, &none, &none, &unit_);
        }
        const std::int32_t one = 1;
        const auto word = static_cast<std::int32_t>(tag);
        paged_file_write_words(&unit_, &one, &word);
        ++pending_;
    }
    // The entities collected since the last call, read back from the unit.
    std::vector<entity_tag> take() {
        std::vector<entity_tag> tags;
        if (pending_ == 0) return tags;
        paged_file_rewind(&unit_);
        std::vector<std::int32_t> words(static_cast<std::size_t>(read_ + pending_));
        const auto n = static_cast<std::int32_t>(words.size());
        paged_file_read_words(&unit_, &n, words.data());
        for (std::size_t i = static_cast<std::size_t>(read_); i < words.size(); ++i)
            tags.push_back(static_cast<entity_tag>(words[i]));
        read_ += pending_;
        pending_ = 0;
        return tags;
    }
    void close() {
        if (unit_ == 0) return;
        paged_file_close(&unit_);
        unit_ = 0;
    }

private:
    std::int32_t unit_ = 0;
    std::int32_t pending_ = 0;
    std::int32_t read_ = 0;
    std::unordered_set<entity_tag> seen_;
};

// A collected entity whose motion elements refer to the changed entity follows it with the
// element's number.
void motion_users_attach(entity_tag entity, const std::vector<entity_tag>& users) {
    for (const entity_tag user : users) {
        const std::int32_t elements = motion_element_count(
            user, referrer_class_of(user), is_entity(user) ? entity_subtype(user) : 0);
        for (std::int32_t u = 1; u <= elements; ++u)
            if (motion_element_reference(user, u) == entity) propagate_attach_pair(user, u, 1);
    }
}

struct propagation {
    entity_tag entity;
    std::int32_t type;
    std::int32_t pair[2];
    bool all;
    scratch_entities scratch;
};

entity_tag propagate_active_view() {
    entity_tag view = 0;
    active_view_object_default(&view);
    return view;
}

// A view member or a view binding row: the referrer's sheet, then the referrer itself.
void view_referrer(const propagation&, entity_tag m) {
    const entity_tag active = propagate_active_view();
    const entity_tag owner = class62_owner_of(m);
    if (owner != 0 && owner == active) propagate_attach(owner);
    if (display_suspended() != 0 || referrer_class_of(m) != CLASS_VIEW.value ||
        entity_display_attr_get(m, DISPLAY_ATTR_SHOWN) == 0)
        return;
    std::int32_t binding = 0;
    view_get_current_binding(&binding);
    if ((owner != 0 && owner == active) || static_cast<entity_tag>(binding) == m)
        propagate_attach_pair(m, PAIR_DISPLAY, 1);
}

void pair_update(propagation& p, entity_tag m) {
    model_pair_update(&p.entity, &m, p.pair);
}

// What a referrer m brings in, by the attribute through which it refers.
void referrer_follow(propagation& p, attribute_key key, entity_tag object, std::int32_t row,
                     entity_tag m) {
    switch (key) {
        case KEY_PASSIVE_A:
        case KEY_PASSIVE_B:
            return;
        case KEY_MODEL_REFERENCE:
            model_reference_update(&p.entity, &m);
            return;
        case KEY_VIEW_BINDING:
            model_view_referrer_note(m);
            view_referrer(p, m);
            return;
        case KEY_VIEW_MEMBER:
            view_referrer(p, m);
            return;
        case KEY_MOTION_USER_A:
        case KEY_MOTION_USER_B:
            p.scratch.add(m);
            return;
        case KEY_PAIRED_240:
            propagate_attach_pair(m, PAIRED_240_FIRST, 1);
            return;
        case KEY_MOTION_ROW:
            propagate_attach(motion_row_target(m, p.entity));
            return;
        case KEY_INVERSE_ROW: {
            entity_tag target = 0;
            attribute_key inverse = 0;
            std::int32_t inverse_row = 0;
            attr_get_ref_and_inverse(&object, &key, &row, &target, &inverse, &inverse_row);
            propagate_attach_pair(m, inverse_row, 1);
            return;
        }
        case KEY_FLAGGED_TEXTS: {
            const std::int32_t m_type = referrer_class_of(m);
            const std::int32_t m_subtype = is_entity(m) != 0 ? entity_subtype(m) : 0;
            if (p.pair[0] == PAIR_DISPLAY && m_subtype == SUBTYPE_DISPLAY_FOLLOWER) return;
            const bool value_pair = p.type == CLASS_VALUE_PAIR.value &&
                                    m_type == CLASS_DIMENSION.value &&
                                    m_subtype < VALUE_DIMENSION_SUBTYPES;
            const bool whole_note = p.type == CLASS_NOTE.value &&
                                    entity_subtype(p.entity) == SUBTYPE_DISPLAY_FOLLOWER && p.all;
            if (value_pair || whole_note)
                propagate_attach(m);
            else
                pair_update(p, m);
            return;
        }
        case KEY_PAIR_UPDATE:
            pair_update(p, m);
            return;
        case KEY_RESET_ROWS:
            model_rows_reset_update(&m, RESET_RECORD);
            return;
        default:
            propagate_attach(m);
    }
}

bool kind_followed(std::int32_t kind, std::int32_t type) {
    return kind == 2 || (kind >= 6 && kind <= 8) || (kind == 3 && type == VIEW_LINK_CLASS.value) ||
           (kind == 5 && type == SEGMENT0_CUT_ANNOTATION.value);
}

// The entities that refer to the changed one, through the inverse side of its references.
void referrers_follow(propagation& p) {
    const entity_tag object = p.entity;
    const std::uint32_t iterator = entity_ref_iter_open(object);
    if (iterator == 0) return;
    struct closer {
        entity_tag object;
        std::uint32_t iterator;
        bool open = true;
        ~closer() {
            if (open) ref_iter_close(object, iterator);
        }
    } guard{object, iterator};
    for (;;) {
        attribute_key key = 0;
        std::int32_t kind = 0, mode = 0, mark = 0, count = 0;
        entity_ref_attr_next(object, iterator, &key, &kind, &mode, &mark, &count);
        if (key == 0) {
            guard.open = false;  // the iterator closed itself
            return;
        }
        // Lists of rows with a reference field are read by their own readers, not as rows of
        // references.
        if (mode != 2 || !kind_followed(kind, p.type) || count <= 0 || attribute_key_is_list(key))
            continue;
        std::vector<entity_tag> rows(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        attr_get_ref_rows(&object, &key, &first, &count, rows.data());
        for (std::int32_t i = 0; i < count; ++i) {
            const entity_tag m = rows[static_cast<std::size_t>(i)];
            if (m == 0) continue;
            if (key != KEY_FLAGGED_TEXTS && entity_refs_unresolved(m, 1, p.entity, 0, 0) != 0)
                continue;
            if (entity_blocked(m) != 0) continue;
            referrer_follow(p, key, object, i + 1, m);
        }
        motion_users_attach(p.entity, p.scratch.take());
    }
}

// Occurrence-model objects and the other store classes: 1 when the class's step ends the
// propagation.
bool store_class_step(entity_tag entity, change_role role) {
    switch (role) {
        // A placement record changes nothing of the definition it places (which brought the record
        // in as one of its referrers: attaching it back would make the two depend on each other);
        // the instances that realise the record are refreshed by the occurrence model.
        case change_role::container_record:
        case change_role::container_definition:
        case change_role::placement_record:
        case change_role::definition_use:  // its uses are walked by the occurrence model itself
        case change_role::light_proxy:
        case change_role::table:
        case change_role::quiet:
            return true;
        case change_role::instance:
        case change_role::instance_copy:
            propagate_attach(owner_handle(entity));
            // The instance's own follow-up is its refresh when it is processed.
            return true;
        case change_role::entity:
            return false;
        case change_role::foreign:
            break;
    }
    report_mark_object(store_handle_object(entity));
    report_error(__FILE__, __LINE__, "Object %u is not an entity of the entity database.", entity);
}

}  // namespace

void entity_change_propagate(void*, std::uint32_t container, std::uint32_t entity,
                             std::int32_t count, persistent_object* const* payloads) {
    persistent_object* object = entity != 0 ? store_handle_object(entity) : nullptr;
    if (object == nullptr || object_is_valid(object) == 0)
        report_error(__FILE__, __LINE__, "Entity %u (object %p) is no valid stored object.", entity,
                     static_cast<void*>(object));
    const bool all = propagate_payloads_all(count, payloads);
    if (all) {
        if (entity_blocked(entity) != 0)
            model_node_cleanup(entity);
        else if (model_node_refresh(entity) == 0)
            return;
    }
    if (container != 0 && entity_flags_bit5(container) != 0 && !is_occurrence_model_object(object))
        return;
    const change_role role = change_role_of(entity, object);
    // The objects of a module of their own (the relation module's items) are its to follow.
    if (role == change_role::quiet) (void)module_node_pre_change(entity, object);
    if (store_class_step(entity, role)) return;
    if (entity_blocked(entity) != 0) return;

    propagation p{entity, entity_type(entity), {0, 0}, all, {}};
    const bool occurrence = is_proxy_handle_ref(&entity) != 0;
    if (occurrence && full_proxy_class() != CLASS_NONE &&
        class_is_a(object->class_id, full_proxy_class()) != 0) {
        const entity_tag target = proxy_target(entity);
        const persistent_object* placed = target != 0 ? store_handle_object(target) : nullptr;
        if (placed == nullptr || object_is_stub(placed) != 0) {
            const std::int32_t subtype = entity_subtype(entity);
            if (p.type != CLASS_COMPOUND.value ||
                (subtype != COMPOUND_GROUP && subtype != COMPOUND_CLASS_MEMBER))
                return;
            for (const std::uint32_t member : class70_group_members(entity))
                propagate_attach(member);
            return;
        }
    }
    if (const entity_tag holder = entity_container_handle(entity); holder != 0) {
        std::uint8_t has = 0;
        entity_has_node(holder, &has);
        if (has == 0) propagate_attach(holder);
    }

    propagate_first_pair(count, payloads, p.pair);
    // The occurrences that stand for the entity follow it; the occurrence model keeps no entity
    // that needs no echo of its change, so every entity other than an occurrence brings them in.
    if (!occurrence) {
        std::int32_t n = 0;
        std::uint32_t* occurrences = nullptr;
        entity_occurrences(entity, &n, &occurrences);
        for (std::int32_t i = 0; i < n; ++i) entity_node_attach_pair(&occurrences[i], p.pair);
        mem_free(occurrences);
    }

    if (p.pair[0] == PAIR_STOP) return;
    if (p.pair[0] == PAIR_PASS_ON) p.pair[1] = PAIR_PASS_ON;
    std::int32_t forward = 0, inverse = 0, marked = 0, texts = 0;
    entity_ref_counts(&entity, &forward, &inverse, &marked, &texts);
    if (p.type == CLASS_VIEW.value) {
        const entity_tag active = propagate_active_view();
        std::int32_t accepted = 0;
        entity_tag* list = nullptr;
        view_accepted_entities_collect(entity, 0, nullptr, nullptr, &accepted, &list);
        mem_free(list);
        const entity_tag owner = class62_owner_of(entity);
        if (owner != 0 && owner == active) propagate_attach(owner);
    } else if (p.type == CLASS_ENTITY_LIST.value) {
        model_node_class134_update(entity);
    }
    if (inverse > 0) referrers_follow(p);
}
