// The scene database: every item a shader may name by tag, with pin counts tests can read.
// Items are added while a scene loads; during rendering the table only is read, so look-ups
// take no lock and pin counts are atomic.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <string>

#include "basic_types.h"

namespace stand_in {

enum class ItemKind { shader_instance, texture, light, light_instance, string, object };

class Database {
  public:
    // A new tag for an item whose data the caller keeps alive. Not while rendering.
    Tag add(ItemKind kind, void* data, std::string name = {});
    // The data of an item (pinned once more), or null for an unknown tag. The pin is counted in
    // the thread's own shard of the count (render thread `thread`, any number).
    void* access(Tag tag, int thread = 0);
    // One pin fewer, from the thread's shard or, when that holds none (another thread pinned it),
    // from any; an item nobody holds stays at no pins.
    void unpin(Tag tag, int thread = 0);
    bool kind(Tag tag, ItemKind& kind) const;
    void* data(Tag tag) const; // without pinning
    const std::string& name(Tag tag) const;
    int pin_count(Tag tag) const;

  private:
    static constexpr unsigned pin_shards = 16; // as many as the render threads, mostly
    struct Item {
        Item(ItemKind k, void* d, std::string n) : kind(k), data(d), name(std::move(n)) {}
        ItemKind kind;
        void* data;
        std::string name;
        // Every light sample pins its light instance: the count is kept in shards of a cache
        // line each, so that threads pinning one item at once do not all write one line, nor
        // evict the fields every thread reads.
        struct alignas(128) Shard {
            std::atomic<int> pins{0};
        };
        std::array<Shard, pin_shards> pins;
    };
    const Item* find(Tag tag) const {
        return tag >= 1 && tag <= items_.size() ? &items_[tag - 1] : nullptr;
    }
    std::deque<Item> items_; // tag t is items_[t - 1]
};

} // namespace stand_in
