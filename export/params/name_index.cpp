// The name index of the parameter tree (name_index.h): built by a walk that follows the apply's
// own rules for sub-tables, kept until a table is released, and checked item by item while an
// apply walks the tree.
#include "export/params/name_index.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/params/defaults_file.h"

namespace {

struct NameIndex {
    const param_table* root = nullptr;     // the tree indexed; null: none
    std::vector<const param_item*> items;  // the items that take settings, in the apply's order
    // Per name, the positions in `items` of its items, in order. Hashing a name takes one pass
    // over it where a search by comparison compares it with several names.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> names;
    std::vector<const setting_pair*> settings;  // per item, the current apply's setting
    bool applying = false;  // an apply uses the settings above (an apply inside it searches)
};

NameIndex& name_index() {
    static NameIndex index;
    return index;
}

// The same rules as the apply's walk: a sub-table is entered while the nesting allows it, and
// an item takes settings unless it is a sub-table or an action or has no name.
void items_collect(std::vector<const param_item*>& items, const param_table* table,
                   std::int32_t depth) {
    for (param_item** at = table->items; at && *at; ++at) {
        const param_item* item = *at;
        if (item->kind == PARAM_KIND_SUBTABLE) {
            const auto* sub = static_cast<const param_subtable_value*>(item->value);
            if (sub && sub->table && depth < DEFAULTS_DEPTH_MAX)
                items_collect(items, sub->table, depth + 1);
            continue;
        }
        if (item->kind != PARAM_KIND_ACTION && item->name) items.push_back(item);
    }
}

void index_build(NameIndex& index, const param_table* table) {
    index.root = table;
    index.items.clear();
    items_collect(index.items, table, 0);
    index.names.clear();
    for (std::size_t k = 0; k < index.items.size(); ++k)
        index.names[index.items[k]->name].push_back(static_cast<std::uint32_t>(k));
    index.settings.assign(index.items.size(), nullptr);
}

// The positions of the items of that name; null when none has it.
const std::vector<std::uint32_t>* positions_named(const NameIndex& index, const char* name) {
    const auto found = index.names.find(name);
    return found != index.names.end() ? &found->second : nullptr;
}

const setting_pair* setting_search(setting_pair_list settings, const char* name) {
    for (setting_pair** at = settings; at && *at; ++at)
        if (std::strcmp((*at)->name, name) == 0) return *at;
    return nullptr;
}

}  // namespace

setting_matches::setting_matches(param_table* table, setting_pair_list settings)
    : table_(table), settings_(settings) {
    NameIndex& index = name_index();
    if (index.applying || !table) return;
    if (index.root != table) index_build(index, table);
    index.applying = true;
    owner_ = true;
    indexed_ = true;
    // Every item of a name gets the first setting of that name.
    for (setting_pair** at = settings; at && *at; ++at)
        if (const std::vector<std::uint32_t>* positions = positions_named(index, (*at)->name))
            for (const std::uint32_t position : *positions)
                if (!index.settings[position]) index.settings[position] = *at;
}

setting_matches::~setting_matches() {
    if (!owner_) return;
    NameIndex& index = name_index();
    std::fill(index.settings.begin(), index.settings.end(), nullptr);
    index.applying = false;
}

bool setting_matches::still_indexed() const {
    return indexed_ && name_index().root == table_;
}

const setting_pair* setting_matches::setting_of(const param_item* item) {
    const NameIndex& index = name_index();
    if (still_indexed() && (next_ >= index.items.size() || index.items[next_] != item)) {
        // The tree changed since it was indexed: this apply searches from here on and the
        // next one indexes the tree again.
        param_name_index_drop();
    }
    if (!still_indexed()) {
        indexed_ = false;
        return setting_search(settings_, item->name);
    }
    return index.settings[next_++];
}

std::int32_t setting_matches::taken_name(const char* name) const {
    const NameIndex& index = name_index();
    if (!still_indexed() || next_ != index.items.size()) return -1;
    return positions_named(index, name) ? 1 : 0;
}

void param_name_index_drop() {
    NameIndex& index = name_index();
    index.root = nullptr;
    index.items.clear();
    index.names.clear();
    std::fill(index.settings.begin(), index.settings.end(), nullptr);
}
