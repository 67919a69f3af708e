/*
 * Hands out tags by position, the first item getting 1, and answers an unknown tag with null,
 * false, 0 or an empty name instead of failing.
 */
#include "database.h"

namespace stand_in {

Tag Database::add(ItemKind kind, void* data, std::string name) {
    items_.emplace_back(kind, data, std::move(name));
    return static_cast<Tag>(items_.size());
}

void* Database::access(Tag tag) {
    Item* item = const_cast<Item*>(find(tag));
    if (!item) return nullptr;
    ++item->pins;
    return item->data;
}

// Retries until the exchange succeeds or the count reads 0, so a surplus unpin leaves it at 0 and
// no pin taken meanwhile by another thread is lost.
void Database::unpin(Tag tag) {
    Item* item = const_cast<Item*>(find(tag));
    if (!item) return;
    int pins = item->pins.load();
    while (pins > 0 && !item->pins.compare_exchange_weak(pins, pins - 1)) {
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
    return item ? item->pins.load() : 0;
}

} // namespace stand_in
