// The view slot table: the parameters of the 50 numbered views (matrix, scale, window, depth
// limits, mode, the two window-to-viewport blocks and an attribute block), the block common to
// every slot, the flag that tells the saving code the table changed, and the save and restore of
// the whole table into two attributes of an entity. The binding and open words of a slot belong
// to the display pipeline (graphics/display/viewing.h); this module only reads them.
#include <cmath>
#include <cstring>
#include <vector>

#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

namespace {

// Element 16 of a matrix read back is this minus |row four| times element 12, so that a
// parallel view (row four zero) reads as an ordinary affine matrix.
constexpr double MATRIX_W_BASE = 1.0;
// Common-block values that move by less than this are taken as unchanged.
constexpr double COMMON_BLOCK_TOLERANCE = 1.0e-10;
constexpr std::int32_t MODE_AFTER_CLEAR = 2;
// Slot list that view_find_by_binding searches: every slot in use.
constexpr std::int32_t FIND_SELECTOR = -1;

constexpr std::int32_t N = VIEW_SLOT_COUNT + 1;  // index 0: the pipeline's working matrix

// One array per field, indexed by the slot 1 to 50, in the order of the clear and of the save.
struct ViewTable {
    double matrix[N][16] = {};  // by rows, elements 1 to 16 at [0] to [15]
    double scale[N] = {};
    double window[N][4] = {};  // x min, x max, y min, y max
    double triple[N][3] = {};  // the view's origin point
    double factor[N] = {};
    double mode_param_a[N] = {};  // first depth limit
    double mode_param_b[N] = {};  // second depth limit
    double triple_b[N][3] = {};
    double block_a[N][6] = {};  // window-to-viewport map
    double block_b[N][6] = {};  // the same in unscaled 2D units
    std::int32_t mode[N] = {};
    std::int32_t attr_flag[N] = {};  // 1: the slot has its own attribute block
    std::int32_t attr_block[N][VIEW_ATTR_BLOCK_WORDS] = {};
    std::int32_t word_a[N] = {};  // 0 not set, 1 from the view entity, 2 settled
    std::int32_t word_b[N] = {};
    std::int32_t word_c[N] = {};
    std::int32_t full_matrix[N] = {};  // 1: row four in use (perspective)
};

struct ViewSlots {
    ViewTable table;
    double common[6] = {};
    bool common_set = false;
    std::int32_t changed = 0;  // view_table_changed
    std::int32_t default_block[VIEW_ATTR_BLOCK_WORDS] = {};
};

constinit ViewSlots views;

ViewTable& table() {
    return views.table;
}

void copy_out(const double* from, std::int32_t n, double* to) {
    for (std::int32_t k = 0; k < n; ++k) to[k] = from[k];
}

// The 3x3 part sits in elements 1-3, 5-7, 9-11; translation in 4, 8, 12; row four in 13-15.
constexpr std::int32_t ROTATION_AT[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
constexpr std::int32_t TRANSLATION_AT[3] = {3, 7, 11};
constexpr std::int32_t ROW4_AT[3] = {12, 13, 14};

void mark_changed_and_set(const std::int32_t* slot) {
    view_mark_changed_ref(slot);
    views.changed = 1;
}

}  // namespace

// ---- Getters ------------------------------------------------------------------------------------

void view_get_matrix(const std::int32_t* slot, double out[16]) {
    copy_out(table().matrix[*slot], 16, out);
    const double row4 = std::sqrt(out[12] * out[12] + out[13] * out[13] + out[14] * out[14]);
    out[15] = MATRIX_W_BASE - row4 * out[11];
}
void view_get_rotation(const std::int32_t* slot, double out[9]) {
    for (std::int32_t k = 0; k < 9; ++k) out[k] = table().matrix[*slot][ROTATION_AT[k]];
}
void view_get_translation(const std::int32_t* slot, double* translation_out) {
    for (std::int32_t k = 0; k < 3; ++k)
        translation_out[k] = table().matrix[*slot][TRANSLATION_AT[k]];
}
void view_get_row4(const std::int32_t* slot, double out[3]) {
    for (std::int32_t k = 0; k < 3; ++k) out[k] = table().matrix[*slot][ROW4_AT[k]];
}
void view_get_scale(const std::int32_t* slot, double* scale_out) {
    *scale_out = table().scale[*slot];
}
void view_get_window(const std::int32_t* slot, double* window_out) {
    copy_out(table().window[*slot], 4, window_out);
}
void view_get_full_matrix_flag(const std::int32_t* slot, std::int32_t* flag_out) {
    *flag_out = table().full_matrix[*slot];
}
void view_get_triple(const std::int32_t* slot, double out[3]) {
    copy_out(table().triple[*slot], 3, out);
}
void view_get_triple_b(const std::int32_t* slot, double out[3]) {
    copy_out(table().triple_b[*slot], 3, out);
}
void view_get_mode(const std::int32_t* slot, std::int32_t* out) {
    *out = table().mode[*slot];
}
void view_get_factor(const std::int32_t* slot, double* out) {
    *out = table().factor[*slot];
}
void view_get_word_a(const std::int32_t* slot, std::int32_t* out) {
    *out = table().word_a[*slot];
}
void view_get_word_b(const std::int32_t* slot, std::int32_t* out) {
    *out = table().word_b[*slot];
}
void view_get_word_c(const std::int32_t* slot, std::int32_t* out) {
    *out = table().word_c[*slot];
}
void view_get_mode_param_a(const std::int32_t* slot, double* out) {
    *out = table().mode_param_a[*slot];
}
void view_get_mode_param_b(const std::int32_t* slot, double* out) {
    *out = table().mode_param_b[*slot];
}
void view_get_block_a(const std::int32_t* slot, double out[6]) {
    copy_out(table().block_a[*slot], 6, out);
}
void view_get_block_b(const std::int32_t* slot, double* block_out) {
    copy_out(table().block_b[*slot], 6, block_out);
}
void view_get_attr_flag(const std::int32_t* slot, std::int32_t* out) {
    *out = table().attr_flag[*slot];
}
void view_get_attr_block(const std::int32_t* slot, std::int32_t out[VIEW_ATTR_BLOCK_WORDS]) {
    const std::int32_t* block =
        table().attr_flag[*slot] == 1 ? table().attr_block[*slot] : views.default_block;
    std::memcpy(out, block, sizeof(std::int32_t) * VIEW_ATTR_BLOCK_WORDS);
}
void view_get_binding(const std::int32_t* slot, std::int32_t* out) {
    *out = view_binding_word_get(*slot);
}
void view_common_block_get(double out[6]) {
    copy_out(views.common, 6, out);
}

// ---- Setters ------------------------------------------------------------------------------------

void view_set_rotation(const std::int32_t* slot, const double* rotation) {
    mark_changed_and_set(slot);
    for (std::int32_t k = 0; k < 9; ++k) table().matrix[*slot][ROTATION_AT[k]] = rotation[k];
}
void view_set_translation(const std::int32_t* slot, const double* translation) {
    mark_changed_and_set(slot);
    for (std::int32_t k = 0; k < 3; ++k) table().matrix[*slot][TRANSLATION_AT[k]] = translation[k];
}
void view_set_scale(const std::int32_t* slot, const double* scale) {
    mark_changed_and_set(slot);
    table().scale[*slot] = *scale;
}
void view_set_row4(const std::int32_t* slot, const double row4[3]) {
    mark_changed_and_set(slot);
    for (std::int32_t k = 0; k < 3; ++k) table().matrix[*slot][ROW4_AT[k]] = row4[k];
}
void view_matrix_w_reset(const std::int32_t* slot) {
    table().matrix[*slot][15] = 1.0;
    views.changed = 1;
}

namespace {
template <typename T, std::size_t K>
void store(T (&field)[N][K], const std::int32_t* slot, const T* values) {
    for (std::size_t k = 0; k < K; ++k) field[*slot][k] = values[k];
    views.changed = 1;
}
template <typename T>
void store(T (&field)[N], const std::int32_t* slot, const T* value) {
    field[*slot] = *value;
    views.changed = 1;
}
}  // namespace

void view_set_window(const std::int32_t* slot, const double window[4]) {
    store(table().window, slot, window);
}
void view_set_full_matrix_flag(const std::int32_t* slot, const std::int32_t* flag) {
    store(table().full_matrix, slot, flag);
}
void view_set_triple(const std::int32_t* slot, const double triple[3]) {
    store(table().triple, slot, triple);
}
void view_set_mode(const std::int32_t* slot, const std::int32_t* mode) {
    store(table().mode, slot, mode);
}
void view_set_factor(const std::int32_t* slot, const double* factor) {
    store(table().factor, slot, factor);
}
void view_set_word_a(const std::int32_t* slot, const std::int32_t* word) {
    store(table().word_a, slot, word);
}
void view_set_word_b(const std::int32_t* slot, const std::int32_t* word) {
    store(table().word_b, slot, word);
}
void view_set_mode_param_a(const std::int32_t* slot, const double* value) {
    store(table().mode_param_a, slot, value);
}
void view_set_mode_param_b(const std::int32_t* slot, const double* value) {
    store(table().mode_param_b, slot, value);
}
void view_set_block_a(const std::int32_t* slot, const double block[6]) {
    store(table().block_a, slot, block);
}
void view_set_block_b(const std::int32_t* slot, const double block[6]) {
    store(table().block_b, slot, block);
}

// ---- Common block, attribute blocks, clear
// --------------------------------------------------------

void view_common_block_set(const double block[6]) {
    if (views.common_set) {
        bool same = true;
        for (std::int32_t k = 0; k < 6; ++k)
            if (!(std::fabs(views.common[k] - block[k]) < COMMON_BLOCK_TOLERANCE)) same = false;
        if (same) return;
    }
    copy_out(block, 6, views.common);
    views.common_set = true;
    views.changed = 1;
}

// The current view's working sets follow the block of the current slot; the display pipeline
// builds them by the same rule as when a slot becomes current.
static void refresh_working_sets_if_current(std::int32_t slot) {
    std::int32_t current = 0;
    view_get_current(&current);
    if (current == slot) view_masks_refresh();
}

void view_set_attr_block(const std::int32_t* slot,
                         const std::int32_t block[VIEW_ATTR_BLOCK_WORDS]) {
    table().attr_flag[*slot] = 1;
    std::memcpy(table().attr_block[*slot], block, sizeof(std::int32_t) * VIEW_ATTR_BLOCK_WORDS);
    views.changed = 1;
    refresh_working_sets_if_current(*slot);
}
void view_clear_attr_block(const std::int32_t* slot) {
    views.changed = 1;
    table().attr_flag[*slot] = 0;
    refresh_working_sets_if_current(*slot);
}
void view_working_matrix_get(double out[16]) {
    copy_out(table().matrix[0], 16, out);
}
void view_working_matrix_store(const double matrix[16]) {
    copy_out(matrix, 16, table().matrix[0]);
}
void view_attr_default_set(const std::int32_t block[VIEW_ATTR_BLOCK_WORDS]) {
    std::memcpy(views.default_block, block, sizeof(std::int32_t) * VIEW_ATTR_BLOCK_WORDS);
}

void view_table_clear() {
    double working[16];
    std::memcpy(working, table().matrix[0], sizeof working);
    const bool keep_common = views.common_set;
    double common[6];
    copy_out(views.common, 6, common);
    table() = ViewTable{};
    std::memcpy(table().matrix[0], working, sizeof working);
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        table().mode[slot] = MODE_AFTER_CLEAR;
        table().triple_b[slot][0] = 1.0;
    }
    views.common_set = false;
    if (keep_common) view_common_block_set(common);
    views.changed = 0;
}

std::int32_t view_table_changed_get() {
    return views.changed != 0 ? 1 : 0;
}
void view_table_changed_clear() {
    views.changed = 0;
}

std::int32_t view_find_by_binding(const std::int32_t* key, std::int32_t* slot_out) {
    std::int32_t count = 0;
    std::int32_t slots[VIEW_SLOT_COUNT];
    view_slots_select(FIND_SELECTOR, &count, slots);
    *slot_out = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t binding = 0;
        view_get_binding(&slots[k], &binding);
        if (binding == *key && view_slot_open_word(slots[k]) != 0) {
            *slot_out = slots[k];
            break;
        }
    }
    return 0;
}

std::int32_t view_slot_used_count() {
    return view_slot_count_get();
}
std::int32_t view_slot_open(std::int32_t slot) {
    return view_slot_open_word(slot) != 0 ? 1 : 0;
}

// ---- Save and restore
// ------------------------------------------------------------------------------ The integer
// attribute holds, each from slot 1 for n slots: mode, attribute flag, attribute blocks (17 words a
// slot), word a, word b, word c, full-matrix flag: 23 n values. The double attribute: matrices (16
// a slot), scale, window (4), triple (3), factor, mode parameter a, mode parameter b, triple b (3),
// block a (6), block b (6), then the common block: 42 n + 6 values.

namespace {

constexpr attribute_key VIEW_INTS_KEY = 65600;         // 0x10040, one int a row
constexpr attribute_key VIEW_DOUBLES_KEY = 201588768;  // 0xc040020, one double a row

// Walks the table's fields in the order of the attributes, handing each array for slots 1 to n
// to the visitor (pointer to slot 1's first value, values per slot).
template <typename Ints, typename Doubles>
void walk_fields(Ints&& ints, Doubles&& doubles) {
    ViewTable& t = table();
    ints(&t.mode[1], 1);
    ints(&t.attr_flag[1], 1);
    ints(&t.attr_block[1][0], VIEW_ATTR_BLOCK_WORDS);
    ints(&t.word_a[1], 1);
    ints(&t.word_b[1], 1);
    ints(&t.word_c[1], 1);
    ints(&t.full_matrix[1], 1);
    doubles(&t.matrix[1][0], 16);
    doubles(&t.scale[1], 1);
    doubles(&t.window[1][0], 4);
    doubles(&t.triple[1][0], 3);
    doubles(&t.factor[1], 1);
    doubles(&t.mode_param_a[1], 1);
    doubles(&t.mode_param_b[1], 1);
    doubles(&t.triple_b[1][0], 3);
    doubles(&t.block_a[1][0], 6);
    doubles(&t.block_b[1][0], 6);
}

void check_count(std::int32_t n) {
    if (n < 0 || n > VIEW_SLOT_COUNT)
        report_error(__FILE__, __LINE__, "A view table of %d slots cannot be saved or restored.",
                     n);
}

}  // namespace

void view_table_save(const entity_tag* tag, const std::int32_t* count) {
    const std::int32_t n = *count;
    check_count(n);
    std::vector<std::int32_t> ints;
    std::vector<double> doubles;
    walk_fields([&](const std::int32_t* first,
                    std::int32_t per) { ints.insert(ints.end(), first, first + per * n); },
                [&](const double* first, std::int32_t per) {
                    doubles.insert(doubles.end(), first, first + per * n);
                });
    doubles.insert(doubles.end(), views.common, views.common + 6);
    std::int32_t rows = static_cast<std::int32_t>(ints.size());
    std::int32_t first_row = 0;
    if (rows > 0) attr_append_ints(tag, &VIEW_INTS_KEY, &rows, ints.data(), &first_row);
    rows = static_cast<std::int32_t>(doubles.size());
    attr_append_doubles(tag, &VIEW_DOUBLES_KEY, &rows, doubles.data(), &first_row);
}

std::int32_t view_table_restore(const entity_tag* tag, const std::int32_t* count,
                                std::int32_t* int_row, std::int32_t* double_row) {
    const std::int32_t n = *count;
    check_count(n);
    walk_fields(
        [&](std::int32_t* first, std::int32_t per) {
            const std::int32_t rows = per * n;
            if (rows == 0) return;
            attr_get_int_rows(tag, &VIEW_INTS_KEY, int_row, &rows, first);
            *int_row += rows;
        },
        [&](double* first, std::int32_t per) {
            const std::int32_t rows = per * n;
            if (rows == 0) return;
            attr_get_double_rows(tag, &VIEW_DOUBLES_KEY, double_row, &rows, first);
            *double_row += rows;
        });
    const std::int32_t six = 6;
    attr_get_double_rows(tag, &VIEW_DOUBLES_KEY, double_row, &six, views.common);
    *double_row += six;
    views.common_set = true;
    views.changed = 1;
    return 0;
}

void view_table_saved_remove(const entity_tag* tag) {
    (void)attr_remove(tag, &VIEW_INTS_KEY);
    (void)attr_remove(tag, &VIEW_DOUBLES_KEY);
}

// The current view's rotation and its origin point (the slot's triple); outside the slots (no
// view current), the identity at the origin.
void current_view_origin_get(double* matrix_out, double* origin_out) {
    std::int32_t slot = 0;
    view_get_current(&slot);
    if (slot < 1 || slot > VIEW_SLOT_COUNT) {
        (void)mat3_identity(matrix_out);
        for (int k = 0; k < 3; ++k) origin_out[k] = 0.0;
        return;
    }
    view_get_rotation(&slot, matrix_out);
    view_get_triple(&slot, origin_out);
}
