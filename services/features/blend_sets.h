// The pending edge sets of an edge blend: what the feature services gather from a blend
// feature's definition before its rebuild runs (model/rebuild/edge_blends.h walks them), the
// options they add for a set that names more than one edge list, and the notice that the blends
// are done, which empties the chain. The records live only while a rebuild runs; they are never
// stored.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// One vertex of a set with its radius. The six words are what the kernel's variable blend takes:
// the vertex, its point (0 until asked for), then the record's own words, which the kernel does
// not read.
constexpr std::int32_t BLEND_VERTEX_WORDS = 6;
constexpr std::int32_t BLEND_VERTEX_ENTITY = 0;
constexpr std::int32_t BLEND_VERTEX_POINT = 1;
struct blend_vertex_record {
    std::int32_t words[BLEND_VERTEX_WORDS];
    persistent_object* radius;  // the radius parameter (a parameter value), null when none
    std::int32_t kind;          // above 2: the blend runs on smoothly past the vertex
    blend_vertex_record* next;  // the next vertex along the set, null after the last
};

// One set of edges blended together. Kind 1 names a tag list of edges blended by one radius;
// any other kind names one edge whose vertex records may give each end a radius of its own.
constexpr std::int32_t BLEND_SET_EDGE_LIST = 1;
constexpr std::int32_t BLEND_SET_ONE_EDGE = 2;
struct blend_set_record {
    std::int32_t kind;
    kernel_tag edge;                // the edge, or the tag list of a kind-1 set
    blend_vertex_record* vertices;  // the first vertex record, null when none
    persistent_object* value;       // a value record of the set's own radius, null when none
    double tolerance;               // the set's own working tolerance (model units), 0 none
    blend_vertex_record* ends[2];   // the records of the two end vertices, null when missing
    blend_set_record* next;         // the next pending set, null after the last
};

// The first pending set, null when there is none.
blend_set_record* pending_blend_sets();
// A new set appended to the chain; the chain owns it (and its vertex records).
blend_set_record* blend_set_add(std::int32_t kind, kernel_tag edge);
// A new vertex record appended along the set (the first becomes the set's first end, the latest
// its second end).
blend_vertex_record* blend_vertex_add(blend_set_record* set, kernel_tag vertex,
                                      persistent_object* radius);
// Every pending set dropped.
void blend_sets_clear();

// The options that a set of another kind than 1 adds to its constant blend: when neither end
// runs on smoothly past its vertex, the blend's ends are capped (option 16005). Appends pairs
// to codes and values (room for 16 in all) and counts them in *count; makes no kernel list.
void blend_set_options_add(const blend_set_record* set, std::int32_t* count, std::int32_t* codes,
                           std::int32_t* values);

// The notice that a blend feature's sets are blended: the pending sets are done with and
// dropped. The status is 0; the rebuild answers it as its own.
void feature_blends_done(persistent_object* node, std::int32_t* status);
