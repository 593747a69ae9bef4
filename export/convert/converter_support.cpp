// The converters' small support routines (converter_support.h).
#include "export/convert/converter_support.h"

#include "access/accessors.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "kernel_if/kernel_if.h"
#include "runtime/onebased.h"

// Answers small queries for the converters by forwarding to the accessors, the graphics context
// and the kernel interface. Member reads check their row against the member count first, and the
// anchor routines go from an anchor to its first member and on to the reference that member holds.
// Return conventions differ: entity_member_at gives 1 when it refuses a row, anchor_first_ref
// gives 1 when it found a member.
std::int32_t* session_mode_not_1(std::int32_t* out) {
    *out = get_session_mode() != 1 ? 1 : 0;
    return out;
}

std::int32_t entity_member_count(const entity_tag* entity, std::int32_t* count_out) {
    entity_members_count(entity, count_out);
    return 0;
}
std::int32_t entity_member_count_alias(const entity_tag* entity, std::int32_t* count_out) {
    return entity_member_count(entity, count_out);
}

std::int32_t entity_member_at(const entity_tag* entity, std::int32_t row, entity_tag* member_out) {
    std::int32_t count = 0;
    entity_member_count(entity, &count);
    // With three members, rows 1 to 3 pass while 0 and 4 return here, before member_out is
    // written.
    if (row < 1 || row > count) return 1;
    entity_member_ref_at(entity, &row, member_out);
    return 0;
}
std::int32_t entity_member_at_by_address(const entity_tag* entity, const std::int32_t* row,
                                         entity_tag* member_out) {
    return entity_member_at(entity, *row, member_out);
}

std::int32_t context_font_get(const std::int32_t* record, std::int32_t* font_out) {
    // Counting from one, word 4 is record[3].
    return text_font_get(one_based<const std::int32_t>(record).at(4), font_out);
}

std::int32_t model_anchor_first_ref(entity_tag* out) {
    entity_tag anchor = 0;
    model_anchor_find(&anchor);
    // An anchor still 0 after the search is answered with 0 there, leaving out untouched.
    return anchor_first_ref(anchor, out);
}

std::int32_t anchor_first_ref(entity_tag anchor, entity_tag* out) {
    // The zero test comes first so that the list count is never asked of entity 0.
    if (anchor == 0 || entity_list_count_a(&anchor) == 0) return 0;
    const std::int32_t first = 1;
    entity_tag member = 0;
    entity_list_ref_at_get_a(&anchor, &first, &member);
    entity_ref_attr_get(&member, out);
    // The answer is 1 even if the member holds no reference; *out is then 0, so callers need to
    // check both.
    return 1;
}

// The void pointers hide type mismatches from the compiler: a must address an unsigned 32-bit
// word, b a 32-bit integer and c to g doubles.
std::int32_t entity_geometry_query(void* a, void* b, void* c, void* d, void* e, void* f, void* g,
                                   std::int32_t* status) {
    *status = 0;
    get_entity_geometry(static_cast<const std::uint32_t*>(a), static_cast<std::int32_t*>(b),
                        static_cast<double*>(c), static_cast<double*>(d), static_cast<double*>(e),
                        static_cast<double*>(f), static_cast<double*>(g));
    return 0;
}

std::int32_t word_record_init(std::int32_t record[10]) {
    const one_based<std::int32_t> words(record, 10);
    words[1] = 0;
    words[2] = 0;
    words[3] = 1;
    words[4] = 1;
    words[5] = 0;
    for (std::int32_t word = 7; word <= 10; ++word) words[word] = 0;
    return 0;
}

void hook_none_a() {}
void hook_none_b() {}
