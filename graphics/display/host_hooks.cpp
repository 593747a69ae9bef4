// The host's display, view and pick hook tables, the redraw-hold switch, the deferred entity list
// and the display-list build of a view.
#include "graphics/display/host_hooks.h"

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "graphics/display/display_list_file.h"
#include "graphics/display/display_records.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"

namespace {

// Everything this code keeps between calls sits here. Constant initialization empties the tables
// before any dynamic initializer runs, so a hook call made before any table is set finds null
// slots and gives its fixed answer. A null deferred pointer means no list exists, which differs
// from a list with no elements.
constinit struct {
    display_hook_table display = {};
    view_hook_table view = {};
    pick_hook_table pick = {};
    std::int32_t redraw_hold = 0;
    int_vector* deferred = nullptr;
} host;

bool capturing() {
    return pick_capture_on() == 1;
}

// A visible compound face whose record flag is clear waits for the second pass.
void defer_if_shown(entity_tag tag) {
    // The getter's result is ignored, so the flag starts at 0 and an entity whose flag is not
    // filled in counts as clear.
    std::uint8_t flag = 0;
    (void)entity_record_flag_get(tag, &flag);
    if (entity_visible_test(&tag) != 0 && flag == 0) deferred_list_push(tag);
}

// Whether the slot's display-list file takes the entity: it has a display record in the slot, or
// it is a compound object the kernel gives no items.
bool display_list_entity_test(std::int32_t slot, entity_tag tag, std::int32_t class_code) {
    if (display_record_exists(slot, tag) != 0) return true;
    if (class_code != CLASS_COMPOUND.value) return false;
    std::int32_t count = 0;
    // Null for the items asks for the count alone; a compound object with, say, three items and no
    // record is left out, one with no items is taken.
    get_entity_items_list(tag, &count, nullptr);
    return count == 0;
}

}  // namespace

// ---- Hook tables -----------------------------------------------------------------------------

void display_hooks_set(const display_hook_table& hooks) {
    // The table is copied whole, so the caller's may be a temporary, and a null entry removes a
    // hook set earlier.
    host.display = hooks;
}
void view_hooks_set(const view_hook_table& hooks) {
    host.view = hooks;
}
void pick_hooks_set(const pick_hook_table& hooks) {
    host.pick = hooks;
}

void display_hook_call_0(std::int32_t slot, std::int32_t word) {
    if (host.display.slot_changed != nullptr) host.display.slot_changed(slot, word);
}
std::int32_t display_hook_call_1(std::int32_t a, std::int32_t b) {
    return host.display.hook_1 != nullptr ? host.display.hook_1(a, b) : 0;
}
std::int32_t display_hook_call_2(std::int32_t slot) {
    return host.display.hook_2 != nullptr ? host.display.hook_2(slot) : 0;
}
std::int32_t display_hook_call_3(std::int32_t a, std::int32_t b) {
    return host.display.hook_3 != nullptr ? host.display.hook_3(a, b) : DISPLAY_HOOK_3_EMPTY;
}
void display_hook_call_4(std::int32_t a, std::int32_t b) {
    if (host.display.hook_4 != nullptr) host.display.hook_4(a, b);
}
void display_hook_call_5(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (host.display.hook_5 != nullptr) host.display.hook_5(a, b, c);
}
void display_hook_call_6(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    if (host.display.hook_6 != nullptr) host.display.hook_6(a, b, c, d);
}

std::int32_t view_hook_call_0(const std::int32_t* word) {
    return host.view.hook_0 != nullptr ? host.view.hook_0(word) : 0;
}
std::int32_t view_hook_call_1() {
    return host.view.hook_1 != nullptr ? host.view.hook_1() : 0;
}
// Shares slot 1 with view_hook_call_1, so one registered routine answers both.
std::int32_t view_hook_call_1_b() {
    return view_hook_call_1();
}
std::int32_t view_hook_call_2(const std::int32_t* word) {
    return host.view.hook_2 != nullptr ? host.view.hook_2(word) : 0;
}

void pick_hook_call_0(std::int32_t a) {
    if (host.pick.hook_0 != nullptr) host.pick.hook_0(a);
}
void pick_hook_call_1(std::int32_t a) {
    if (host.pick.hook_1 != nullptr) host.pick.hook_1(a);
}
void pick_hook_call_2(std::int32_t a) {
    if (host.pick.hook_2 != nullptr) host.pick.hook_2(a);
}
void pick_hook_call_3(std::int32_t a, std::int32_t b) {
    if (host.pick.hook_3 != nullptr) host.pick.hook_3(a, b);
}
void pick_hook_call_4(std::int32_t a, std::int32_t b) {
    if (host.pick.hook_4 != nullptr) host.pick.hook_4(a, b);
}
void pick_hook_call_5(std::int32_t a, std::int32_t b) {
    // The hook takes its first argument by address; it points at this call's own parameter, so it
    // is valid only until this function returns.
    if (host.pick.hook_5 != nullptr) host.pick.hook_5(&a, b);
}

void view_redraw_hold_set() {
    // A switch, not a counter: after two sets a single clear releases the hold.
    host.redraw_hold = 1;
}
void view_redraw_hold_clear() {
    host.redraw_hold = 0;
}
std::int32_t view_redraw_hold_get() {
    return host.redraw_hold;
}

// ---- Deferred entities -------------------------------------------------------------------------

void deferred_list_get(std::vector<entity_tag>* out) {
    // Clearing first means that a missing list gives an empty result, not the caller's old
    // elements.
    out->clear();
    if (host.deferred == nullptr) return;
    const std::int32_t* elements = nullptr;
    std::int32_t count = 0;
    int_vector_contents(host.deferred, &elements, &count);
    for (std::int32_t k = 0; k < count; ++k) out->push_back(static_cast<entity_tag>(elements[k]));
}

void deferred_list_push(entity_tag tag) {
    if (capturing()) return;
    if (host.deferred == nullptr) int_vector_create(&host.deferred);
    int_vector_push(host.deferred, static_cast<std::int32_t>(tag));
}

void deferred_list_reset() {
    if (capturing()) return;
    // Freeing and creating anew leaves an existing, empty list, unlike deferred_list_free, after
    // which deferred_list_exists answers 0.
    int_vector_free(&host.deferred);
    int_vector_create(&host.deferred);
}

void deferred_list_free() {
    if (capturing()) return;
    int_vector_free(&host.deferred);
}

std::int32_t deferred_list_exists() {
    return host.deferred != nullptr ? 1 : 0;
}

void deferred_collect_members(entity_tag tag) {
    // Created up front so that a list exists even when no member qualifies; while capturing it is
    // left alone, since pushes do nothing then.
    if (host.deferred == nullptr && !capturing()) int_vector_create(&host.deferred);
    std::uint32_t container = entity_container_id(tag);
    const std::int32_t compound = CLASS_COMPOUND.value;
    for (entity_tag cursor = 0;;) {
        // The iterator takes the previous entity and puts the next in the cursor; 0 starts the
        // walk and also ends it.
        class_iter_next(&container, &compound, &cursor);
        if (cursor == 0) break;
        if (entity_subtype_code(&cursor) == COMPOUND_CLASS_MEMBER) defer_if_shown(cursor);
    }
}

void display_list_build(std::int32_t slot, std::uint32_t container, std::int32_t flag_a,
                        std::int32_t flag_b) {
    // Done before the flags are tested, so unless picking is capturing, a call with both flags 0
    // still drops the faces of the last build; it then returns before the file is opened or the
    // hook is called.
    deferred_list_reset();
    if (flag_a == 0 && flag_b == 0) return;
    display_file_open();
    std::uint32_t walked = container != 0 ? container : current_container();
    // The class order here is the order of the words in the file: placed definitions, compound
    // objects, then facet sets.
    for (const model_class cls : {CLASS_PLACED_DEFINITION, CLASS_COMPOUND, CLASS_FACET_SET}) {
        const std::int32_t class_code = cls.value;
        for (entity_tag cursor = 0;;) {
            class_iter_next(&walked, &class_code, &cursor);
            if (cursor == 0) break;
            const std::int32_t subtype = entity_subtype_code(&cursor);
            bool taken = false;
            if (class_code == CLASS_COMPOUND.value) {
                if (subtype == COMPOUND_KIND_MEMBER) continue;
                if (subtype == COMPOUND_CLASS_MEMBER) {
                    // Faces are set aside whatever flag A says, so a build with only flag B fills
                    // the deferred list too.
                    defer_if_shown(cursor);
                    continue;
                }
                taken = flag_a != 0;
            } else if (class_code == CLASS_FACET_SET.value) {
                taken = flag_b != 0;
            } else {
                taken = subtype == 0 && flag_b != 0;
            }
            if (taken && display_list_entity_test(slot, cursor, class_code)) {
                const auto word = static_cast<std::int32_t>(cursor);
                display_file_put_word(&word);
            }
        }
    }
    // Reported even when no entity was written, but not when both flags were 0.
    display_hook_call_0(slot, 0);
    noop_hook_c();
}
