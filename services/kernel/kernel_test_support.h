// Helpers of the kernel's tests: the heap started, small bodies made with Open CASCADE and
// registered as kernel bodies, and by-value forms of the entries that tests call most.
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/table_inner.h"

namespace kernel_testing {

class KernelTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }
};

inline kernel_tag box_body(double dx = 1, double dy = 2, double dz = 3) {
    return body_register(BRepPrimAPI_MakeBox(dx, dy, dz).Shape());
}

inline kernel_tag cylinder_body(double radius = 1, double height = 2) {
    return body_register(BRepPrimAPI_MakeCylinder(radius, height).Shape());
}

// A sheet of one bicubic B-spline face over [0, 3] x [0, 2], gently curved in z.
inline kernel_tag bspline_sheet_body() {
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            poles(i, j) = gp_Pnt(i - 1, (j - 1) * 2.0 / 3.0, std::sin(i + j) * 0.25);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0;
    knots(2) = 1;
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = 4;
    mults(2) = 4;
    const Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    return body_register(BRepBuilderAPI_MakeFace(surface, 1e-7).Face());
}

// Entry 131 as a vector of tags (the kernel list deleted again).
inline std::vector<kernel_tag> related(kernel_tag tag, std::int32_t kind) {
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_131(&tag, &kind, &list, &count, &error);
    EXPECT_EQ(error, KERNEL_OK) << "tag " << tag << " kind " << kind;
    std::vector<kernel_tag> tags(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
    kernel_entry_086(&list, &error);
    return tags;
}

}  // namespace kernel_testing
