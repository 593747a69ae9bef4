// Surfaces: construction of planes and the analytic sheets, frames, parameter boxes and closure
// codes, evaluation with partial derivatives and normals, and sheets bounded on a surface.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <cmath>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"

namespace {

// Builds a right-handed frame with its main direction along the axis, which need not have unit
// length. A zero axis is refused first, because gp_Dir raises on a null vector. The library picks
// the X direction, so callers have no say in where u = 0 lies around the axis.
bool frame_from(const double* point, const double* axis, gp_Ax3* frame) {
    const gp_Vec direction(axis[0], axis[1], axis[2]);
    if (direction.Magnitude() <= gp::Resolution()) return false;
    *frame = gp_Ax3(gp_Pnt(point[0], point[1], point[2]), gp_Dir(direction));
    return true;
}

// Registers a new surface and answers KERNEL_OK, so that a constructor can end on one return. The
// 0 passed here is where kernel_entry_182 passes the tag of the offset surface when it registers a
// basis.
std::int32_t surface_answer(const Handle(Geom_Surface) & surface, std::int32_t* out) {
    *out = surface_register(surface, 0);
    return KERNEL_OK;
}

// True when the iso-line of the surface at the given end of one direction collapses to a point
// (a pole or an apex), sampled across the other direction's range.
bool end_is_singular(const Geom_Surface& surface, bool in_u, double at, double low, double high) {
    // Infinite ends cannot be sampled and count as not singular. A plain cone has an infinite v
    // range, so its apex, which lies inside that range, is not reported as an end.
    if (Precision::IsInfinite(at) || Precision::IsInfinite(low) || Precision::IsInfinite(high))
        return false;
    constexpr int samples = 5;
    const gp_Pnt first = in_u ? surface.Value(at, low) : surface.Value(low, at);
    // Points inside the range are needed, not just its two ends: a full circle starts and ends at
    // the same point without being collapsed. On a sphere at v = π/2 the samples at u = 0, 72, 144
    // degrees and so on all fall on the pole.
    for (int i = 1; i <= samples; ++i) {
        const double s = low + (high - low) * i / samples;
        const gp_Pnt p = in_u ? surface.Value(at, s) : surface.Value(s, at);
        if (p.Distance(first) > Precision::Confusion()) return false;
    }
    return true;
}

// The closure code of one direction: 13701 periodic, 13736 closed, 0 open.
std::int32_t direction_closure(const Geom_Surface& surface, bool in_u) {
    // Periodic is tested first because a periodic direction is closed as well and would otherwise
    // get the weaker code. A cylinder gives KERNEL_PERIODIC in u and 0 in v.
    if (in_u ? surface.IsUPeriodic() : surface.IsVPeriodic()) return KERNEL_PERIODIC;
    if (in_u ? surface.IsUClosed() : surface.IsVClosed()) return KERNEL_CLOSED;
    return 0;
}

// The unit normal at (u, v); false where the surface has none (a pole).
bool surface_normal(const Handle(Geom_Surface) & surface, double u, double v, gp_Dir* normal) {
    // First derivatives are enough for a normal. The result follows the surface's own
    // parametrization; callers that hold a reversed face must flip it themselves. Normal() raises
    // where none is defined, hence the test before it.
    GeomLProp_SLProps props(surface, u, v, 1, Precision::Confusion());
    if (!props.IsNormalDefined()) return false;
    *normal = props.Normal();
    return true;
}

// The partial derivatives of a surface at (u, v). Those of total order up to 3 come from the
// library's D1, D2 and D3, the rest from DN: DN of a cone drops the axial part of the first v
// derivative, which D1 has right.
class PartialDerivatives {
public:
    // highest is the largest total order that will be asked for, and it selects the cheapest
    // evaluation that covers it. Entries above it stay zero vectors, so at() must not be called
    // for a total order that is over highest but still at most 3.
    PartialDerivatives(const Geom_Surface& surface, double u, double v, int highest)
        : surface_(surface), u_(u), v_(v) {
        gp_Pnt point;
        if (highest >= 3)
            surface.D3(u, v, point, d_[1][0], d_[0][1], d_[2][0], d_[0][2], d_[1][1], d_[3][0],
                       d_[0][3], d_[2][1], d_[1][2]);
        else if (highest == 2)
            surface.D2(u, v, point, d_[1][0], d_[0][1], d_[2][0], d_[0][2], d_[1][1]);
        else if (highest == 1)
            surface.D1(u, v, point, d_[1][0], d_[0][1]);
        else
            surface.D0(u, v, point);
        d_[0][0] = gp_Vec(point.XYZ());
    }
    // Orders are given as (u, v), and (0, 0) is the point itself. With both orders at 3, (2, 1)
    // comes from the table while (2, 2), of total order 4, is computed by DN on each call.
    gp_XYZ at(int i, int j) const {
        return i + j <= 3 ? d_[i][j].XYZ() : surface_.DN(u_, v_, i, j).XYZ();
    }

private:
    // Held by reference and used again by at(), so the surface must outlive this object.
    const Geom_Surface& surface_;
    double u_, v_;
    // Indexed by u order, then v order. Only entries whose orders add up to 3 or less are ever
    // filled or read.
    gp_Vec d_[4][4];
};

// The surface behind a face or surface tag, and whether a face uses it reversed.
const Surface* surface_for(kernel_tag tag, bool* reversed, std::int32_t* code) {
    *reversed = false;
    // A surface tag is answered straight from the table and has no sense to reverse. A face first
    // gives its sense, where 0 means reversed, and then goes on to the shared lookup below, which
    // also handles the remaining kinds of tag. On a null result the caller returns code.
    const Slot* slot = slot_of(tag);
    if (slot != nullptr && slot->kind == kobj::surface)
        return &kernel_table.surfaces.items[slot->place];
    if (slot != nullptr && slot->kind == kobj::face) {
        TopoRef ref{};
        if (!topo_of(tag, &ref, code)) return nullptr;
        *reversed = topology_sense(ref) == 0;
    }
    return surface_or_face_surface(tag, code);
}

}  // namespace

// True only if all four parameter limits are finite. A full sphere or torus passes; a plane, or a
// cylinder with its endless v direction, does not.
bool surface_is_bounded(const Geom_Surface& surface) {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    surface.Bounds(u0, u1, v0, v1);
    return !Precision::IsInfinite(u0) && !Precision::IsInfinite(u1) && !Precision::IsInfinite(v0) &&
           !Precision::IsInfinite(v1);
}

// Makes a one-face sheet from a parameter box and registers it as a body. Every refusal answers 0
// rather than an error code, so callers must test the tag.
kernel_tag sheet_of_surface(const Surface& surface, double u0, double u1, double v0, double v1) {
    // Written as negated comparisons so that a NaN bound is refused along with empty and inverted
    // ranges.
    if (!(u1 > u0) || !(v1 > v0)) return 0;
    for (const double bound : {u0, u1, v0, v1})
        if (Precision::IsInfinite(bound)) return 0;
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    surface.surface->Bounds(umin, umax, vmin, vmax);
    const double slack = Precision::PConfusion();
    // In a periodic direction only the width is limited, so a box may cross the seam: on a
    // cylinder, u from 3π/2 to 5π/2 has width π and passes. Otherwise both bounds must lie within
    // the surface's own range, give or take the slack.
    if (surface.surface->IsUPeriodic() ? u1 - u0 > surface.surface->UPeriod() + slack
                                       : u0 < umin - slack || u1 > umax + slack)
        return 0;
    if (surface.surface->IsVPeriodic() ? v1 - v0 > surface.surface->VPeriod() + slack
                                       : v0 < vmin - slack || v1 > vmax + slack)
        return 0;
    // The last argument is the tolerance for recognising degenerate edges, which a box touching a
    // sphere's pole has.
    BRepBuilderAPI_MakeFace face(surface.surface, u0, u1, v0, v1, Precision::Confusion());
    if (!face.IsDone()) return 0;
    return body_register(face.Face());
}

// ---- Construction -------------------------------------------------------------------------------

void kernel_entry_037(const double* point, const double* axis, const double* radius,
                      const double* half_angle, std::int32_t* surface, std::int32_t* error) {
    *error = kernel_call("kernel_entry_037", [&] {
        gp_Ax3 frame;
        const double angle = *half_angle;
        // The radius is the one at the given point and may be 0, which puts the apex there. The
        // angle is in radians and may be negative, for a cone that narrows along the axis. With
        // radius 1 and angle π/4, the radius is 3 at height 2. The negated tests also refuse NaN.
        if (!frame_from(point, axis, &frame) || !(*radius >= 0) ||
            !(std::abs(angle) > gp::Resolution() && std::abs(angle) < M_PI / 2 - gp::Resolution()))
            return KERNEL_BAD_ARGUMENT;
        return surface_answer(new Geom_ConicalSurface(frame, angle, *radius), surface);
    });
}

void kernel_entry_041(const double* point, const double* axis, const double* radius,
                      std::int32_t* surface, std::int32_t* error) {
    *error = kernel_call("kernel_entry_041", [&] {
        gp_Ax3 frame;
        // Unlike the cone, a cylinder needs a radius strictly above 0; the negated test refuses
        // NaN too.
        if (!frame_from(point, axis, &frame) || !(*radius > 0)) return KERNEL_BAD_ARGUMENT;
        return surface_answer(new Geom_CylindricalSurface(frame, *radius), surface);
    });
}

void kernel_entry_063(const double* point, const double* normal, std::int32_t* surface,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_063", [&] {
        gp_Ax3 frame;
        // The normal may have any length but zero. The given point becomes the plane's parameter
        // origin.
        if (!frame_from(point, normal, &frame)) return KERNEL_BAD_ARGUMENT;
        return surface_answer(new Geom_Plane(frame), surface);
    });
}

void kernel_entry_076(const double* centre, const double* radius, std::int32_t* surface,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_076", [&] {
        if (!(*radius > 0)) return KERNEL_BAD_ARGUMENT;
        // There is no axis argument: the poles always lie along global Z, above and below the
        // centre, so no direction has to be checked.
        const gp_Ax3 frame(gp_Pnt(centre[0], centre[1], centre[2]), gp::DZ());
        return surface_answer(new Geom_SphericalSurface(frame, *radius), surface);
    });
}

void kernel_entry_080(const double* centre, const double* axis, const double* major,
                      const double* minor, std::int32_t* surface, std::int32_t* error) {
    *error = kernel_call("kernel_entry_080", [&] {
        gp_Ax3 frame;
        // Each radius must be above 0, but the two are not compared with each other here.
        if (!frame_from(centre, axis, &frame) || !(*major > 0) || !(*minor > 0))
            return KERNEL_BAD_ARGUMENT;
        return surface_answer(new Geom_ToroidalSurface(frame, *major, *minor), surface);
    });
}

// ---- Queries ------------------------------------------------------------------------------------

void kernel_entry_109(const std::int32_t* tag, double* first, double* second, std::int32_t* error) {
    *error = kernel_call("kernel_entry_109", [&] {
        std::int32_t code = KERNEL_OK;
        // The second pair is set only for faces and surfaces; for edges and curves it is returned
        // as 0, 0.
        double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        switch (tag_kind(*tag)) {
            case kobj::face: {
                TopoRef ref{};
                if (!topo_of(*tag, &ref, &code)) return code;
                // A face answers with the box of its trimmed region, while a surface tag answers
                // with the full natural range. A bounded face on a plane therefore gives finite
                // numbers where the plane itself gives infinite ones.
                BRepTools::UVBounds(TopoDS::Face(ref.item().shape), a0, a1, b0, b1);
                break;
            }
            case kobj::edge: {
                TopoRef ref{};
                if (!topo_of(*tag, &ref, &code)) return code;
                const Curve* curve = curve_or_edge_curve(*tag, &code);
                if (curve == nullptr) return code;
                if (!edge_range(ref, *curve, &a0, &a1)) return KERNEL_NO_GEOMETRY;
                break;
            }
            case kobj::curve:
                curve_range(*curve_of(*tag, &code), &a0, &a1);
                break;
            case kobj::surface:
                surface_of(*tag, &code)->surface->Bounds(a0, a1, b0, b1);
                break;
            case kobj::none:
                return KERNEL_BAD_TAG;
            default:
                return KERNEL_WRONG_KIND;
        }
        first[0] = a0;
        first[1] = a1;
        second[0] = b0;
        second[1] = b1;
        return KERNEL_OK;
    });
}

void kernel_entry_114(const std::int32_t* surface, const double* u, const double* v,
                      const std::int32_t* u_order, const std::int32_t* v_order,
                      const std::int32_t* mode, double* position, double* second,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_114", [&] {
        const std::int32_t nu = *u_order, nv = *v_order;
        if (nu < 0 || nu > 3 || nv < 0 || nv > 3 || (*mode != 0 && *mode != 1))
            return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        bool reversed = false;
        const Surface* held = surface_for(*surface, &reversed, &code);
        if (held == nullptr) return code;
        gp_Dir normal;
        // The normal is settled before any position is written, so at a pole mode 1 fails with
        // both outputs untouched. Mode 0 never writes second.
        if (*mode == 1) {
            if (!surface_normal(held->surface, *u, *v, &normal)) return KERNEL_NOT_APPLICABLE;
            if (reversed) normal.Reverse();
            put3(second, normal.XYZ());
        }
        if (nu + nv == 0) {  // the point alone, the common case
            put3(position, held->surface->Value(*u, *v).XYZ());
            return KERNEL_OK;
        }
        const PartialDerivatives partials(*held->surface, *u, *v, nu + nv);
        double* out = position;
        // Writes (nu + 1) * (nv + 1) triples with the v order running fastest, and the caller's
        // array must hold them all. For nu = 1 and nv = 2 that is 18 doubles: the point, v, vv, u,
        // uv, uvv. The derivatives are not flipped for a reversed face.
        for (int i = 0; i <= nu; ++i)
            for (int j = 0; j <= nv; ++j, out += 3) put3(out, partials.at(i, j));
        return KERNEL_OK;
    });
}

void kernel_entry_116(const std::int32_t* tag, double* u_range, double* v_range,
                      std::int32_t* u_ends, std::int32_t* v_ends, std::int32_t* u_list,
                      std::int32_t* u_count, std::int32_t* v_list, std::int32_t* v_count,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_116", [&] {
        std::int32_t code = KERNEL_OK;
        bool reversed = false;
        const Surface* held = surface_for(*tag, &reversed, &code);
        if (held == nullptr) return code;
        const Geom_Surface& surface = *held->surface;
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        // The ranges returned are those of the whole surface, even when the tag is a face.
        surface.Bounds(u0, u1, v0, v1);
        // A face's own box tells whether it spans a closed direction whole.
        bool face = false;
        double fu0 = 0, fu1 = 0, fv0 = 0, fv1 = 0;
        if (tag_kind(*tag) == kobj::face) {
            TopoRef ref{};
            if (!topo_of(*tag, &ref, &code)) return code;
            BRepTools::UVBounds(TopoDS::Face(ref.item().shape), fu0, fu1, fv0, fv1);
            face = true;
        }
        std::int32_t ends[2][2] = {};
        std::vector<std::int32_t> lists[2];
        for (int d = 0; d < 2; ++d) {
            const bool in_u = d == 0;
            const std::int32_t closure = direction_closure(surface, in_u);
            const double low = in_u ? u0 : v0, high = in_u ? u1 : v1;
            const double other_low = in_u ? v0 : u0, other_high = in_u ? v1 : u1;
            // A closed direction gives its closure code to both ends, and only open directions are
            // tested for collapse. A full sphere gets KERNEL_PERIODIC at both u ends and
            // KERNEL_SINGULAR_END at both v ends.
            for (int e = 0; e < 2; ++e)
                ends[d][e] =
                    closure != 0 ? closure
                    : end_is_singular(surface, in_u, e == 0 ? low : high, other_low, other_high)
                        ? KERNEL_SINGULAR_END
                        : 0;
            if (closure == 0) continue;
            lists[d].push_back(closure);
            // A cylinder face that goes all the way round has width 2π and gets KERNEL_CUT_NEEDED
            // as a second entry; a half cylinder of width π gets only the closure code.
            const double width = in_u ? fu1 - fu0 : fv1 - fv0;
            if (face && width >= high - low - Precision::PConfusion())
                lists[d].push_back(KERNEL_CUT_NEEDED);
        }
        // Outputs are written only from here on, so a failed lookup leaves them as they were.
        u_range[0] = u0;
        u_range[1] = u1;
        v_range[0] = v0;
        v_range[1] = v1;
        std::copy(ends[0], ends[0] + 2, u_ends);
        std::copy(ends[1], ends[1] + 2, v_ends);
        *u_list = list_of_words(KERNEL_LIST_INTS, lists[0]);
        *u_count = static_cast<std::int32_t>(lists[0].size());
        *v_list = list_of_words(KERNEL_LIST_INTS, lists[1]);
        *v_count = static_cast<std::int32_t>(lists[1].size());
        return KERNEL_OK;
    });
}

void kernel_entry_182(const std::int32_t* surface, std::int32_t* base, double* offset,
                      std::int32_t* sense, std::int32_t* error) {
    *error = kernel_call("kernel_entry_182", [&] {
        std::int32_t code = KERNEL_OK;
        kernel_tag surface_tag = *surface;
        // A face is first resolved to the tag of its surface, because the basis is remembered on
        // the surface's entry.
        if (tag_kind(*surface) == kobj::face) {
            TopoRef ref{};
            if (!topo_of(*surface, &ref, &code)) return code;
            surface_tag = geometry_of(ref, &code);
            if (surface_tag == 0) return code;
        }
        Surface* held = surface_of(surface_tag, &code);
        if (held == nullptr) return code;
        kernel_tag base_tag = 0;
        double distance = 0;
        // Any other kind of surface is no error: it answers base 0 and offset 0.
        if (held->kind == KERNEL_OFFSET_SURFACE) {
            const Handle(Geom_OffsetSurface) offset_surface =
                Handle(Geom_OffsetSurface)::DownCast(held->surface);
            distance = offset_surface->Offset();
            base_tag = held->base;
            // The basis is registered on the first query only, and its tag is kept so that later
            // queries answer the same one. The entry is looked up afresh for the store, since held
            // was obtained before the registration.
            if (base_tag == 0) {
                base_tag = surface_register(offset_surface->BasisSurface(), surface_tag);
                surface_of(surface_tag, &code)->base = base_tag;
            }
        }
        *base = base_tag;
        *offset = distance;
        *sense = 1;
        return KERNEL_OK;
    });
}

void kernel_entry_186(const std::int32_t* surface, const double* uv, double* point, double* normal,
                      std::int32_t* normal_defined, double* du, double* dv, std::int32_t* error) {
    *error = kernel_call("kernel_entry_186", [&] {
        std::int32_t code = KERNEL_OK;
        bool reversed = false;
        const Surface* held = surface_for(*surface, &reversed, &code);
        if (held == nullptr) return code;
        gp_Pnt at;
        gp_Vec along_u, along_v;
        held->surface->D1(uv[0], uv[1], at, along_u, along_v);
        gp_Dir unit;
        const bool defined = surface_normal(held->surface, uv[0], uv[1], &unit);
        // Only the normal follows the face's sense. du and dv stay those of the surface, so on a
        // reversed face the normal points against their cross product.
        if (defined && reversed) unit.Reverse();
        put3(point, at.XYZ());
        // A missing normal is not a failure here, unlike in kernel_entry_114: the call succeeds
        // with a zero vector and the flag at 0.
        put3(normal, defined ? unit.XYZ() : gp_XYZ());
        *normal_defined = defined ? 1 : 0;
        put3(du, along_u.XYZ());
        put3(dv, along_v.XYZ());
        return KERNEL_OK;
    });
}

void kernel_entry_199(const std::int32_t* surface, std::int32_t* kind, double* origin, double* axis,
                      double* first, double* second, std::int32_t* orientation,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_199", [&] {
        std::int32_t code = KERNEL_OK;
        // The face's sense is not asked for, so a reversed face gives the same answer as its
        // surface.
        const Surface* held = surface_or_face_surface(*surface, &code);
        if (held == nullptr) return code;
        gp_XYZ at, along;
        double a = 0, b = 0;
        bool direct = true;
        const Handle(Geom_ElementarySurface) elementary =
            Handle(Geom_ElementarySurface)::DownCast(held->surface);
        // Surfaces that are not elementary, such as B-splines, keep a zero origin and axis and
        // orientation 1. Orientation 0 means a left-handed frame.
        if (!elementary.IsNull()) {
            const gp_Ax3 frame = elementary->Position();
            at = frame.Location().XYZ();
            along = frame.Direction().XYZ();
            direct = frame.Direct();
        }
        // The two numbers depend on the kind: radius and 0 for a cylinder or sphere, reference
        // radius and half angle in radians for a cone, major and minor radius for a torus. Planes
        // and the remaining kinds leave both at 0.
        switch (held->kind) {
            case KERNEL_CYLINDER:
                a = Handle(Geom_CylindricalSurface)::DownCast(held->surface)->Radius();
                break;
            case KERNEL_CONE: {
                const Handle(Geom_ConicalSurface) cone =
                    Handle(Geom_ConicalSurface)::DownCast(held->surface);
                a = cone->RefRadius();
                b = cone->SemiAngle();
                break;
            }
            case KERNEL_SPHERE:
                a = Handle(Geom_SphericalSurface)::DownCast(held->surface)->Radius();
                break;
            case KERNEL_TORUS: {
                const Handle(Geom_ToroidalSurface) torus =
                    Handle(Geom_ToroidalSurface)::DownCast(held->surface);
                a = torus->MajorRadius();
                b = torus->MinorRadius();
                break;
            }
            default:
                break;
        }
        *kind = held->kind;
        put3(origin, at);
        put3(axis, along);
        *first = a;
        *second = b;
        *orientation = direct ? 1 : 0;
        return KERNEL_OK;
    });
}
