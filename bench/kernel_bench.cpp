// The modelling kernel's cost over Open CASCADE: each kernel entry (every argument by address,
// a tag looked up in the kernel's table, the error boundary) beside the same work done by
// calling Open CASCADE directly on objects the caller holds. Pairs: a face's surface (entry
// 141 / BRep_Tool::Surface), list append and read (entries 204 and 123 / NCollection_Vector),
// curve evaluation with one derivative (entry 113 / Geom_Curve::D1) of a circle and a B-spline,
// and surface evaluation (entry 114 / Geom_Surface::D0) of a torus. time_per_op is one call.
// Stored bodies: a body of 100 boxes (600 faces) written to a host stream and read back (with
// identifiers) beside Open CASCADE's own binary write and read of the same shape; time_per_op
// is the time per face.
// Faceting: a solid of revolution with 1,000 faces faceted through the display pass's output
// entries into counting hooks (kernel_facet_body, as the exporter calls it) beside Open CASCADE's
// mesher called directly on the same shape with the same controls; triangles_per_second.
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <Poly_Triangulation.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <NCollection_Vector.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "bench/banded_solid.h"
#include "bench/kernel_curve_loop.h"
#include "bench/time_per_op.h"
#include "graphics/display/display_pass.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "services/kernel/kernel.h"
#include "services/kernel/table_inner.h"

namespace {

// The same constant sizes the fixture's parameter list, bounds the inner loops and divides the
// measured time, so these stay in step when it changes.
constexpr int CALLS = 1000;  // calls per iteration, over as many parameters or positions

// Geometry is kept in two forms, the Open CASCADE handle for the direct runs and the kernel's tag
// for the runs through the entries, so that both halves of a pair work on like objects.
struct Fixture {
    TopoDS_Face face;
    kernel_tag face_tag = 0;
    Handle(Geom_Curve) circle, spline;
    kernel_tag circle_tag = 0, spline_tag = 0;
    Handle(Geom_Surface) torus;
    kernel_tag torus_tag = 0;
    std::vector<double> parameters;
};

// Built at the first call and shared from then on. The benchmarks call it ahead of their timing
// loops, so building and registering the geometry is not measured.
const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        const kernel_tag body = body_register(BRepPrimAPI_MakeBox(1, 2, 3).Shape());
        // This face comes from a second box of the same dimensions, not from the registered body;
        // the pair compares equal geometry, not one shared face.
        f.face = TopoDS::Face(
            TopExp_Explorer(BRepPrimAPI_MakeBox(1, 2, 3).Shape(), TopAbs_FACE).Current());
        std::int32_t list = 0, count = 0, error = 0;
        const std::int32_t kind = KERNEL_FACE, first = 1, one = 1;
        kernel_entry_131(&body, &kind, &list, &count, &error);
        // List positions count from 1 in the kernel's entries, so this takes one item, the first
        // face of the body.
        kernel_entry_125(&list, &first, &one, &f.face_tag, &error);
        std::int32_t code = 0;
        f.circle = new Geom_Circle(gp_Ax2(), 2);
        f.circle_tag = curve_register(f.circle, 0, &code);
        TColgp_Array1OfPnt points(1, 40);
        // x grows by one from point to point, so the 40 points are distinct and in order along the
        // curve, while sine and cosine bend it out of a straight line.
        for (int i = 1; i <= 40; ++i) points(i) = gp_Pnt(i, std::sin(i * 0.3), std::cos(i * 0.2));
        f.spline = GeomAPI_PointsToBSpline(points).Curve();
        f.spline_tag = curve_register(f.spline, 0, &code);
        f.torus = new Geom_ToroidalSurface(gp_Ax3(), 3, 1);
        f.torus_tag = surface_register(f.torus, 0);
        // Parameters run from 0 in steps of 0.006 to 5.994, just short of a full turn (about
        // 6.283), so neither the circle nor the torus is evaluated past its period.
        for (int i = 0; i < CALLS; ++i) f.parameters.push_back(i * 6.0 / CALLS);
        return f;
    }();
    return made;
}

void BM_FaceSurface_Kernel(benchmark::State& state) {
    const Fixture& f = fixture();
    std::int32_t geometry = 0, sense = 0, error = 0;
    for (auto _ : state)
        for (int i = 0; i < CALLS; ++i) {
            kernel_entry_141(&f.face_tag, &geometry, &sense, &error);
            // The result is not used otherwise; without this the compiler could drop work whose
            // outcome nobody reads.
            benchmark::DoNotOptimize(geometry);
        }
    time_per_op_set(state, CALLS);
}
void BM_FaceSurface_Direct(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state)
        for (int i = 0; i < CALLS; ++i) {
            // The handle is returned by value, so counting the reference up and down belongs to
            // the direct cost.
            Handle(Geom_Surface) surface = BRep_Tool::Surface(f.face);
            benchmark::DoNotOptimize(surface);
        }
    time_per_op_set(state, CALLS);
}

// The list is made, filled, read and given up within one iteration; the cost of making and
// releasing it is therefore spread over the appends and reads.
void BM_ListAppendAndRead_Kernel(benchmark::State& state) {
    const std::int32_t kind = KERNEL_LIST_INTS, at_end = 0, one = 1;
    for (auto _ : state) {
        std::int32_t list = 0, error = 0;
        kernel_entry_060(&kind, &list, &error);
        for (std::int32_t i = 0; i < CALLS; ++i) kernel_entry_204(&list, &at_end, &one, &i, &error);
        std::int32_t sum = 0;
        // Positions start at 1 here and at 0 in the direct version; both read the values 0 to 999
        // and reach the sum 499500.
        for (std::int32_t position = 1; position <= CALLS; ++position) {
            std::int32_t value = 0;
            kernel_entry_123(&list, &position, &one, &value, &error);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        kernel_entry_086(&list, &error);
    }
    // An iteration makes 1000 appends and 1000 reads, hence 2000 operations.
    time_per_op_set(state, 2 * CALLS);
}
void BM_ListAppendAndRead_Direct(benchmark::State& state) {
    for (auto _ : state) {
        NCollection_Vector<std::int32_t> list;
        for (std::int32_t i = 0; i < CALLS; ++i) list.Append(i);
        std::int32_t sum = 0;
        for (std::int32_t position = 0; position < CALLS; ++position) sum += list.Value(position);
        benchmark::DoNotOptimize(sum);
    }
    time_per_op_set(state, 2 * CALLS);
}

// The loop itself lies in kernel_curve_loop. Dividing by CALLS fits because the parameter list
// handed over has exactly that many entries.
void curve_kernel(benchmark::State& state, kernel_tag curve) {
    kernel_curve_loop(state, curve, fixture().parameters);
    time_per_op_set(state, CALLS);
}
// Takes the base class handle, so circle and spline go through the same loop and the same virtual
// call, and differ just in the curve behind it.
void curve_direct(benchmark::State& state, const Handle(Geom_Curve) & curve) {
    const Fixture& f = fixture();
    gp_Pnt point;
    gp_Vec d1;
    for (auto _ : state)
        for (const double t : f.parameters) {
            curve->D1(t, point, d1);
            benchmark::DoNotOptimize(point);
            benchmark::DoNotOptimize(d1);
        }
    time_per_op_set(state, CALLS);
}
void BM_CircleEvaluate_Kernel(benchmark::State& state) {
    curve_kernel(state, fixture().circle_tag);
}
void BM_CircleEvaluate_Direct(benchmark::State& state) {
    curve_direct(state, fixture().circle);
}
void BM_SplineEvaluate_Kernel(benchmark::State& state) {
    curve_kernel(state, fixture().spline_tag);
}
void BM_SplineEvaluate_Direct(benchmark::State& state) {
    curve_direct(state, fixture().spline);
}

void BM_TorusEvaluate_Kernel(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::int32_t zero = 0;
    double out[3];
    std::int32_t error = 0;
    for (auto _ : state)
        for (const double u : f.parameters) {
            // One value serves as both surface parameters, so the point moves round the torus in
            // both directions at once. The output array has room for a single point, three
            // doubles; asking for more than the position would need a larger one.
            kernel_entry_114(&f.torus_tag, &u, &u, &zero, &zero, &zero, out, nullptr, &error);
            benchmark::DoNotOptimize(out);
        }
    time_per_op_set(state, CALLS);
}
void BM_TorusEvaluate_Direct(benchmark::State& state) {
    const Fixture& f = fixture();
    gp_Pnt point;
    for (auto _ : state)
        for (const double u : f.parameters) {
            f.torus->D0(u, u, point);
            benchmark::DoNotOptimize(point);
        }
    time_per_op_set(state, CALLS);
}

// ---- Stored bodies ----------------------------------------------------------------------------

constexpr int BOXES = 100;
// A box has six faces, which gives 600; this is the divisor that turns the time of a whole write
// and read into time per face.
constexpr int FACES = 6 * BOXES;

// Box i starts at x = 2i and is 1 wide, which leaves a gap of 1 to the next. Its depth is 1 + i *
// 0.01, from 1.00 to 1.99, so no two boxes have the same size.
TopoDS_Shape many_boxes() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    // The compound is null until this call; shapes can be added to it only afterwards.
    builder.MakeCompound(compound);
    for (int i = 0; i < BOXES; ++i)
        builder.Add(compound,
                    BRepPrimAPI_MakeBox(gp_Pnt(2.0 * i, 0, 0), 1, 1 + i * 0.01, 1).Shape());
    return compound;
}

// The host's stream, one in memory.
struct Stream {
    // The callbacks are plain functions with no context argument, so the buffer and the read
    // position are static. The first argument of the callbacks is ignored: there is one buffer,
    // whichever stream is named.
    static inline std::vector<std::uint8_t> bytes;
    static inline std::size_t at = 0;
    // A non-zero create empties the buffer, zero keeps what was written. Either way reading starts
    // again at the first byte.
    static std::int32_t open(std::int32_t, std::uint8_t create) {
        if (create != 0) bytes.clear();
        at = 0;
        return 0;
    }
    static std::int32_t close(std::int32_t) { return 0; }
    // Appends at the end, whatever the read position is.
    static std::int32_t write(std::int32_t, std::int32_t length, const void* data) {
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + length);
        return 0;
    }
    // Gives all the bytes asked for or none: with 10 bytes stored and the position at 8, a read of
    // 4 returns 1 and leaves the position alone, while a read of 2 succeeds and ends exactly at
    // the end.
    static std::int32_t read(std::int32_t, std::int32_t length, void* buffer) {
        if (at + static_cast<std::size_t>(length) > bytes.size()) return 1;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length,
                    static_cast<std::uint8_t*>(buffer));
        at += static_cast<std::size_t>(length);
        return 0;
    }
    // Answers yes even when nothing has been written yet.
    static std::int32_t exists(std::int32_t, std::uint8_t* flag) {
        *flag = 1;
        return 0;
    }
    // Reports success but keeps the bytes; they go at the next open with create set.
    static std::int32_t remove(std::int32_t) { return 0; }
};

void BM_BodySaveRestore_Kernel(benchmark::State& state) {
    diag_setup();  // host calls run under guards
    std::int32_t extra = 0;
    // The stream functions must be in place before the first write or read of the loop below,
    // which reach the buffer through them.
    kernel_stream_callbacks_register(Stream::open, Stream::close, Stream::write, Stream::read,
                                     Stream::exists, Stream::remove, &extra);
    const kernel_tag body = body_register(many_boxes());
    for (auto _ : state) {
        if (kernel_bodies_write(1, 1, &body) != KERNEL_OK) state.SkipWithError("write failed");
        kernel_tag list = 0;
        if (kernel_bodies_read(1, 0, nullptr, &list) != KERNEL_OK) state.SkipWithError("read");
        std::int32_t read_body = 0, error = 0;
        const std::int32_t first = 1, one = 1;
        // The body's tag is reachable through the list alone, so it is fetched before the list is
        // given up. Body and list are then passed to entry 086 separately.
        kernel_entry_125(&list, &first, &one, &read_body, &error);
        kernel_entry_086(&read_body, &error);
        kernel_entry_086(&list, &error);
    }
    time_per_op_set(state, FACES);
}
void BM_BodySaveRestore_Direct(benchmark::State& state) {
    const TopoDS_Shape shape = many_boxes();
    for (auto _ : state) {
        // A new stream per iteration lets the read begin at the first byte of this iteration's
        // write; its growth is part of the measured time.
        std::stringstream bytes;
        // The two false flags leave out triangulations and normals, so geometry and topology are
        // what is stored.
        BinTools::Write(shape, bytes, false, false, BinTools_FormatVersion_CURRENT);
        TopoDS_Shape back;
        BinTools::Read(back, bytes);
        benchmark::DoNotOptimize(back);
    }
    time_per_op_set(state, FACES);
}

// ---- Faceting
// ------------------------------------------------------------------------------------

struct FacetCount {
    // Static because the hooks carry no context; the benchmark resets it before a faceting and
    // reads it after.
    static inline std::int64_t triangles = 0;
    static std::int32_t polygon(std::int32_t, std::int32_t, display_pass_state* state) {
        // Adds one per matching call without looking at the corners, so the figure is a triangle
        // count as long as each polygon handed over is a triangle.
        if (state->segment_type == 2016) ++triangles;
        return 0;
    }
    static std::int32_t face(std::int32_t, std::int32_t, display_pass_state*) { return 0; }
};

void BM_Facet_Kernel(benchmark::State& state) {
    // The benchmark library may enter this function several times; the static keeps the set-up and
    // the registration of the body to a single run, with the set-up first.
    static const kernel_tag body = [] {
        diag_setup();
        mem_init(mem_error_report);
        forwarding_callbacks_install();
        return body_register(banded_solid());
    }();
    const display_callback_record hooks = {
        {FacetCount::face, FacetCount::face, FacetCount::polygon, nullptr}, {1, 1, 1, 0}};
    std::int64_t triangles = 0;
    for (auto _ : state) {
        // Reset inside the loop so that the static holds one faceting's count, while the local
        // total grows over all iterations.
        FacetCount::triangles = 0;
        if (banded_solid_facet(body, hooks) != KERNEL_OK) state.SkipWithError("faceting failed");
        triangles += FacetCount::triangles;
    }
    state.counters["triangles"] = static_cast<double>(FacetCount::triangles);
    // The rate divides the total by the elapsed time, whereas the counter above shows the last
    // iteration alone. Three iterations of 12000 triangles would show 12000 there and use 36000
    // here.
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}
void BM_Facet_Direct(benchmark::State& state) {
    const TopoDS_Shape& shape = banded_solid();
    IMeshTools_Parameters parameters;
    parameters.Deflection = BANDED_SOLID_CHORD;
    // The angle is in radians, about 28.6 degrees.
    parameters.Angle = 0.5;
    parameters.InternalVerticesMode = Standard_False;
    parameters.AllowQualityDecrease = Standard_True;
    std::int64_t triangles = 0, each = 0;
    for (auto _ : state) {
        // The mesher stores its triangulation in the shape's faces. Without this removal, later
        // iterations would find a mesh already there and measure little of the meshing; the
        // removal itself is timed.
        BRepTools::Clean(shape);
        // The constructor does the meshing, so no further call is needed before the faces are
        // read.
        BRepMesh_IncrementalMesh mesher(shape, parameters);
        each = 0;
        for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh =
                BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
            // A face without a mesh yields a null handle and adds nothing. The location is
            // required by the call but does not affect a count.
            if (!mesh.IsNull()) each += mesh->NbTriangles();
        }
        triangles += each;
    }
    // The solid is held by reference and not copied, so the last mesh is taken off again for later
    // users of it.
    BRepTools::Clean(shape);
    state.counters["triangles"] = static_cast<double>(each);
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

}  // namespace

// Benchmarks run in the order of registration, which puts the two halves of a pair next to each
// other in the report.
BENCHMARK(BM_FaceSurface_Kernel);
BENCHMARK(BM_FaceSurface_Direct);
BENCHMARK(BM_ListAppendAndRead_Kernel);
BENCHMARK(BM_ListAppendAndRead_Direct);
BENCHMARK(BM_CircleEvaluate_Kernel);
BENCHMARK(BM_CircleEvaluate_Direct);
BENCHMARK(BM_SplineEvaluate_Kernel);
BENCHMARK(BM_SplineEvaluate_Direct);
BENCHMARK(BM_TorusEvaluate_Kernel);
BENCHMARK(BM_TorusEvaluate_Direct);
BENCHMARK(BM_BodySaveRestore_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodySaveRestore_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Facet_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Facet_Direct)->Unit(benchmark::kMillisecond);
