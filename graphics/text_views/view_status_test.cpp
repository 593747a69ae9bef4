// The view module's bookkeeping of slots: the status bytes from the display pair of the bound
// entity, their clears and the channel activation, freeing a slot, the displayed slot, and the
// guarded kernel render calls; the edit relation of a slot, the bound slots,
// the binding of a slot to a list entity and the group warnings.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/stacks.h"
#include "services/shared/model_services.h"
#include "testsupport/raised.h"

namespace {

using Bytes = std::array<std::uint8_t, VIEW_STATUS_BYTES>;

Bytes bytes_of(std::int32_t slot) {
    Bytes out{};
    view_status_get(&slot, out.data());
    return out;
}

const entitydb_test::Model& test_model() {
    static const entitydb_test::Model model = entitydb_test::model_current("views");
    return model;
}

// A slot bound to a new entity whose integer pair is (first, second), no pair when first is 0,
// and shown in its window as a layout display shows a member: given to the entity, kept aside,
// then settled in the window.
std::int32_t bound_slot(std::int32_t slot, std::int32_t first, std::int32_t second) {
    const entity_tag entity = entitydb_test::make(test_model(), 12, 0);
    if (first != 0) entity_int_pair_set({entity, {first, second}});
    view_binding_word_set(slot, static_cast<std::int32_t>(entity));
    const std::int32_t no_device = 0, free_state = SLOT_FREE, kept = SLOT_KEPT;
    const std::int32_t settled = SLOT_SETTLED;
    view_slot_state_set(&slot, &free_state);  // what the slot showed before is let go
    view_slot_bind_member(&slot, &entity, &no_device);
    view_slot_state_set(&slot, &kept);
    view_slot_state_set(&slot, &settled);
    return slot;
}

TEST(ViewStatus, ResetFollowsTheDisplayPairOfTheBoundEntity) {
    struct Case {
        std::int32_t first, second;  // 0: the entity has no pair (defaults 4 and 0)
        Bytes bytes;
    };
    const Case cases[] = {
        {0, 0, {1, 0, 0, 1, 0, 0}}, {4, 0, {1, 0, 0, 1, 0, 0}}, {4, 1, {1, 1, 0, 1, 1, 0}},
        {4, 2, {0, 0, 1, 0, 0, 1}}, {6, 0, {0, 0, 1, 0, 0, 1}},
    };
    std::int32_t slot = 1;
    for (const Case& c : cases) {
        bound_slot(slot, c.first, c.second);
        view_status_reset(&slot);
        EXPECT_EQ(bytes_of(slot), c.bytes) << c.first << "," << c.second;
        ++slot;
    }
    // An unbound slot is cleared; while the pipeline suppresses updates nothing changes.
    const Bytes full = {1, 1, 1, 1, 1, 1};
    std::int32_t unbound = 20;
    view_status_set(full.data(), &unbound);
    view_status_reset(&unbound);
    EXPECT_EQ(bytes_of(unbound), Bytes{});
    view_status_set(full.data(), &unbound);
    display_pipeline_state().status_suppress = 1;
    view_status_reset(&unbound);
    EXPECT_EQ(bytes_of(unbound), full);
}

TEST(ViewStatus, EstablishOnlyAnEmptySlotAndClearTheUnusedFlags) {
    std::int32_t slot = bound_slot(3, 4, 1);
    const Bytes third_only = {0, 0, 1, 0, 0, 0};
    view_status_set(third_only.data(), &slot);
    view_status_establish(&slot);  // B2 is set: left alone
    EXPECT_EQ(bytes_of(slot), third_only);
    view_status_clear(&slot);
    view_status_establish(&slot);
    EXPECT_EQ(bytes_of(slot), (Bytes{1, 1, 0, 1, 1, 0}));

    struct Case {
        std::int32_t first, second;
        Bytes after;  // from all six bytes set
    };
    const Case cases[] = {
        {4, 0, {1, 1, 1, 1, 0, 0}}, {4, 1, {1, 1, 1, 1, 1, 0}}, {6, 0, {1, 1, 1, 0, 0, 1}}};
    const Bytes full = {1, 1, 1, 1, 1, 1};
    for (const Case& c : cases) {
        std::int32_t s = bound_slot(10, c.first, c.second);
        view_status_set(full.data(), &s);
        view_status_clear_flags(&s);
        EXPECT_EQ(bytes_of(s), c.after) << c.first << "," << c.second;
    }
}

TEST(ViewStatus, ChannelActivationAndChangeSetTheirBytes) {
    std::int32_t slot = 4;
    view_channel_activate(slot);
    EXPECT_EQ(bytes_of(slot), (Bytes{0, 1, 0, 0, 1, 0}));
    view_status_clear(&slot);
    const Bytes first_channel = {0, 1, 0, 1, 0, 0};
    view_status_set(first_channel.data(), &slot);
    view_channel_change(slot, 0);
    EXPECT_EQ(bytes_of(slot), (Bytes{0, 1, 1, 1, 1, 1}));
    // From the first channel pair back to the plain one the channel is activated.
    std::int32_t other = 5;
    view_display_transition(other, 0, 1, 4, 0, 4);
    EXPECT_EQ(bytes_of(other), (Bytes{0, 1, 0, 0, 1, 0}));
    // From the plain pair to the third channel with B0 and B3 set: the channel opens and no byte
    // changes.
    const Bytes plain = {1, 0, 0, 1, 0, 0};
    view_status_set(plain.data(), &other);
    view_display_transition(other, 0, 0, 4, 2, 4);
    EXPECT_EQ(bytes_of(other), plain);
}

TEST(ViewSlotBookkeeping, ForgetAndReleaseFreeTheSlotAndTheDisplayedSlotFallsBack) {
    view_slot_count_set(6);
    for (std::int32_t s = 1; s <= 6; ++s) view_slot_open_word_set(s, 1);
    bound_slot(6, 0, 0);
    view_slot_id_set(6, 77);
    display_pipeline_state().edited_slot = 6;
    display_pipeline_state().edited_companion = 99;
    EXPECT_EQ(view_slot_display_kind(6), 2);
    std::int32_t six = 6;
    view_slot_forget(&six);
    EXPECT_EQ(view_binding_word_get(6), 0);
    EXPECT_EQ(view_slot_display_kind(6), 3);
    EXPECT_EQ(display_pipeline_state().edited_slot, 0);
    EXPECT_EQ(display_pipeline_state().edited_companion, 0);
    EXPECT_EQ(view_slot_count_get(), 5);

    // Releasing a slot below the last keeps the slots above it in the list.
    std::int32_t three = 3;
    view_slot_state_word_set(3, 4);
    EXPECT_EQ(view_slot_state_below_two(&three), 0);
    view_slot_release(&three);
    EXPECT_EQ(view_slot_state_below_two(&three), 1);
    EXPECT_EQ(view_slot_count_get(), 5);
    EXPECT_EQ(view_slot_display_kind(5), 1);

    std::int32_t current = 2;
    view_set_current(&current);
    display_pipeline_state().displayed_slot = 4;  // not bound
    EXPECT_EQ(display_slot_current(), 2);
    bound_slot(4, 0, 0);
    EXPECT_EQ(display_slot_current(), 4);
}

TEST(ViewKernelCalls, AFailedRenderPassesItsErrorOnAndGivesTheLargePoolBack) {
    // An option code the kernel does not know answers 12, which is not on the ignore list.
    const std::int32_t codes[1] = {999}, values[1] = {0};
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_NE(
        testsupport::raised([&] { (void)view_kernel_call_217(1, codes, values, 0, 0, view); }), 0);
    EXPECT_EQ(large_pool_choice_get(), 0);
}

TEST(ViewSlotBookkeeping, EditRelationOfTheSpecialAndTheEditedSlot) {
    // Slot 7 is edited; its identifier lists two entities, the second shown in slot 9.
    const entity_tag owner = entitydb_test::make(test_model(), 12, 0);
    const std::int32_t shown = bound_slot(9, 0, 0), elsewhere = bound_slot(11, 0, 0);
    std::int32_t refs_shown[2] = {view_binding_word_get(elsewhere), view_binding_word_get(shown)};
    const entity_tag refs[2] = {static_cast<entity_tag>(refs_shown[0]),
                                static_cast<entity_tag>(refs_shown[1])};
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_GROUPED);
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t count = 2;
    std::int32_t first_row = 0;
    attr_append_refs(&owner, &key, &inverse, &count, refs, &first_row);
    view_slot_count_set(12);
    for (std::int32_t open : {shown, elsewhere}) view_slot_open_word_set(open, 1);
    view_slot_id_set(7, static_cast<std::int32_t>(owner));
    display_pipeline_words& words = display_pipeline_state();
    words.edited_slot = 7;

    struct Case {
        std::int32_t special, slot, relation;
    };
    const Case cases[] = {
        {9, 9, 1},   // the special slot itself
        {9, 7, 2},   // edited, and a listed entity is shown in the special slot
        {12, 7, 0},  // edited, but nothing listed is shown in the special slot
        {9, 8, 0},   // neither special nor edited
    };
    for (const Case& c : cases) {
        words.special_slot = c.special;
        std::int32_t relation = -1;
        view_slot_edit_relation(&c.slot, &relation);
        EXPECT_EQ(relation, c.relation) << c.special << " " << c.slot;
    }
}

TEST(ViewSlotBookkeeping, BoundListTakesTheBoundSlotsUpToTheSlotCount) {
    for (std::int32_t slot : {2, 4, 8}) bound_slot(slot, 0, 0);
    view_slot_count_set(5);
    std::int32_t slots[VIEW_SLOT_COUNT] = {}, count = -1;
    view_slots_bound_list(slots, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(slots[0], 2);
    EXPECT_EQ(slots[1], 4);

    // A key set holds only what was added to it; no set holds every binding but 0.
    std::int32_t set = 0;
    keyset_new(&set);
    const std::int32_t member = view_binding_word_get(4);
    keyset_add(&member, &set);
    EXPECT_EQ(binding_in_set(set, member), 1);
    EXPECT_EQ(binding_in_set(set, view_binding_word_get(2)), 0);
    EXPECT_EQ(binding_in_set(-1, view_binding_word_get(2)), 1);
    EXPECT_EQ(binding_in_set(-1, 0), 0);
}

TEST(ViewSlotBookkeeping, BindingUpdateBindsTheSlotToANamedListOrOnlyAttachesIt) {
    std::int32_t slot = bound_slot(3, 0, 0);
    const std::int32_t zero = 0, one = 1, length = 5;
    ASSERT_EQ(view_binding_update(&slot, &length, "PLANS", &zero, &zero, &one, &zero), 0);
    const entity_tag list = slot_bound_list_get(slot);
    ASSERT_NE(list, 0u);
    char name[40] = {};
    std::int32_t name_length = 0, found = 0;
    entity_name_get(list, name, &name_length, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::string(name, static_cast<std::size_t>(name_length)), "PLANS");

    // Keep set: the new list is attached, the slot left unbound; a name length 0 unbinds.
    ASSERT_EQ(view_binding_update(&slot, &length, "OTHER", &zero, &zero, &zero, &one), 0);
    EXPECT_EQ(slot_bound_list_get(slot), 0u);
    ASSERT_EQ(view_binding_update(&slot, &length, "THIRD", &zero, &zero, &zero, &zero), 0);
    EXPECT_NE(slot_bound_list_get(slot), 0u);
    EXPECT_NE(slot_bound_list_get(slot), list);
    ASSERT_EQ(view_binding_update(&slot, &zero, "", &zero, &zero, &one, &zero), 0);
    EXPECT_EQ(slot_bound_list_get(slot), 0u);
}

TEST(ViewSlotBookkeeping, GroupWarningsFollowTheGroupTestOutsideTheQuietModes) {
    // No slot belongs to any group yet: only the warning of a slot outside the group can come,
    // and not in session modes 1 and 4.
    EXPECT_EQ(view_slot_group_test(1, 3), 0);
    struct Case {
        std::int32_t session_mode, warnings;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 1}, Case{4, 0}}) {
        ASSERT_EQ(set_session_mode(c.session_mode), 0);
        std::int32_t before = 0, errors = 0, generic = 0, after = 0;
        error_counts(&before, &errors, &generic);
        view_slot_group_warn_in(0, 3);
        view_slot_group_warn_out(5, 3);
        error_counts(&after, &errors, &generic);
        EXPECT_EQ(after - before, c.warnings) << c.session_mode;
    }
}

}  // namespace
