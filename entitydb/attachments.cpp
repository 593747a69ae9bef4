// Attachments: the table of chains keyed by the masked address, its buckets and node lists, the
// fourfold growth, the walks, the verification of every structural rule, and the statistics.
// Word numbers of the stored records are in attachments.h; the bucket array is the table's
// array attribute attachment_buckets_key, whose elements are object ids of buckets (0: empty).
#include "entitydb/attachments.h"

#include <cstdarg>
#include <unordered_set>
#include <vector>

#include "entitydb/handles.h"
#include "runtime/msgcode.h"

namespace {
// Keeps a persistent hash table that records which tag words are attached to which address. An
// address picks a chain through the table's mask, the chain links one bucket per address, and each
// bucket heads a list of nodes with one tag word each, newest first. Changes need the table to be
// made first, while lookups and counts treat a missing table as empty. Adding an address can
// enlarge the table, and removing the last node of an address removes its bucket too. The
// verification walks the same links by raw id, so that it can report a broken one instead of
// following it.
struct AttachmentState {
    std::uint32_t table = 0;  // object id of the attachment_table, 0 before it is made
};

// The row of zero and null closes the table, so new messages go before it.
constexpr message_table attachment_messages[] = {
    {ATTACHMENT_NOT_FOUND, "The address carries no attachment with that tag word"},
    {ATTACHMENT_NO_TABLE, "The attachment table is not made yet"},
    {ATTACHMENT_NEGATIVE_SKIP, "An attachment list was asked for with a negative skip"},
    {ATTACHMENT_NEGATIVE_LIMIT, "An attachment list was asked for with a negative limit"},
    {0, nullptr},
};
}  // namespace
// Holds an id and not a pointer: each access resolves it again, so a table object that no longer
// exists shows up as null instead of a dangling pointer.
static constinit AttachmentState attachment_state;

// ---- Reaching the records ---------------------------------------------------------------------
persistent_object* attachment_table() {
    // The id may be 0 or stale, hence the checked lookup; the class test then rejects an id that
    // now belongs to some other kind of object.
    persistent_object* table = object_at_checked(attachment_state.table);
    if (table == nullptr || table->class_id != attachment_table_class()) return nullptr;
    return table;
}

// For the routines that change the table. They use the result without a null test, so they depend
// on the error report not returning.
static persistent_object* table_required() {
    persistent_object* table = attachment_table();
    if (table == nullptr)
        report_error_code(__FILE__, __LINE__, ATTACHMENT_NO_TABLE,
                          "attachments are changed before their table is made");
    return table;
}

// An empty chain has element 0 and must come back as null, since every walk over a chain starts
// here and stops on null.
static persistent_object* chain_head(const persistent_object* table, std::uint32_t chain) {
    return object_at(
        attr_list_get(table, attachment_buckets_key(), static_cast<std::int32_t>(chain)));
}

// The bucket may be null: removing or moving the only bucket of a chain stores the id of "no
// object", which has to read back as an empty chain.
static void chain_head_set(persistent_object* table, std::uint32_t chain,
                           const persistent_object* bucket) {
    attr_list_set(table, attachment_buckets_key(), static_cast<std::int32_t>(chain),
                  object_id(bucket));
}

static std::uint32_t bucket_address(const persistent_object* bucket) {
    return object_words(bucket)[BUCKET_WORD_ADDRESS];
}
static persistent_object* bucket_next(const persistent_object* bucket) {
    return object_ref(bucket, BUCKET_WORD_CHAIN_NEXT);
}
// Null only while a bucket is being built or taken down; a bucket at rest has at least one node,
// and attachment_verify insists on it.
static persistent_object* bucket_nodes(const persistent_object* bucket) {
    return object_ref(bucket, BUCKET_WORD_NODES);
}
static persistent_object* node_next(const persistent_object* node) {
    return object_ref(node, NODE_WORD_NEXT_NODE);
}
static std::uint32_t node_tag_word(const persistent_object* node) {
    return object_words(node)[NODE_WORD_TAG_WORD];
}

// ---- The table --------------------------------------------------------------------------------
persistent_object* attachment_table_create() {
    // A second call returns the existing table untouched, so callers may ask for it without
    // knowing whether it was made.
    if (persistent_object* table = attachment_table()) return table;
    // The store and the attachment classes must be set up before object_create can be given the
    // table's class.
    store_sets_init();
    attachment_class_init();
    persistent_object* table = object_create(attachment_table_class());
    object_make_root(table, nullptr);
    attr_array_set_size(table, attachment_buckets_key(),
                        static_cast<std::int32_t>(ATTACHMENT_INITIAL_BUCKETS));
    object_word_set(table, TABLE_WORD_BUCKET_COUNT, ATTACHMENT_INITIAL_BUCKETS);
    // The mask selects the low bits of an address, which works only while the number of chains is
    // a power of two. Count and mask must change together, as they do here and in
    // attachment_table_grow.
    object_word_set(table, TABLE_WORD_MASK, ATTACHMENT_INITIAL_BUCKETS - 1);
    // From here on attachment_table finds the table; it is published only after its array, count
    // and mask are in place.
    attachment_state.table = object_id(table);
    message_range_register(ATTACHMENT_FACILITY, 5000, message_table_lookup, attachment_messages);
    return table;
}

// Gives the chain number by keeping the low bits: with 8 chains the mask is 7, and address 29
// falls in chain 5. The answer holds only until the table next grows.
std::uint32_t attachment_hash(std::uint32_t address) {
    const persistent_object* table = table_required();
    return address & object_word(table, TABLE_WORD_MASK);
}

// Returns null both for an address without attachments and for a missing table; callers that must
// tell these apart call table_required first.
persistent_object* attachment_bucket_find(std::uint32_t address) {
    const persistent_object* table = attachment_table();
    if (table == nullptr) return nullptr;
    const std::uint32_t chain = address & object_word(table, TABLE_WORD_MASK);
    // Different addresses share a chain, so the full address is compared: with mask 7, addresses 5
    // and 13 both sit in chain 5.
    for (persistent_object* bucket = chain_head(table, chain); bucket != nullptr;
         bucket = bucket_next(bucket))
        if (bucket_address(bucket) == address) return bucket;
    return nullptr;
}

// Quadruples the chains. Every bucket of old chain i either stays in chain i, in order, or
// moves to the front of its new chain, which only buckets of chain i reach.
void attachment_table_grow() {
    persistent_object* table = table_required();
    const std::uint32_t old_count = object_word(table, TABLE_WORD_BUCKET_COUNT);
    // The array attribute is sized and indexed with signed 32-bit numbers. The product is formed
    // in 64 bits so that it cannot wrap before the comparison. When growth is refused the table
    // stays usable, only with longer chains.
    if (static_cast<std::uint64_t>(old_count) * ATTACHMENT_GROWTH_FACTOR > INT32_MAX) {
        report_warning(__FILE__, __LINE__,
                       "the attachment table keeps its %u chains: four times as many are too many",
                       old_count);
        return;
    }
    const std::uint32_t new_count = old_count * ATTACHMENT_GROWTH_FACTOR;
    const std::uint32_t new_mask = new_count - 1;
    object_word_set(table, TABLE_WORD_GROW_COUNT, object_word(table, TABLE_WORD_GROW_COUNT) + 1);
    object_word_set(table, TABLE_WORD_BUCKET_COUNT, new_count);
    object_word_set(table, TABLE_WORD_MASK, new_mask);
    // The array must be enlarged before any bucket moves, because the new chains lie past its old
    // end and their heads are read as empty below.
    attr_array_set_size(table, attachment_buckets_key(), static_cast<std::int32_t>(new_count));
    // Only the old chains are walked. With growth from 4 to 16 chains, chain 1 holding addresses
    // 1, 5, 9 and 17 keeps 1 and 17, while 5 goes to chain 5 and 9 to chain 9. A moved bucket
    // lands at or past old_count, so the loop never meets it again.
    for (std::uint32_t chain = 0; chain < old_count; ++chain) {
        persistent_object* previous = nullptr;
        persistent_object* bucket = chain_head(table, chain);
        while (bucket != nullptr) {
            // Read before the move below overwrites the bucket's link; otherwise the walk would
            // continue in the new chain.
            persistent_object* next = bucket_next(bucket);
            const std::uint32_t moved_to = bucket_address(bucket) & new_mask;
            if (moved_to == chain) {
                // Only a bucket that stays becomes the predecessor. After a move the predecessor
                // is unchanged, so several moved buckets in a row are all unlinked from the same
                // place.
                previous = bucket;
            } else {
                // Takes the bucket out of the old chain, through its predecessor or, when no
                // earlier bucket stayed, through the chain's head.
                if (previous != nullptr)
                    object_ref_set(previous, BUCKET_WORD_CHAIN_NEXT, next);
                else
                    chain_head_set(table, chain, next);
                // The link to the present head is set before the head is replaced, or the buckets
                // already moved there would be lost.
                object_ref_set(bucket, BUCKET_WORD_CHAIN_NEXT, chain_head(table, moved_to));
                chain_head_set(table, moved_to, bucket);
            }
            bucket = next;
        }
    }
}

// Makes a bucket without looking for an existing one, so the caller must have found that the
// address has none; a second bucket would be hidden or hide the first. The new bucket has no
// nodes, and the caller has to add one.
persistent_object* attachment_bucket_add(std::uint32_t address) {
    persistent_object* table = table_required();
    const std::uint32_t count = object_word(table, TABLE_WORD_COUNT) + 1;
    object_word_set(table, TABLE_WORD_COUNT, count);
    // The count already includes the new address. If two addresses were allowed per chain, a table
    // of 8 chains would grow when the 16th address arrives.
    if (count >= ATTACHMENT_ADDRESSES_PER_CHAIN * object_word(table, TABLE_WORD_BUCKET_COUNT))
        attachment_table_grow();
    // The chain is worked out after the possible growth, since growing changes the mask; a chain
    // number taken earlier could put the bucket where attachment_bucket_find does not look.
    const std::uint32_t chain = address & object_word(table, TABLE_WORD_MASK);
    persistent_object* bucket = object_create(attachment_bucket_class());
    object_word_set(bucket, BUCKET_WORD_ADDRESS, address);
    object_ref_set(bucket, BUCKET_WORD_CHAIN_NEXT, chain_head(table, chain));
    chain_head_set(table, chain, bucket);
    return bucket;
}

// Unlinks and deletes the bucket but not its nodes, so its list must be empty by then, as
// attachment_remove sees to. An address without a bucket is ignored and leaves the count alone.
// The number of chains does not shrink.
void attachment_bucket_remove(std::uint32_t address) {
    persistent_object* table = table_required();
    const std::uint32_t chain = address & object_word(table, TABLE_WORD_MASK);
    persistent_object* previous = nullptr;
    persistent_object* bucket = chain_head(table, chain);
    while (bucket != nullptr && bucket_address(bucket) != address) {
        previous = bucket;
        bucket = bucket_next(bucket);
    }
    if (bucket == nullptr) return;
    // The successor is read from the bucket here, so the unlinking has to come before the bucket
    // is deleted.
    if (previous != nullptr)
        object_ref_set(previous, BUCKET_WORD_CHAIN_NEXT, bucket_next(bucket));
    else
        chain_head_set(table, chain, bucket_next(bucket));
    object_delete(bucket);
    object_word_set(table, TABLE_WORD_COUNT, object_word(table, TABLE_WORD_COUNT) - 1);
}

// ---- Attachments of one address ---------------------------------------------------------------
void attachment_add(std::uint32_t tag_word, std::uint32_t address) {
    table_required();
    persistent_object* bucket = attachment_bucket_find(address);
    if (bucket == nullptr) bucket = attachment_bucket_add(address);
    persistent_object* node = object_create(attachment_node_class());
    object_word_set(node, NODE_WORD_TAG_WORD, tag_word);
    // The new node takes over the old list before the bucket points to it; in the other order the
    // older attachments would be cut off.
    object_ref_set(node, NODE_WORD_NEXT_NODE, bucket_nodes(bucket));
    object_ref_set(bucket, BUCKET_WORD_NODES, node);
}

// The bucket of the address and the newest node with the tag word (with the node before it, null
// when the node is the newest); 620001 when there is none.
struct found_node {
    persistent_object* bucket;
    persistent_object* previous;
    persistent_object* node;
};
// The error reports end the call, as the code after them relies on: the bucket is used without a
// further test, and the end of the function returns nothing.
static found_node node_required(std::uint32_t tag_word, std::uint32_t address) {
    table_required();
    persistent_object* bucket = attachment_bucket_find(address);
    if (bucket == nullptr)
        report_error_code(__FILE__, __LINE__, ATTACHMENT_NOT_FOUND,
                          "address %u carries no attachments (tag word %u)", address, tag_word);
    persistent_object* previous = nullptr;
    for (persistent_object* node = bucket_nodes(bucket); node != nullptr; node = node_next(node)) {
        // Nodes are added at the front, so the first match is the newest one with this tag word.
        if (node_tag_word(node) == tag_word) return {bucket, previous, node};
        previous = node;
    }
    report_error_code(__FILE__, __LINE__, ATTACHMENT_NOT_FOUND,
                      "address %u does not carry tag word %u", address, tag_word);
}

// Removes one attachment, the newest with the tag word; older duplicates stay. It is an error if
// there is none.
void attachment_remove(std::uint32_t tag_word, std::uint32_t address) {
    const found_node found = node_required(tag_word, address);
    // Kept before the node is deleted, since it is needed for relinking and for the test for an
    // empty list.
    persistent_object* next = node_next(found.node);
    // With a node before it the list cannot become empty, so the bucket stays and the work ends
    // here.
    if (found.previous != nullptr) {
        object_ref_set(found.previous, NODE_WORD_NEXT_NODE, next);
        object_delete(found.node);
        return;
    }
    object_ref_set(found.bucket, BUCKET_WORD_NODES, next);
    object_delete(found.node);
    // The node was the head, so no successor means the address has lost its last attachment. The
    // bucket goes as well, because verification rejects a bucket without nodes.
    if (next == nullptr) attachment_bucket_remove(address);
}

// Removing comes first, so a missing attachment is reported before the target gains anything. The
// tag word becomes the newest at the target, even when both addresses are the same.
void attachment_move(std::uint32_t tag_word, std::uint32_t from_address, std::uint32_t to_address) {
    attachment_remove(tag_word, from_address);
    attachment_add(tag_word, to_address);
}

// Rewrites the newest matching node in place, so its position in the list is kept, unlike a
// removal followed by an addition. A tag word that the address already carries is accepted and
// then occurs twice.
void attachment_retag(std::uint32_t old_tag_word, std::uint32_t new_tag_word,
                      std::uint32_t address) {
    const found_node found = node_required(old_tag_word, address);
    object_word_set(found.node, NODE_WORD_TAG_WORD, new_tag_word);
}

std::uint8_t attachment_has(std::uint32_t tag_word, std::uint32_t address) {
    return attachment_count_tag(tag_word, address) > 0 ? 1 : 0;
}

// Can exceed 1, as the same tag word may be attached to an address repeatedly; walks the whole
// list.
std::int32_t attachment_count_tag(std::uint32_t tag_word, std::uint32_t address) {
    const persistent_object* bucket = attachment_bucket_find(address);
    if (bucket == nullptr) return 0;
    std::int32_t count = 0;
    for (const persistent_object* node = bucket_nodes(bucket); node != nullptr;
         node = node_next(node))
        if (node_tag_word(node) == tag_word) ++count;
    return count;
}

std::int32_t attachment_count(std::uint32_t address) {
    const persistent_object* bucket = attachment_bucket_find(address);
    if (bucket == nullptr) return 0;
    std::int32_t count = 0;
    for (const persistent_object* node = bucket_nodes(bucket); node != nullptr;
         node = node_next(node))
        ++count;
    return count;
}

// Here limit is the list position to stop before, not the number of values wanted. With limit 5
// and skip 2 on a list of 10, positions 2, 3 and 4 go to values_out[0] to values_out[2] and the
// total is 10. The caller needs room for limit - skip values; with skip at or above limit nothing
// is written and only the total is given.
void attachment_list(std::uint32_t address, std::int32_t limit, std::int32_t skip, std::int32_t,
                     std::uint32_t* values_out, void*, std::int32_t* total_out) {
    if (limit < 0)
        report_error_code(__FILE__, __LINE__, ATTACHMENT_NEGATIVE_LIMIT,
                          "attachments of address %u listed up to %d", address, limit);
    if (skip < 0)
        report_error_code(__FILE__, __LINE__, ATTACHMENT_NEGATIVE_SKIP,
                          "attachments of address %u listed after skipping %d", address, skip);
    std::int32_t total = 0;
    if (const persistent_object* bucket = attachment_bucket_find(address)) {
        // The walk goes on past the limit because the total counts every attachment of the
        // address.
        for (const persistent_object* node = bucket_nodes(bucket); node != nullptr;
             node = node_next(node), ++total)
            if (total >= skip && total < limit) values_out[total - skip] = node_tag_word(node);
    }
    *total_out = total;
}

// The tag words are copied before the first call, so the routine may add or remove attachments
// without upsetting the walk. It still gets a tag word that an earlier call has removed, and does
// not get one added meanwhile.
void attachment_each(std::uint32_t address, attachment_tag_fn routine, void* user) {
    const persistent_object* bucket = attachment_bucket_find(address);
    if (bucket == nullptr) return;
    std::vector<std::uint32_t> tag_words;
    for (const persistent_object* node = bucket_nodes(bucket); node != nullptr;
         node = node_next(node))
        tag_words.push_back(node_tag_word(node));
    for (std::uint32_t tag_word : tag_words) routine(tag_word, attachment_kind_1, user);
}

// There is no index by tag word, so this walks every node of every chain. The addresses are
// gathered first, so the routine may change the table, even make it grow. An address carrying the
// tag word twice is passed twice.
void attachment_each_holder(std::uint32_t tag_word, attachment_holder_fn routine, void* user) {
    const persistent_object* table = attachment_table();
    if (table == nullptr) return;
    std::vector<std::uint32_t> addresses;
    const std::uint32_t chains = object_word(table, TABLE_WORD_BUCKET_COUNT);
    for (std::uint32_t chain = 0; chain < chains; ++chain)
        for (const persistent_object* bucket = chain_head(table, chain); bucket != nullptr;
             bucket = bucket_next(bucket))
            for (const persistent_object* node = bucket_nodes(bucket); node != nullptr;
                 node = node_next(node))
                if (node_tag_word(node) == tag_word) addresses.push_back(bucket_address(bucket));
    for (std::uint32_t address : addresses) routine(address, attachment_kind_1, user);
}

// ---- Verification -------------------------------------------------------------------------------
namespace {
// One run of attachment_verify: a failed rule either stops the run quietly or is reported.
struct Verifier {
    // When set, a broken rule shows only in the result of attachment_verify.
    bool quiet;
    // When set, tag words and addresses must also pass handle_valid.
    bool check_handles;

    // Answers whether the rule holds; a broken rule is reported unless the run is quiet.
    bool rule(bool holds, const char* format, ...) MDDXF_PRINTF(3, 4) {
        if (holds) return true;
        if (!quiet) {
            va_list args;
            va_start(args, format);
            error_core(__FILE__, __LINE__, format, args);
        }
        return false;
    }
};
}  // namespace

// The object behind an id of the table, when it is a live object of the class.
static persistent_object* object_of_class(std::uint32_t id, class_id cls) {
    persistent_object* object = object_at_checked(id);
    return object != nullptr && object->class_id == cls ? object : nullptr;
}

// The nodes of one bucket: live nodes, no successor twice, valid tag words when asked.
static bool verify_nodes(Verifier& check, const persistent_object* bucket,
                         std::unordered_set<std::uint32_t>& successors) {
    // The caller passes the same set for every bucket of a chain, so what the previous list left
    // is dropped.
    successors.clear();
    const std::uint32_t address = bucket_address(bucket);
    // Follows raw ids, so that an id leading to no live node reaches the rule below and can be
    // named in the message.
    for (std::uint32_t id = object_words(bucket)[BUCKET_WORD_NODES]; id != 0;) {
        const persistent_object* node = object_of_class(id, attachment_node_class());
        if (!check.rule(node != nullptr, "attachments of address %u: %u is no attachment node",
                        address, id))
            return false;
        if (check.check_handles &&
            !check.rule(handle_valid(node_tag_word(node)) != 0,
                        "attachments of address %u: tag word %u is no valid handle", address,
                        node_tag_word(node)))
            return false;
        const std::uint32_t next = object_words(node)[NODE_WORD_NEXT_NODE];
        // This also ends the walk on a circular list: for A to B to A the successors are B, A and
        // then B again, which is refused. The closing 0 is inserted once and passes.
        if (!check.rule(successors.insert(next).second,
                        "attachments of address %u: two nodes lead to node %u", address, next))
            return false;
        id = next;
    }
    return true;
}

// One chain: its buckets in the right chain, with a node list each, no successor, address or
// node list twice. Adds the buckets seen to counted.
static bool verify_chain(Verifier& check, const persistent_object* table, std::uint32_t chain,
                         std::int64_t& counted) {
    // Sets for one chain are enough to find an address with two buckets: the mask rule below ties
    // each address to a single chain.
    std::unordered_set<std::uint32_t> successors, addresses, lists, node_successors;
    const std::uint32_t mask = object_word(table, TABLE_WORD_MASK);
    for (std::uint32_t id =
             attr_list_get(table, attachment_buckets_key(), static_cast<std::int32_t>(chain));
         id != 0;) {
        const persistent_object* bucket = object_of_class(id, attachment_bucket_class());
        if (!check.rule(bucket != nullptr, "attachment chain %u: %u is no attachment bucket", chain,
                        id))
            return false;
        ++counted;
        const std::uint32_t address = bucket_address(bucket);
        const std::uint32_t next = object_words(bucket)[BUCKET_WORD_CHAIN_NEXT];
        const std::uint32_t nodes = object_words(bucket)[BUCKET_WORD_NODES];
        // The rules run in order and stop at the first broken one, so the node list is walked only
        // once it is known to exist. The successor rule keeps a circular chain from running on
        // forever.
        if (!check.rule((address & mask) == chain,
                        "attachment chain %u holds address %u of chain %u", chain, address,
                        address & mask) ||
            (check.check_handles &&
             !check.rule(handle_valid(address) != 0,
                         "attachment chain %u: address %u is no valid handle", chain, address)) ||
            !check.rule(nodes != 0, "attachment chain %u: address %u has no nodes", chain,
                        address) ||
            !check.rule(successors.insert(next).second,
                        "attachment chain %u: two buckets lead to bucket %u", chain, next) ||
            !check.rule(addresses.insert(address).second,
                        "attachment chain %u: address %u has two buckets", chain, address) ||
            !check.rule(lists.insert(nodes).second,
                        "attachment chain %u: two buckets share node list %u", chain, nodes) ||
            !verify_nodes(check, bucket, node_successors))
            return false;
        id = next;
    }
    return true;
}

// Returns 1 when every rule holds and 0 at the first broken one in a quiet run. A missing table is
// reported as an error even when quiet is set.
std::uint8_t attachment_verify(std::uint8_t quiet, std::uint8_t check_handles) {
    const persistent_object* table = attachment_table();
    if (table == nullptr)
        report_error_code(__FILE__, __LINE__, ATTACHMENT_NO_TABLE,
                          "attachments are verified before their table is made");
    Verifier check{quiet != 0, check_handles != 0};
    const std::uint32_t chains = object_word(table, TABLE_WORD_BUCKET_COUNT);
    const std::uint32_t mask = object_word(table, TABLE_WORD_MASK);
    const std::int32_t array_count = attr_array_count(table, attachment_buckets_key());
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 12 & 11 is 8. These
    // rules come before the chains are walked, because the walk indexes the array by chain number
    // and trusts the mask.
    if (!check.rule(chains != 0 && (chains & (chains - 1)) == 0 && mask == chains - 1,
                    "attachment table: %u chains with mask %u", chains, mask) ||
        !check.rule(array_count >= 0 && static_cast<std::uint32_t>(array_count) == chains,
                    "attachment table: %u chains in an array of %d", chains, array_count))
        return 0;
    std::int64_t counted = 0;
    for (std::uint32_t chain = 0; chain < chains; ++chain)
        if (!verify_chain(check, table, chain, counted)) return 0;
    const std::uint32_t count = object_word(table, TABLE_WORD_COUNT);
    // Catches buckets lost from their chains or a count that was not kept in step. The 64-bit
    // tally compares with the unsigned count without sign trouble.
    if (!check.rule(counted == count, "attachment table: %lld buckets found, %u counted",
                    static_cast<long long>(counted), count))
        return 0;
    return 1;
}

// ---- Statistics -------------------------------------------------------------------------------
attachment_stats_record* attachment_stats(attachment_stats_record* record_out) {
    *record_out = {};
    // The record is cleared beforehand, so a missing table gives all zeros and no error.
    const persistent_object* table = attachment_table();
    if (table == nullptr) return record_out;
    const std::uint32_t chains = object_word(table, TABLE_WORD_BUCKET_COUNT);
    for (std::uint32_t chain = 0; chain < chains; ++chain) {
        std::int32_t chain_length = 0;
        // The chain length counts addresses and the inner list length counts attachments; for each
        // only the longest is kept.
        for (const persistent_object* bucket = chain_head(table, chain); bucket != nullptr;
             bucket = bucket_next(bucket), ++chain_length) {
            std::int32_t list_length = 0;
            for (const persistent_object* node = bucket_nodes(bucket); node != nullptr;
                 node = node_next(node))
                ++list_length;
            record_out->nodes += list_length;
            if (list_length > record_out->longest_list) record_out->longest_list = list_length;
        }
        if (chain_length > record_out->longest_chain) record_out->longest_chain = chain_length;
    }
    // Taken from the table's own count word and not from the walk, so it matches the buckets met
    // above only while that count is right. In the record, buckets means addresses and
    // bucket_count means chains.
    record_out->buckets = static_cast<std::int32_t>(object_word(table, TABLE_WORD_COUNT));
    record_out->bucket_count = static_cast<std::int32_t>(chains);
    record_out->grow_count = static_cast<std::int32_t>(object_word(table, TABLE_WORD_GROW_COUNT));
    return record_out;
}

// Output goes through the caller's print routine, which must accept a stream and a printf-style
// format. Without a table it prints zeros.
void attachment_stats_print(FILE* stream, attachment_print_fn print) {
    attachment_stats_record stats;
    attachment_stats(&stats);
    print(stream, "Attachment table\n");
    print(stream, "----------------\n");
    print(stream, "  attachments            %d\n", stats.nodes);
    print(stream, "  most on one address    %d\n", stats.longest_list);
    print(stream, "  addresses              %d\n", stats.buckets);
    print(stream, "  chains                 %d\n", stats.bucket_count);
    print(stream, "  longest chain          %d\n", stats.longest_chain);
    print(stream, "  growths                %d\n", stats.grow_count);
}

// ---- Empty routines ---------------------------------------------------------------------------
void attachment_hook_a() {}
void attachment_hook_b() {}
void attachment_hook_c() {}
// Does no work beyond setting all three outputs, so the pointers must be valid and the caller
// reads zeros.
void attachment_hook_zeros(std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    *a = 0;
    *b = 0;
    *c = 0;
}
