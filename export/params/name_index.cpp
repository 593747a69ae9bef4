// The name index of the parameter tree (name_index.h): built by a walk that follows the apply's
// own rules for sub-tables, kept until a table is released, and checked item by item while an
// apply walks the tree.
#include "export/params/name_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "export/params/defaults_file.h"

namespace {

struct NamedPosition {
    const char* name;        // the item's own name (the tree owns it)
    std::uint32_t position;  // in NameIndex::items
};

struct NameIndex {
    const param_table* root = nullptr;     // the tree indexed; null: none
    std::vector<const param_item*> items;  // the items that take settings, in the apply's order
    std::vector<NamedPosition> names;      // by name, then position
    std::vector<const setting_pair*> settings;  // per item, the current apply's setting
    bool applying = false;  // an apply uses the settings above (an apply inside it searches)
};

NameIndex& name_index() {
    static NameIndex index;
    return index;
}

bool name_before(const NamedPosition& a, const NamedPosition& b) {
    const int order = std::strcmp(a.name, b.name);
    return order < 0 || (order == 0 && a.position < b.position);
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
        index.names.push_back({index.items[k]->name, static_cast<std::uint32_t>(k)});
    std::sort(index.names.begin(), index.names.end(), name_before);
    index.settings.assign(index.items.size(), nullptr);
}

// The first of the index's names equal to the name, or the end.
std::vector<NamedPosition>::const_iterator first_named(const NameIndex& index, const char* name) {
    const auto found = std::lower_bound(index.names.begin(), index.names.end(),
                                        NamedPosition{name, 0}, name_before);
    return found != index.names.end() && std::strcmp(found->name, name) == 0 ? found
                                                                             : index.names.end();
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
        for (auto named = first_named(index, (*at)->name);
             named != index.names.end() && std::strcmp(named->name, (*at)->name) == 0; ++named)
            if (!index.settings[named->position]) index.settings[named->position] = *at;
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
    return first_named(index, name) != index.names.end() ? 1 : 0;
}

void param_name_index_drop() {
    NameIndex& index = name_index();
    index.root = nullptr;
    index.items.clear();
    index.names.clear();
    std::fill(index.settings.begin(), index.settings.end(), nullptr);
}
