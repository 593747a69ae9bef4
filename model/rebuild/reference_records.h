// Reference records: the definition records of the nodes whose operation the kernel-side feature
// services do (record kinds 110 to 200). A record names the kernel-side entities its operation
// works on (entity lists with companion values, single entity references and the owner links of
// the entities), its parameters and mode words, and a container reference. Here: the layout per
// kind, the fill routine and the unpack routine of each kind, the entities a record references,
// their attachment to the node, and the search for the nodes whose records reference an entity.
#pragma once

#include <cstdint>
#include <vector>

#include "model/nodes/fixed_texts.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The type name of the nodes whose definitions are reference records.
inline constexpr fixed_text type_name_reference{"RF", 2};

// Words of a reference record (32-bit each). Words 2 to 5 own value blocks of integers (an
// element count and elements from 0); word 0 is the object-list cell of the owner links.
constexpr std::int32_t REFERENCE_OWNERS = 0;
constexpr std::int32_t REFERENCE_LIST_A = 2;         // entity list
constexpr std::int32_t REFERENCE_LIST_A_VALUES = 3;  // its companion values
constexpr std::int32_t REFERENCE_LIST_B = 4;         // a second entity list
constexpr std::int32_t REFERENCE_LIST_B_VALUES = 5;
constexpr std::int32_t REFERENCE_CONTAINER = 17;  // the container reference (a value item)
constexpr std::int32_t REFERENCE_RECORD_OP = 18;  // the record's kind, 110 to 200
constexpr std::int32_t REFERENCE_ENTITY = 19;     // optional entity reference, 0 none
constexpr std::int32_t REFERENCE_ENTITY_VALUE = 20;
constexpr std::int32_t REFERENCE_SECOND_ENTITY = 21;  // kind 150
constexpr std::int32_t REFERENCE_SECOND_VALUE = 22;
constexpr std::int32_t REFERENCE_MODE = 23;
constexpr std::int32_t REFERENCE_SUB_MODE = 24;
constexpr std::int32_t REFERENCE_THIRD_ENTITY = 28;  // kind 150
constexpr std::int32_t REFERENCE_THIRD_VALUE = 31;
constexpr std::int32_t REFERENCE_RECORD_WORDS = 32;
class_id reference_record_class();

// The record kinds.
constexpr std::int32_t REFERENCE_OP_110 = 110;
constexpr std::int32_t REFERENCE_OP_130 = 130;
constexpr std::int32_t REFERENCE_OP_140 = 140;
constexpr std::int32_t REFERENCE_OP_150 = 150;
constexpr std::int32_t REFERENCE_OP_160 = 160;
constexpr std::int32_t REFERENCE_OP_170 = 170;
constexpr std::int32_t REFERENCE_OP_180 = 180;
constexpr std::int32_t REFERENCE_OP_190 = 190;
constexpr std::int32_t REFERENCE_OP_200 = 200;

// What a record holds, as the fill routines take it and the unpack routines give it back. words
// holds the scalar words by their number (6 to 16 and 19 to 31; the others are not read);
// owners the owner links the unpack gives (the first, or for kind 160 with mode 2 all of them, in
// list order). The fills read entity from the given entity (kinds 170 to 200; kind 150's optional
// reference is words[21]), items from the given array of kind 160, and unit from the paged
// scratch unit of kind 130 whose records 1 to count hold the pairs.
struct reference_record_contents {
    std::vector<std::int32_t> list_a, list_a_values;  // words 2 and 3
    std::vector<std::int32_t> list_b, list_b_values;  // words 4 and 5
    std::uint32_t words[REFERENCE_RECORD_WORDS] = {};
    std::vector<persistent_object*> owners;
    std::uint32_t entity = 0;
    std::vector<std::int32_t> items;
    std::int32_t unit = 0;
    std::int32_t count = 0;
};

// ---- Fill routines: the kind in word 18, the kind's words (barrier first), the container
// reference in word 17. Those of kinds 170, 190 and 200 answer a status: the container
// reference's, or ENTITY_WITHOUT_LINKS.
void reference_record_fill_110(persistent_object* record, const reference_record_contents* in);
void reference_record_fill_130(persistent_object* record, const reference_record_contents* in);
void reference_record_fill_150(persistent_object* record, const reference_record_contents* in);
void reference_record_fill_160(persistent_object* record, const reference_record_contents* in);
[[nodiscard]] message_code reference_record_fill_170(persistent_object* record,
                                                     const reference_record_contents* in);
void reference_record_fill_180(persistent_object* record, const reference_record_contents* in);
[[nodiscard]] message_code reference_record_fill_190(persistent_object* record,
                                                     const reference_record_contents* in);
[[nodiscard]] message_code reference_record_fill_200(persistent_object* record,
                                                     const reference_record_contents* in);
// The number of word-2 elements of a kind-160 record of mode p and sub-mode q.
std::int32_t reference_160_element_count(std::int32_t p, std::int32_t q);

// ---- Unpack routines: the words the kind's operation reads, into out (arrays sized from their
// element counts).
void reference_record_unpack_110(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_130(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_140(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_150(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_160(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_170(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_180(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_190(const persistent_object* record, reference_record_contents* out);
void reference_record_unpack_200(const persistent_object* record, reference_record_contents* out);

// The link's target of the index: index 0 the target relating to its first-end identity, another
// that element of the link's target list (0 when the list is shorter).
void link_target_by_index(const std::int32_t* index, persistent_object* const* link,
                          std::int32_t* target);

// ---- The entities a record references, in the kind's order (110: word 2 then word 4; 130 and
// 160: word 2, then word 19 when set; 150: words 2 and 4, then 19, 28 and 21 (21 only while word
// 24 is not 1) when set; 170: word 4's element; other kinds none).
void reference_record_entities_count(const persistent_object* record, std::int32_t* count);
void reference_record_entities_get(const persistent_object* record, std::int32_t* count,
                                   std::uint32_t* array);
// The same for a node's record into a new array (mem_free; null when the count is 0).
void reference_record_entities(const persistent_object* node, std::int32_t* count,
                               std::uint32_t** array);
// Attaches (detaches) every entity the node's record references to (from) the node in the
// attachment table, when it is not (is) attached.
void reference_record_attach(persistent_object* const* node);
void reference_record_detach(persistent_object* const* node);
// The node joins the node list (word 11) of every owner link of its record's word-0 list.
void reference_record_links_join(persistent_object* const* node, std::int32_t* status);
// The nodes of the type name whose records reference the entity, each once, in attachment order;
// mode 1 keeps only the records whose kind uses the entity as an operand (see the routine). A new
// array (mem_free) of count nodes; null when none.
persistent_object** reference_nodes_find(std::uint32_t entity, std::int32_t mode,
                                         std::int32_t* count);
