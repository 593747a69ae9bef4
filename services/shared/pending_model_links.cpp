// The links of model objects until the feature modules that make them keep them by handle: no
// object has a link of any kind, unless a test gave the answers.
#include "services/shared/model_links.h"

// Only the pointer is kept, so the answers must outlive the queries made while they are set. Null
// makes every count and item 0.
static constinit const model_links_pending_answers* model_links_given = nullptr;

// Null takes the answers away again. The earlier pointer is not handed back, so a caller that
// wants to restore it must remember it.
void model_links_pending_answers_set(const model_links_pending_answers* answers) {
    model_links_given = answers;
}
// With no answers the count is 0, so a caller that walks the rows up to the count asks for no
// item.
static std::int32_t model_links_count(std::int32_t kind, const std::uint32_t* handle) {
    return model_links_given == nullptr ? 0 : model_links_given->count(kind, *handle);
}
// The row goes on as given, with no check against the count; its range is a matter between the
// caller and the answers.
static std::uint32_t model_links_item(std::int32_t kind, const std::uint32_t* handle,
                                      const std::int32_t* row) {
    return model_links_given == nullptr ? 0 : model_links_given->item(kind, *handle, *row);
}

void link_count_c(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_C, handle);
}
void link_item_c(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_C, handle, row);
}
void link_count_d(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_D, handle);
}
void link_item_d(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_D, handle, row);
}
// Despite its name this gives the count of set A, by the same path as the counts of sets C and D.
void link_test_a(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_A, handle);
}
// The index is handed on as the row, unchanged.
void link_get_a(const std::uint32_t* handle, const std::int32_t* index, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_A, handle, index);
}
void link_test_b(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_B, handle);
}
void link_get_b(const std::uint32_t* handle, const std::int32_t* index, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_B, handle, index);
}
