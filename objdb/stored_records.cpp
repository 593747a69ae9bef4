// The conversion of an older model's stored records (stored_records.h): the stream is read section
// by section, each record is checked against what its kind needs before any of it is used, the
// objects are made at once and every reference to another record is kept as a deferred reference
// until the whole stream is read; the node part then converts the queued definitions and resolves
// the references.
#include "objdb/stored_records.h"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/nodes/relation_texts.h"
#include "entitydb/resolve.h"
#include "objdb/checkpoints.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/stored_records_inner.h"
#include "runtime/fileunit.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace stored_inner {

// One instance serves the whole program, built on first use. The model part and the node part run
// as separate calls and hand over through it, so two conversions cannot be interleaved.
StoredState& stored_state() {
    static StoredState state;
    return state;
}

// Raises the error and does not return, so callers use a value straight after their check. The id
// is normally a record id, but some callers pass the offending count or part kind there instead,
// and the message still words it as a record.
[[noreturn]] void misfit(const char* what, std::int32_t id) {
    report_error_code(__FILE__, __LINE__, OBJECT_DATA_MISFIT,
                      "stored record %d: %s does not fit the stored-record format", id, what);
}

}  // namespace stored_inner

using namespace stored_inner;

namespace {

// Starts one above the last short-integer version, so the stream is read with four-byte integers
// unless stored_records_version_set says otherwise.
constinit std::int32_t stored_version_word = STORED_SHORT_INTEGERS_LAST_VERSION + 1;

// The least record length of each kind (bytes; 0 for kinds that read nothing), and the kinds.
enum StoredStoredRecordKind : std::int32_t {
    STORED_RECORD_TEXT = 1,
    STORED_RECORD_CELL = 2,
    STORED_RECORD_LIST_HEAD = 3,
    STORED_RECORD_EXPRESSION = 4,
    // Read from the stream like the others and then dropped, so such a record may have any length.
    STORED_RECORD_IGNORED = 5,
    STORED_RECORD_USER_LINK = 6,
    STORED_RECORD_REFUSED_A = 7,
    STORED_RECORD_NODE = 8,
    STORED_RECORD_ONE_ENDED = 9,
    STORED_RECORD_TWO_ENDED = 10,
    STORED_RECORD_REFUSED_B = 11,
    STORED_RECORD_RELATION = 12,
    STORED_RECORD_LIST_ITEM = 13,
    STORED_RECORD_PARAMETER = 14,
    STORED_RECORD_MATRIX = 15,
    // Sizes the length table and bounds the kind check in stored_records_read. A new kind needs
    // this raised, a table entry and a case in stored_record_dispatch.
    STORED_RECORD_KIND_LAST = 15,
};
// Indexed by kind. Each length must cover the highest word its converter reads: kind 10 reads
// words 0 to 6, which is 7 * 4 = 28 bytes, and kind 12 reads up to word 40, which is 41 * 4 = 164
// bytes.
constexpr std::int32_t STORED_RECORD_BYTES[STORED_RECORD_KIND_LAST + 1] = {
    0,   1,  8,
    8,   40, 0,
    8,   0,  STORED_NODE_RECORD_BYTES,
    24,  28, 0,
    164, 48, STORED_PARAMETER_RECORD_BYTES,
    128};
// The name at the start of a list-owning item ends before its first reference word.
constexpr std::int32_t STORED_LIST_ITEM_NAME_BYTES = 32;
// The last word but one of the least relation record; word 40 after it holds the users list.
constexpr std::int32_t STORED_RELATION_ROLE_WORD = 39;
constexpr std::int32_t STORED_RELATION_KIND_LAST = 4;
constexpr std::int32_t STORED_RELATION_VALUES = 16;

// ---- The stream
// ----------------------------------------------------------------------------------
class StoredStream {
public:
    explicit StoredStream(std::int32_t unit) : unit_(unit) {}

    void bytes(void* out, std::int32_t count) {
        // Records of length zero come through here with an empty vector, whose data pointer may be
        // null, so the unit is left alone.
        if (count == 0) return;
        // The file routine takes its arguments by address, so it gets a copy of the unit number
        // and cannot change the member.
        std::int32_t unit = unit_, status = 0;
        (void)file_unit_read_bytes(&unit, &count, out, &status);
        if (status < 0)
            report_error_code(__FILE__, __LINE__, OBJECT_READ_FAILED,
                              "the stored records of unit %d could not be read (status %d)", unit_,
                              status);
    }
    // An integer of the stream's width.
    std::int32_t integer() {
        // Ids, kinds, lengths, counts and the closing -1 follow the stream's width. Global values
        // do not: they are read with word() and take four bytes in either version.
        if (stored_version_word > STORED_SHORT_INTEGERS_LAST_VERSION) return word();
        std::int16_t value = 0;
        bytes(&value, 2);
        // The widening keeps the sign, so a two-byte FFFF comes back as -1 and still ends a list
        // of records.
        return value;
    }
    std::int32_t word() {
        std::int32_t value = 0;
        bytes(&value, 4);
        return value;
    }
    // The bytes between the read point and the end of the file.
    std::int64_t remaining() const {
        // The mask admits units of the stream kind alone; a unit of another kind ends in the error
        // below.
        const file_unit* record = file_unit_record(unit_, 1u << FILE_KIND_STREAM);
        if (record == nullptr)
            report_error_code(__FILE__, __LINE__, OBJECT_READ_FAILED, "unit %d is no open stream",
                              unit_);
        std::int32_t unit = unit_, position = 0, status = 0;
        file_unit_tell(&unit, &position, &status);
        if (status < 0)
            report_error_code(__FILE__, __LINE__, OBJECT_READ_FAILED,
                              "the position of unit %d is unknown (status %d)", unit_, status);
        // Subtracts in 64 bits. Callers compare lengths and counts against this before they
        // allocate or read.
        return static_cast<std::int64_t>(record->size) - position;
    }

private:
    std::int32_t unit_;
};

// A record's data with its words, each checked to lie inside it.
struct StoredRecord {
    std::int32_t id;
    std::int32_t kind;
    // Holds the bytes exactly as stored. The vector dies at the end of each pass of the reading
    // loop, so whatever is needed later has to be copied out.
    std::vector<std::uint8_t> data;

    std::int32_t word(std::int32_t at) const {
        // Compares the end of the word with the size: in a 40-byte record word 9 ends at 40 and
        // passes, while word 10 would end at 44 and is refused.
        if (at < 0 || (at + 1) * 4 > static_cast<std::int32_t>(data.size()))
            misfit("a word past the end of the record", id);
        std::int32_t value = 0;
        std::memcpy(&value, data.data() + at * 4, 4);
        return value;
    }
    // No bounds check here, unlike word(). Users depend on stored_record_check having enforced the
    // least length of the kind.
    const std::int32_t* words() const { return reinterpret_cast<const std::int32_t*>(data.data()); }
};

std::int32_t stored_part_index() {
    // Picks the table set for texts, list cells and list heads. Each part has its own, so an id
    // may occur in both parts for these kinds, whereas objects, expressions, matrices and user
    // links share one table across the parts.
    return stored_state().node_part ? 1 : 0;
}

// Kinds 8, 9, 10, 12, 13 and 14 share this table, so an id used by a link cannot be used again by
// a node. emplace leaves the first entry in place and reports the clash. The table keeps object
// ids and not pointers, and these are looked up again when needed.
void stored_enter_object(std::int32_t id, persistent_object* object) {
    if (!stored_state().objects.emplace(id, object_id(object)).second)
        misfit("a second record of one id", id);
}

// ---- Record kinds
// ---------------------------------------------------------------------------------- Kind 4: an
// expression node, its operand record and its references.
void stored_expression_convert(const StoredRecord& record) {
    // Word 0 is the operator code, word 1 the user list, the low byte of word 2 the known state,
    // the low byte of word 3 the value type and word 4 the value. Operands start at word 6, and
    // their meaning depends on the code.
    StoredState& state = stored_state();
    const std::int32_t code = record.word(0);
    // Checked before the node is created, and it must stay so: the code is narrowed to one byte
    // below, where 256 would turn into 0.
    if (code < 0 || code > EXPR_LAST) misfit("an operator code", record.id);
    persistent_object* node = expression_node_create();
    // Expressions have a table of their own because they outlive the conversion:
    // stored_expression_lookup answers from it afterwards.
    if (!state.expressions.emplace(record.id, object_id(node)).second)
        misfit("a second expression of one id", record.id);
    // The mark is resolved as the last kind of reference in stored_records_convert, whether or not
    // an earlier step failed.
    stored_defer(node, 0, STORED_EXPRESSION_MARK, record.id, -1, 0);
    expression_operator_set(node, static_cast<std::uint8_t>(code));
    const auto value_type = static_cast<std::uint8_t>(record.word(3) & 0xff);
    // The same four bytes are a float or an integer depending on the type. They are copied as bits
    // and then widened, since converting the integer's value would give a different number.
    if (value_type == EXPR_REAL) {
        float real = 0.0F;
        std::memcpy(&real, record.words() + 4, 4);
        expression_real_store(node, static_cast<double>(real));
    } else {
        expression_integer_store(node, record.word(4));
    }
    expression_known_set(node, static_cast<std::uint8_t>(record.word(2) & 0xff));
    stored_defer(node, 0, STORED_USER_LIST, record.word(1), -1, 0);
    // A leaf without a value source has no operand record.
    if (code == EXPR_LEAF && record.word(6) == 0) return;
    // A call gets an operand object of a different class from all other operators.
    const bool call = code == EXPR_CALL;
    persistent_object* operands =
        object_create(call ? expression_call_operands_class() : expression_operands_class());
    object_ref_set(node, EXPRESSION_OPERANDS, operands);
    // References are set on the operand object, not on the expression node, so a deferred one must
    // name the operand object as its owner.
    const auto operand = [&](std::int32_t word, std::int32_t slot, std::int32_t kind) {
        stored_value_set(operands, slot, record.word(word), kind);
    };
    switch (code) {
        case EXPR_LEAF:
            operand(6, OPERAND_FIRST, STORED_PLAIN);
            break;
        case EXPR_NAMED:
            operand(6, OPERAND_FIRST, STORED_EXPRESSION);
            operand(7, expression_name_key(), STORED_NODE_TEXT);
            operand(8, expression_second_text_key(), STORED_NODE_TEXT);
            operand(9, expression_relation_text_key(), STORED_NODE_TEXT);
            break;
        case EXPR_EVALUATED:
            operand(6, OPERAND_FIRST, STORED_EXPRESSION);
            operand(7, expression_relation_text_key(), STORED_NODE_TEXT);
            break;
        case EXPR_CALL:
            // The order is crossed for calls: word 6 goes to the second operand as a plain value
            // and word 7, the argument list, to the first.
            operand(6, OPERAND_SECOND, STORED_PLAIN);
            operand(7, OPERAND_FIRST, STORED_ARGUMENT_LIST);
            break;
        case EXPR_CONDITIONAL:
            operand(6, OPERAND_FIRST, STORED_EXPRESSION);
            operand(7, OPERAND_SECOND, STORED_EXPRESSION);
            operand(8, OPERAND_THIRD, STORED_EXPRESSION);
            break;
        case EXPR_NAMED_LIST:
            operand(6, expression_name_key(), STORED_NODE_TEXT);
            operand(7, OPERAND_SECOND, STORED_ARGUMENT_LIST);
            break;
        case EXPR_NEGATE:
        case EXPR_NOT:
        case EXPR_COPY:
            operand(6, OPERAND_FIRST, STORED_EXPRESSION);
            break;
        // Reached by each code up to EXPR_LAST without a case of its own, so a new operator with
        // one operand needs a case above or its word 7 will be taken as a second expression.
        default:  // the two-operand operators
            operand(6, OPERAND_FIRST, STORED_EXPRESSION);
            operand(7, OPERAND_SECOND, STORED_EXPRESSION);
            break;
    }
}

// Kind 8: a model node of the target model, its words and its queued definition.
void stored_node_convert(const StoredRecord& record) {
    // Fills the words that need no definition at once and queues the whole record for
    // stored_definitions_convert. The identity tag comes from word 2 when that is not zero and
    // from word 1 otherwise.
    StoredState& state = stored_state();
    persistent_object* node = nullptr;
    // Nodes are made directly in the target model, while the other item kinds use
    // model_item_create and so depend on the current model that StoredCurrentModelScope sets.
    node_create_in_model(object_at(state.target), &node);
    // Entered before any word is set, so a duplicate id is refused before references are deferred
    // for the new node.
    stored_enter_object(record.id, node);
    const auto set = [&](std::int32_t word, std::int32_t slot, std::int32_t kind) {
        stored_value_set(node, slot, record.word(word), kind);
    };
    set(0, MODEL_NODE_RESULT, STORED_KERNEL_TAG);
    set(record.word(2) != 0 ? 2 : 1, MODEL_NODE_IDENTITY_TAG, STORED_KERNEL_TAG);
    stored_defer(node, 0, STORED_NODE_MARK, record.id, -1, 0);
    set(4, MODEL_NODE_ENTITY, STORED_HANDLE);
    set(5, STORED_SLOT_NODE_NAME, STORED_MODEL_TEXT);
    set(6, NODE_ORDER_KEY, STORED_PLAIN);
    set(7, MODEL_NODE_SIDE_MODE, STORED_PLAIN);
    set(8, MODEL_NODE_FLAGS, STORED_PLAIN);
    set(9, MODEL_NODE_STORED_VALUE, STORED_PLAIN);
    set(10, MODEL_NODE_CHILDREN, STORED_OBJECT_LIST);
    set(11, MODEL_NODE_TWO_ENDED, STORED_OBJECT_LIST);
    set(12, MODEL_NODE_INSTANCES, STORED_OBJECT_LIST);
    set(13, MODEL_NODE_PARENTS, STORED_OBJECT_LIST);
    set(14, MODEL_NODE_OBJECT_WORD_A, STORED_OBJECT);
    set(15, MODEL_NODE_OBJECT_WORD_B, STORED_OBJECT);
    set(73, MODEL_NODE_RELATIONS, STORED_OBJECT_LIST);
    set(74, MODEL_NODE_REFERRERS, STORED_OBJECT_LIST);
    set(75, MODEL_NODE_REFERENCE, STORED_OBJECT);
    set(77, MODEL_NODE_PARTNER, STORED_OBJECT);
    // The words are copied because the record is gone once the loop moves on, while the queue is
    // worked off after the whole stream is read. Dividing by 4 drops an incomplete last word: 10
    // bytes give 2 words.
    state.definitions.push_back(
        {STORED_DEFINITION_NODE, object_id(node),
         std::vector<std::int32_t>(record.words(), record.words() + record.data.size() / 4)});
}

// Kinds 9 and 10: the link objects.
void stored_link_convert(const StoredRecord& record) {
    // Both kinds keep the first end in word 0, the mirror in word 4 and the reference in word 5.
    // Words 1 to 3 differ: for one end they are its slot and two lists, for two ends they are the
    // second node and the two slots.
    const bool two = record.kind == STORED_RECORD_TWO_ENDED;
    persistent_object* link =
        model_item_create(two ? link_two_ended_class() : link_one_ended_class());
    stored_enter_object(record.id, link);
    const auto set = [&](std::int32_t word, std::int32_t slot, std::int32_t kind) {
        stored_value_set(link, slot, record.word(word), kind);
    };
    set(4, two ? LINK_TWO_MIRROR : LINK_ONE_MIRROR, STORED_HANDLE);
    set(5, two ? LINK_TWO_REFERENCE : LINK_ONE_REFERENCE, STORED_KERNEL_TAG);
    set(0, LINK_END_NODE, STORED_OBJECT);
    if (!two) {
        set(1, LINK_ONE_SLOT, STORED_PLAIN);
        // The slot number is stored as a plain value first and also deferred, together with the id
        // of the end node it belongs to. These entries are resolved late, and not at all when an
        // earlier step failed.
        stored_defer(link, LINK_ONE_SLOT, STORED_SLOT_HANDLE, record.word(1), -1, record.word(0));
        set(2, LINK_ONE_REFERRERS, STORED_OBJECT_LIST);
        set(3, LINK_ONE_SLOT_USERS, STORED_OBJECT_LIST);
        return;
    }
    set(1, LINK_END_NODE_B, STORED_OBJECT);
    set(2, LINK_TWO_SLOT_A, STORED_PLAIN);
    set(3, LINK_TWO_SLOT_B, STORED_PLAIN);
    // Both entries name LINK_TWO_SLOT_A and are told apart by the index, 0 for the first end and 1
    // for the second. Each carries the id of its own end node, from word 0 or word 1.
    stored_defer(link, LINK_TWO_SLOT_A, STORED_SLOT_HANDLE, record.word(2), 0, record.word(0));
    stored_defer(link, LINK_TWO_SLOT_A, STORED_SLOT_HANDLE, record.word(3), 1, record.word(1));
    set(6, LINK_TWO_REFERRERS, STORED_OBJECT_LIST);
}

// Kind 12: a relation record with its placement and, for kinds 2 to 4, its shape.
void stored_relation_convert(const StoredRecord& record) {
    // The kind is checked first because it later selects the shape class and the number of shape
    // values.
    const std::int32_t kind = record.word(STORED_RELATION_ROLE_WORD);
    if (kind < 0 || kind > STORED_RELATION_KIND_LAST) misfit("a relation kind", record.id);
    persistent_object* relation = model_item_create(relation_record_class());
    stored_enter_object(record.id, relation);
    double matrix[STORED_RELATION_VALUES];
    // Words 0 to 15 are single-precision floats, widened one by one. A matrix record of kind 15
    // holds doubles instead, so the two layouts cannot share a copy.
    for (std::int32_t k = 0; k < STORED_RELATION_VALUES; ++k) {
        float value = 0.0F;
        std::memcpy(&value, record.words() + k, 4);
        matrix[k] = static_cast<double>(value);
    }
    object_ref_set(relation, RELATION_RECORD_PLACEMENT, placement_object_create(matrix));
    object_word_set(relation, RELATION_RECORD_ROLE, static_cast<std::uint32_t>(kind));
    // Kinds 0 and 1 have no shape, and their RELATION_RECORD_REFERENCE is not set here.
    if (kind >= 2) {
        persistent_object* shape = object_create(stored_shape_class(kind));
        const std::int32_t values = stored_shape_values(kind);
        // The shape's floats start at word 32 of the record and become doubles, which take two
        // words each in the object: the value with k = 3 is read from word 35 and goes to word 6
        // of the shape.
        for (std::int32_t k = 0; k < values; ++k) {
            float value = 0.0F;
            std::memcpy(&value, record.words() + 32 + k, 4);
            object_double_set(shape, 2 * k, static_cast<double>(value));
        }
        object_ref_set(relation, RELATION_RECORD_REFERENCE, shape);
    }
    stored_value_set(relation, RELATION_RECORD_USERS, record.word(40), STORED_OBJECT_LIST);
}

// Kind 13: an item that owns lists, named by the text at the start of its record.
void stored_list_item_convert(const StoredRecord& record) {
    persistent_object* item = model_item_create(stored_list_item_class());
    stored_enter_object(record.id, item);
    // Reading the name as a C string relies on stored_record_check having found a zero byte within
    // the first 32 bytes.
    attr_string_set(item, stored_list_item_name_key(),
                    reinterpret_cast<const char*>(record.data.data()));
    // The references start at word 8, just after the name (32 / 4 = 8), and fill four consecutive
    // words of the item from this one on.
    const std::int32_t first = stored_list_item_first_word();
    stored_value_set(item, first, record.word(8), STORED_OBJECT);
    stored_value_set(item, first + 1, record.word(9), STORED_OBJECT_LIST);
    stored_value_set(item, first + 2, record.word(10), STORED_OBJECT_LIST);
    stored_value_set(item, first + 3, record.word(11), STORED_OBJECT);
}

// Kind 14: a parameter node and its queued definition.
void stored_parameter_convert(const StoredRecord& record) {
    StoredState& state = stored_state();
    persistent_object* node = model_item_create(stored_parameter_node_class());
    stored_enter_object(record.id, node);
    stored_value_set(node, stored_parameter_name_key(), record.word(0), STORED_MODEL_TEXT);
    // Record words 1 to 4 go to the first four words from here, and words 8 and 9 to the two after
    // them. Words 5 to 7 are not stored here but travel with the queued copy.
    const std::int32_t first = stored_parameter_first_word();
    for (std::int32_t k = 0; k < 4; ++k)
        stored_value_set(node, first + k, record.word(1 + k), STORED_PLAIN);
    stored_value_set(node, first + 4, record.word(8), STORED_OBJECT_LIST);
    stored_value_set(node, first + 5, record.word(9), STORED_OBJECT);
    state.definitions.push_back(
        {STORED_DEFINITION_ITEM, object_id(node),
         std::vector<std::int32_t>(record.words(), record.words() + record.data.size() / 4)});
}

// Must run before stored_record_dispatch, whose converters read words and strings on the strength
// of it. A longer record than the least length is accepted.
void stored_record_check(const StoredRecord& record) {
    const std::int32_t kind = record.kind;
    const auto size = static_cast<std::int32_t>(record.data.size());
    if (size < STORED_RECORD_BYTES[kind]) misfit("a record shorter than its kind", record.id);
    const auto has_nul = [&](std::int32_t within) {
        return std::memchr(record.data.data(), 0, static_cast<std::size_t>(within)) != nullptr;
    };
    // Both kinds are later read as C strings, so the zero byte has to lie inside the data. The
    // search over 32 name bytes cannot run past the record, as a list item has at least 48.
    if (kind == STORED_RECORD_TEXT && !has_nul(size)) misfit("a text without its end", record.id);
    if (kind == STORED_RECORD_LIST_ITEM && !has_nul(STORED_LIST_ITEM_NAME_BYTES))
        misfit("a name without its end", record.id);
}

// Plain data goes into tables to be looked up once the references are resolved; the other kinds
// are turned into objects at once. Records may refer to ids that come later in the stream, which
// is why no lookup is made here.
void stored_record_dispatch(const StoredRecord& record) {
    StoredState& state = stored_state();
    StoredPartTables& tables = state.parts[stored_part_index()];
    switch (record.kind) {
        case STORED_RECORD_TEXT:
            if (!tables.texts.emplace(record.id, reinterpret_cast<const char*>(record.data.data()))
                     .second)
                misfit("a second text of one id", record.id);
            return;
        case STORED_RECORD_CELL:
            if (!tables.cells.emplace(record.id, std::make_pair(record.word(0), record.word(1)))
                     .second)
                misfit("a second list cell of one id", record.id);
            return;
        case STORED_RECORD_LIST_HEAD:
            // Only word 1 of a list head is kept, although the record is at least two words long.
            if (!tables.heads.emplace(record.id, record.word(1)).second)
                misfit("a second list of one id", record.id);
            return;
        case STORED_RECORD_EXPRESSION:
            stored_expression_convert(record);
            return;
        case STORED_RECORD_IGNORED:
            return;
        case STORED_RECORD_USER_LINK:
            // Goes into the state shared by both parts, unlike the texts, cells and heads above.
            if (!state.user_links.emplace(record.id, std::make_pair(record.word(0), record.word(1)))
                     .second)
                misfit("a second user link of one id", record.id);
            return;
        case STORED_RECORD_NODE:
            stored_node_convert(record);
            return;
        case STORED_RECORD_ONE_ENDED:
        case STORED_RECORD_TWO_ENDED:
            stored_link_convert(record);
            return;
        case STORED_RECORD_RELATION:
            stored_relation_convert(record);
            return;
        case STORED_RECORD_LIST_ITEM:
            stored_list_item_convert(record);
            return;
        case STORED_RECORD_PARAMETER:
            stored_parameter_convert(record);
            return;
        case STORED_RECORD_MATRIX: {
            std::array<double, 16> matrix{};
            // The 128 bytes required of this kind are exactly 16 doubles, so the copy fills the
            // array.
            std::memcpy(matrix.data(), record.data.data(), sizeof matrix);
            if (!state.matrices.emplace(record.id, matrix).second)
                misfit("a second matrix of one id", record.id);
            return;
        }
        // Kinds 7 and 11 have no case and would end here, but stored_records_read has already
        // refused them with a clearer message.
        default:
            misfit("a record kind", record.id);
    }
}

// ---- Sections
// --------------------------------------------------------------------------------------- The
// global values of the parts: slot and deferred kind; the model part's go to words of the model
// record, the node part's argument list to its named expressions.
struct StoredGlobalSlot {
    std::int32_t slot;
    std::int32_t kind;
    // The word of the target model record that receives the value.
    std::int32_t word;
};
// The slots index the values read from the stream without a check, so each must stay below
// STORED_MODEL_GLOBALS.
constexpr StoredGlobalSlot STORED_MODEL_GLOBAL_SLOTS[] = {
    {2, STORED_PLAIN, MODEL_RECORD_NEXT_KEY},
    {7, STORED_TAG_LIST, MODEL_RECORD_REPLACED_TAGS},
    {31, STORED_HANDLE_LIST, MODEL_RECORD_HANDLES_D},
    {32, STORED_OBJECT_LIST, MODEL_RECORD_OBJECTS_C},
    {33, STORED_OBJECT_LIST, MODEL_RECORD_OBJECTS_E},
};
constexpr StoredGlobalSlot STORED_NODE_GLOBAL_SLOTS[] = {
    {1, STORED_ARGUMENT_LIST, MODEL_RECORD_NAMED_EXPRESSIONS_CELL},
};

void stored_globals_read(StoredStream& stream) {
    StoredState& state = stored_state();
    const std::int32_t count = stream.integer();
    // The count must match exactly. In the node part it depends on the version: up to
    // STORED_NODE_GLOBALS_OLD_VERSION there is one value fewer.
    const std::int32_t wanted = !state.node_part ? STORED_MODEL_GLOBALS
                                : stored_version_word > STORED_NODE_GLOBALS_OLD_VERSION
                                    ? STORED_NODE_GLOBALS
                                    : STORED_NODE_GLOBALS - 1;
    if (count != wanted) misfit("a count of global values", count);
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    // All values are read, even those no table entry uses, so that the stream stands at the next
    // section tag afterwards.
    for (std::int32_t& value : values) value = stream.word();
    persistent_object* target = object_at(state.target);
    if (!state.node_part) {
        for (const StoredGlobalSlot& global : STORED_MODEL_GLOBAL_SLOTS)
            stored_value_set(target, global.word, values[static_cast<std::size_t>(global.slot)],
                             global.kind);
        // Slot 30 names a second list of kernel tags that no model of this release keeps.
        return;
    }
    for (const StoredGlobalSlot& global : STORED_NODE_GLOBAL_SLOTS)
        stored_value_set(target, global.word, values[static_cast<std::size_t>(global.slot)],
                         global.kind);
}

void stored_records_read(StoredStream& stream) {
    for (;;) {
        StoredRecord record;
        record.id = stream.integer();
        // The closing -1 stands alone; no kind or length follows it, so the test has to come
        // before those reads.
        if (record.id == -1) return;
        record.kind = stream.integer();
        const std::int32_t length = stream.integer();
        // Has to come before stored_record_check, which uses the kind as an index into the table
        // of least lengths.
        if (record.kind < 1 || record.kind > STORED_RECORD_KIND_LAST)
            misfit("a record kind", record.id);
        if (record.kind == STORED_RECORD_REFUSED_A || record.kind == STORED_RECORD_REFUSED_B)
            misfit("a record of a kind no longer read", record.id);
        // Tested before the resize, so a wrong length cannot ask for more memory than the file has
        // bytes left.
        if (length < 0 || length > stream.remaining())
            misfit("a record length beyond the stream", record.id);
        record.data.resize(static_cast<std::size_t>(length));
        stream.bytes(record.data.data(), length);
        stored_record_check(record);
        stored_record_dispatch(record);
    }
}

void stored_stream_read(StoredStream& stream, std::int32_t body) {
    StoredState& state = stored_state();
    // Sections start with a one-byte tag and may come in any order; only 'E' ends the part. Each
    // case must consume its section completely, or the next byte of data would be taken for a tag.
    for (;;) {
        char tag = 0;
        stream.bytes(&tag, 1);
        switch (tag) {
            case 'T': {
                const std::int32_t count = stream.integer();
                if (count < 0 || count > stream.remaining())
                    misfit("a count of kernel ids beyond the stream", count);
                // The index is built in the model part alone. It stays in the state until the
                // cleanup, so the node part still has it.
                if (!state.node_part) stored_kernel_index_build(body, count);
                break;
            }
            case 'U':
                (void)stream.integer();
                break;
            case 'G':
                stored_globals_read(stream);
                break;
            case 'F':
                // Skips a list of integers up to its closing -1 without keeping any.
                while (stream.integer() != -1) {
                }
                break;
            case 'X':
                stored_records_read(stream);
                break;
            case 'E':
                return;
            default:
                break;
        }
    }
}

// ---- The finishing steps of the node part
// --------------------------------------------------------------- Runs the step under a guard; an
// unwind with one of the tolerated codes discards the pending model and answers true, any other is
// raised again.
template <typename Step>
bool stored_step_tolerating(Step&& step, std::initializer_list<message_code> tolerated) {
    // guard_jump answers true when the step ran to its end, so false here means that nothing went
    // wrong.
    if (guard_jump(step)) return false;
    const message_code code = last_error_code();
    for (const message_code each : tolerated)
        if (each == code) {
            // The error is settled here, so the caller goes on with the remaining steps and learns
            // of the failure only through the answer.
            error_mark_handled();
            stored_model_discard(0, object_at(stored_state().pending_model));
            return true;
        }
    error_reraise();
}

// Releases the conversion's mark (keeping what it made) or rolls back to it.
void stored_mark_finish(bool keep) {
    StoredState& state = stored_state();
    if (state.mark == 0) return;
    const std::int32_t mark = state.mark;
    // Cleared before the checkpoint calls, so that a cleanup following an unwind from them does
    // not use the same mark a second time.
    state.mark = 0;
    // Dropping the work takes both calls: first the rollback, then the release of the mark itself.
    if (!keep) (void)checkpoint_rollback(mark, nullptr);
    (void)checkpoint_release(mark, nullptr);
}

// Makes the target the current model for the items the records make, and puts the previous one
// back on every path.
class StoredCurrentModelScope {
public:
    explicit StoredCurrentModelScope(persistent_object* model)
        : previous_(session_current_model_get()) {
        session_current_model_set(model);
    }
    ~StoredCurrentModelScope() { session_current_model_set(previous_); }
    // A copy would put the previous model back a second time when it is destroyed.
    StoredCurrentModelScope(const StoredCurrentModelScope&) = delete;
    StoredCurrentModelScope& operator=(const StoredCurrentModelScope&) = delete;

private:
    persistent_object* previous_;
};

void stored_convert_guarded(std::int32_t body, std::int32_t unit, std::int32_t part_kind,
                            std::uint32_t model_handle) {
    persistent_object* target = model_record_of_handle(model_handle);
    if (target == nullptr)
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS, "handle %u names no model record",
                          model_handle);
    // An error must not leave a half-converted model: the cleanup rolls back to the open mark
    // before the error is raised again. A direct call of stored_records_convert lacks this, and
    // its leftovers stay until the next model part or an explicit cleanup.
    if (guard_jump([&] { stored_records_convert(body, unit, part_kind, target); })) return;
    stored_conversion_cleanup();
    error_reraise();
}

}  // namespace

// ---- Public routines
// ----------------------------------------------------------------------------------
void stored_records_version_set(std::int32_t version) {
    stored_version_word = version;
}
std::int32_t stored_records_version() {
    return stored_version_word;
}

void stored_model_convert(std::int32_t body, std::int32_t unit, std::uint32_t model_handle) {
    stored_convert_guarded(body, unit, STORED_PART_MODEL, model_handle);
}
void stored_node_convert(std::int32_t body, std::int32_t unit, std::uint32_t model_handle) {
    stored_convert_guarded(body, unit, STORED_PART_NODES, model_handle);
}

// The model part must come first, since it builds the kernel index and notes the pending model for
// the node part. Each part stops reading at its 'E', so the second goes on in the same unit from
// there.
void stored_records_convert_old(std::int32_t kernel_data, std::int32_t unit,
                                std::uint32_t model_record) {
    stored_model_convert(kernel_data, unit, model_record);
    stored_node_convert(kernel_data, unit, model_record);
}

void stored_records_convert(std::int32_t body, std::int32_t unit, std::int32_t part_kind,
                            persistent_object* target) {
    StoredState& state = stored_state();
    if (part_kind != STORED_PART_MODEL && part_kind != STORED_PART_NODES)
        misfit("a part kind", part_kind);
    if (part_kind == STORED_PART_MODEL) {
        // Rolls back an earlier conversion that was never finished. This also sets the mark to
        // zero, so the new model part takes a fresh checkpoint below.
        stored_conversion_cleanup();
        // The cleanup leaves the expressions of a finished conversion alone, so they are dropped
        // here; otherwise their ids would clash with those of the new stream.
        state.expressions.clear();
    }
    // The node part normally finds the model part's mark still open and goes on under it, so a
    // failure there takes back the work of both parts.
    if (state.mark == 0) {
        std::int32_t status = 0;
        state.mark = checkpoint_create(1, nullptr, &status);
        if (state.mark == 0)
            report_error(__FILE__, __LINE__, "no checkpoint for the stored records (%d)", status);
    }
    state.node_part = part_kind == STORED_PART_NODES;
    state.target = object_id(target);
    state.report = {};
    {
        // The block ends the scope as soon as the stream is read, so the previous model is current
        // again before the model part returns or an empty model is discarded.
        StoredCurrentModelScope current(target);
        StoredStream stream(unit);
        stored_stream_read(stream, body);
    }
    if (!state.node_part) {
        // Ends the model part with the mark open and the tables filled, because the node part
        // needs both.
        state.pending_model = object_id(target);
        return;
    }
    // With no items in the target there is nothing to resolve: the pending model is discarded, the
    // report says so and the conversion ends without an error.
    if (object_word(target, MODEL_RECORD_ITEMS) == 0) {
        stored_model_discard(1, object_at(state.pending_model));
        state.report.discarded = true;
        // The mark has to be finished before the cleanup, which takes an open mark for an
        // unfinished conversion and rolls it back.
        stored_mark_finish(true);
        stored_conversion_cleanup();
        return;
    }
    StoredCurrentModelScope current(target);
    // Definitions are converted before any reference is resolved. A misfit is tolerated here but
    // not in the handle step, where it would go on to the caller.
    bool failed = stored_step_tolerating([] { stored_definitions_convert(); },
                                         {OBJECT_DATA_MISFIT, ENTITY_RECORD_EMPTY});
    // Skipped after a failure. If the definitions stop with OBJECT_DATA_MISFIT, failed is true,
    // the handles and slot handles are passed over, and the remaining references and the
    // expression marks are still worked off with the flag set.
    if (!failed)
        failed = stored_step_tolerating([] { stored_refs_resolve_kind(STORED_HANDLE, false); },
                                        {ENTITY_RECORD_EMPTY});
    state.report.discarded = failed;
    stored_refs_resolve_rest(failed);
    // Comes after the other references and needs the whole model, so it is left out when the model
    // was discarded.
    if (!failed) stored_refs_resolve_kind(STORED_SLOT_HANDLE, false);
    stored_refs_resolve_kind(STORED_EXPRESSION_MARK, failed);
    // The kernel attributes of the body's entities name converted objects by their stored ids;
    // they name them by handle from now on.
    if (!failed && body != 0)
        kernel_attr_handles_remap_with(target, body, stored_object_handle_of_id, nullptr);
    // The mark is released without a rollback even after a tolerated failure, since the discard
    // has already dealt with the model and the expressions are to be kept.
    stored_mark_finish(true);
    stored_conversion_cleanup();
}

// Called back for each stored id during the renaming. An id that was never entered, or whose
// object is gone, gives handle 0.
std::uint32_t stored_object_handle_of_id(std::uint32_t stored_id, persistent_object*, void*) {
    const auto& objects = stored_state().objects;
    const auto found = objects.find(static_cast<std::int32_t>(stored_id));
    persistent_object* object = found == objects.end() ? nullptr : object_at_checked(found->second);
    return object == nullptr ? 0 : object_to_handle(object);
}

// Safe to repeat: with no open mark it just empties the tables. The expression table survives a
// finished conversion, and the report is left alone in every case.
void stored_conversion_cleanup() {
    StoredState& state = stored_state();
    // A conversion that did not finish takes back everything it made, its expressions too.
    if (state.mark != 0) {
        stored_mark_finish(false);
        // The rollback has taken back the expression nodes, so the ids in the table would name
        // nothing.
        state.expressions.clear();
    }
    state.parts[0] = {};
    state.parts[1] = {};
    state.objects.clear();
    state.matrices.clear();
    state.user_links.clear();
    state.kernel_index.clear();
    state.refs.clear();
    state.definitions.clear();
    state.pending_model = 0;
    state.node_part = false;
}

// Works after the conversion until stored_expression_table_free or the next model part empties the
// table. An unknown id writes 0 and raises no error.
void stored_expression_lookup(const std::int32_t* stored_id, std::uint32_t* handle_out) {
    const auto& table = stored_state().expressions;
    const auto found = table.find(*stored_id);
    persistent_object* node = found == table.end() ? nullptr : object_at_checked(found->second);
    *handle_out = node == nullptr ? 0 : object_to_handle(node);
}

void stored_expression_table_free() {
    stored_state().expressions.clear();
}

// Can be asked after the conversion, since the cleanup does not touch the report. Each part clears
// it at its start, so it speaks of the latest part only.
stored_conversion_report stored_conversion_last_report() {
    return stored_state().report;
}

void stored_kernel_index_enter(std::int32_t stored_id, std::int32_t tag) {
    // Overwrites an earlier tag for the same id, unlike the record tables, which refuse a second
    // entry.
    stored_state().kernel_index[stored_id] = tag;
}
