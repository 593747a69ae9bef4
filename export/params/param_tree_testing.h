// Tests of the exporter's control layer: a small parameter tree built in the test, made the
// root table for the test's duration, and released with the tree's own routine afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "export/params/params.h"

// Builds a small tree for a test and installs it as the root table, so that code reading
// parameters through the root sees the test's items. Each kind method makes a value cell and
// passes it to add, which wraps it in an item and appends that to the one table. The returned cell
// belongs to the tree: a test may change it in place but must not free it, and it is gone once the
// destructor runs.
class TestTree {
public:
    TestTree() {
        table_ = zeroed<param_table>();
        // One null pointer is an empty item array; add counts up to that null.
        table_->items = static_cast<param_item**>(std::calloc(1, sizeof(param_item*)));
        table_->locked = -1;
        param_root_table_set(table_);
    }
    ~TestTree() {
        // The root is cleared first, so nothing can reach the table through it during the release.
        param_root_table_set(nullptr);
        // The release uses std::free on items, texts and cells, so they must come from the malloc
        // family, not from new.
        param_table_free(&table_);
    }
    // A copy would release the same table a second time.
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    param_table* table() { return table_; }

    param_text_value* text(const char* name, const char* value) {
        auto* cell = zeroed<param_text_value>();
        cell->text = value ? copy(value) : nullptr;
        add(PARAM_KIND_TEXT, name, cell);
        return cell;
    }
    param_int_value* integer(const char* name, std::int32_t value) {
        auto* cell = zeroed<param_int_value>();
        *cell = {value, -1000000, 1000000};
        add(PARAM_KIND_INT, name, cell);
        return cell;
    }
    param_real_value* real(const char* name, double value) {
        // The last field, the precision, is 0.0, so param_value_text prints six decimals.
        auto* cell = zeroed<param_real_value>();
        *cell = {value, -1.0e9, 1.0e9, 0.0};
        add(PARAM_KIND_REAL, name, cell);
        return cell;
    }
    param_choice_value* choice(const char* name, std::int32_t index,
                               std::initializer_list<const char*> choices) {
        auto* cell = zeroed<param_choice_value>();
        cell->index = index;
        for (const char* c : choices) text_list_append(&cell->choices, c);
        add(PARAM_KIND_CHOICE, name, cell);
        return cell;
    }
    param_multi_value* multi(const char* name, std::initializer_list<std::int32_t> chosen,
                             std::initializer_list<const char*> choices) {
        auto* cell = zeroed<param_multi_value>();
        // One slot more than the chosen indices, for the -1 that ends them.
        cell->chosen =
            static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * (chosen.size() + 1)));
        std::size_t k = 0;
        for (const std::int32_t c : chosen) cell->chosen[k++] = c;
        cell->chosen[k] = -1;
        for (const char* c : choices) text_list_append(&cell->choices, c);
        add(PARAM_KIND_MULTI, name, cell);
        return cell;
    }
    param_records_value* records(const char* name) {
        auto* cell = zeroed<param_records_value>();
        cell->first_text = copy("");
        cell->second_text = copy("");
        add(PARAM_KIND_RECORDS, name, cell);
        return cell;
    }

private:
    template <typename T>
    static T* zeroed() {
        return static_cast<T*>(std::calloc(1, sizeof(T)));
    }
    static char* copy(const char* text) {
        char* c = static_cast<char*>(std::malloc(std::strlen(text) + 1));
        std::strcpy(c, text);
        return c;
    }
    void add(std::int32_t kind, const char* name, void* value) {
        auto* item = zeroed<param_item>();
        item->label = copy("");
        item->kind = kind;
        item->name = copy(name);
        item->value = value;
        std::int32_t count = 0;
        while (table_->items[count] != nullptr) ++count;
        // Room for the old items, the new one and the closing null: with 2 items the array grows
        // to 4 pointers.
        table_->items = static_cast<param_item**>(
            std::realloc(table_->items, sizeof(param_item*) * static_cast<std::size_t>(count + 2)));
        table_->items[count] = item;
        table_->items[count + 1] = nullptr;
    }
    param_table* table_;
};
