// Pin counts kept in shards, one per render thread: what one thread pins another may unpin, the
// count never falls below zero, and threads pinning one item at once lose no pin.
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "database.h"

using namespace stand_in;

namespace {

struct PinStep {
    int thread;
    int pins, unpins; // in that order
};

struct PinCase {
    std::vector<PinStep> steps;
    int count;
};

} // namespace

TEST(Database, PinsOfEveryThreadAddUp) {
    // Threads 3 and 19 share a shard of 16, thread 40 unpins what it never pinned.
    const PinCase cases[] = {
        {{{2, 3, 0}, {9, 0, 5}}, 0},             // unpinned elsewhere, no lower than nothing
        {{{0, 2, 0}, {17, 1, 0}, {5, 0, 2}}, 1}, // two taken from other shards
        {{{3, 4, 1}, {19, 2, 3}}, 2},            // one shard, two threads
        {{{40, 0, 1}, {1, 1, 0}, {40, 0, 1}}, 0},
        {{{7, 5, 0}, {12, 0, 1}, {7, 0, 1}}, 3},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        Database database;
        int item = 7;
        const Tag tag = database.add(ItemKind::light_instance, &item);
        for (const PinStep& step : cases[c].steps) {
            for (int i = 0; i < step.pins; ++i)
                EXPECT_EQ(database.access(tag, step.thread), &item);
            for (int i = 0; i < step.unpins; ++i)
                database.unpin(tag, step.thread);
        }
        EXPECT_EQ(database.pin_count(tag), cases[c].count) << "case " << c;
    }
}

TEST(Database, ThreadsPinningOneItemAtOnceLoseNoPin) {
    Database database;
    int item = 0;
    const Tag tag = database.add(ItemKind::light_instance, &item);
    std::vector<std::thread> threads;
    for (int t = 0; t < 20; ++t)
        threads.emplace_back([&database, tag, t] {
            for (int i = 0; i < 5000; ++i) {
                database.access(tag, t);
                if (i % 2) database.unpin(tag, t);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(database.pin_count(tag), 20 * 2500);
    EXPECT_EQ(database.pin_count(tag + 1), 0);
    EXPECT_EQ(database.access(tag + 1, 3), nullptr);
}
