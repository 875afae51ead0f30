// The recorder's background lane: items worked in order on another thread, readers that
// wait for them, and a failing item.
#include "analysis/batch_lane.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Lane = analysis::BatchLane<int>;

// Items across several batches (and a batch left part-filled) arrive in order, on a
// thread other than the filler's, and drain() sees all of them; filling goes on after.
TEST(BatchLane, WorksItemsInOrderOffTheFillingThread) {
    std::vector<int> seen;
    std::thread::id worker;
    Lane lane([&](int& item) {
        seen.push_back(item);
        worker = std::this_thread::get_id();
    });
    const int n = int(Lane::kBatch * Lane::kMaxQueued * 3 + 17);
    for (int i = 0; i < n; ++i) {
        lane.next() = i;
        lane.commit();
    }
    lane.drain();
    ASSERT_EQ(seen.size(), std::size_t(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(seen[std::size_t(i)], i);
    EXPECT_NE(worker, std::this_thread::get_id());

    lane.next() = -1;
    lane.commit();
    lane.drain();
    EXPECT_EQ(seen.back(), -1);
}

// An item that throws: drain() rethrows it once, the items queued after it are dropped,
// and later items are worked again.
TEST(BatchLane, ThrowingItemIsReportedByDrain) {
    std::vector<int> seen;
    Lane lane([&](int& item) {
        if (item == 3) throw std::runtime_error("disk full");
        seen.push_back(item);
    });
    for (int i = 0; i < 6; ++i) {
        lane.next() = i;
        lane.commit();
    }
    EXPECT_THROW(lane.drain(), std::runtime_error);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_NO_THROW(lane.drain());
    lane.next() = 9;
    lane.commit();
    lane.drain();
    EXPECT_EQ(seen.back(), 9);
}

// The lane's end works what was filled but never drained.
TEST(BatchLane, EndWorksWhatIsLeft) {
    std::vector<int> seen;
    {
        Lane lane([&](int& item) { seen.push_back(item); });
        for (int i = 0; i < 5; ++i) {
            lane.next() = i;
            lane.commit();
        }
    }
    EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
