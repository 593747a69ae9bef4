// The walk over the items of an annotation block, kind by kind, that drawing and picking share.
#include "access/access.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/pick.h"

// The cursor carries the whole walk as kind, item and count: {0, 0, 0} starts it, and the end
// leaves those zeros again, so one more call would start over.
std::int32_t display_list_cursor_next(const std::uint32_t* context, std::int32_t mask,
                                      std::int32_t cursor[3], std::int32_t* kind_out) {
    gcontext_set(context);
    std::int32_t& kind = cursor[0];
    std::int32_t& item = cursor[1];
    std::int32_t& count = cursor[2];
    // Items number from 1, so {2, 1, 3} steps to {2, 2, 3} without a recount, and {2, 3, 3} moves
    // on to kind 3.
    if (item < count) {
        ++item;
        *kind_out = kind;
        return kind;
    }
    for (;;) {
        ++kind;
        item = 0;
        count = 0;
        if (kind > 4) {
            kind = 0;
            *kind_out = 0;
            return 0;
        }
        if ((mask & (1 << kind)) == 0) continue;
        annotation_item_count(context, &kind, &count);
        if (count != 0) {
            item = 1;
            *kind_out = kind;
            return kind;
        }
    }
}
