// The model builder's description reader: an input is written to a file, read back as the
// builder's command reads its description, and parsed. A refused description names a line of the
// text and a reason; a taken one gives entities whose numbers obey the
// rules the builder's makers rely on.
#include <algorithm>
#include <cmath>

#include "fuzz/fuzz_target.h"
#include "entitydb/entity_classes.h"
#include "tools/model_builder.h"

// The seeds are gathered by extension from the samples directory of the source tree, so there is
// no list to keep in step here.
std::vector<std::string> fuzz_seeds() {
    return fuzz::files_with_extension(std::string(MDDXF_SOURCE_DIR) + "/samples", ".model");
}

namespace {

// Needs three readable numbers at v. The comparison with zero is exact, so a direction as short as
// 1e-300 counts, and so would a NaN; the finite check on all numbers therefore runs before any
// body is looked at.
bool nonzero(const double* v) {
    return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0;
}

// The knots of one direction of a B-spline face as the kernel takes them: in order, the first
// below the last, an end knot at most `order` times and an inner one at most `order` - 1 times.
bool face_knots_fit(const double* knots, std::int32_t order, std::int32_t poles) {
    // A direction with `poles` poles has order + poles knots, and the caller must have that many
    // behind the pointer. Order 3 with 5 poles reads 8, such as 0 0 0 1 1 2 2 2.
    const auto count = static_cast<std::size_t>(order + poles);
    // Written as a negated "less than" so that a NaN at either end is refused too. It also keeps
    // the first and last knots out of one single run.
    if (!(knots[0] < knots[count - 1])) return false;
    for (std::size_t from = 0; from < count;) {
        // Each pass takes one run of exactly equal knots, from `from` to `to` inclusive.
        std::size_t to = from;
        while (to + 1 < count && knots[to + 1] == knots[from]) ++to;
        // Knots inside a run are equal, so only the step to the next run can go down.
        if (to + 1 < count && knots[to + 1] < knots[to]) return false;
        const bool end = from == 0 || to == count - 1;
        // In 0 0 0 1 1 2 2 2 at order 3 the runs are 3, 2 and 3 long and pass; a third 1 would
        // make an inner run of 3, above the 2 allowed.
        if (static_cast<std::int32_t>(to - from + 1) > (end ? order : order - 1)) return false;
        from = to + 1;
    }
    return true;
}

// A kernel body's numbers: what the kernel's makers refuse never reaches them.
void body_promises(const described_entity& entity) {
    // The numbers are one flat list whose layout depends on the subtype. Where a size test shares
    // a condition with indexed values it stands first, so that short-circuiting keeps the indexes
    // inside the list.
    const std::vector<double>& n = entity.numbers;
    switch (entity.subtype) {
        case BUILDER_BODY_BOX:
            FUZZ_CHECK(n.size() == 6 && n[3] > 0 && n[4] > 0 && n[5] > 0,
                       "a box has a corner and three positive sizes");
            return;
        case BUILDER_BODY_CUT:
            // Twelve is the block and at least one box, six numbers each: a corner, then three
            // sizes. With 18 numbers the loop below starts at 0, 6 and 12 and last reads n[17].
            FUZZ_CHECK(n.size() >= 12 && n.size() % 6 == 0, "a cut has a block and its boxes");
            for (std::size_t at = 0; at < n.size(); at += 6)
                FUZZ_CHECK(n[at + 3] > 0 && n[at + 4] > 0 && n[at + 5] > 0,
                           "each box of a cut has three positive sizes");
            return;
        case BUILDER_BODY_CYLINDER:
            // The axis is n[3] to n[5], followed by the radius and the height; the three numbers
            // before the axis are only counted.
            FUZZ_CHECK(n.size() == 8 && nonzero(&n[3]) && n[6] > 0 && n[7] > 0,
                       "a cylinder has an axis and a positive radius and height");
            return;
        case BUILDER_BODY_SHEET:
        case BUILDER_BODY_SWEPT: {
            // A swept sheet puts its direction in front of the layout a plain sheet has, so one
            // offset lets both share the checks below.
            const std::size_t skip = entity.subtype == BUILDER_BODY_SWEPT ? 3 : 0;
            if (skip != 0) FUZZ_CHECK(nonzero(n.data()), "a sweep has a direction");
            // These bounds come before the size arithmetic: with positive orders and counts the
            // casts to an unsigned type below cannot wrap.
            FUZZ_CHECK(entity.order >= 2 && entity.order <= 25 && entity.v_order >= 2 &&
                           entity.v_order <= 25 && entity.count >= entity.order &&
                           entity.v_count >= entity.v_order,
                       "a face's orders and poles");
            // Both counts are widened before multiplying; 70000 by 70000 poles would overflow a
            // 32-bit product.
            const std::size_t poles =
                static_cast<std::size_t>(entity.count) * static_cast<std::size_t>(entity.v_count);
            const auto u_knots = static_cast<std::size_t>(entity.order + entity.count);
            const auto v_knots = static_cast<std::size_t>(entity.v_order + entity.v_count);
            // Orders of 2 with 2 by 2 poles give 12 pole numbers and 4 + 4 knots: 20 for a sheet,
            // 23 for a swept one.
            FUZZ_CHECK(n.size() == skip + 3 * poles + u_knots + v_knots,
                       "a face holds its poles and knots");
            // The knots follow the poles, those of u first and those of v directly behind them.
            const double* knots = n.data() + skip + 3 * poles;
            FUZZ_CHECK(face_knots_fit(knots, entity.order, entity.count) &&
                           face_knots_fit(knots + u_knots, entity.v_order, entity.v_count),
                       "a face's knots fit its orders");
            return;
        }
        case BUILDER_BODY_PROFILE_SWEEP:
        case BUILDER_BODY_PROFILE_TURN: {
            const bool turned = entity.subtype == BUILDER_BODY_PROFILE_TURN;
            // A sweep ends in a direction and two values, a turn in three numbers, an axis and two
            // values. Either way the two values come last, which the check on motion - 2 and
            // motion - 1 relies on.
            const std::size_t motion = turned ? 8 : 5;
            FUZZ_CHECK(entity.count >= 3 &&
                           n.size() == 3 * static_cast<std::size_t>(entity.count) + motion,
                       "a profile feature holds its corners and its motion");
            // Four corners swept make 17 numbers: the motion starts at 12 and its two values are
            // at 15 and 16.
            const double* move = n.data() + 3 * static_cast<std::size_t>(entity.count);
            FUZZ_CHECK(nonzero(turned ? move + 3 : move), "a sweep's direction or a turn's axis");
            FUZZ_CHECK(move[motion - 2] != move[motion - 1], "a profile feature's values differ");
            return;
        }
        case BUILDER_SOLID_SWEPT:
            // Only the two distances, n[3] and n[4], must differ; the taper and the wall offsets
            // may be zero.
            FUZZ_CHECK(
                entity.texts.size() == 1 && n.size() == 8 && nonzero(n.data()) && n[3] != n[4],
                "a swept solid feature has a profile, a direction, two distances, a taper "
                "and two wall offsets");
            return;
        case BUILDER_SOLID_TURNED:
            FUZZ_CHECK(entity.texts.size() == 1 && n.size() == 8 && nonzero(&n[3]) && n[6] != n[7],
                       "a turned solid feature has a profile, an axis and two angles");
            return;
        case BUILDER_SOLID_ALONG:
            // All of its shape comes from the two named curves, which solid_names_promise looks
            // up.
            FUZZ_CHECK(entity.texts.size() == 2 && n.empty(),
                       "a solid feature along a path names a profile and a path");
            return;
        case BUILDER_SOLID_TUBE:
            FUZZ_CHECK(entity.texts.size() == 1 && n.size() == 2,
                       "a tube names a path and has two radii");
            return;
        case BUILDER_SOLID_UP_TO:
            FUZZ_CHECK(entity.texts.size() == 2 && n.size() == 6 && nonzero(n.data()),
                       "a solid feature up to a face has a profile, a direction, a feature and a "
                       "point");
            return;
        case BUILDER_BODY_HOLES: {
            // The size is unsigned, so "more than 6" must be tested before 6 is subtracted; a
            // shorter list would wrap to a huge remainder.
            FUZZ_CHECK(n.size() > 6 && (n.size() - 6) % BUILDER_HOLE_NUMBERS == 0 && n[3] > 0 &&
                           n[4] > 0 && n[5] > 0,
                       "a hole line has a block and its holes");
            for (std::size_t at = 6; at < n.size(); at += BUILDER_HOLE_NUMBERS) {
                const double* h = &n[at];
                FUZZ_CHECK(nonzero(h + 3) && h[6] > 0 && h[7] > 0 && h[8] > 0 && h[8] <= 180,
                           "a hole has a direction, a diameter, a depth and a tip angle");
                // Two zeros mean no counterbore; one nonzero value calls for both. For a hole of
                // diameter 10 and depth 30, 16 and 5 pass, while 16 and 0 or 16 and 30 fail.
                if (h[9] != 0.0 || h[10] != 0.0)
                    FUZZ_CHECK(h[9] > h[6] && h[10] > 0 && h[10] < h[7],
                               "a counterbore is wider than its hole and its step within it");
            }
            return;
        }
        case BUILDER_BODY_EDGED: {
            FUZZ_CHECK(n.size() > 6 && (n.size() - 6) % BUILDER_EDGE_NUMBERS == 0 && n[3] > 0 &&
                           n[4] > 0 && n[5] > 0,
                       "an edged line has a block and its edge features");
            for (std::size_t at = 6; at < n.size(); at += BUILDER_EDGE_NUMBERS) {
                const double* e = &n[at];
                const bool blend = e[0] == BUILDER_EDGE_BLEND;
                // A blend uses one distance, so its third number must be exactly zero; a chamfer
                // needs both.
                FUZZ_CHECK((blend || e[0] == BUILDER_EDGE_CHAMFER) && e[1] > 0 &&
                               (blend ? e[2] == 0.0 : e[2] > 0),
                           "an edge feature is a blend of a positive radius or a chamfer of two "
                           "positive distances");
            }
            return;
        }
        case BUILDER_BODY_PART_BOX:
            // The placement stands before a box's usual corner and sizes. The indexes 7 to 9 are
            // written out and reach the sizes only with a placement of four numbers, so they must
            // move if BUILDER_PART_PLACEMENT_NUMBERS changes.
            FUZZ_CHECK(
                n.size() == BUILDER_PART_PLACEMENT_NUMBERS + 6 && n[7] > 0 && n[8] > 0 && n[9] > 0,
                "a part's box has a turn, a move and positive sizes");
            return;
        case BUILDER_BODY_PART_CYLINDER:
            FUZZ_CHECK(n.size() == BUILDER_PART_PLACEMENT_NUMBERS + 8 && nonzero(&n[7]) &&
                           n[10] > 0 && n[11] > 0,
                       "a part's cylinder has a turn, a move, an axis, a radius and a height");
            return;
        default:
            // Any other subtype fails here, so a new kind of body needs its own case above.
            FUZZ_CHECK(false,
                       "a body is a box, a cut block, a cylinder, a sheet, a swept sheet, "
                       "a profile feature, a solid feature, a block with holes, an edged block "
                       "or a part's box or cylinder");
    }
}

// A solid feature's names are those of curves, and of the feature it sweeps up to that of a
// solid feature, described before it.
void solid_names_promise(const std::vector<described_entity>& entities, std::size_t at) {
    const described_entity& entity = entities[at];
    // The range test relies on the solid subtypes being numbered together, from
    // BUILDER_SOLID_SWEPT to BUILDER_SOLID_UP_TO.
    if (entity.class_code != CLASS_COMPOUND.value || entity.subtype < BUILDER_SOLID_SWEPT ||
        entity.subtype > BUILDER_SOLID_UP_TO)
        return;
    for (std::size_t k = 0; k < entity.texts.size(); ++k) {
        const bool feature = entity.subtype == BUILDER_SOLID_UP_TO && k == 1;
        // The search stops short of `at`, so an entity can name neither itself nor a later one. An
        // earlier entity with the right name but the wrong class does not end the search.
        const bool found = std::any_of(entities.begin(), entities.begin() + at, [&](const auto& e) {
            if (e.name != entity.texts[k]) return false;
            if (feature)
                return e.class_code == CLASS_COMPOUND.value && e.subtype >= BUILDER_SOLID_SWEPT &&
                       e.subtype <= BUILDER_SOLID_UP_TO;
            return e.class_code == CLASS_LINE.value || e.class_code == CLASS_ARC.value ||
                   e.class_code == CLASS_CONIC.value || e.class_code == CLASS_SPLINE.value ||
                   e.class_code == CLASS_PIECEWISE.value;
        });
        FUZZ_CHECK(found, "a solid feature names curves and a feature described before it");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::file_bytes(fuzz::scratch_write("d.model", data, size));
    FUZZ_CHECK(text.size() == size, "the description reads back whole");
    // One more than the newlines, so a text without any has one line, and "a\nb\n" counts 3,
    // allowing a refusal at the empty end.
    const auto lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<described_entity> entities;
    description_error error;
    if (!model_description_parse(text, &entities, &error)) {
        FUZZ_CHECK(error.line >= 1 && error.line <= lines, "a refusal names a line of the text");
        FUZZ_CHECK(!error.message.empty(), "a refusal gives its reason");
        return 0;
    }
    for (std::size_t at = 0; at < entities.size(); ++at) {
        const described_entity& entity = entities[at];
        FUZZ_CHECK(entity.line >= 1 && entity.line <= lines, "an entity names its line");
        solid_names_promise(entities, at);
        // The checks further down compare numbers and test for nonzero vectors, which mean little
        // for infinities and NaN, so this comes first.
        for (double number : entity.numbers) FUZZ_CHECK(std::isfinite(number), "finite numbers");
        if (entity.class_code == CLASS_PLACEMENT_RECORD.value) {
            // A placement is no drawn entity: no layer or colour, but a base name and a scale.
            FUZZ_CHECK(entity.numbers.size() == 5 && entity.numbers[4] > 0.0, "a positive scale");
            // A slash would make the name a path, and ".." is the parent directory rather than a
            // file.
            FUZZ_CHECK(entity.texts.size() == 1 && !entity.texts[0].empty() &&
                           entity.texts[0].find('/') == std::string::npos &&
                           entity.texts[0] != "..",
                       "a placed file by its base name");
            continue;
        }
        // The version is carried in the subtype; BUILDER_VERSION_REFUSED is ruled out separately
        // from the range.
        if (entity.class_code == BUILDER_VERSION_LINE) {
            // A version line is no entity: the stored version the archive is written at.
            FUZZ_CHECK(entity.subtype >= BUILDER_VERSION_LOWEST &&
                           entity.subtype <= BUILDER_VERSION_HIGHEST &&
                           entity.subtype != BUILDER_VERSION_REFUSED,
                       "a version the header reads");
            continue;
        }
        if (entity.class_code == BUILDER_PARAMETER_LINE) {
            // A parameter is no drawn entity: a name as the relation texts write one, a value.
            FUZZ_CHECK(entity.numbers.size() == 1 && entity.texts.size() == 1 &&
                           !entity.texts[0].empty() &&
                           entity.texts[0].size() <= BUILDER_PARAMETER_NAME_LIMIT &&
                           entity.texts[0].find_first_of(" \t:\"") == std::string::npos,
                       "a parameter has a name and a value");
            continue;
        }
        if (entity.class_code == CLASS_VIEW.value) {
            // A sheet view has no layer or colour: its rotation, by columns.
            FUZZ_CHECK(entity.numbers.size() == 9, "a view's rotation");
            continue;
        }
        // Placements, versions, parameters and views have left the loop by now, so only entities
        // that must carry a layer and a colour get here.
        FUZZ_CHECK(entity.layer >= 1 && entity.layer <= 32767, "a layer from 1 to 32767");
        FUZZ_CHECK(entity.colour >= 1 && entity.colour <= 32767, "a colour from 1 to 32767");
        if (entity.class_code == CLASS_SPLINE.value)
            FUZZ_CHECK(entity.order >= 2 && entity.order <= 25 && entity.count >= entity.order,
                       "a spline's order and control points");
        if (entity.class_code == CLASS_PIECEWISE.value)
            FUZZ_CHECK(entity.count >= 2, "a piecewise curve has two vertices");
        if (entity.class_code == CLASS_COMPOUND.value) body_promises(entity);
    }
    return 0;
}
