// The creation of curve features: how the kernel's failures of a curve build are told to the
// user, and the build mode that the curve services read while a build runs.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Replaces a kernel failure code of a curve build by the message code the user is given; the
// refused operation is the kernel's refusal of every feature (KERNEL_OUTCOME_REFUSED).
void curve_kernel_code_map(std::int32_t* code);

// The build mode the curve services read: CURVE_BUILD_MODE_BUILDING while a curve feature's body
// is built, its old value put back after (also after a failed build).
constexpr std::int32_t CURVE_BUILD_MODE_BUILDING = 40;
extern std::int32_t curve_build_mode;

// The class of a curve feature's definition record (profile_sweep_def): its words are those of
// model/rebuild/curve_features.h, from 0 to the side code.
constexpr std::int32_t PROFILE_SWEEP_DEF_WORDS = 33;
class_id profile_sweep_def_class();
// Whether the class is that of curve features' definitions (without defining it when no curve
// feature was ever made).
bool class_is_profile_sweep_def(class_id cls);

// The body a curve feature takes when its build gives none of its own (0: none). Its merged
// result entity is given the subtype of a link entity (COMPOUND_LINK): it stands for the
// feature's tie to its body, not for a second body of the model.
extern std::int32_t curve_default_body;
// The mark of a curve feature's result entity (curve_result_mark).
constexpr std::int32_t CURVE_RESULT_MARK = 2;

// The creation handler of curve features (profile_sweep_def). What the user picked
// (picked_inputs.h) first takes the place of the source's words: the first value becomes a length
// up to the single list's entity; with two lists the profile's point lies on list A's entity and
// the first value reaches list B's; a picked direction entity gives the direction (or axis) of a
// sweep (or turn). When a list was picked, the build's values are measured from the profile's
// point up to the picks. The body is then built from the curve services' work (its items the
// profile, its reference items the path of a tube) and the source's words (kind, direction or axis,
// the two values), the node is set up with it (a side code of 0 becomes 1 and leaves the pending
// flag 1; otherwise the flag becomes 0), and the merged result entity becomes the node's entity
// handle, linked to the profile (set A) and the reference (set B). A kernel failure of the build is
// told as its message code (curve_kernel_code_map); other statuses are handed back as they are. The
// build mode is put back and the work scope ended on every path.
void profile_sweep_handler(std::int32_t side, persistent_object* source,
                           persistent_object** node_cell, std::int32_t* pending,
                           std::int32_t* status);
