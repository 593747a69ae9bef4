// The face codes of a solid result: side faces coded from the profile and path identifiers, the
// start and end caps coded 1 and 2 (or as stored by an earlier run), and the code arrays the
// definition keeps so that a regeneration gives the same faces the same codes.
#include <algorithm>
#include <vector>

#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

// Links the faces of a result body to its node with codes and keeps those codes in arrays on the
// definition. The numbering runs in a fixed order: side faces as sections of equal length, then
// the caps, then the plain links for a body whose count of faces does not add up. On a
// regeneration the stored cap codes are read before the arrays are cleared, so the caps get them
// back. The array names stand in the order of the SOLID_CODES_ values that index them.
constexpr const char* face_numbers_attribute_names[] = {
    SOLID_FACE_CODES_ATTRIBUTE, SOLID_START_CODES_ATTRIBUTE, SOLID_END_CODES_ATTRIBUTE};

// The key belongs to the definition's own class, so it is looked up for each definition; which
// indexes the name table directly and must be one of the SOLID_CODES_ values.
attr_key face_numbers_key(const persistent_object* definition, std::int32_t which) {
    return attr_key_by_name(definition->class_id,
                            face_numbers_attribute_names[static_cast<std::size_t>(which)]);
}

// The copy is made with mem_alloc and belongs to the caller. No values give a null pointer, so a
// reader goes by the count first.
std::int32_t* face_numbers_array_copy(const std::vector<std::int32_t>& values) {
    if (values.empty()) return nullptr;
    auto* array = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(values.size() * sizeof(std::int32_t))));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// Links the face with the code unless it is dead or linked already.
void face_numbers_link(const solid_op_state* state, kernel_tag face, std::int32_t code) {
    face_link_cursor cursor{state->node, code, 0};
    face_link_next(0, face, &cursor);
}

// The first element of the stored codes, when there is one.
bool face_numbers_first(const std::vector<std::int32_t>& codes, std::int32_t* first) {
    // With no codes *first keeps its value, which lets a caller set its default beforehand, such
    // as 1 for the start cap and 2 for the end cap.
    if (codes.empty()) return false;
    *first = codes.front();
    return true;
}

}  // namespace

// A null definition, a missing key and an array of no elements all give an empty vector, so a
// caller cannot tell them apart.
std::vector<std::int32_t> solid_codes_get(const persistent_object* definition, std::int32_t which) {
    const attr_key key =
        definition == nullptr ? ATTR_KEY_NONE : face_numbers_key(definition, which);
    if (key == ATTR_KEY_NONE) return {};
    std::vector<std::int32_t> codes(static_cast<std::size_t>(attr_array_count(definition, key)));
    if (!codes.empty())
        attr_array_get(definition, key, 0, static_cast<std::int32_t>(codes.size()), codes.data());
    return codes;
}

void solid_codes_set(persistent_object* definition, std::int32_t which,
                     const std::vector<std::int32_t>& codes) {
    const attr_key key =
        definition == nullptr ? ATTR_KEY_NONE : face_numbers_key(definition, which);
    if (key == ATTR_KEY_NONE) return;
    const auto count = static_cast<std::int32_t>(codes.size());
    // The size is set before the values, so a shorter array leaves no old codes behind: storing
    // {7} over three codes leaves one element, and storing {} clears the array.
    attr_array_set_size(definition, key, count);
    if (count > 0) attr_array_set(definition, key, 0, count, codes.data());
}

// The two counts are independent, and both arrays pass to the caller, each null when its count is
// 0.
void cap_codes_read(const persistent_object* definition, std::int32_t* start_count,
                    std::int32_t** start_codes, std::int32_t* end_count, std::int32_t** end_codes) {
    const std::vector<std::int32_t> start = solid_codes_get(definition, SOLID_CODES_START);
    const std::vector<std::int32_t> end = solid_codes_get(definition, SOLID_CODES_END);
    *start_count = static_cast<std::int32_t>(start.size());
    *start_codes = face_numbers_array_copy(start);
    *end_count = static_cast<std::int32_t>(end.size());
    *end_codes = face_numbers_array_copy(end);
}

void profile_handles_store(persistent_object* definition, std::int32_t count,
                           const std::int32_t* handles) {
    persistent_object* record = object_ref(definition, SOLID_SECOND_BODY);
    if (record == nullptr) return;
    persistent_object* block = value_block_create(int_block_class, std::max(count, 0));
    for (std::int32_t k = 0; k < count; ++k)
        value_block_elements(block)[k] = static_cast<std::uint32_t>(handles[k]);
    persistent_object* old = object_ref(record, BODY_RECORD_PRINCIPAL);
    // The new block takes its place in the record before the old one is deleted, so the record
    // does not refer to a deleted object in between.
    object_ref_set(record, BODY_RECORD_PRINCIPAL, block);
    if (old != nullptr) object_delete(old);
}

void cap_codes_store(solid_op_state* state, std::int32_t start_list, std::int32_t end_list) {
    // Both lists are needed: when either is 0 the other is neither read nor deleted and stays with
    // the caller.
    if (start_list == 0 || end_list == 0) return;
    persistent_object* definition = object_ref(state->node, NODE_DEFINITION);
    const struct {
        std::int32_t list;
        std::int32_t which;
    } caps[] = {{start_list, SOLID_CODES_START}, {end_list, SOLID_CODES_END}};
    for (const auto& cap : caps) {
        for (const kernel_tag face : solid_op_list_words(cap.list)) {
            if (!solid_op_tag_live(face)) continue;
            std::int32_t record[3] = {};
            node_link_first_get(face, record);
            // Only the first live face of a cap counts. A face without a link stores 0 here, while
            // a cap without a live face leaves the earlier codes standing.
            solid_codes_set(definition, cap.which, {record[1]});
            break;
        }
        // The delete takes the address of a tag, hence the copy; both lists are gone afterwards
        // and the caller's tags for them are no longer usable.
        std::int32_t list = cap.list;
        solid_op_tag_delete(&list);
    }
}

// The face list holds the side faces section by section, with 0 where a face is missing. A body
// without faces is the one failure reported through status.
void faces_number(solid_op_state* state, const std::int32_t* lists, std::int32_t face_list,
                  std::int32_t piece_count, const std::int32_t* pieces, message_code* status) {
    *status = 0;
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    const std::vector<kernel_tag> body_faces =
        kernel_entity_items_b(state->result_body, &count, &array) == 0
            ? kernel_tags_taken(count, array)
            : std::vector<kernel_tag>{};
    if (body_faces.empty()) {
        session_failed_body = state->result_body;
        *status = SOLID_OP_BODY_WITHOUT_FACES;
        return;
    }
    std::vector<std::int32_t> side = solid_op_list_words(face_list);
    // A body of a single face with no listed sides is numbered as its own side face.
    if (side.empty() && body_faces.size() == 1) side = body_faces;
    const auto live = static_cast<std::int32_t>(
        std::count_if(side.begin(), side.end(), [](std::int32_t face) { return face != 0; }));
    const auto side_count = static_cast<std::int32_t>(side.size());
    const std::int32_t sections = std::max(state->second_count, 1);
    // Without a first count the length of a section comes from the list: 8 faces in 2 sections
    // give 4 each. With 7 the division gives 3, 3 * 2 is not 7, and the numbering ends below with
    // no face linked and status 0.
    const std::int32_t per_section =
        state->first_count != 0 ? state->first_count : side_count / sections;
    const std::uint32_t path_flags =
        state->first_count == 0 ? state->second_flags : state->first_flags;
    if (per_section * sections != side_count) return;

    const FaceCodeSources sources(state, lists);
    const face_code_inputs& inputs = sources.inputs;
    persistent_object* definition = object_ref(state->node, NODE_DEFINITION);
    const bool regenerating = state->regenerating == 1;

    std::vector<std::int32_t> codes(side.size(), 0);
    for (std::int32_t s = 0; s < sections; ++s)
        for (std::int32_t i = 0; i < per_section; ++i) {
            const auto at = static_cast<std::size_t>(s * per_section + i);
            // A missing face keeps its 0 in the codes, so the later faces hold their positions:
            // with 4 faces per section, face 2 of section 1 is at 6 whether or not face 5 exists.
            if (side[at] == 0) continue;
            codes[at] = face_code_compute(inputs, i, s);
            // A computed code of 0 is stored as 0, but the face itself is linked with the plain
            // code.
            face_numbers_link(state, side[at],
                              codes[at] != 0 ? codes[at] : SOLID_OP_PLAIN_FACE_CODE);
        }
    solid_codes_set(definition, SOLID_CODES_FACES, codes);
    if (regenerating && state->sheet != nullptr && state->sheet->ready != 0)
        profile_handles_store(definition, inputs.profile_count, inputs.profile);

    // The caps: the stored codes of a regeneration stay with the same caps.
    const std::vector<std::int32_t> kept_start =
        regenerating ? solid_codes_get(definition, SOLID_CODES_START) : std::vector<std::int32_t>{};
    const std::vector<std::int32_t> kept_end =
        regenerating ? solid_codes_get(definition, SOLID_CODES_END) : std::vector<std::int32_t>{};
    solid_codes_set(definition, SOLID_CODES_START, {});
    solid_codes_set(definition, SOLID_CODES_END, {});
    const auto body_count = static_cast<std::int32_t>(body_faces.size());
    // When the live side faces already make up the whole body there is no face left to be a cap,
    // whatever the caller passed.
    if (pieces == nullptr || live == body_count) piece_count = 0;
    std::int32_t n = 0;
    if (piece_count > 1) {
        if ((path_flags & SOLID_LIST_PIECE_CAPS) == 0)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "a solid result of %d pieces without piece caps", piece_count);
        std::vector<std::int32_t> piece_codes(static_cast<std::size_t>(piece_count));
        for (std::int32_t k = 0; k < piece_count; ++k) {
            piece_codes[static_cast<std::size_t>(k)] = k + 1;
            face_numbers_link(state, pieces[k], k + 1);
        }
        solid_codes_set(definition, SOLID_CODES_START, piece_codes);
        solid_codes_set(definition, SOLID_CODES_END, std::vector<std::int32_t>(piece_codes.size()));
        n = piece_count;
    } else if (piece_count == 1) {
        const kernel_tag piece = pieces[0];
        kernel_tag start_cap = 0;
        // A second cap is looked for only when the body has more than the sides and the piece:
        // with 4 sides and 6 faces, 5 < 6 and the first face that is neither becomes the start
        // cap.
        if (live + 1 < body_count)
            for (const kernel_tag face : body_faces)
                if (face != piece && std::find(side.begin(), side.end(), face) == side.end()) {
                    start_cap = face;
                    break;
                }
        std::int32_t start_code = 1, end_code = 2;
        if (start_cap != 0) {
            (void)face_numbers_first(kept_start, &start_code);
            (void)face_numbers_first(kept_end, &end_code);
            solid_codes_set(definition, SOLID_CODES_START, {start_code});
            face_numbers_link(state, start_cap, start_code);
            solid_codes_set(definition, SOLID_CODES_END, {end_code});
            face_numbers_link(state, piece, end_code);
            n = 1;
        } else {
            std::int32_t code = 1;
            if (!face_numbers_first(kept_start, &code)) (void)face_numbers_first(kept_end, &code);
            // A stored code can be 0, when the cap had no link as its code was stored; the link
            // then falls back to 1.
            if (code == 0) code = 1;
            solid_codes_set(definition, SOLID_CODES_START, {code});
            face_numbers_link(state, piece, code);
        }
    }
    // With 4 sides, one piece and a start cap, 4 + 1 + 1 matches a body of 6. In a body of 7 a
    // face is left over, and the plain links, which pass over linked faces, must come after the
    // codes above.
    if (live + piece_count + n != body_count) faces_link_plain(state);
}
