// The entity filter: the four sets of one model and the decision for one entity. The model's
// classes, layers, groups and names come from the model-data services
// (services/model_data/model_data.h), the class and subtype codes, owners and ranges of an entity
// from entity data access (access/access.h), the layer text, type selection and group test from
// the converters (export/convert/conversion.h).
#include "export/convert/filter.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/neutral/message_format.h"
#include "export/neutral/neutral.h"
#include "export/params/catalogue.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "export/params/xutil.h"
#include "services/model_data/model_data.h"

namespace {

// The largest subtype of each class: the compound entity has subtypes 0 .. 9, the two annotation
// blocks 1 .. 40 and 1 .. 20 (as their statistics), the conic, segment and piecewise curves and
// the class-53 records a few; every other class has subtype 0 only.
constexpr std::array<std::int32_t, FILTER_CLASSES> MAX_SUBTYPE = [] {
    // Value-initialised to zero first, so a class not named here keeps 0 as its largest subtype.
    // Raising a number shifts the offset of each later class and enlarges the type set, since both
    // are derived from this table.
    std::array<std::int32_t, FILTER_CLASSES> table{};
    table[6] = 4;
    table[7] = 4;
    table[8] = 3;
    table[25] = 40;
    table[26] = 20;
    table[53] = 2;
    table[70] = 9;
    return table;
}();

// offset(0) = 0, offset(c) = offset(c - 1) + max_subtype(c - 1) + 1.
constexpr std::array<std::int32_t, FILTER_CLASSES> TYPE_OFFSETS = [] {
    // Each class takes a run of max_subtype + 1 bits. Classes 0 to 5 take one bit each, so class 6
    // starts at 6, class 7 at 6 + 4 + 1 = 11, class 8 at 16 and class 9 at 20. Further on, class
    // 25 starts at 36, class 26 at 77 and class 70 at 143.
    std::array<std::int32_t, FILTER_CLASSES> offsets{};
    for (std::int32_t c = 1; c < FILTER_CLASSES; ++c)
        offsets[c] = offsets[c - 1] + MAX_SUBTYPE[c - 1] + 1;
    return offsets;
}();
// One past the last bit of class 255: 337 + 0 + 1 = 338.
constexpr std::int32_t TYPE_BITS =
    TYPE_OFFSETS[FILTER_CLASSES - 1] + MAX_SUBTYPE[FILTER_CLASSES - 1] + 1;

// The choice names of the four type-selection parameters (data/params.txt).
struct NamedPair {
    const char* name;
    std::int32_t first;   // entity class
    std::int32_t second;  // subtype, -1 for all
};
// The entry with the null name ends the scan in named_pair_lookup, so new choices belong before
// it. Only "face" and "solid" pick a single subtype, both of class 70.
constexpr NamedPair NAMED_PAIRS[] = {
    {"point", 2, -1},   {"line", 3, -1},     {"arc", 5, -1},        {"conic", 6, -1},
    {"spline", 9, -1},  {"polyline", 8, -1}, {"face", 70, 2},       {"solid", 70, 0},
    {"mesh", 46, -1},   {"text", 25, -1},    {"dimension", 26, -1}, {"note", 27, -1},
    {"symbol", 28, -1}, {"group", 60, -1},   {"view", 61, -1},      {"block", 10, -1},
    {"frame", 55, -1},  {nullptr, 0, 0},
};

constexpr const char* TYPE_PARAMETERS[4] = {PARAM_TYPES_CURVES, PARAM_TYPES_SURFACES,
                                            PARAM_TYPES_ANNOTATION, PARAM_TYPES_OTHER};

// A list of entities in model order with a sorted index for finding an entity's position.
struct EntityList {
    // Appending does not touch the index below, so list_position sees new entries only after
    // list_index has run again.
    entity_tag* entities = nullptr;  // by position, std::malloc
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    entity_tag* sorted = nullptr;   // pairs (entity, position), sorted by entity
    std::int32_t sorted_count = 0;  // pairs in sorted
};

// Each list and its bit set share one numbering: bit p of group_set belongs to groups.entities[p],
// and bit p of name_set to names.entities[p]. A list must therefore be rebuilt together with its
// set.
struct FilterState {
    // Bit n stands for layer n; entity_filter asks it only for layers 1 to LAYER_LIMIT.
    bitset* layer_set = nullptr;
    // Numbered by type_index. Bit 0 doubles as the answer for pairs that have no bit of their own.
    bitset* type_set = nullptr;
    EntityList groups;            // the model's groups (kind code 60), in enumeration order
    bitset* group_set = nullptr;  // one bit per group position
    EntityList names;             // identifiers of the model's names, in enumeration order
    bitset* name_set = nullptr;   // one bit per name position
};
// One state for the whole program, so the filter serves one model at a time.
constinit FilterState filter_state;

// Resetting the struct after the frees leaves null pointers, so clearing a list again is harmless.
void list_clear(EntityList* list) {
    std::free(list->entities);
    std::free(list->sorted);
    *list = {};
}

void entity_list_append(EntityList* list, entity_tag entity) {
    // Capacity starts at 64 and doubles (128, 256, ...), so a long enumeration causes few
    // reallocations.
    if (list->count == list->capacity) {
        const std::int32_t capacity = list->capacity == 0 ? 64 : list->capacity * 2;
        auto* grown = static_cast<entity_tag*>(
            std::realloc(list->entities, sizeof(entity_tag) * static_cast<std::size_t>(capacity)));
        if (grown == nullptr) exporter_abort("no memory for the entity filter's lists");
        list->entities = grown;
        list->capacity = capacity;
    }
    list->entities[list->count++] = entity;
}

// Compares rather than subtracts, because a difference of two tags might not fit an int. It reads
// one element, so list_index can use it for either half of a pair.
int pair_compare(const void* a, const void* b) {
    const entity_tag left = *static_cast<const entity_tag*>(a);
    const entity_tag right = *static_cast<const entity_tag*>(b);
    return left < right ? -1 : left > right ? 1 : 0;
}

// Builds the sorted index; an entity listed twice keeps its first position.
void list_index(EntityList* list) {
    std::free(list->sorted);
    list->sorted = nullptr;
    list->sorted_count = 0;
    if (list->count == 0) return;
    list->sorted = static_cast<entity_tag*>(
        std::malloc(sizeof(entity_tag) * 2 * static_cast<std::size_t>(list->count)));
    if (list->sorted == nullptr) exporter_abort("no memory for the entity filter's lists");
    // Pairs lie flat in one array: the entity at 2p, its position at 2p + 1. The list 40, 12, 40
    // becomes (40,0) (12,1) (40,2).
    for (std::int32_t p = 0; p < list->count; ++p) {
        list->sorted[2 * p] = list->entities[p];
        list->sorted[2 * p + 1] = p;
    }
    // qsort is not stable, so the position serves as second key. The pairs above end up as (12,1)
    // (40,0) (40,2), and a search for 40 meets position 0 first.
    std::qsort(list->sorted, static_cast<std::size_t>(list->count), 2 * sizeof(entity_tag),
               [](const void* a, const void* b) {
                   const int by_entity = pair_compare(a, b);
                   if (by_entity != 0) return by_entity;
                   return pair_compare(static_cast<const entity_tag*>(a) + 1,
                                       static_cast<const entity_tag*>(b) + 1);
               });
    list->sorted_count = list->count;
}

// The entity's position, or -1 when it is not in the list.
std::int32_t list_position(const EntityList& list, entity_tag entity) {
    // No index exists for an empty list or before list_index has run; both count as not found.
    if (list.sorted == nullptr) return -1;
    std::int32_t low = 0;
    std::int32_t high = list.sorted_count;
    while (low < high) {  // the first pair whose entity is not below
        // Halving the distance keeps the sum from overflowing. With (12,1) (40,0) (40,2) and
        // entity 40, low and high go 0,3 then 0,1 then 1,1, and the pair at 1 gives position 0.
        const std::int32_t middle = low + (high - low) / 2;
        if (list.sorted[2 * middle] < entity)
            low = middle + 1;
        else
            high = middle;
    }
    return low < list.sorted_count && list.sorted[2 * low] == entity ? list.sorted[2 * low + 1]
                                                                     : -1;
}

// Whether the key is among the elements of the selection-category parameter; 1 when the list is
// missing or empty.
std::int32_t category_found(const char* key) {
    // Preset to 1, so a query that leaves the value alone counts as found. The status of the query
    // is ignored.
    std::int32_t found = 1;
    const param_list_query query{PARAM_CATEGORIES, key, &found};
    (void)param_list_contains(&query);
    return found;
}

void set_bit(bitset* set, std::int32_t position, bool on) {
    if (on)
        bitset_set(set, position);
    else
        bitset_clear(set, position);
}

std::int32_t text_length(const char* text) {
    return static_cast<std::int32_t>(std::strlen(text));
}

}  // namespace

const std::int32_t* max_subtype_table() {
    return MAX_SUBTYPE.data();
}

// ======== Types =================================================================================
std::int32_t type_index(std::int32_t class_code, std::int32_t subtype) {
    // The class must be checked before it indexes the two tables below.
    if (class_code < 0 || class_code >= FILTER_CLASSES) return 0;
    if (class_code == CLASS_VIEW.value) subtype = 0;
    // Without this check a large subtype would land on the bits of a following class: (6, 9) would
    // give 6 + 9 = 15, which is the bit of (7, 4).
    if (subtype < 0 || subtype > MAX_SUBTYPE[class_code]) return 0;
    // For example (70, 2) gives 143 + 2 = 145. Class 0 with subtype 0 also gives 0 and so cannot
    // be told from a pair without a bit.
    return TYPE_OFFSETS[class_code] + subtype;
}

std::int32_t type_offsets_build() {
    return TYPE_BITS;
}

std::int32_t type_set_add(std::int32_t class_code, std::int32_t subtype) {
    const std::int32_t index = type_index(class_code, subtype);
    // Index 0 is skipped here and in type_set_remove. type_set_test looks at bit 0 for each pair
    // without a bit of its own, so changing it for one pair would change the answer for all of
    // them.
    if (index > 0 && filter_state.type_set != nullptr) bitset_set(filter_state.type_set, index);
    return 1;
}

std::int32_t type_set_remove(std::int32_t class_code, std::int32_t subtype) {
    const std::int32_t index = type_index(class_code, subtype);
    if (index > 0 && filter_state.type_set != nullptr) bitset_clear(filter_state.type_set, index);
    return 1;
}

std::int32_t type_set_test(std::int32_t class_code, std::int32_t subtype) {
    return bitset_test(filter_state.type_set, type_index(class_code, subtype));
}

std::int32_t named_pair_lookup(const char* name, std::int32_t* first, std::int32_t* second) {
    *first = 0;
    *second = 0;
    // The match is case-sensitive, and a null name skips the loop, leaving both results 0. No
    // named entry has class 0, so *first tells a miss from a hit: "face" gives 70 and 2, "arc"
    // gives 5 and -1.
    for (const NamedPair* pair = NAMED_PAIRS; name != nullptr && pair->name != nullptr; ++pair)
        if (std::strcmp(pair->name, name) == 0) {
            *first = pair->first;
            *second = pair->second;
            break;
        }
    return 0;
}

// ======== Names =================================================================================
std::int32_t model_entity_name_copy(entity_tag entity, const char** out) {
    *out = nullptr;
    char name[MODEL_NAME_LENGTH + 1];
    // The buffer is blank and terminated before the call, so whatever part of it stays unwritten
    // is trimmed like trailing blanks. A length left at 0 means no name.
    std::memset(name, ' ', MODEL_NAME_LENGTH);
    name[MODEL_NAME_LENGTH] = '\0';
    std::int32_t length = 0;
    model_entity_name_get(&entity, name, &length);
    while (length > 0 && name[length - 1] == ' ') --length;
    // An all-blank name is trimmed to length 0 and treated like a missing one; *out is already
    // null then.
    if (length <= 0) return 1;
    return neutral_text_copy(name, out, length);
}

// ======== Groups and names ======================================================================
void related_group_mark(entity_tag group, bool on) {
    // The lookup goes through the sorted index, so group_set_build must have finished before a
    // group can be marked.
    const std::int32_t position = list_position(filter_state.groups, group);
    if (position >= 0 && filter_state.group_set != nullptr)
        set_bit(filter_state.group_set, position, on);
}

void related_groups_mark(const char* name, bool on) {
    char sub_name[MODEL_ITEM_NAME_LENGTH + 1];
    std::int32_t cursor = 0;
    // Each sub-name is resolved to an identifier; those that name nothing in the model are passed
    // over, and so are those whose entity is not a listed group.
    while (sub_name_next(name, &cursor, sub_name) == 0) {
        entity_tag group = 0;
        if (named_item_id(sub_name, text_length(sub_name), &group) == 0)
            related_group_mark(group, on);
    }
    const std::int32_t length = text_length(name);
    const std::int32_t suffix = text_length(FILTER_GROUP_SUFFIX);
    // The suffix takes 4 characters, so names of up to 26 get a suffix group. A name of 27 would
    // need 31 and is left with its sub-names' groups only.
    if (length + suffix > FILTER_GROUP_NAME_MAX) return;
    char combined[FILTER_GROUP_NAME_MAX + 1];
    std::memcpy(combined, name, static_cast<std::size_t>(length));
    // The extra byte copies the terminating zero; with at most 30 characters the result fits the
    // 31-byte buffer.
    std::memcpy(combined + length, FILTER_GROUP_SUFFIX, static_cast<std::size_t>(suffix) + 1);
    entity_tag group = 0;
    if (named_item_id(combined, length + suffix, &group) == 0) related_group_mark(group, on);
}

// Walks the model's groups once, giving each a position and a bit. A group is taken when its name
// passes the converters' group test and the category list admits groups.
void group_set_build() {
    FilterState& s = filter_state;
    const std::int32_t found = category_found(FILTER_GROUPS_KEY);
    char** wanted = text_split(FILTER_NAME_SEPARATORS, filter_group_text());
    const std::int32_t wanted_count = text_list_count(wanted);
    // The old list and set are dropped first, so a rebuild starts again at position 0.
    list_clear(&s.groups);
    bitset_free(s.group_set);
    s.group_set = bitset_new(1);

    // The tag is both cursor and end mark: 0 starts the enumeration and 0 coming back ends it.
    entity_tag group = 0;
    for (model_entity_next(&group, MODEL_KIND_GROUP); group != 0;
         model_entity_next(&group, MODEL_KIND_GROUP)) {
        // Read before the append below, so the bit set here and the list entry carry the same
        // number.
        const std::int32_t position = s.groups.count;
        bitset_set(s.group_set, position);
        const char* name = nullptr;
        (void)model_entity_name_copy(group, &name);
        if (filter_group_name_test(name != nullptr ? name : "") == 0 || found == 0)
            bitset_clear(s.group_set, position);
        entity_list_append(&s.groups, group);
        // The loop does not stop at a match, so a name wanted twice has both entries emptied. An
        // unnamed group matches nothing.
        for (std::int32_t k = 0; name != nullptr && k < wanted_count; ++k)
            if (wanted[k][0] != '\0' && text_compare_nocase(wanted[k], name) == 0)
                wanted[k][0] = '\0';  // found: not reported below
    }
    // The index is needed by related_group_mark, which name_set_build calls next, and later by
    // group_set_test.
    list_index(&s.groups);
    for (std::int32_t k = 0; k < wanted_count; ++k)
        if (wanted[k][0] != '\0') exporter_message(MESSAGE_NO_SUCH_GROUP, 0, wanted[k]);
    if (wanted != nullptr) text_list_free(&wanted);
}

// Each named item gets a position and a bit like the groups, but a decision also reaches back into
// the group set through related_groups_mark.
void name_set_build() {
    FilterState& s = filter_state;
    const std::int32_t found = category_found(FILTER_NAMES_KEY);
    char* selection_text = param_get_string(param_root_table(), PARAM_NAME_SELECT);
    char** selection = text_split(FILTER_NAME_SEPARATORS, selection_text);
    std::free(selection_text);
    const std::int32_t selection_count = text_list_count(selection);
    // The bsearch below needs this order and must use the same comparison, which ignores case.
    if (selection_count > 1)
        std::qsort(selection, static_cast<std::size_t>(selection_count), sizeof(char*),
                   text_ref_compare_nocase);
    // The entries stay as they are, so that the search keeps its order; a flag says which one
    // took a name.
    bool* used = static_cast<bool*>(std::calloc(static_cast<std::size_t>(selection_count) + 1, 1));
    // The request is for one flag more than there are entries, so it is never zero bytes and null
    // can only mean that memory ran out.
    if (used == nullptr) exporter_abort("no memory for the entity filter's name selection");
    list_clear(&s.names);
    bitset_free(s.name_set);
    s.name_set = bitset_new(1);

    char name[MODEL_ENUM_NAME_LENGTH + 1];
    std::int32_t cursor = 0;
    while (name_enum_next(&cursor, name) == 0) {
        const std::int32_t position = s.names.count;
        // The status is ignored because the identifier is appended either way; leaving out a name
        // would shift the positions of the later ones against their bits.
        entity_tag id = 0;
        (void)named_item_id(name, text_length(name), &id);
        bitset_set(s.name_set, position);
        // This can switch on a group that group_set_build had turned off, so a kept name brings
        // its groups with it. When two names share a group, the one enumerated later decides.
        related_groups_mark(name, true);
        entity_list_append(&s.names, id);
        bool keep = found != 0;
        // An empty selection leaves the decision to the category list alone. Otherwise a name
        // needs both: the category and an entry of its own.
        if (selection_count > 0) {
            // The elements searched are pointers to text, so the key is passed as the address of
            // such a pointer and the comparison sees the same type on both sides.
            const char* key = name;
            auto* hit = static_cast<char**>(std::bsearch(&key, selection,
                                                         static_cast<std::size_t>(selection_count),
                                                         sizeof(char*), text_ref_compare_nocase));
            if (hit != nullptr)
                used[hit - selection] = true;
            else
                keep = false;
        }
        if (!keep) {
            bitset_clear(s.name_set, position);
            related_groups_mark(name, false);
        }
    }
    list_index(&s.names);
    for (std::int32_t k = 0; k < selection_count; ++k)
        if (!used[k]) exporter_message(MESSAGE_NO_SUCH_NAMED_ITEM, 0, selection[k]);
    std::free(used);
    if (selection != nullptr) text_list_free(&selection);
}

std::int32_t group_set_test(entity_tag entity) {
    std::int32_t position = list_position(filter_state.groups, entity);
    // An entity outside the list, such as an owner that is not a group, is answered by the bit
    // after the last group's.
    if (position < 0) position = filter_state.groups.count;
    return bitset_test(filter_state.group_set, position);
}

std::int32_t name_set_test(entity_tag entity) {
    const std::int32_t position = list_position(filter_state.names, entity);
    // Unlike group_set_test, an unknown entity passes at once without looking at the set.
    if (position < 0) return 1;
    return bitset_test(filter_state.name_set, position);
}

// ======== Set-up and release ====================================================================
std::int32_t filter_setup() {
    // Frees what an earlier set-up left, so calling this twice in a row leaks nothing.
    filter_release();
    FilterState& s = filter_state;
    bitset_range_max_set(LAYER_LIMIT);
    const char* layers = filter_layer_text();
    s.layer_set = bitset_from_text(layers != nullptr ? layers : LAYER_DEFAULT_TEXT);
    // A layer text that does not parse loses nothing: every layer is taken.
    if (s.layer_set == nullptr) s.layer_set = bitset_from_text(LAYER_DEFAULT_TEXT);

    s.type_set = bitset_new(type_offsets_build());
    if (s.type_set == nullptr || s.layer_set == nullptr)
        exporter_abort("no memory for the entity filter's sets");
    // All bits are on before the four type parameters are applied, so a type that none of them
    // changes passes, and bit 0 is on for pairs without a bit.
    bitset_fill(s.type_set);
    for (const char* parameter : TYPE_PARAMETERS)
        filter_type_select(parameter, MAX_SUBTYPE.data(), s.type_set);

    // Groups come first: name_set_build switches bits of the finished group set and finds them
    // through the group index.
    group_set_build();
    name_set_build();
    return 1;
}

std::int32_t filter_release() {
    FilterState& s = filter_state;
    bitset_free(s.layer_set);
    bitset_free(s.type_set);
    bitset_free(s.group_set);
    bitset_free(s.name_set);
    list_clear(&s.groups);
    list_clear(&s.names);
    // Drops the freed bit-set pointers, so a second release, or the one at the start of
    // filter_setup, finds only nulls.
    s = {};
    return 1;
}

// ======== The decision ==========================================================================
std::int32_t entity_filter(entity_tag entity) {
    if (entity == 0) return 0;
    const FilterState& s = filter_state;
    // Two classifications are in play. The model's class and subclass choose the type bit and the
    // group or name test; the class code from data access decides on layer, compound face and
    // owner.
    const std::int32_t model_class = model_entity_class(&entity);
    std::int32_t model_subclass = model_entity_subclass(&entity);
    const std::int32_t class_code = entity_class_code(&entity);
    const std::int32_t subtype = entity_subtype_code(&entity);
    const bool compound_face =
        class_code == CLASS_COMPOUND.value && subtype == COMPOUND_CLASS_MEMBER;
    // The face's own subtype is tested separately below, so the model class is tested with subtype
    // 0: a face with model pair (70, 5) is looked up as (70, 0).
    if (compound_face) model_subclass = 0;

    const bool displayed = property_kind_of_class(class_code) != 0;
    if (displayed) {
        const std::int32_t layer = model_entity_layer(&entity);
        if (layer >= 1 && layer <= LAYER_LIMIT && !bitset_test(s.layer_set, layer)) return 0;
    }
    // A compound face must pass twice, here as a face and further down under its model class.
    if (compound_face) {
        const std::int32_t face_index = type_index(CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
        if (face_index == 0) return 1;
        if (!bitset_test(s.type_set, face_index)) return 0;
    }
    const std::int32_t index = type_index(model_class, model_subclass);
    // A pair without a type bit passes here, before any group, name or owner test.
    if (index == 0) return 1;
    // Views and placed models are decided by their own sets alone; the type selection and the
    // owner do not matter for them.
    if (model_class == CLASS_VIEW.value) return group_set_test(entity);
    if (model_class == CLASS_PLACED_MODEL.value) return name_set_test(entity);
    if (!bitset_test(s.type_set, index)) return 0;
    // Only a displayed entity whose property is 1 is bound to its owner; all others are done at
    // this point.
    if (!displayed || entity_property_get_c(&entity) != 1) return 1;

    entity_tag owner = 0;
    entity_ref_attr_get(&entity, &owner);
    entity_tag tested = entity;
    // For a compound face the range test applies to the entity that derived_entity delivers. If
    // that call fails, the range test is skipped, but the owner's group still counts.
    const bool derived = !compound_face || derived_entity(&entity, &tested) == 0;
    // Without an owner no range can exist, so the range test is not asked.
    std::int32_t result = 1;
    if (derived && owner != 0 && entity_range_flag_get(&tested) != 0 &&
        range_exists_either_sense(tested, owner))
        result = 0;
    // An entity that survives the range test shares the fate of its owner's group.
    if (owner != 0 && result == 1) result = group_set_test(owner);
    return result;
}
