// The common step of every annotation converter and its note and member groups: the drawing
// settings in which the annotation differs from its model, its origin, the entities it is
// attached to (converted, with the point where each attachment sits), where the two reference
// lines of a line-pair annotation meet, the entities it owns, its note text and its member groups
// as neutral groups. The item geometry is in annotation_items.cpp, the stroke symbols in
// annotation_symbols.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "export/convert/annotation_attrs.h"
#include "export/convert/annotation_convert.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_support.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/convert/filter.h"
#include "export/neutral/neutral_classes.h"
#include "kernel_if/kernel_if.h"
#include "services/model_data/model_annotations.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t CLASS_LINE_PAIR = CLASS_DIMENSION.value;
constexpr std::int32_t CENTRE_KIND = 2;          // attached at the target's centre or start

// A real setting counts as differing when it is further than this from the model's; a power of
// two, so that a difference of exactly this much is exact.
constexpr double SETTINGS_TOLERANCE = 0x1p-20;
// A stored attachment value (16 bits) as a parameter along the target curve, from 0 to 1.
constexpr double ATTACH_PARAMETER_SCALE = 1.0 / 32767.0;
// The reference-line fractions are kept as fractions of each line's length.
constexpr double FRACTION_SCALE = 1.0;
// Annotation subtypes whose origin is not where another annotation attaches.
constexpr std::int32_t NO_ORIGIN_SUBTYPES[] = {9, 14, 15, 16, 17};

// The low 16 bits of a stored word, and a real truncated toward zero to them.
std::int16_t low_16_bits(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}
std::int16_t truncated_16_bits(double value) {
    constexpr double limit = std::numeric_limits<std::int32_t>::max();
    const double bounded = std::isnan(value) ? 0.0 : std::clamp(value, -limit, limit);
    return low_16_bits(static_cast<std::int32_t>(std::trunc(bounded)));
}

neutral_point point_of(const double* xyz) {
    return {xyz[0], xyz[1], xyz[2]};
}

// Element n of the attribute, made (zero-filled up to it) when the entity has fewer.
template <typename Element>
std::int32_t element_at(neutral_entity* entity, const attribute_descriptor& descriptor,
                        std::int32_t n, Element** out) {
    *out = nullptr;
    std::int32_t count = 0;
    std::int32_t status = neutral_attr_count(entity, &descriptor, &count);
    if (status == NEUTRAL_NO_ATTRIBUTE)
        count = 0;
    else if (status != NEUTRAL_OK)
        return status;
    if (count < n) {
        status = neutral_attr_resize(entity, &descriptor, n - count);
        if (status != NEUTRAL_OK) return status;
    }
    return neutral_attr_element(entity, &descriptor, n, out);
}

// ---- Settings -----------------------------------------------------------------------------------

// The two setting names, starting as the exporter's defaults.
struct SettingNames {
    char first[MODEL_SETTINGS_TEXT_LENGTH + 1] = {};
    char second[MODEL_SETTINGS_TEXT_LENGTH + 1] = {};
    SettingNames() {
        std::strncpy(first, SETTINGS_FIRST_TEXT, MODEL_SETTINGS_TEXT_LENGTH);
        std::strncpy(second, SETTINGS_SECOND_TEXT, MODEL_SETTINGS_TEXT_LENGTH);
    }
};

std::int32_t settings_differences(entity_tag entity, neutral_entity* annotation) {
    std::int16_t model_values[MODEL_SETTINGS_VALUES];
    double model_reals[MODEL_SETTINGS_REALS];
    SettingNames model_names;
    model_settings_data(model_values, model_reals, model_names.first, model_names.second);

    std::int32_t values[ANNOTATION_SETTING_INTS];
    double reals[ANNOTATION_SETTING_REALS];
    SettingNames own;
    (void)annotation_properties_read(&entity, values, reals, own.first, own.second);

    // Each kind in rising setting number; a store failure ends that kind.
    std::int32_t status = 0;
    for (std::int16_t n = 1; n <= ANNOTATION_SETTING_INTS; ++n) {
        const std::int16_t value = low_16_bits(values[n - 1]);
        if (value == model_values[n - 1]) continue;
        const std::int32_t step = neutral_attr_append(annotation, &nattr_main_setting_codes,
                                                      neutral_setting_code{n, value});
        status |= step;
        if (step != NEUTRAL_OK) break;
    }
    for (std::int16_t n = 1; n <= ANNOTATION_SETTING_REALS; ++n) {
        if (!(std::fabs(reals[n - 1] - model_reals[n - 1]) > SETTINGS_TOLERANCE)) continue;
        const std::int32_t step = neutral_attr_append(annotation, &nattr_main_setting_reals,
                                                      neutral_setting_real{reals[n - 1], n});
        status |= step;
        if (step != NEUTRAL_OK) break;
    }
    const char* names[2] = {own.first, own.second};
    const char* kept[2] = {model_names.first, model_names.second};
    for (std::int16_t which = 1; which <= 2; ++which) {
        if (std::strcmp(names[which - 1], kept[which - 1]) == 0) continue;
        neutral_setting_name* element = nullptr;
        std::int32_t step = neutral_attr_append_one(annotation, &nattr_setting_names, &element);
        if (step == NEUTRAL_OK) {
            step = neutral_text_copy(names[which - 1], &element->text,
                                     static_cast<std::int32_t>(std::strlen(names[which - 1])));
            element->which = which;
        }
        status |= step;
    }
    return status;
}

// ---- Attachments --------------------------------------------------------------------------------

// The attachments recorded so far and the state of the walk over them.
struct Attaching {
    entity_tag entity;
    neutral_entity* annotation;
    std::int32_t list_index;
    std::int32_t recorded = 0;  // attachments numbered so far
    std::int32_t store = 0;     // the first store failure
    bool failed = false;        // a conversion failed: no further attachment
};

// Records attachment a = recorded + 1: its neutral entity (may be null), kind and value, point.
void attachment_record(Attaching* walk, neutral_entity* made, std::int16_t kind, std::int16_t value,
                       const neutral_point& point) {
    const std::int32_t a = ++walk->recorded;
    neutral_entity** member = nullptr;
    neutral_attach_kind* kinds = nullptr;
    neutral_point* at = nullptr;
    std::int32_t status = element_at(walk->annotation, nattr_members, a, &member);
    if (status == NEUTRAL_OK)
        status = element_at(walk->annotation, nattr_attach_kinds, a + 1, &kinds);
    if (status == NEUTRAL_OK) status = element_at(walk->annotation, nattr_points, a + 1, &at);
    if (status != NEUTRAL_OK) {
        walk->store = status;
        return;
    }
    *member = made;
    *kinds = {kind, value};
    *at = point;
}

// Converts the entity when the walk's filter lets it through; null when it made nothing.
std::int32_t convert_passed(entity_tag target, std::int32_t list_index, neutral_entity** made) {
    *made = nullptr;
    if (entity_filter(target) == 0) return 0;
    return conversion_convert(target, list_index, made);
}

// An attachment record (class 25, subtype 37): each target attached at the record's point, or,
// without targets, a point entity of its own there.
void attachment_record_targets(Attaching* walk, entity_tag record) {
    entity_tag targets[ATTACHMENT_TARGETS] = {}, links[2] = {};
    std::int32_t count = 0, link_count = 0;
    double values[ATTACHMENT_DOUBLES] = {};
    class25_sub37_record_get(&record, targets, &count, values, &link_count, links);
    const neutral_point point{values[0] + values[3], values[1] + values[4], values[2] + values[5]};
    if (count == 0) {
        neutral_entity* marker = nullptr;
        std::int32_t status = neutral_entity_create(NEUTRAL_POINT, &marker);
        if (status == NEUTRAL_OK) attachment_record(walk, marker, 0, 0, point);
        if (status == NEUTRAL_OK && walk->store == 0) {
            status = neutral_attr_append(marker, &nattr_points, point);
            status |= neutral_entity_move(walk->list_index, marker);
            status |= neutral_entity_set_source(static_cast<std::int32_t>(walk->entity),
                                                CLASS_NOTE.value, NOTE_ATTACHMENT, marker);
            status |= segment_records_build(walk->entity, walk->list_index, marker);
        }
        if (status != NEUTRAL_OK && walk->store == 0) walk->store = status;
        return;
    }
    for (std::int32_t i = 0; i < count && walk->store == 0; ++i) {
        neutral_entity* made = nullptr;
        if (convert_passed(targets[i], walk->list_index, &made) != 0) walk->failed = true;
        attachment_record(walk, made, 0, truncated_16_bits(values[6 + i]), point);
    }
}

// Where an attachment of the kind sits on the converted target.
neutral_point attachment_point(entity_tag target, std::int32_t kind, std::int32_t value) {
    const std::int32_t target_class = entity_class_code(&target);
    double point[3] = {0.0, 0.0, 0.0};
    if (kind == CENTRE_KIND && target_class == CLASS_ARC.value) {
        (void)arc_data_get(&target, point);
    } else if (kind == CENTRE_KIND && target_class == CLASS_COMPOUND.value) {
        std::int32_t geometry_kind = 0;
        double first[3] = {}, direction[3] = {}, lengths[2] = {};
        get_entity_geometry(&target, &geometry_kind, first, point, direction, &lengths[0],
                            &lengths[1]);
    } else if (kind == CENTRE_KIND) {
        const double start = 0.0;
        (void)curve_point_at(&target, &start, point);
    } else if (target_class == CLASS_NOTE.value &&
               std::find(std::begin(NO_ORIGIN_SUBTYPES), std::end(NO_ORIGIN_SUBTYPES),
                         entity_subtype_code(&target)) == std::end(NO_ORIGIN_SUBTYPES)) {
        (void)annotation_origin_get(&target, point);
    } else {
        const double t = value * ATTACH_PARAMETER_SCALE;
        (void)curve_point_at(&target, &t, point);
    }
    return point_of(point);
}

void attachments_convert(Attaching* walk) {
    const std::int32_t count = annotation_attachment_count(&walk->entity);
    for (std::int32_t k = 1; k <= count && walk->store == 0 && !walk->failed; ++k) {
        entity_tag target = 0;
        std::int32_t kind = 0, value = 0;
        if (entprop_query_five_b(&walk->entity, k, &target, &kind, &value) != 0 || target == 0)
            continue;
        if (entity_class_code(&target) == CLASS_NOTE.value &&
            entity_subtype_code(&target) == NOTE_ATTACHMENT) {
            attachment_record_targets(walk, target);
            continue;
        }
        neutral_entity* made = nullptr;
        if (convert_passed(target, walk->list_index, &made) != 0) {
            walk->failed = true;
            continue;
        }
        if (made == nullptr) continue;
        attachment_record(walk, made, low_16_bits(kind), low_16_bits(value),
                          attachment_point(target, kind, value));
    }
}

// ---- Owned entities -----------------------------------------------------------------------------

std::int32_t owned_convert(entity_tag entity, neutral_entity* annotation, std::int32_t list_index) {
    std::int32_t count = 0;
    (void)entity_member_count(&entity, &count);
    std::int32_t status = 0, recorded = 0;
    for (std::int32_t i = 1; i <= count && status == 0; ++i) {
        entity_tag owned = 0;
        if (entity_member_at(&entity, i, &owned) != 0 || owned == 0 || entity_filter(owned) == 0)
            continue;
        neutral_member_offset* element = nullptr;
        status = neutral_attr_append_one(annotation, &nattr_owned_members, &element);
        if (status != NEUTRAL_OK) break;
        ++recorded;
        status = conversion_convert(owned, list_index, &element->member);
    }
    if (count > 0 && recorded == 0) return OWNED_NONE_RECORDED;
    return status;
}

}  // namespace

std::int32_t annotation_common_convert(entity_tag entity, neutral_entity* annotation,
                                       std::int32_t list_index) {
    const std::int32_t class_code = entity_class_code(&entity);
    const std::int32_t subtype = entity_subtype_code(&entity);
    // A store failure ends its own step only; the first is returned with the result.
    std::int32_t store = settings_differences(entity, annotation);

    double origin[3];
    if (annotation_origin_get(&entity, origin) == 1)
        store =
            store != 0 ? store : neutral_attr_append(annotation, &nattr_points, point_of(origin));

    Attaching walk{entity, annotation, list_index};
    const std::int32_t flag_status =
        neutral_attr_append(annotation, &nattr_attach_kinds, neutral_attach_kind{0, 0});
    store = store != 0 ? store : flag_status;
    if (flag_status == NEUTRAL_OK && !(class_code == CLASS_NOTE.value && subtype == NOTE_NAMED))
        attachments_convert(&walk);
    store = store != 0 ? store : walk.store;

    const std::int32_t pair = annotation_line_pair_params(entity, annotation, list_index);
    store = store != 0 ? store : pair;

    neutral_attach_kind* flag = nullptr;
    if (flag_status == NEUTRAL_OK &&
        neutral_attr_element(annotation, &nattr_attach_kinds, 1, &flag) == NEUTRAL_OK)
        flag->kind = walk.recorded > 0 && walk.store == 0 && pair == 0 ? 1 : 0;

    const std::int32_t owned = owned_convert(entity, annotation, list_index);
    return owned != 0 ? owned : store;
}

std::int32_t annotation_line_pair_params(entity_tag entity, neutral_entity* annotation,
                                         std::int32_t) {
    const std::int32_t subtype = entity_subtype_code(&entity);
    if (entity_class_code(&entity) != CLASS_LINE_PAIR || (subtype != 6 && subtype != 7)) return 0;
    entity_tag lines[2] = {};
    if (annotation_ref_line_get(&entity, &lines[0], &lines[1]) == 0) return 0;
    std::int32_t status = neutral_attr_resize(annotation, &nattr_line_fractions, 2);
    if (status != NEUTRAL_OK) return status;
    double ends[2][2][3] = {};
    for (int n = 0; n < 2; ++n)
        for (int end = 0; end < 2; ++end) {
            const double t = end;
            (void)curve_point_at(&lines[n], &t, ends[n][end]);
        }
    std::int32_t kind = 0;
    double meet[3] = {};
    geometry_op_six(ends[0][0], ends[0][1], ends[1][0], ends[1][1], &kind, meet);
    if (kind == 2) return 0;  // parallel: both fractions stay 0
    if (kind != 3 && kind != 4) return LINES_UNRESOLVED;
    auto distance = [](const double* p, const double* q) {
        return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    };
    for (std::int32_t n = 0; n < 2; ++n) {
        const double to_start = distance(ends[n][0], meet), to_end = distance(ends[n][1], meet);
        double* fraction = nullptr;
        status = neutral_attr_element(annotation, &nattr_line_fractions, n + 1, &fraction);
        if (status != NEUTRAL_OK) return status;
        const double length = to_start + to_end;
        *fraction = length > 0.0 ? to_start / length * FRACTION_SCALE : 0.0;
    }
    return 0;
}

// ---- Note text and member groups ----------------------------------------------------------------

std::int32_t annotation_note_convert(entity_tag entity, std::int32_t, neutral_entity* annotation) {
    char text[NOTE_TEXT_LENGTH + 1] = {};
    std::int32_t ints[NOTE_INTS];
    double reals[NOTE_REALS];
    const std::int32_t status = annotation_note_get(&entity, text, ints, reals);
    if (status != 0) return status;
    auto length = static_cast<std::int32_t>(std::strlen(text));
    while (length > 0 && text[length - 1] == ' ') --length;
    neutral_note_text* element = nullptr;
    std::int32_t step = neutral_attr_append_one(annotation, &nattr_note_text, &element);
    if (step != NEUTRAL_OK) return step;
    step = neutral_text_copy(text, &element->text, length);
    element->values[0] = reals[5];
    element->values[1] = reals[1];
    element->values[2] = reals[9];
    element->ints[0] = ints[1];
    element->ints[1] = ints[3];
    return step;
}

std::int32_t annotation_groups_convert(entity_tag entity, std::int32_t list_index,
                                       neutral_entity* annotation) {
    // A member whose conversion answers this made nothing of its own and is no failure.
    constexpr std::int32_t NOTHING_MADE = 2;
    std::int32_t count = 0;
    std::int32_t merged = annotation_group_count(&entity, &count);
    if (merged != 0 || count <= 0) return merged;
    merged = neutral_attr_resize(annotation, &nattr_group_refs, count);
    for (std::int32_t i = 1; i <= count && merged == 0; ++i) {
        neutral_group_ref* element = nullptr;
        merged = neutral_attr_element(annotation, &nattr_group_refs, i, &element);
        entity_tag group = 0;
        std::int32_t members = 0;
        if (merged == 0) merged = annotation_group_get(&entity, i, &group, &members);
        if (merged != 0 || members <= 0) continue;
        annotation_group_header header;
        merged = annotation_group_data_get(&group, &header);
        neutral_group* made_group = nullptr;
        if (merged == 0) merged = neutral_group_create(&made_group);
        if (merged != 0) continue;
        for (std::int32_t j = 1; j <= members; ++j) {
            entity_tag member = 0;
            neutral_entity* made = nullptr;
            std::int32_t step = annotation_group_member_get(&group, j, &member);
            if (step == 0) step = conversion_convert(member, list_index, &made);
            if (step == NOTHING_MADE) step = 0;
            if (step == 0 && made != nullptr) step = neutral_group_append(made_group, made);
            merged |= step;
        }
        if (merged != 0) {
            (void)neutral_group_unlink(made_group);
            continue;
        }
        std::copy(header.values, header.values + 4, element->values);
        std::copy(header.extra, header.extra + 2, element->extra);
        element->value = header.value;
        element->members = members;
        element->group = made_group;
        merged = neutral_group_move(list_index, made_group);
    }
    return merged == NOTHING_MADE ? 0 : merged;
}
