// The conversion's steps around the walk over a model's objects: the model's tables, the kind of
// the input file for the model name record, and the kernel faces cut before the walk. Model files
// begin (archive/format.h) with a 16-bit count that is below 2048 when read in the order the file
// was written in, and carry their format at bytes 8 and 9; the kind is that field's low-order byte.
#include "export/convert/model_steps.h"

#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "app/nodes.h"
#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"
#include "export/convert/converter_making.h"
#include "export/convert/kernel_reports.h"
#include "export/convert/options.h"
#include "export/convert/solid_kernel.h"
#include "export/convert/solids.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/convert/filter.h"
#include "export/neutral/neutral_classes.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_files.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t HEADER_BYTES = 8;
constexpr std::int32_t KIND_FIELD_BYTES = 2;
constexpr std::int32_t FIRST_UNIT_LIMIT = 2048;  // the first unit, read in the file's order
constexpr std::int32_t LAST_KIND = 28;

// The kind names: entry 0 names an unknown kind.
constexpr const char* KIND_NAMES[LAST_KIND + 1] = {
    "unknown file",           "model archive, form 1",  "model archive, form 2",
    "model archive, form 3",  "model archive, form 4",  "model archive, form 5",
    "model archive, form 6",  "model archive, form 7",  "model archive, form 8",
    "model archive, form 9",  "model archive, form 10", "model archive, form 11",
    "model archive, form 12", "model archive, form 13", "model archive, form 14",
    "model archive, form 15", "model archive, form 16", "model archive, form 17",
    "model archive, form 18", "model archive, form 19", "model archive, form 20",
    "model archive, form 21", "model archive, form 22", "model archive, form 23",
    "unknown file",           "unknown file",           "unknown file",
    "model archive, form 27", "model archive, form 28"};

bool kind_known(std::int32_t kind) {
    return kind >= 1 && kind <= LAST_KIND && (kind < 24 || kind > 26);
}

std::int32_t unknown(model_file_kind* record, std::int32_t answer) {
    record->kind = 0;
    record->name = KIND_NAMES[0];
    return answer;
}

}  // namespace

std::int32_t input_file_kind_probe(const char* file_name, model_file_kind* record) {
    std::int32_t handle = 0;
    if (model_file_open(file_name, MODEL_FILE_READ, &handle) != 0)
        return unknown(record, FILE_KIND_NOT_OPENED);
    unsigned char header[HEADER_BYTES] = {};
    unsigned char field[KIND_FIELD_BYTES] = {};
    const bool read = model_file_read(handle, HEADER_BYTES, header) == 0 &&
                      model_file_read(handle, KIND_FIELD_BYTES, field) == 0;
    model_file_close(handle);
    if (!read) return unknown(record, FILE_KIND_NO_HEADER);
    // A file written low byte first reads its first unit below the limit that way round.
    const bool low_first = header[0] + 256 * header[1] < FIRST_UNIT_LIMIT;
    const std::int32_t kind = low_first ? field[0] : field[1];
    if (!kind_known(kind)) return unknown(record, FILE_KIND_UNKNOWN);
    record->kind = kind;
    record->name = KIND_NAMES[kind];
    return FILE_KIND_KNOWN;
}

// The model name record keeps what the probe found; a file the probe cannot read is recorded as
// of unknown kind, and the record is kept.
std::int32_t model_name_record_fill(const char* input_name, model_file_kind* element) {
    (void)input_file_kind_probe(input_name, element);
    return 0;
}

// ---- The model's tables -------------------------------------------------------------------------

namespace {

// The class-282 entity of one table, filed in the list; the store status.
std::int32_t table_convert(const model_table& table, std::int32_t list_index,
                           neutral_entity** made) {
    convert::converter_making making(0, NEUTRAL_TABLE, made);
    if (making.failed()) return making.status();
    const auto name = making.append<const char*>(nattr_text, 1);
    const auto rows = making.append<neutral_table_item>(nattr_table_items, table.count);
    if (making.status() != NEUTRAL_OK) return making.status();
    making.add_status(neutral_text_copy(table.name, name[0], MODEL_TABLE_NAME_LENGTH));
    for (std::int32_t k = 0; k < table.count; ++k) {
        const model_table_row& row = table.rows[k];
        *rows[k] = {nullptr, row.value_a, row.value, row.value_b};
        making.add_status(neutral_text_copy(row.name, &rows[k]->name, MODEL_TABLE_ROW_NAME_LENGTH));
    }
    return making.file(list_index);
}

}  // namespace

std::int32_t model_tables_convert(std::int32_t list_index, neutral_entity** out) {
    *out = nullptr;
    convert::converter_making making(0, NEUTRAL_TABLE_SET, out);
    if (making.failed()) return making.status();
    const auto members = making.append<neutral_entity*>(nattr_members, MODEL_TABLES);
    std::int32_t tables = 0;
    if (making.status() == NEUTRAL_OK) {
        model_table table;
        for (std::int32_t t = 1; t <= MODEL_TABLES; ++t) {
            if (model_table_get(t, &table) != 0) {
                tables = TABLES_UNREAD;
                break;
            }
            making.add_status(table_convert(table, list_index, members[t - 1]));
        }
    }
    const std::int32_t status = making.file(list_index);
    if (status != NEUTRAL_OK) {
        (void)neutral_entity_unlink(making.entity());
        *out = nullptr;
    }
    return status | tables;
}

// ---- Kernel faces cut before the walk ----------------------------------------------------------

std::int32_t face_option_get() {
    return conversion_option_b_get();
}
std::int32_t face_check_option_get() {
    return conversion_option_c_get();
}
std::int32_t facet_face_option_get() {
    return conversion_option_h_get();
}

namespace {

struct face_record {
    std::int32_t geometry;  // the face's surface
    std::int32_t face;      // the kernel face
    entity_tag entity;      // the model entity that stands for it
};

// Whether the options ask the face of an entity of the last classified body kind to be cut;
// filtered tells whether the entity passes the entity filter.
bool face_wanted(bool filtered) {
    const bool face_check = face_check_option_get() != 0;
    if (body_kind_is_a() != 0)
        return (facet_mode_active() && facet_face_option_get() != 0) ||
               (solid_mode_facets_get() != 0 && face_prepare_option_get() != 0) ||
               (face_option_get() != 0 && face_check && filtered);
    if (body_kind_is_b() != 0) return filtered && surface_split_flag_get() != 0 && face_check;
    return false;
}

// The record of a compound entity whose face is to be cut; false for any other entity and for a
// face the kernel cannot answer for.
bool face_found(entity_tag entity, face_record* record) {
    if (entity_subtype_code(&entity) != COMPOUND_CLASS_MEMBER) return false;
    if (model_entity_class(&entity) == CLASS_COMPOUND.value || is_proxy_handle(entity) != 0)
        return false;
    std::int32_t face = 0, geometry = 0, sense = 0, error = 0;
    entity_first_data_word_v(&entity, &face);
    kernel_geometry_of(&face, &geometry, &sense, &error);
    if (error != 0) return false;
    const solid_kernel::classification what = solid_kernel::classify(geometry, &error);
    if (error != 0 || what.kind == KERNEL_PLANE || what.kind == KERNEL_SURFACE_OTHER) return false;
    body_kind_classify(entity);
    if (!face_wanted(entity_filter(entity) != 0)) return false;
    *record = {geometry, face, entity};
    return true;
}

// The kernel's final processing of a face before it is cut; a face that cannot be made final
// goes on as it is, any other kernel failure is reported and the face goes on too.
void face_repair(std::int32_t face) {
    std::int32_t error = 0;
    kernel_entry_155(&face, &error);
    if (error != 0 && error != KERNEL_NOT_FINAL) (void)api_status_text(error);
}

}  // namespace

std::int32_t kernel_faces_preprocess() {
    std::vector<face_record> records;
    entity_tag entity = 0;
    for (model_entity_next(&entity, CLASS_COMPOUND.value); entity != 0;
         model_entity_next(&entity, CLASS_COMPOUND.value)) {
        face_record record{};
        if (face_found(entity, &record)) records.push_back(record);
    }
    if (records.empty()) return 0;
    checkpoint_open_global();
    std::int32_t query_word = 0;
    kernel_word_prepare(&query_word);
    const bool repair = kernel_repair_option_get() != 0;
    for (const face_record& record : records) {
        if (repair) face_repair(record.face);
        (void)face_prepare(record.geometry, record.face);
    }
    set_begin_1();
    session_entity_lists_recompute(0);
    session_model_refresh();
    (void)update_run_guarded(/*mode=*/0, /*display=*/1, /*finish=*/1, /*sets=*/0);
    checkpoint_close_global();
    return 0;
}

// ---- The model-level steps of the front end -----------------------------------------------------
std::int32_t model_level_step(std::int32_t list_index, neutral_entity** out) {
    return model_tables_convert(list_index, out);
}
// The two steps between the model name record and the face preparation: the converters keep no
// model-level records besides the tables (model_level_step) and the prepared faces
// (model_level_step_d), so they have nothing to write and answer success.
std::int32_t model_level_step_b() {
    return 0;
}
std::int32_t model_level_step_c() {
    return 0;
}
std::int32_t model_level_step_d() {
    return kernel_faces_preprocess();
}
