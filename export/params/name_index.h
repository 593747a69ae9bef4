// The names of the parameter tree that take settings, indexed once for a tree and kept across
// applies. Applying a settings list matched every item of the tree against the list by name and
// every setting against the tree, both by walks with name compares; with the index an apply
// looks each setting up once and hands each item its setting in the apply's own walk.
//
// The index holds the items that take settings (neither a sub-table nor an action, and with a
// name) in the order the apply visits them, and their names hashed. Releasing any table drops
// it. A tree changed in another way (an item added to a table) no longer matches it: the apply's
// walk checks every item against the index, takes the rest of its settings by search once an
// item does not match, and the next apply indexes the tree again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/params/params.h"

// One apply of a settings list to a tree through the tree's index (indexed here when it has
// none). The apply walks the tree as the index does and asks for the setting of each item that
// takes settings, in that order.
class setting_matches {
public:
    setting_matches(param_table* table, setting_pair_list settings);
    ~setting_matches();
    setting_matches(const setting_matches&) = delete;
    setting_matches& operator=(const setting_matches&) = delete;

    // The first setting of the list with the item's name, or null; the item is the next one of
    // the walk that takes settings.
    const setting_pair* setting_of(const param_item* item);
    // Whether an item of the tree that takes settings has the name: 1 or 0, or -1 when the
    // index cannot tell (the tree no longer matched it, or the walk did not reach every item),
    // so that the caller walks the tree.
    std::int32_t taken_name(const char* name) const;

private:
    // The index is still this tree's and every item of the walk so far matched it.
    bool still_indexed() const;

    const param_table* table_;
    setting_pair_list settings_;
    bool owner_ = false;    // this apply holds the index's settings (an apply inside it does not)
    bool indexed_ = false;  // this apply took its settings through the index so far
    std::size_t next_ = 0;  // position in the index of the next item of the walk
};

// Drops the index (a table was released or the root changed); the next apply indexes again.
void param_name_index_drop();
