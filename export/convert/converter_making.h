// The neutral entity a converter is making, and the statuses the converters share: the steps of
// the converters' common sequence (create, hand to the caller's slot, append and address the
// elements of each attribute, file), with every status OR-ed into the result.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"
#include "export/neutral/neutral_classes.h"

// The neutral class of a simple converter's entity: ten times the model class. The neutral store
// stands below the entity database, so its home names these numbers as numbers; they are held to
// the rule here.
constexpr neutral_class neutral_of(model_class model) {
    return {model.value * 10};
}
static_assert(NEUTRAL_POINT == neutral_of(CLASS_POINT));
static_assert(NEUTRAL_LINE == neutral_of(CLASS_LINE));
static_assert(NEUTRAL_ARC == neutral_of(CLASS_ARC));
static_assert(NEUTRAL_SPLINE == neutral_of(CLASS_SPLINE));
static_assert(NEUTRAL_NOTE == neutral_of(CLASS_NOTE));
static_assert(NEUTRAL_DIMENSION == neutral_of(CLASS_DIMENSION));
static_assert(NEUTRAL_FRAME == neutral_of(CLASS_FRAME));
static_assert(NEUTRAL_PLACED_MODEL == neutral_of(CLASS_PLACED_MODEL));
static_assert(NEUTRAL_MEMBER_GROUP == neutral_of(CLASS_MEMBER_GROUP));
static_assert(NEUTRAL_SOLID == neutral_of(CLASS_COMPOUND));

namespace convert {

inline constexpr std::int32_t READ_FAILED = 43;
inline constexpr std::int32_t TOO_FEW_VERTICES = 42;
inline constexpr std::int32_t OWNED_MARK = 2;  // reached through the entity that owns it

inline void point_put(neutral_point* element, const double* xyz) {
    *element = {xyz[0], xyz[1], xyz[2]};
}

inline std::int32_t read_status(std::int32_t reader_status) {
    return reader_status != 0 ? READ_FAILED : 0;
}

// The neutral entity a converter is making.
class converter_making {
public:
    // Creates the entity of the class for the model entity; failed() when the store refused.
    // With to_slot the caller's slot receives it at once.
    converter_making(entity_tag entity, neutral_class class_number, neutral_entity** out,
                     bool to_slot = true)
        : status_(neutral_entity_create(class_number.value, &made_)) {
        if (status_ != NEUTRAL_OK) return;
        status_ |= neutral_entity_set_link(made_, entity);
        if (to_slot) *out = made_;
    }

    bool failed() const { return made_ == nullptr; }
    neutral_entity* entity() const { return made_; }
    std::int32_t status() const { return status_; }
    void add_status(std::int32_t status) { status_ |= status; }
    // The OR of the statuses of the last append alone.
    std::int32_t last_append_status() const { return last_; }

    // Appends n elements to the attribute and gives their addresses (elements 1 to n).
    template <typename Element>
    std::vector<Element*> append(const attribute_descriptor& descriptor, std::int32_t n) {
        std::vector<Element*> elements(static_cast<std::size_t>(n), nullptr);
        last_ = neutral_attr_resize(made_, &descriptor, n);
        for (std::int32_t i = 1; i <= n; ++i)
            last_ |= neutral_attr_element(made_, &descriptor, i, &elements[i - 1]);
        status_ |= last_;
        return elements;
    }

    // Files the entity in the list; the result is the OR of every status.
    std::int32_t file(std::int32_t list_index) {
        status_ |= neutral_entity_move(list_index, made_);
        return status_;
    }

private:
    neutral_entity* made_ = nullptr;
    std::int32_t status_;
    std::int32_t last_ = 0;
};

}  // namespace convert
