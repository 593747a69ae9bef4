// The commands of cut annotations: a member added, removed, moved or made the anchor, the edit
// frame set, an edit finished, an annotation read back for a caller, and the test whether a
// member may be deleted alone. They work on the module's edit state; every argument is by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/report.h"

// The actions of member_command.
constexpr std::int32_t MEMBER_ACTION_ADD = 1;
constexpr std::int32_t MEMBER_ACTION_REMOVE = 2;
constexpr std::int32_t MEMBER_ACTION_REPLACE = 3;
constexpr std::int32_t MEMBER_ACTION_ANCHOR = 4;
// Axes and directions shorter than this give no frame.
constexpr double CUT_FRAME_TOLERANCE = 1.0e-10;

// A point record: a base point and an offset (six reals); the point is their sum.
constexpr std::int32_t POINT_RECORD_REALS = 6;

// What annotation_create is given.
struct annotation_create_args {
    std::int32_t kind;                  // the cut kind, 1 to 5
    std::int32_t segment[2];            // the segment word pair kept for the view build
    double x_vector[3];                 // the frame's x and y directions
    double y_vector[3];
    entity_tag binding;                 // the view binding the annotation is drawn through
    entity_tag view_entity;             // the view entity the annotation is drawn in
    double anchor[POINT_RECORD_REALS];  // the anchor point record (stepped cuts)
    std::int32_t count;                 // members
    std::int32_t split;                 // the place (from 0) where a stepped cut's second run
                                        // starts; 0 or count: one run
    const std::int32_t* kinds;          // member kinds, count of them
    const double* points;               // member point records, count of them
    entity_tag view;                    // the cut view built the first time (0: none)
};
// Makes the annotation: its frame, anchor (stepped cuts) and members at their points, stores and
// finishes it and builds its cut view the first time. A bend of a stepped cut on the anchor
// reports 730019. The new annotation comes back.
entity_tag annotation_create(const annotation_create_args& args);

// A member command on the edit state's annotation: add a segment at the point entity, remove the
// member the partner draws, give it the point entity, or make the point entity the anchor. A
// removal that would break its run leaves 730027 in code (a kind-4 bend 730039) and changes
// nothing; otherwise the annotation is rebuilt (its code in code). The added member comes back.
void member_command(const std::int32_t* action, const entity_tag* partner,
                    const entity_tag* point_entity, entity_tag* member_out, message_code* code);

// The edit frame from a base record (a point and a direction, six reals) and a point beside its
// line, or from two directions: x along the direction, y towards the point (or along the second
// direction), the normal towards +z (x turned round with it when it points down). A zero vector
// reports 730005.
void edit_frame_from_points(const double base[6], const double point[3]);
void frame_from_vectors(const double x_vector[3], const double y_vector[3]);
// The base point and y direction the last frame was set from.
void frame_point_direction_get(double base[6], double y_axis[3]);

// Stores the edit state as the annotation (made when *annotation is 0), rebuilds it (a code other
// than 730028 reports 730029 for 730029, else 730002) and makes it valid. The annotation comes
// back.
void annotation_finish(const entity_tag* annotation, entity_tag* out);
// The edit state written to the annotation entity (made when 0): kind, axes, binding, view
// entity and members. Answers the annotation.
entity_tag annotation_store(entity_tag annotation);

// The annotation for a caller: its axes, binding, the entries of its list c and its members (new
// arrays from mem_alloc, the caller's to free with mem_free; null for none) and its record state
// (left as it is for a state outside 0 to 4). A member range that cannot be read whole reports
// 730037 with nothing allocated.
struct annotation_read_out {
    double x_axis[3];
    double y_axis[3];
    entity_tag binding;
    std::int32_t entry_count;
    entity_tag* entries;
    std::int32_t member_count;
    entity_tag* members;
    std::int32_t state;
};
void annotation_read(entity_tag annotation, annotation_read_out* out);
// A member's four words, its partner, its annotation and the position of its point entity.
void member_read(entity_tag member, std::int32_t record[4], entity_tag* partner_out,
                 entity_tag* annotation_out, double point_out[3]);
// The annotation loaded, its styles applied and its entries redrawn.
void annotation_reload(entity_tag annotation);
// 1 when the member must not be deleted alone: a segment or bend of an L cut, or a segment that
// would leave its run with fewer than two segments outside working set 1.
std::int32_t member_delete_blocked(entity_tag member);
// Touches the entries of the edited annotation on the entity's sheet (an entity on no sheet is an
// error): each is marked and gets an entity node (while display runs). An entity without content
// is cleared; a view not built yet stops the command when its sheet shows content; a built view
// whose entries show nothing reports 730024. The sheet is redisplayed when active.
constexpr const char* CUT_VIEW_NOT_BUILT_TEXT = "The cut view is not built yet.";
void annotation_members_touch(entity_tag* entity);
