// What the result-body rebuild and the multiple-instance body rebuild share inside the rebuild
// room: the checkpoint guard of a combination and the few words of a node both read.
#pragma once

#include <cstdint>

#include "model/nodes/nodes.h"
#include "objdb/checkpoints.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

namespace body_rebuild_inner {

// The tag of the marks a rebuild takes.
constexpr std::int32_t REBUILD_MARK_TAG = 1;

inline bool node_marked(const persistent_object* node) {
    return (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
}

inline std::int32_t node_side(const persistent_object* node) {
    return static_cast<std::int32_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
}

// The flags of a combining node: simple (L: its first combination is not tried again), merged
// (v: the pieces of its result stay one body) and checked after (H). For a node of the type they
// follow its kind (the value of definition word kind_word, truncated): simple for kinds 2, 3, 9,
// 10, 102 and 103; merged for kinds 2, 9 and 102 with side code 1 and the next word's value 11;
// checked after for the simple kinds from 101. For a solid feature they follow its sub-kind, and
// it is checked after when simple and its distance is not below its length tolerance.
struct BodyFlags {
    std::int32_t simple = 0;
    std::int32_t merged = 0;
    bool check_after = false;
};
BodyFlags body_flags_of(const persistent_object* node, fixed_text type, std::int32_t kind_word);

// The current object's value registered with its body (the part's body after a combination); a
// kernel error of the registration goes to the kernel status check.
void group_relation_update();

// A checkpoint held while the guard lives: rolled back on demand (the mark stays held), released
// on every way out. A guard told not to take one does nothing.
class RebuildMark {
public:
    explicit RebuildMark(bool take) {
        if (!take) return;
        std::int32_t created = 0;
        mark_ = checkpoint_create(REBUILD_MARK_TAG, nullptr, &created);
        if (created != 0) {
            mark_ = 0;
            report_error(__FILE__, __LINE__, "no checkpoint for the rebuild: %d", created);
        }
    }
    ~RebuildMark() {
        if (mark_ != 0) (void)checkpoint_release_through(mark_, nullptr);
    }
    RebuildMark(const RebuildMark&) = delete;
    RebuildMark& operator=(const RebuildMark&) = delete;
    void roll_back() {
        if (mark_ == 0) return;
        const message_code rolled = checkpoint_rollback(mark_, nullptr);
        if (rolled != 0) report_error(__FILE__, __LINE__, "rollback failed: %d", rolled);
    }
    void release() {
        if (mark_ != 0) (void)checkpoint_release_through(mark_, nullptr);
        mark_ = 0;
    }
    bool held() const { return mark_ != 0; }

private:
    std::int32_t mark_ = 0;
};

}  // namespace body_rebuild_inner
