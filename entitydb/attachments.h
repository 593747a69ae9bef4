// Attachments: 32-bit tag words hung on an address without changing what the address names. The
// callers use entity handles both as addresses and as tag words, and the verification can check
// both as handles. The table is a hash table keyed by the address itself (masked, no hash
// computation): each address with attachments has one bucket in the chain (address AND mask),
// and the bucket holds its nodes, newest first. Table, buckets and nodes are objects of the
// store (the classes of objstore_setup.h), so every change passes the write barrier. The table
// starts with 4096 chains and grows fourfold when it holds eight addresses per chain.
//
// Errors are raised with the codes of facility 620000 (texts registered by the table's set-up).
// A routine that changes attachments before the table is made raises 620002; the queries then
// answer as for an address without attachments.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

constexpr std::uint32_t ATTACHMENT_INITIAL_BUCKETS = 4096;
constexpr std::uint32_t ATTACHMENT_ADDRESSES_PER_CHAIN = 8;  // growth when reached
constexpr std::uint32_t ATTACHMENT_GROWTH_FACTOR = 4;

// Words of the stored records (objstore_setup.h).
constexpr std::int32_t TABLE_WORD_BUCKET_COUNT = 1;  // word 0: the bucket array
constexpr std::int32_t TABLE_WORD_MASK = 2;
constexpr std::int32_t TABLE_WORD_COUNT = 3;  // buckets (addresses with attachments)
constexpr std::int32_t TABLE_WORD_GROW_COUNT = 4;
constexpr std::int32_t BUCKET_WORD_CHAIN_NEXT = 0;
constexpr std::int32_t BUCKET_WORD_NODES = 1;
constexpr std::int32_t BUCKET_WORD_ADDRESS = 2;
constexpr std::int32_t NODE_WORD_NEXT_NODE = 0;
constexpr std::int32_t NODE_WORD_TAG_WORD = 1;

// Callers pass them as a kind argument, which these routines do not read; the walks pass
// attachment_kind_1 to their routine.
constexpr std::int32_t attachment_kind_1 = 1;
constexpr std::int32_t attachment_kind_0 = 0;

// ---- The table --------------------------------------------------------------------------------
// Makes the table once (a later call returns it) and registers the facility's texts.
persistent_object* attachment_table_create();
persistent_object* attachment_table();  // null before attachment_table_create

// ---- Attachments of one address ---------------------------------------------------------------
// A tag word attached again gives a second node.
void attachment_add(std::uint32_t tag_word, std::uint32_t address);
// Removes the newest node with the tag word, and the address's bucket with its last node.
void attachment_remove(std::uint32_t tag_word, std::uint32_t address);
void attachment_move(std::uint32_t tag_word, std::uint32_t from_address, std::uint32_t to_address);
// The newest node with the old tag word gets the new one.
void attachment_retag(std::uint32_t old_tag_word, std::uint32_t new_tag_word,
                      std::uint32_t address);
std::uint8_t attachment_has(std::uint32_t tag_word, std::uint32_t address);
std::int32_t attachment_count_tag(std::uint32_t tag_word, std::uint32_t address);
std::int32_t attachment_count(std::uint32_t address);
// For the nodes numbered i = 0, 1, ... from the newest, writes the tag word of every node with
// skip <= i < limit to values[i - skip] (the caller sizes values for limit - skip words); total
// is the number of nodes. The kind and spare arguments are not read.
void attachment_list(std::uint32_t address, std::int32_t limit, std::int32_t skip,
                     std::int32_t kind, std::uint32_t* values_out, void* spare,
                     std::int32_t* total_out);

// Walks. The routine is called for the nodes as they stood when the walk began, so that it may
// change attachments itself.
using attachment_tag_fn = void (*)(std::uint32_t tag_word, std::int32_t kind, void* user);
using attachment_holder_fn = void (*)(std::uint32_t address, std::int32_t kind, void* user);
// Each node of the address, newest first.
void attachment_each(std::uint32_t address, attachment_tag_fn routine, void* user);
// Every address, chain by chain in bucket order, once for each of its nodes with the tag word.
void attachment_each_holder(std::uint32_t tag_word, attachment_holder_fn routine, void* user);

// ---- Verification and statistics -------------------------------------------------------------
// Checks every structural rule of the table (chains, buckets, node lists, count; with
// check_handles also that addresses and tag words are valid handles). A failed rule answers 0
// when quiet is set, else raises a generic error naming the values; 1 when all rules hold.
// 620002 without a table.
std::uint8_t attachment_verify(std::uint8_t quiet, std::uint8_t check_handles);

struct attachment_stats_record {
    std::int32_t nodes;          // nodes in the table
    std::int32_t longest_list;   // the most nodes of one address
    std::int32_t buckets;        // addresses with attachments (the table's count)
    std::int32_t bucket_count;   // chains
    std::int32_t longest_chain;  // the most buckets in one chain
    std::int32_t grow_count;     // growths so far
};
attachment_stats_record* attachment_stats(attachment_stats_record* record_out);
// Two heading lines and the six figures, through a routine called like std::fprintf.
using attachment_print_fn = int (*)(FILE* stream, const char* format, ...);
void attachment_stats_print(FILE* stream, attachment_print_fn print);

// ---- Inner steps ------------------------------------------------------------------------------
persistent_object* attachment_bucket_find(std::uint32_t address);  // null when none
persistent_object* attachment_bucket_add(std::uint32_t address);   // a new bucket, count + 1
void attachment_bucket_remove(std::uint32_t address);
std::uint32_t attachment_hash(std::uint32_t address);  // address AND mask
void attachment_table_grow();

// Empty routines that callers of the attachments link against.
void attachment_hook_a();
void attachment_hook_b();
void attachment_hook_c();
void attachment_hook_zeros(std::int32_t* a, std::int32_t* b, std::int32_t* c);
