// The class assertion of the object-database services, which stands before most reads of stored
// objects in the model layer: with checks off (the state after start-up) it is to cost one load
// and one test; with checks on it asks the store whether the object is valid and of the class.
// Beside them, the plain test of an object's class id against the class, the least a check can be.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/time_per_op.h"
#include "objdb/objdb.h"
#include "startup/startup.h"

namespace {

constexpr std::int32_t OBJECTS = 1024;

// Numbered items (a class two levels below the root), made once.
const std::vector<persistent_object*>& items() {
    static std::vector<persistent_object*> made;
    if (!made.empty()) return made;
    model_data_start();
    startup_object_services();
    for (std::int32_t k = 0; k < OBJECTS; ++k)
        made.push_back(object_create(numbered_item_class()));
    return made;
}

void BM_ClassAssert(benchmark::State& state) {
    const std::vector<persistent_object*>& objects = items();
    const class_id wanted = model_item_class();
    const std::int32_t previous = class_checks_set(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state)
        for (const persistent_object* object : objects) {
            object_assert_class(object, wanted);
            benchmark::DoNotOptimize(object);
        }
    (void)class_checks_set(previous);
    time_per_op_set(state, OBJECTS);
}
BENCHMARK(BM_ClassAssert)->ArgName("checks")->Arg(0)->Arg(1);

void BM_PlainClassIdTest(benchmark::State& state) {
    const std::vector<persistent_object*>& objects = items();
    const class_id wanted = numbered_item_class();
    std::int32_t matches = 0;
    for (auto _ : state) {
        for (const persistent_object* object : objects) matches += object->class_id == wanted;
        benchmark::DoNotOptimize(matches);
    }
    time_per_op_set(state, OBJECTS);
}
BENCHMARK(BM_PlainClassIdTest);

}  // namespace
