// Objects in integer kernel lists on the real kernel and object store: runs of handles that fit
// the local buffer and runs that take a heap block (freed: the sanitizer's leak check), null
// objects and handles that name nothing.
#include <gtest/gtest.h>

#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "startup/startup.h"
#include "testsupport/pools.h"
#include "testsupport/raised.h"

namespace {

class ModelLists : public nodes_test::CurrentModel {
protected:
    static std::int32_t int_list() {
        std::int32_t list = 0;
        (void)kernel_list_create_checked(KERNEL_LIST_INTS, &list);
        return list;
    }
    std::vector<persistent_object*> nodes(std::int32_t count) {
        std::vector<persistent_object*> made(static_cast<std::size_t>(count));
        for (persistent_object*& node : made) node = new_node();
        return made;
    }
};

TEST_F(ModelLists, ObjectsGoInAsHandlesAndComeBackAsObjects) {
    // Ten fit the local buffer; eleven and more take a heap block.
    for (const std::int32_t count : {1, 10, 11, 40}) {
        SCOPED_TRACE(count);
        const std::int32_t list = int_list();
        std::vector<persistent_object*> written = nodes(count);
        written[1 % count] = nullptr;
        kernel_list_write_objects(list, 0, count, written.data());
        std::vector<persistent_object*> read(static_cast<std::size_t>(count), model);
        kernel_list_read_objects(list, 1, count, read.data());
        EXPECT_EQ(read, written);
        std::int32_t position = 0;
        kernel_list_find_object(list, written.back(), 1, &position);
        EXPECT_EQ(position, written.back() == nullptr ? 1 : count);
    }
}

TEST_F(ModelLists, AHandleThatNamesNothingReadsAsNull) {
    const std::int32_t list = int_list();
    std::vector<persistent_object*> written = nodes(2);
    kernel_list_write_objects(list, 0, 2, written.data());
    object_delete(written[0]);
    persistent_object* read[2] = {model, model};
    kernel_list_read_objects(list, 1, 2, read);
    EXPECT_EQ(read[0], nullptr);
    EXPECT_EQ(read[1], written[1]);
}

}  // namespace

namespace {

using testsupport::raised;

// A kernel error in the middle of a read of more handles than the local buffer holds: the
// list holds fewer than were asked for. The heap block of the read is freed as the error
// unwinds through it.
TEST_F(ModelLists, AKernelErrorInALongReadFreesItsBlock) {
    const std::int32_t list = int_list();
    std::vector<persistent_object*> written = nodes(5);
    kernel_list_write_objects(list, 0, 5, written.data());
    std::vector<persistent_object*> read(11, nullptr);
    const std::int64_t blocks = testsupport::pool_blocks_in_use(0);
    EXPECT_NE(raised([&] { kernel_list_read_objects(list, 1, 11, read.data()); }), 0);
    EXPECT_EQ(testsupport::pool_blocks_in_use(0), blocks);
}

}  // namespace

namespace {

// Ten handles pass through the buffer on the stack: a write and a read of ten take no heap block;
// of eleven, one block each, freed before the routine returns.
TEST_F(ModelLists, TenHandlesTakeNoHeapBlockAndElevenOneThatIsFreed) {
    for (const std::int32_t count : {10, 11}) {
        SCOPED_TRACE(count);
        const std::int32_t list = int_list();
        std::vector<persistent_object*> written = nodes(count);
        std::vector<persistent_object*> read(static_cast<std::size_t>(count), nullptr);
        const pool_record* pool = mem_pool_record_get(0, nullptr, nullptr, nullptr);
        const std::int64_t allocations = pool->allocations;
        const std::int64_t in_use = testsupport::pool_blocks_in_use(0);
        kernel_list_write_objects(list, 0, count, written.data());
        EXPECT_EQ(pool->allocations - allocations, count > 10 ? 1 : 0);
        kernel_list_read_objects(list, 1, count, read.data());
        EXPECT_EQ(pool->allocations - allocations, count > 10 ? 2 : 0);
        EXPECT_EQ(testsupport::pool_blocks_in_use(0), in_use);
        EXPECT_EQ(read, written);
    }
}

}  // namespace
