// The feature services until the rooms behind them are built.
#include <cctype>

#include "model/nodes/expressions.h"
#include "services/features/features.h"

// Until the relation parser is built, a statement is valid when it assigns to one plain name: a
// letter or '_', then letters, digits, '_' and apostrophes, blanks, "=" and a non-blank rest.
void relation_text_check(const char* text, std::int32_t* result, std::int32_t* status) {
    *result = 0;
    *status = RELATION_SYNTAX_ERROR;
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (text == nullptr || !(letter(*text) || *text == '_')) return;
    const char* at = text + 1;
    while (std::isalnum(static_cast<unsigned char>(*at)) != 0 || *at == '_' || *at == '\'') ++at;
    while (blank(*at)) ++at;
    if (*at++ != '=') return;
    while (blank(*at)) ++at;
    if (*at == '\0') return;
    *status = 0;
}
