// The spool that keeps a run's findings: records of several streams, held or on disk, and
// records not in the spool come back in the order a stable sort by key would give, a
// failure to keep them is told, and the files go with the spool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/spool.h"

namespace fs = std::filesystem;
using analysis::Spool;

namespace {

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("orv-spool-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
    std::size_t files() const { return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

std::vector<std::string> merged(const Spool& spool, const std::vector<Spool::Item>& extra, bool* ok = nullptr) {
    std::vector<std::string> out;
    const bool read = spool.merge(extra, [&](std::string_view r) {
        out.emplace_back(r);
        return true;
    });
    if (ok) *ok = read;
    return out;
}

}  // namespace

// Each record to disk at once, some held and some on disk (records of one stream on both
// sides), all held: the same records come back.
TEST(Spool, StreamsAndOpenRecordsMergeAsAStableSortByKey) {
    const struct {
        std::size_t held_bytes;
        std::size_t files;  // streams that went to disk
    } cases[] = {{0, 3}, {40, 2}, {Spool::kHeldBytes, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("held bytes " + std::to_string(c.held_bytes));
        const Folder folder;
        {
            Spool spool(folder.dir / "s", c.held_bytes);
            // Two streams, each in order of key, closing in an order of their own; ties of
            // key go by the order the records came in.
            spool.add(1, 0, "relay 0-50");
            spool.add(0, 10, "station 10-20");
            spool.add(0, 20, "station 20-30");
            spool.add(2, 20, "third 20-25");
            spool.add(0, 30, "station 30-60");
            spool.add(1, 50, "relay 50-70");
            spool.add(0, 60, std::string("with a \0 and a \n", 16));
            EXPECT_EQ(spool.count(), 7u);
            // Open records: after every spooled one at equal keys, given in any order.
            const std::vector<Spool::Item> open = {{70, 8, "open relay 70"}, {5, 7, "open early 5"}, {20, 9, "open 20"}};
            EXPECT_EQ(merged(spool, open),
                      (std::vector<std::string>{"relay 0-50", "open early 5", "station 10-20", "station 20-30",
                                                "third 20-25", "open 20", "station 30-60", "relay 50-70",
                                                std::string("with a \0 and a \n", 16), "open relay 70"}));
            // Records keep coming after a merge; a merge may stop early.
            spool.add(1, 70, "relay 70-80");
            std::vector<std::string> first;
            EXPECT_TRUE(spool.merge({}, [&](std::string_view r) {
                first.emplace_back(r);
                return first.size() < 2;
            }));
            EXPECT_EQ(first, (std::vector<std::string>{"relay 0-50", "station 10-20"}));
            EXPECT_EQ(merged(spool, {}).back(), "relay 70-80");
            std::vector<std::string> one;
            EXPECT_TRUE(spool.read(1, [&](std::string_view r) {
                one.emplace_back(r);
                return true;
            }));
            EXPECT_EQ(one, (std::vector<std::string>{"relay 0-50", "relay 50-70", "relay 70-80"}));
            EXPECT_EQ(folder.files(), c.files);
        }
        EXPECT_EQ(folder.files(), 0u) << "the streams' files go with the spool";
    }
}

// A stream that cannot be kept (its folder gone) makes every merge say so; what was kept
// still comes back, and what came after the loss is not taken.
TEST(Spool, ALossIsTold) {
    const Folder folder;
    Spool spool(folder.dir / "gone" / "s", 0);
    spool.add(0, 1, "held");
    spool.add(0, 2, "lost");
    bool ok = true;
    EXPECT_TRUE(merged(spool, {{3, 2, "open"}}, &ok) == (std::vector<std::string>{"held", "open"}));
    EXPECT_FALSE(ok);
    EXPECT_NE(spool.error().find("gone"), std::string::npos) << spool.error();
}

TEST(Spool, RecordsReadBackWhatWasWritten) {
    std::string bytes;
    analysis::RecordWriter(bytes).text("DSS-43, \"Canberra\"").number(-0.5).flag(true).count(1ull << 40).text("");
    analysis::RecordReader r(bytes);
    EXPECT_EQ(r.text(), "DSS-43, \"Canberra\"");
    EXPECT_EQ(r.number(), -0.5);
    EXPECT_TRUE(r.flag());
    EXPECT_EQ(r.count(), 1ull << 40);
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.ok());
    // A record cut short reads as broken, never past its end.
    analysis::RecordReader cut(std::string_view(bytes).substr(0, 10));
    cut.text();
    EXPECT_FALSE(cut.ok());
    EXPECT_EQ(cut.number(), 0.0);
}
