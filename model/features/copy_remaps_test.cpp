// Copied definitions keep only what was copied in their slot lists, on the real store.
#include <gtest/gtest.h>

#include <vector>

#include "model/features/feature_handlers.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "services/objstore/objstore_set.h"

namespace {

class CopyRemaps : public nodes_test::CurrentModel {
protected:
    static persistent_object* object() {
        static const class_id plain = class_define("probe_copy_payload", model_item_class(), 8);
        return object_create(plain);
    }
    static persistent_object* definition() {
        static const class_id definitions = class_define("probe_copy_definition", CLASS_NONE, 4);
        return object_create(definitions);
    }
    static std::vector<persistent_object*> payloads(const persistent_object* holder,
                                                    std::int32_t slot) {
        std::vector<persistent_object*> out;
        persistent_object* head = object_ref(holder, slot);
        for (persistent_object* element = head == nullptr ? nullptr
                                                          : object_ref(head, LIST_HEAD_FIRST);
             element != nullptr; element = object_ref(element, LIST_ELEMENT_NEXT))
            out.push_back(object_ref(element, LIST_ELEMENT_PAYLOAD));
        return out;
    }
};

// A slot list that was not copied gives the copy a list of its own holding the copies of the
// copied elements in the source's order, and leaves the source's list whole; a copied list loses
// the elements whose source payload was not copied; a plain word names its object's copy or
// nothing.
TEST_F(CopyRemaps, ACopiedDefinitionKeepsOnlyWhatWasCopiedInItsSlots) {
    persistent_object* first = object();
    persistent_object* second = object();
    persistent_object* third = object();
    persistent_object* first_copy = object();
    persistent_object* third_copy = object();
    persistent_object* kept = object();
    persistent_object* kept_copy = object();
    persistent_object* map = objmap_create(nullptr);
    objmap_insert(map, first, first_copy);
    objmap_insert(map, third, third_copy);
    objmap_insert(map, kept, kept_copy);

    constexpr std::int32_t uncopied_slot = 0, copied_slot = 1, plain_slot = 2, lost_slot = 3;
    persistent_object* source = definition();
    for (persistent_object* payload : {first, second, third}) {
        object_list_append(payload, &object_words(source)[uncopied_slot]);
        object_list_append(payload, &object_words(source)[copied_slot]);
    }
    // The copied list as the store's copy made it: the same payloads, element for element.
    std::uint32_t copied_cell = 0;
    for (persistent_object* payload : {first, second, third})
        object_list_append(payload, &copied_cell);
    objmap_insert(map, object_ref(source, copied_slot), object_at(copied_cell));
    object_word_set(source, plain_slot, object_id(kept));
    object_word_set(source, lost_slot, object_id(second));

    persistent_object* copy = definition();
    for (std::int32_t slot = 0; slot < 4; ++slot)
        object_word_set(copy, slot, object_word(source, slot));  // the copy shares every word
    const std::int32_t slots[] = {uncopied_slot, copied_slot, plain_slot, lost_slot};
    definition_slots_remap(source, copy, 4, slots, 0, map);

    EXPECT_EQ(payloads(copy, uncopied_slot),
              (std::vector<persistent_object*>{first_copy, third_copy}));
    EXPECT_NE(object_word(copy, uncopied_slot), object_word(source, uncopied_slot));
    EXPECT_EQ(payloads(source, uncopied_slot),
              (std::vector<persistent_object*>{first, second, third}));
    EXPECT_EQ(object_word(copy, copied_slot), copied_cell);
    EXPECT_EQ(payloads(copy, copied_slot), (std::vector<persistent_object*>{first, third}));
    EXPECT_EQ(object_ref(copy, plain_slot), kept_copy);
    EXPECT_EQ(object_word(copy, lost_slot), 0u);
}

}  // namespace
