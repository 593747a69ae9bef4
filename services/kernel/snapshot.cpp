// Rollback: snapshots of every body for the checkpoints of the object-database services. A
// snapshot keeps each body's record (its shape and entities with their tags), the geometry its
// entities have handed out, and the attributes and identities on all of these, each with the
// slot it had. Shapes and geometry are shared, not copied: the kernel never changes a shape or
// a body's geometry in place (a moved body gets new ones), so what a snapshot holds stays as it
// was.
#include <algorithm>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// One object of a body's closure as it was, with its slot.
struct SavedObject {
    kernel_tag tag = 0;
    Slot slot;
    Curve curve;
    Surface surface;
    Point point;
    Attribute attribute;
    Identity identity;
};

struct SavedBody {
    kernel_tag tag = 0;
    Slot slot;
    Body body;
    std::vector<Slot> item_slots[TOPO_KINDS];
    std::vector<SavedObject> objects;
};

struct Snapshot {
    std::int32_t number = 0;
    std::vector<SavedBody> bodies;
};

struct SnapshotState {
    std::vector<Snapshot> snapshots;
    std::int32_t last_number = 0;
};
constinit SnapshotState snapshot_state;

// The geometry a tag owns beyond itself (a basis, a surface, a base), and what hangs on it.
void owned_by(kernel_tag tag, std::vector<kernel_tag>* out) {
    if (slot_of(tag) == nullptr) return;
    out->push_back(tag);
    std::int32_t code = KERNEL_OK;
    if (const Curve* curve = curve_of(tag, &code)) {
        owned_by(curve->basis, out);
        owned_by(curve->surface_tag, out);
    } else if (const Surface* surface = surface_of(tag, &code)) {
        owned_by(surface->base, out);
    }
    for (const kernel_tag attached : attached_to(tag)) owned_by(attached, out);
}

SavedObject save_object(kernel_tag tag) {
    SavedObject saved;
    saved.tag = tag;
    saved.slot = *slot_of(tag);
    std::int32_t code = KERNEL_OK;
    switch (saved.slot.kind) {
        case kobj::curve:
            saved.curve = *curve_of(tag, &code);
            break;
        case kobj::surface:
            saved.surface = *surface_of(tag, &code);
            break;
        case kobj::point:
            saved.point = *point_of(tag, &code);
            break;
        case kobj::attribute:
            saved.attribute = *attribute_of(tag, &code);
            break;
        default:
            saved.identity = *identity_of(tag, &code);
    }
    return saved;
}

SavedBody save_body(const Body& body) {
    SavedBody saved;
    saved.tag = body.tag;
    saved.slot = *slot_of(body.tag);
    saved.body = body;
    std::vector<kernel_tag> objects;
    for (const kernel_tag attached : attached_to(body.tag)) owned_by(attached, &objects);
    for (int k = 0; k < TOPO_KINDS; ++k)
        for (const TopoItem& item : body.items[k]) {
            saved.item_slots[k].push_back(*slot_of(item.tag));
            owned_by(item.geometry, &objects);
            for (const kernel_tag attached : attached_to(item.tag)) owned_by(attached, &objects);
        }
    for (const kernel_tag tag : objects) saved.objects.push_back(save_object(tag));
    return saved;
}

// Puts a saved object back in its pool and under its tag.
void revive_object(const SavedObject& saved) {
    Slot slot = saved.slot;
    switch (slot.kind) {
        case kobj::curve:
            slot.place = kernel_table.curves.add(Curve(saved.curve));
            break;
        case kobj::surface:
            slot.place = kernel_table.surfaces.add(Surface(saved.surface));
            break;
        case kobj::point:
            slot.place = kernel_table.points.add(Point(saved.point));
            break;
        case kobj::attribute:
            slot.place = kernel_table.attributes.add(Attribute(saved.attribute));
            break;
        default:
            slot.place = kernel_table.identities.add(Identity(saved.identity));
    }
    slot_revive(saved.tag, slot);
}

void revive_body(const SavedBody& saved) {
    Slot slot = saved.slot;
    slot.place = kernel_table.bodies.add(Body(saved.body));
    slot_revive(saved.tag, slot);
    for (int k = 0; k < TOPO_KINDS; ++k)
        for (std::size_t i = 0; i < saved.body.items[k].size(); ++i)
            slot_revive(saved.body.items[k][i].tag, saved.item_slots[k][i]);
    for (const SavedObject& object : saved.objects) revive_object(object);
}

Snapshot* snapshot_of(std::int32_t number) {
    for (Snapshot& snapshot : snapshot_state.snapshots)
        if (snapshot.number == number) return &snapshot;
    return nullptr;
}

}  // namespace

std::int32_t kernel_snapshot_take(std::int32_t* cell) {
    Snapshot snapshot;
    snapshot.number = ++snapshot_state.last_number;
    for (const kernel_tag body : kernel_table.live_bodies)
        snapshot.bodies.push_back(save_body(kernel_table.bodies.items[slot_of(body)->place]));
    *cell = snapshot.number;
    snapshot_state.snapshots.push_back(std::move(snapshot));
    return 0;
}

std::int32_t kernel_snapshot_check(std::int32_t snapshot) {
    return snapshot_of(snapshot) != nullptr ? 0 : 1;
}

void kernel_snapshot_restore(std::int32_t number) {
    const Snapshot* snapshot = snapshot_of(number);
    if (snapshot == nullptr) return;  // dropped: nothing to restore
    // Every body there is now goes; the snapshot's bodies come back as they were.
    const std::vector<kernel_tag> live = kernel_table.live_bodies;
    for (const kernel_tag body : live) object_drop(body);
    for (const SavedBody& saved : snapshot->bodies) revive_body(saved);
}

void kernel_snapshot_free(std::int32_t number) {
    auto& snapshots = snapshot_state.snapshots;
    snapshots.erase(std::remove_if(snapshots.begin(), snapshots.end(),
                                   [&](const Snapshot& s) { return s.number == number; }),
                    snapshots.end());
}
