// The cut annotation update: a cut annotation whose members or self changed is rebuilt from its
// edit state (runs sorted and validated, end members and arrows made again, strokes trimmed,
// lines checked against the view, member states collected and styles applied) and its record
// state updated. The change processing reaches it through the guarded rebuild, the module's
// commands through the update finish. Every routine works on the module's edit state.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/report.h"

// The commands of the update finish: 0 redraws the annotation's entries only, 1 removes the
// generated end members and rebuilds, 2 rebuilds.
constexpr std::int32_t UPDATE_REDRAW = 0;
constexpr std::int32_t UPDATE_ENDS_AGAIN = 1;
constexpr std::int32_t UPDATE_REBUILD = 2;
// What the entity database's processing is asked to do at the end of a command.
constexpr std::int32_t CUT_PROCESS_MODE = 69;
constexpr std::int32_t CUT_PROCESS_SUBMODE = -68;
// The colour a member that was changed on its own is drawn in.
constexpr std::int32_t CUT_FLAGGED_MEMBER_COLOUR = 2;
// The member mode under which the members carry ranges under the annotation's view.
constexpr std::int32_t MEMBER_MODE_RANGES = 1;

// Validates the runs of the edit state: repeated segments go, a kind-4 annotation is checked by
// its own rule and the others by the member-run rule (codes left in code); a valid stepped cut
// chooses its arrow side (side) and checks the bend angles of every run of more than two members.
// The bends of a valid annotation are made again where their arcs closed up. Result 1 when valid.
std::int32_t annotation_validate(const entity_tag* annotation, std::int32_t* side,
                                 message_code* code);

// Rebuilds the annotation from the edit state (loaded by the caller); its record state is 0 while
// it runs and stays 0 when the validation refuses (the validation's code in code); otherwise the
// old state combined with the member states collected. code receives 730029 for a line that misses
// the view, or a code the validation left. The command is the caller's (kept with the runs).
void annotation_rebuild(const std::int32_t* command, const entity_tag* annotation,
                        message_code* code);
// The rebuild the change processing runs for a changed annotation (declared in the segment-0
// handler's header), under a checkpoint: see annotation_update.cpp.

// Ends a change of the annotation by command (see above); with mark 1 and a member mode other
// than 1 the members' ranges are released. A code of the rebuild is reported.
void annotation_update_finish(const entity_tag* annotation, const std::int32_t* command,
                              const std::int32_t* mark);

// The annotation's colour, line style and width (its highlight's where the annotation is
// highlighted) given to the partners of its members: an end member draws solid unless the
// highlight names a style, a member shorter than the style's pattern solid; a member flagged as
// changed on its own takes the flagged colour. The member mode comes back (the ranges set first
// under mode 1).
std::int32_t annotation_member_styles_apply(entity_tag annotation);
// The member mode; under mode 1 whether the annotation holds range descriptors under its view,
// the ranges set when it does not.
std::int32_t annotation_member_mode_apply(const entity_tag* annotation);
// The state of the members and the annotation since the last rebuild: 4 both changed, 2 members,
// 3 the annotation itself (stepped cuts only), 1 neither. Changed members are flagged and their
// change marks cleared.
void member_states_collect(const entity_tag* annotation, std::int32_t* state_out);

// Every member of the edit state made again where it hangs: segments removed and added again at
// their place from their point entities, bend arcs remade, end members removed.
void members_regenerate();
// The point entity becomes the annotation's anchor and the members are made again about it.
void member_update_one(entity_tag point_entity);
// The hold of every entry of the annotation and of every member is let go.
void members_status_reset(entity_tag annotation);
// Whether any member of the annotation is drawn highlighted.
bool members_any_flagged(entity_tag annotation);
