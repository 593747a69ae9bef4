// The faceting benchmarks' body: a solid of revolution whose profile zig-zags 998 times between
// radii 5 and 6 along the axis, 998 conical bands and two end discs, 1,000 faces; and its
// faceting through the kernel as the exporter calls it.
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <TopoDS_Shape.hxx>
#include <gp.hxx>

#include <cstdint>

#include "graphics/display/display_pass.h"
#include "services/kernel/kernel.h"
#include "services/kernel/table_inner.h"

// The chord height of the faceting.
constexpr double BANDED_SOLID_CHORD = 0.05;

inline const TopoDS_Shape& banded_solid() {
    static const TopoDS_Shape made = [] {
        BRepBuilderAPI_MakePolygon profile;
        profile.Add(gp_Pnt(0, 0, 0));
        for (int i = 0; i <= 998; ++i) profile.Add(gp_Pnt(i % 2 == 0 ? 5 : 6, 0, 0.1 * i));
        profile.Add(gp_Pnt(0, 0, 99.8));
        profile.Close();
        const TopoDS_Face face = BRepBuilderAPI_MakeFace(profile.Wire(), true).Face();
        return BRepPrimAPI_MakeRevol(face, gp::OZ()).Shape();
    }();
    return made;
}

// Facets the registered body through the display pass's output entries into the hooks, as the
// exporter calls the kernel (the chord height, three sides at most, normals); answers the
// kernel's error word.
inline std::int32_t banded_solid_facet(kernel_tag body, const display_callback_record& hooks) {
    static const kernel_tag chord = list_of_reals({BANDED_SOLID_CHORD, 0, 0});
    static const kernel_tag sides = list_of_reals({3, 0});
    const std::int32_t codes[] = {32, 36, 31, 24, 26}, values[] = {0, 0, 0, chord, sides};
    const std::int32_t mode = 1, count = 5;
    std::int32_t error = 0;
    new_display_state(18, &hooks, 0);
    kernel_facet_body(&mode, &count, codes, values, &body, &error);
    free_display_state();
    return error;
}
