// The member records and the generated bends of cut annotations until the annotation update and
// the member geometry are built: the four words of a member are kept here by member tag (a
// member never given words reads zeros), and a generated bend is a bare member entity without a
// point or partner, made in the container of the segment at the cursor.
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

void bend_member_insert() {
    const run_cursor_record& cursor = run_cursor();
    const member_run& run = edit_state().runs[cursor.run - 1];
    const entity_tag segment = run.members[cursor.index];
    const entity_tag bend =
        entity_create_in_container(segment, CLASS_MEMBER_CURVE.value, 0, /*leave_open=*/0);
    const std::int32_t words[MEMBER_RECORD_WORDS] = {MEMBER_KIND_BEND, edit_state().run_count,
                                                     MEMBER_ORIGIN_GENERATED, 0};
    member_record_put(bend, words);
    member_insert(cursor.index, cursor.run, bend, 0);
}

// The point entities of members and annotations, kept here by tag until the annotation update
// keeps them on the entities; no annotation has a view binding; a point's view coordinates are
// its x and y; points keep their place in the module's frame; a member's geometry and a point
// entity's position are not made again.
namespace {
std::map<entity_tag, entity_tag>& member_points() {
    static std::map<entity_tag, entity_tag> points;
    return points;
}
}  // namespace

entity_tag member_point_entity_get(entity_tag member, std::int32_t) {
    const auto found = member_points().find(member);
    return found == member_points().end() ? 0 : found->second;
}

void member_point_set(entity_tag member, entity_tag point_entity) {
    member_points()[member] = point_entity;
}

entity_tag annotation_view_binding_get(entity_tag) {
    return 0;
}

void point_to_view(const double point[3], double out[3], entity_tag) {
    const double in[2] = {point[0], point[1]};
    out[0] = in[0];
    out[1] = in[1];
    out[2] = 0.0;
}

void points_rotate_into_frame(std::int32_t count, const double* points, double* out) {
    std::copy(points, points + 3 * count, out);
}

void member_geometry_update(entity_tag) {}

void point_entity_refresh(entity_tag) {}
