// The member records of cut annotations until the annotation update is built: the four words of
// a member are kept here by member tag (a member never given words reads zeros), and a member is
// a bare entity of the member class carrying them.
#include <algorithm>
#include <array>
#include <map>

#include "app/member_runs.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"

namespace {
std::map<entity_tag, std::array<std::int32_t, MEMBER_RECORD_WORDS>>& member_words() {
    static std::map<entity_tag, std::array<std::int32_t, MEMBER_RECORD_WORDS>> words;
    return words;
}
}  // namespace

void member_record_get(entity_tag member, std::int32_t out[MEMBER_RECORD_WORDS]) {
    const auto found = member_words().find(member);
    for (std::int32_t k = 0; k < MEMBER_RECORD_WORDS; ++k)
        out[k] = found == member_words().end() ? 0 : found->second[static_cast<std::size_t>(k)];
}

void member_record_put(entity_tag member, const std::int32_t words[MEMBER_RECORD_WORDS]) {
    auto& kept = member_words()[member];
    for (std::int32_t k = 0; k < MEMBER_RECORD_WORDS; ++k)
        kept[static_cast<std::size_t>(k)] = words[k];
}

entity_tag member_create(const std::int32_t record[MEMBER_RECORD_WORDS], entity_tag tag) {
    const entity_tag member =
        entity_create_in_container(tag, CLASS_MEMBER_CURVE.value, 0, /*leave_open=*/0);
    member_record_put(member, record);
    return member;
}

// Points turned into the module's frame keep their place until the annotation update is built; a
// point entity's position is not made again.
void points_rotate_into_frame(std::int32_t count, const double* points, double* out) {
    std::copy(points, points + 3 * count, out);
}

void point_entity_refresh(entity_tag) {}
