// Placement transforms: where an occurrence's placement lies, and the forward and inverse
// transforms of points, weighted and homogeneous points, vectors, lengths and boxes through it;
// the normalised matrix handed to the kernel and the display; inverse, product and conjugation
// by the current occurrence; and the 13-double instance transform. A tag without placement (an
// ordinary entity, tag 0) leaves every value unchanged, so readers apply these to any entity.
//
// A placement is 16 doubles by rows, element 15 (s) dividing. A zero (or non-finite) s would
// turn every placed value into infinities: it is refused with PLACEMENT_REFUSED where a
// placement is read, never divided by.
#include <cmath>
#include <cstring>

#include "entitydb/handles.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// Element numbers counted from 0.
constexpr std::int32_t S = 15;
// These are the last entries of rows 0 to 2, so a point is a column vector to the right of the
// matrix: x' = (m[0]x + m[1]y + m[2]z + m[3]) / s.
constexpr std::int32_t TRANSLATION[3] = {3, 7, 11};
}  // namespace

// memcpy must not be given overlapping ranges, so an in-place call is skipped here. Two ranges
// that overlap only in part are still not allowed.
static void copy_point(const double* from, double* to) {
    if (from != to) std::memcpy(to, from, 3 * sizeof(double));
}

// Reads a placement stored at a word of an object (two words per double).
static void placement_read(const persistent_object* object, std::int32_t word,
                           placement_matrix* out) {
    // The size is that of the 16 doubles, 32 words, so the caller must know that the object holds
    // that many words from this one on. Copying bytes avoids any need for the words to lie on a
    // double's alignment.
    std::memcpy(out->element, object_words(object) + word, sizeof out->element);
}

static void scale_check(std::uint32_t tag, const placement_matrix& placement) {
    // The finite test also catches NaN, which compares unequal to zero. Negative and very small
    // divisors pass.
    const double s = placement.element[S];
    if (s == 0.0 || !std::isfinite(s))  // exact: only a zero divisor is refused
        report_error_code(__FILE__, __LINE__, PLACEMENT_REFUSED,
                          "the placement of %u divides by %g", tag, s);
}

// The placement an instance object holds inline; false for a record without the placement
// words (a class bound by a test without them).
static bool instance_inline(const persistent_object* object, placement_matrix* out) {
    // A full placement takes 32 words, 16 doubles of two words each. A shorter record answers
    // false and leaves the output untouched, so nothing is read past its end.
    if (object->word_count < static_cast<std::uint32_t>(INSTANCE_WORD_PLACEMENT + 32)) return false;
    placement_read(object, INSTANCE_WORD_PLACEMENT, out);
    return true;
}

// An instance also passes is_proxy_object, as placement_of relies on, so a plain proxy has to be
// told apart by excluding instances.
static bool is_proxy_object_only(const persistent_object* object) {
    return is_proxy_object(object) && !is_instance_object(object);
}

// A proxy's placement holder (null when none).
static persistent_object* proxy_holder(const persistent_object* proxy) {
    // The holder word exists only when the record has more words than its index; a shorter proxy
    // counts as having no holder.
    if (proxy->word_count <= static_cast<std::uint32_t>(PROXY_WORD_HOLDER)) return nullptr;
    return object_at(object_words(proxy)[PROXY_WORD_HOLDER]);
}

// An instance answers its own placement; a proxy its holder's, or its instance's without one.
bool placement_of(std::uint32_t tag, placement_matrix* out) {
    // The order of the cases matters. Instances are tested first because they pass the proxy test
    // too, and a proxy's holder takes precedence over its owner. A false result leaves the output
    // unwritten, so callers must look at the result before using the matrix.
    const persistent_object* object = occurrence_object(tag);
    if (object == nullptr || !is_proxy_object(object)) return false;
    bool found = false;
    if (is_instance_object(object)) {
        found = instance_inline(object, out);
    } else if (const persistent_object* holder = proxy_holder(object); holder != nullptr) {
        // The two kinds of holder keep the matrix at different words. A holder of any other class
        // is read as an instance; if it is too short for that, the answer is false and the proxy's
        // owner is not tried instead.
        if (holder->class_id == placement_holder_class()) {
            placement_read(holder, PLACEMENT_HOLDER_WORD_PLACEMENT, out);
            found = true;
        } else {
            found = instance_inline(holder, out);
        }
    } else if (const persistent_object* instance = object_owner(object);
               instance != nullptr && is_instance_object(instance)) {
        found = instance_inline(instance, out);
    }
    // The check runs only after a successful read, since otherwise the matrix is uninitialised.
    // Doing it here lets the transforms that look up a tag divide by s without testing it again.
    if (found) scale_check(tag, *out);
    return found;
}

// An instance's placement is the same in both forms; they differ only for a caller that names
// which one it means.
bool instance_placement_of(std::uint32_t tag, placement_matrix* out) {
    return placement_of(tag, out);
}

// Follows the same order as placement_of, holder before owner, but answers a handle rather than a
// matrix. A holder whose class is not exactly instance_class() gives 0, even if the proxy also has
// an owner. An instance itself is refused with an error, as is a tag without an object.
std::uint32_t proxy_placement_owner(std::uint32_t tag) {
    const persistent_object* object = occurrence_object(tag);
    if (object == nullptr || !is_proxy_object_only(object))
        report_error(__FILE__, __LINE__, "%u is no proxy: it has no placement owner", tag);
    if (const persistent_object* holder = proxy_holder(object); holder != nullptr)
        return holder->class_id == instance_class()
                   ? object_to_handle(const_cast<persistent_object*>(holder))
                   : 0;
    // Without a holder the owner is answered whatever its class is; unlike placement_of, nothing
    // here tests that it is an instance.
    persistent_object* instance = object_owner(object);
    return instance == nullptr ? 0 : object_to_handle(instance);
}

// ---- Workers -----------------------------------------------------------------------------------

// Row i of R times v, plus w times the translation.
static void rows_times(const placement_matrix& placement, const double* v, double w, double* out) {
    // The result is not yet divided by s; each caller decides what to do with the divisor. A
    // weight of 1 gives a point, 0 drops the translation for a vector, and other weights scale the
    // translation alone.
    const double* m = placement.element;
    const double x = v[0], y = v[1], z = v[2];  // all read before the first write
    for (std::int32_t row = 0; row < 3; ++row)
        out[row] =
            m[4 * row] * x + m[4 * row + 1] * y + m[4 * row + 2] * z + w * m[TRANSLATION[row]];
}
// R-transposed times v.
static void columns_times(const placement_matrix& placement, const double* v, double* out) {
    // Column k of R lies in elements k, 4 + k and 8 + k. For a pure rotation the transpose is the
    // inverse, which is why this undoes rows_times with weight 0. The input is read before the
    // output is written, so both may be the same array.
    const double* m = placement.element;
    const double x = v[0], y = v[1], z = v[2];
    for (std::int32_t column = 0; column < 3; ++column)
        out[column] = m[column] * x + m[4 + column] * y + m[8 + column] * z;
}

// Rotates, adds the translation, then divides the whole sum by s. With no rotation, translation
// (2, 0, 0) and s = 2, the point (4, 0, 0) becomes (4 + 2) / 2 = 3 in x. Point and output may be
// the same array, but the divisor must already be known to be nonzero.
void apply_placement(const double* point, double* out, const placement_matrix& placement) {
    rows_times(placement, point, 1.0, out);
    for (std::int32_t k = 0; k < 3; ++k) out[k] /= placement.element[S];
}
// The same transform with the output first; take care with the argument order, as both arrays are
// plain double pointers.
void placement_apply_point(double* out, const placement_matrix& placement, const double* point) {
    apply_placement(point, out, placement);
}
// Builds the inverse matrix on each call and applies it forward, so it is exact only as far as R
// is a rotation. For many points through one placement, a single placement_inverse followed by
// apply_placement gives the same result with less work.
void unapply_placement(const double* point, double* out, const placement_matrix& placement) {
    placement_matrix inverse;
    placement_inverse(placement, &inverse);
    apply_placement(point, out, inverse);
}
// Neither the translation nor s takes part, so a unit vector stays a unit vector under a rotation.
void rotate_by_placement(const double* vector, double* out, const placement_matrix& placement) {
    rows_times(placement, vector, 0.0, out);
}
void unrotate_by_placement(const double* vector, double* out, const placement_matrix& placement) {
    columns_times(placement, vector, out);
}
void rotate_scale_by_placement(const double* vector, double* out,
                               const placement_matrix& placement) {
    rows_times(placement, vector, 0.0, out);
    for (std::int32_t k = 0; k < 3; ++k) out[k] *= placement.element[S];
}
void unrotate_scale_by_placement(const double* vector, double* out,
                                 const placement_matrix& placement) {
    // Undoes rotate_scale_by_placement: that one rotates and multiplies by s, this one rotates
    // back and multiplies by 1 / s.
    columns_times(placement, vector, out);
    const double inverse_s = 1.0 / placement.element[S];
    for (std::int32_t k = 0; k < 3; ++k) out[k] *= inverse_s;
}

// ---- Transforms of a tag -----------------------------------------------------------------------

using locate_fn = bool (*)(std::uint32_t tag, placement_matrix* out);
using worker_fn = void (*)(const double* in, double* out, const placement_matrix& placement);

static void by_tag(const double* in, std::uint32_t tag, double* out, locate_fn locate,
                   worker_fn worker) {
    // The single path behind the point and vector transforms of a tag: the locate function finds
    // the matrix, the worker applies it. No placement is not an error here, the input is just
    // copied, unlike in copy_required. Input and output may be the same array, since the workers
    // and copy_point all allow it.
    placement_matrix placement;
    if (locate(tag, &placement))
        worker(in, out, placement);
    else
        copy_point(in, out);
}
static std::uint32_t own_handle(const persistent_object* object) {
    // A null object becomes tag 0, so the attribute forms leave the value as it is instead of
    // failing.
    return object == nullptr ? 0 : object_handle_peek(object);
}

void transform_point_by_placement(const double* point, std::uint32_t tag, double* out) {
    by_tag(point, tag, out, placement_of, apply_placement);
}
// The forms ending in _ref differ only in taking the tag, and for lengths the length too, by
// address. They read through the pointer at once, so it must not be null.
void transform_point_by_placement_ref(const double* point, const std::uint32_t* tag, double* out) {
    transform_point_by_placement(point, *tag, out);
}
void transform_point_by_instance_placement(const double* point, std::uint32_t tag, double* out) {
    by_tag(point, tag, out, instance_placement_of, apply_placement);
}
void transform_point_by_instance_placement_ref(const double* point, const std::uint32_t* tag,
                                               double* out) {
    transform_point_by_instance_placement(point, *tag, out);
}
void transform_point_by_attribute_placement(const double* point, const persistent_object* object,
                                            double* out) {
    transform_point_by_placement(point, own_handle(object), out);
}

// Only the translation is divided by s: the result is R times the point plus (weight / s) times
// the translation. With no rotation, translation (10, 0, 0), s = 2 and weight 0.5, the point (1,
// 0, 0) gives 1 + 0.25 * 10 = 3.5 in x. Without a placement the weight has no effect.
void transform_point_scaled(const double* point, std::uint32_t tag, double weight, double* out) {
    placement_matrix placement;
    if (!placement_of(tag, &placement)) {
        copy_point(point, out);
        return;
    }
    rows_times(placement, point, weight / placement.element[S], out);
}

void transform_homogeneous_point_by_placement(const double* point, std::uint32_t tag, double* out) {
    // The coordinates come in multiplied by w, so they are divided by it, placed as a plain point
    // and multiplied back. With translation (10, 0, 0) and s = 1, (2, 0, 0, 2) becomes the point
    // (1, 0, 0), then (11, 0, 0), then (22, 0, 0, 2). The weight itself never changes. It must not
    // be zero, even for a tag without placement, because the division comes before the lookup.
    const double w = point[3];
    const double plain[3] = {point[0] / w, point[1] / w, point[2] / w};
    double placed[3];
    transform_point_by_placement(plain, tag, placed);
    for (std::int32_t k = 0; k < 3; ++k) out[k] = placed[k] * w;
    out[3] = w;
}
void transform_homogeneous_point_by_placement_ref(const double* point, const std::uint32_t* tag,
                                                  double* out) {
    transform_homogeneous_point_by_placement(point, *tag, out);
}

void transform_vector_by_placement(const double* vector, std::uint32_t tag, double* out) {
    by_tag(vector, tag, out, placement_of, rotate_by_placement);
}
void transform_vector_by_placement_ref(const double* vector, const std::uint32_t* tag,
                                       double* out) {
    transform_vector_by_placement(vector, *tag, out);
}
void transform_vector_by_instance_placement(const double* vector, std::uint32_t tag, double* out) {
    by_tag(vector, tag, out, instance_placement_of, rotate_by_placement);
}
void transform_vector_by_attribute_placement(const double* vector, const persistent_object* object,
                                             double* out) {
    transform_vector_by_placement(vector, own_handle(object), out);
}
// Unlike transform_vector_by_placement, the rotated vector is also multiplied by s. The two agree
// only where s is 1.
void transform_vector_by_placement_b(const double* vector, std::uint32_t tag, double* out) {
    by_tag(vector, tag, out, placement_of, rotate_scale_by_placement);
}
void transform_vector_by_placement_b_ref(const double* vector, const std::uint32_t* tag,
                                         double* out) {
    transform_vector_by_placement_b(vector, *tag, out);
}
void transform_vector_by_instance_placement_b(const double* vector, std::uint32_t tag,
                                              double* out) {
    by_tag(vector, tag, out, instance_placement_of, rotate_scale_by_placement);
}

// A length through the placement: divided by s (forward) or multiplied by it (inverse).
static void length_by(double length, std::uint32_t tag, locate_fn locate, bool inverse,
                      double* out) {
    // Rotation and translation do not change a length, so s alone matters. With s = 25.4 a length
    // of 25.4 becomes 1 forward, and 1 becomes 25.4 again in the inverse direction.
    placement_matrix placement;
    if (!locate(tag, &placement)) {
        *out = length;
        return;
    }
    const double s = placement.element[S];
    *out = inverse ? length * s : length / s;
}
void scale_length_by_placement(double length, std::uint32_t tag, double* out) {
    length_by(length, tag, placement_of, false, out);
}
void scale_length_by_placement_ref(const double* length, const std::uint32_t* tag, double* out) {
    scale_length_by_placement(*length, *tag, out);
}
void scale_length_by_instance_placement(double length, std::uint32_t tag, double* out) {
    length_by(length, tag, instance_placement_of, false, out);
}
void scale_length_by_attribute_placement(double length, const persistent_object* object,
                                         double* out) {
    scale_length_by_placement(length, own_handle(object), out);
}

// Undoes transform_point_by_placement for the same tag, up to rounding. A tag without placement is
// left alone in both directions, so the pair still matches.
void untransform_point_by_placement(const double* point, std::uint32_t tag, double* out) {
    by_tag(point, tag, out, placement_of, unapply_placement);
}
void untransform_point_by_placement_ref(const double* point, const std::uint32_t* tag,
                                        double* out) {
    untransform_point_by_placement(point, *tag, out);
}
void untransform_point_by_instance_placement(const double* point, std::uint32_t tag, double* out) {
    by_tag(point, tag, out, instance_placement_of, unapply_placement);
}
void untransform_vector_by_placement(const double* vector, std::uint32_t tag, double* out) {
    by_tag(vector, tag, out, placement_of, unrotate_by_placement);
}
void untransform_vector_by_placement_ref(const double* vector, const std::uint32_t* tag,
                                         double* out) {
    untransform_vector_by_placement(vector, *tag, out);
}
void untransform_vector_by_instance_placement(const double* vector, std::uint32_t tag,
                                              double* out) {
    by_tag(vector, tag, out, instance_placement_of, unrotate_by_placement);
}
void untransform_vector_by_placement_b(const double* vector, std::uint32_t tag, double* out) {
    by_tag(vector, tag, out, placement_of, unrotate_scale_by_placement);
}
void untransform_vector_by_placement_b_ref(const double* vector, const std::uint32_t* tag,
                                           double* out) {
    untransform_vector_by_placement_b(vector, *tag, out);
}
void untransform_vector_by_instance_placement_b(const double* vector, std::uint32_t tag,
                                                double* out) {
    by_tag(vector, tag, out, instance_placement_of, unrotate_scale_by_placement);
}
void unscale_length_by_placement(double length, std::uint32_t tag, double* out) {
    length_by(length, tag, placement_of, true, out);
}
void unscale_length_by_placement_ref(const double* length, const std::uint32_t* tag, double* out) {
    unscale_length_by_placement(*length, *tag, out);
}
void unscale_length_by_instance_placement(double length, std::uint32_t tag, double* out) {
    length_by(length, tag, instance_placement_of, true, out);
}

// The tag comes from current_third() on each call, so the result depends on session state, and a
// forward and a backward call agree only while the current occurrence stays the same. With no
// current occurrence the tag is 0 and the point is left unchanged.
void untransform_point_by_current_occurrence(const double* point, double* out) {
    untransform_point_by_instance_placement(point, current_third(), out);
}
void untransform_vector_by_current_occurrence(const double* vector, double* out) {
    untransform_vector_by_instance_placement(vector, current_third(), out);
}
void unscale_length_by_current_occurrence(double length, double* out) {
    unscale_length_by_instance_placement(length, current_third(), out);
}
// Points and vectors are passed by address in both forms, so only the length form below has
// something to dereference.
void untransform_point_by_current_occurrence_ref(const double* point, double* out) {
    untransform_point_by_current_occurrence(point, out);
}
void untransform_vector_by_current_occurrence_ref(const double* vector, double* out) {
    untransform_vector_by_current_occurrence(vector, out);
}
void unscale_length_by_current_occurrence_ref(const double* length, double* out) {
    unscale_length_by_current_occurrence(*length, out);
}

// ---- Matrices ----------------------------------------------------------------------------------

static void copy_required(std::uint32_t tag, locate_fn locate, placement_matrix* out) {
    // Used where a matrix is needed and no unchanged value could stand in for it, so a missing
    // placement is an error. The copy after the check relies on report_error not returning, since
    // the local matrix is then unset. The output is written only on success.
    placement_matrix placement;
    if (!locate(tag, &placement)) {
        report_mark_object(occurrence_object(tag));
        report_error(__FILE__, __LINE__, "%u has no placement", tag);
    }
    *out = placement;
}
void placement_copy(std::uint32_t tag, placement_matrix* out) {
    copy_required(tag, placement_of, out);
}
void placement_copy_ref(const std::uint32_t* tag, placement_matrix* out) {
    placement_copy(*tag, out);
}
void instance_placement_copy(std::uint32_t tag, placement_matrix* out) {
    copy_required(tag, instance_placement_of, out);
}

// t := t / s times the factor; s := 1.
static void translation_rescale(placement_matrix* placement, double factor) {
    // R is left alone, so the matrix no longer scales: the factor of s survives only in the
    // translation. The loop has to run before s is set to 1, or the old divisor would be lost.
    // With a translation of 50.8, s = 25.4 and a factor of 10, the translation becomes 20.
    double* m = placement->element;
    for (std::int32_t k : TRANSLATION) m[k] = m[k] / m[S] * factor;
    m[S] = 1.0;
}
void placement_unscaled(placement_matrix* placement) {
    translation_rescale(placement, 1.0);
}
void placement_matrix_normalise(std::uint32_t tag, placement_matrix* placement) {
    // Both scales start at 1, and only the forward one is used. The tag serves only to find the
    // units; the matrix is the one passed in and is changed in place, so normalising it twice
    // would apply the factor twice.
    double factor = 1.0, inverse = 1.0;
    entity_unit_scale_get(tag, &factor, &inverse);
    translation_rescale(placement, factor);
}
void placement_matrix_of(std::uint32_t tag, placement_matrix* out) {
    // The matrix has to be fetched before it is normalised; a tag without placement stops with an
    // error in the copy, so no matrix is made up for it.
    placement_copy(tag, out);
    placement_matrix_normalise(tag, out);
}
void placement_matrix_of_ref(const std::uint32_t* tag, placement_matrix* out) {
    placement_matrix_of(*tag, out);
}
void instance_placement_matrix_of(std::uint32_t tag, placement_matrix* out) {
    instance_placement_copy(tag, out);
    placement_matrix_normalise(tag, out);
}
void child_placement_matrix_of(std::uint32_t record, placement_matrix* out) {
    // The matrix comes from a placement record and not through placement_of, so its divisor has
    // not been checked yet; scale_check must come before placement_unscaled divides by it. No unit
    // factor is applied to the translation here, unlike in placement_matrix_of.
    copy_required(record, placement_record_matrix, out);
    scale_check(record, *out);
    placement_unscaled(out);
}
void child_placement_matrix_of_ref(const std::uint32_t* record, placement_matrix* out) {
    child_placement_matrix_of(*record, out);
}

// From p' = (Rp + t) / s follows p = (R'p' - R't / s) / (1 / s), with R' the transpose, so R must
// be a rotation and s nonzero. With no rotation, t = 10 and s = 2, the point 4 goes to 7; the
// inverse has t = -5 and s = 0.5, and (7 - 5) / 0.5 is 4 again. The output must be a different
// matrix, since the input is still read after the first elements are written.
void placement_inverse(const placement_matrix& placement, placement_matrix* out) {
    const double* m = placement.element;
    double* n = out->element;
    const double s = m[S];
    for (std::int32_t row = 0; row < 3; ++row)
        for (std::int32_t column = 0; column < 3; ++column)
            n[4 * row + column] = m[4 * column + row];
    const double t[3] = {-m[3], -m[7], -m[11]};
    // Uses the transposed rows just written to the output, so this loop must follow the one that
    // fills them.
    for (std::int32_t row = 0; row < 3; ++row)
        n[TRANSLATION[row]] =
            (n[4 * row] * t[0] + n[4 * row + 1] * t[1] + n[4 * row + 2] * t[2]) / s;
    n[12] = n[13] = n[14] = 0.0;
    n[S] = 1.0 / s;
}

void placement_multiply(placement_matrix* out, const placement_matrix& a,
                        const placement_matrix& b) {
    // The product a * b applies b first and a second. It is built in a local matrix, so the output
    // may be either factor, as placement_conjugate_by_current_occurrence needs.
    placement_matrix product;
    for (std::int32_t row = 0; row < 4; ++row)
        for (std::int32_t column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (std::int32_t k = 0; k < 4; ++k)
                sum += a.element[4 * row + k] * b.element[4 * k + column];
            product.element[4 * row + column] = sum;
        }
    // A result of 0 means the product could not be tidied; it is refused before the output is
    // written.
    if (placement_matrix_tidy(product.element) == 0)
        report_error_code(__FILE__, __LINE__, PLACEMENT_REFUSED,
                          "a product of placements cannot be tidied");
    *out = product;
}

void placement_conjugate_by_current_occurrence(const placement_matrix& in, placement_matrix* out) {
    // Gives inverse(P) * in * P, with P the placement of the current occurrence: out of its
    // coordinates, through the given matrix, and back. With P a shift by 10 in x and the given
    // matrix a quarter turn about z, the origin goes to (10, 0, 0), then (0, 10, 0), then (-10,
    // 10, 0). With no current occurrence the matrix passes unchanged.
    const std::uint32_t current = current_third();
    if (current == 0) {
        if (&in != out) *out = in;
        return;
    }
    placement_matrix placement, inverse;
    instance_placement_copy(current, &placement);
    // The inverse must be taken before the next line overwrites the placement with the first
    // product. The given matrix is read for the last time in that product, so it may also be the
    // output.
    placement_inverse(placement, &inverse);
    placement_multiply(&placement, in, placement);
    placement_multiply(out, inverse, placement);
}

// instance transform double k (from 0) is placement element INSTANCE_ELEMENT[k].
static constexpr std::int32_t INSTANCE_ELEMENT[INSTANCE_TRANSFORM_DOUBLES] = {0, 4,  8, 1, 5,  9, 2,
                                                                              6, 10, 3, 7, 11, 15};

void placement_to_instance_transform(const placement_matrix& placement, double* transform_out) {
    // The 13 doubles are R column by column, then the translation, then s. Double 1 is thus
    // element 4, the second row of the first column. Elements 12 to 14 have no place in this form
    // and are dropped.
    for (std::int32_t k = 0; k < INSTANCE_TRANSFORM_DOUBLES; ++k)
        transform_out[k] = placement.element[INSTANCE_ELEMENT[k]];
}
void instance_transform_to_placement(const double* transform, placement_matrix* out) {
    // The 13 doubles do not carry the first three elements of the bottom row, so they are set to
    // zero here; otherwise the matrix would keep whatever the caller's memory held.
    out->element[12] = out->element[13] = out->element[14] = 0.0;
    for (std::int32_t k = 0; k < INSTANCE_TRANSFORM_DOUBLES; ++k)
        out->element[INSTANCE_ELEMENT[k]] = transform[k];
}
// Works through a local matrix from start to end, so the input and output arrays may be the same.
void instance_transform_into_current_occurrence(const double* transform, double* transform_out) {
    placement_matrix placement;
    instance_transform_to_placement(transform, &placement);
    placement_conjugate_by_current_occurrence(placement, &placement);
    placement_to_instance_transform(placement, transform_out);
}

// ---- Boxes -------------------------------------------------------------------------------------

void box_transform(double* box, const placement_matrix& placement) {
    // Transforms all eight corners, because a rotation can bring any of them to an extreme. For a
    // quarter turn about z, the box (0, 0, 0) to (2, 1, 1) becomes (-1, 0, 0) to (0, 2, 1). The
    // result is again aligned with the axes, so under a slanted rotation it is larger than the
    // turned box itself.
    double low[3] = {}, high[3] = {};
    bool first = true;
    for (std::int32_t x = 0; x < 2; ++x)
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t z = 0; z < 2; ++z) {
                // Each choice takes the second corner's coordinate first.
                const double corner[3] = {box[x == 0 ? 3 : 0], box[y == 0 ? 4 : 1],
                                          box[z == 0 ? 5 : 2]};
                double placed[3];
                apply_placement(corner, placed, placement);
                for (std::int32_t k = 0; k < 3; ++k) {
                    // The first corner seeds both limits; starting from the zeros alone would
                    // wrongly draw the origin into a box lying away from it.
                    if (first || placed[k] <= low[k]) low[k] = placed[k];
                    if (first || placed[k] >= high[k]) high[k] = placed[k];
                }
                first = false;
            }
    // The box is written only now, since each of the eight corners is read from it. The lower
    // limits come first even if the given corners were swapped.
    for (std::int32_t k = 0; k < 3; ++k) {
        box[k] = low[k];
        box[3 + k] = high[k];
    }
}
// A tag without placement is an error for boxes, because the matrix comes from placement_copy; the
// point transforms would leave the value unchanged.
void box_transform_by_placement(std::uint32_t tag, double* box) {
    placement_matrix placement;
    placement_copy(tag, &placement);
    box_transform(box, placement);
}
void box_transform_by_placement_ref(const std::uint32_t* tag, double* box) {
    box_transform_by_placement(*tag, box);
}
void box_transform_by_placement_unscaled(std::uint32_t tag, double* box) {
    placement_matrix placement;
    placement_copy(tag, &placement);
    // Keeps the size of the box, as only the translation is divided by s. With no rotation,
    // translation 10 and s = 2, the range 0 to 2 in x becomes 5 to 7; box_transform_by_placement
    // would give 5 to 6.
    placement_unscaled(&placement);
    box_transform(box, placement);
}
void box_transform_by_placement_unscaled_b(std::uint32_t tag, double* box) {
    box_transform_by_placement_unscaled(tag, box);
}
void box_transform_by_placement_unscaled_c(std::uint32_t tag, double* box) {
    box_transform_by_placement_unscaled(tag, box);
}
void box_transform_by_placement_matrix(std::uint32_t tag, double* box) {
    placement_matrix placement;
    // Differs from the unscaled form by the unit factor, which multiplies the translation but not
    // the extents of the box.
    placement_matrix_of(tag, &placement);
    box_transform(box, placement);
}

// ---- Placed models as the model files see them ----------------------------------------------

std::uint8_t has_live_placed_definition(std::uint32_t definition) {
    // The cursor starts at 0, and the walk ends when no further record is returned. A record whose
    // placed definition is no longer a valid handle does not count, so a definition can have
    // records and still answer 0.
    std::uint32_t record = 0;
    while (placement_record_next(definition, &record) != 0)
        if (is_valid_handle(placement_record_placed(record))) return 1;
    return 0;
}

// Takes the root instance out of the group of the container that holds it when the group entry
// is flagged; 0 ends the walk there.
static std::int32_t group_visit_first_member(std::uint32_t member, std::uint8_t flag,
                                             void* argument) {
    const std::uint32_t root = *static_cast<const std::uint32_t*>(argument);
    if (flag == 0 || member != root) return 1;
    // The group is changed while it is being walked, so the walk has to end right after the
    // removal.
    named_group_remove(container_group_of(handle_container(member)), root);
    return 0;
}

void container_first_member_group_sync(std::uint32_t container_id) {
    const std::uint32_t definition = container_owner_handle(container_id);
    std::uint32_t root = first_member_handle(definition);
    const std::uint32_t group = container_group_of(container_id);
    // The group is left alone as long as the definition still places something live, or when its
    // root is the default container tag.
    if (has_live_placed_definition(definition) != 0 || root == default_container_tag()) return;
    std::uint8_t flag = 0;
    group_visit(group, group_visit_first_member, &root);
    named_group_query(group, 1, &root, &flag);
}

// ---- The accessor layers' names --------------------------------------------------------------
void homogeneous_point_transform_placed(const double* point, std::uint32_t instance, double* out) {
    transform_homogeneous_point_by_placement(point, instance, out);
}
// Forward direction only, from the definition's coordinates to the placed ones;
// untransform_point_by_placement goes back.
void definition_to_instance_transform(const double* point, std::uint32_t tag, double* out) {
    transform_point_by_placement(point, tag, out);
}
void instance_transform_apply(const double* point, std::uint32_t tag, double* out) {
    transform_point_by_placement(point, tag, out);
}
void transform_vector_by_placement_copy(const double* vector, std::uint32_t tag, double* out) {
    transform_vector_by_placement(vector, tag, out);
}
// Takes a single vector of three doubles, so a frame needs one call per axis. The axes are only
// rotated and keep their length whatever s is.
void frame_axes_by_placement(const double* vector, std::uint32_t tag, double* out) {
    transform_vector_by_placement(vector, tag, out);
}
// The argument is treated as a direction: the translation of the placement has no effect, so this
// must not be used for points.
void third_tag_transform(const double* vector, std::uint32_t tag, double* out) {
    transform_vector_by_placement(vector, tag, out);
}
