/*
 * Hands out tags for items in a deque that only grows, and counts the pins on each. Tags count up
 * from 1, so 0 finds nothing, and appending never moves an item that another caller points to.
 * Pinning and unpinning change only atomic shards and may run side by side, but add takes no lock
 * and must not overlap them.
 */
#include "database.h"

namespace stand_in {

Tag Database::add(ItemKind kind, void* data, std::string name) {
    items_.emplace_back(kind, data, std::move(name));
    return static_cast<Tag>(items_.size());
}

namespace {
unsigned shard_of(int thread, unsigned shards) {
    return static_cast<unsigned>(thread) % shards;
}
} // namespace

void* Database::access(Tag tag, int thread) {
    Item* item = const_cast<Item*>(find(tag));
    if (!item) return nullptr;
    ++item->pins[shard_of(thread, pin_shards)].pins;
    return item->data;
}

void Database::unpin(Tag tag, int thread) {
    Item* item = const_cast<Item*>(find(tag));
    if (!item) return;
    const unsigned own = shard_of(thread, pin_shards);
    for (unsigned step = 0; step < pin_shards; ++step) {
        std::atomic<int>& shard = item->pins[(own + step) % pin_shards].pins;
        int pins = shard.load();
        // A failed exchange reloads pins, so a shard that another thread empties meanwhile ends
        // the loop and never drops below 0.
        while (pins > 0)
            if (shard.compare_exchange_weak(pins, pins - 1)) return;
    }
}

bool Database::kind(Tag tag, ItemKind& kind) const {
    const Item* item = find(tag);
    if (item) kind = item->kind;
    return item != nullptr;
}

void* Database::data(Tag tag) const {
    const Item* item = find(tag);
    return item ? item->data : nullptr;
}

const std::string& Database::name(Tag tag) const {
    static const std::string none;
    const Item* item = find(tag);
    return item ? item->name : none;
}

int Database::pin_count(Tag tag) const {
    const Item* item = find(tag);
    int count = 0;
    if (item)
        for (const Item::Shard& shard : item->pins)
            count += shard.pins.load();
    return count;
}

} // namespace stand_in
