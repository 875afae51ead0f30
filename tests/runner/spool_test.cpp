// The spool that keeps a run's findings on disk: records of several streams and records
// still in memory come back in the order a stable sort by key would give, a failure to
// keep them is told, and the files go with the spool.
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

TEST(Spool, StreamsAndOpenRecordsMergeAsAStableSortByKey) {
    const Folder folder;
    {
        Spool spool(folder.dir / "s");
        // Two streams, each in order of key, closing in an order of their own; ties of key
        // go by the order the records came in.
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
                  (std::vector<std::string>{"relay 0-50", "open early 5", "station 10-20", "station 20-30", "third 20-25",
                                            "open 20", "station 30-60", "relay 50-70", std::string("with a \0 and a \n", 16),
                                            "open relay 70"}));
        // Records keep coming after a merge; a merge may stop early.
        spool.add(1, 70, "relay 70-80");
        std::vector<std::string> first;
        EXPECT_TRUE(spool.merge({}, [&](std::string_view r) {
            first.emplace_back(r);
            return first.size() < 2;
        }));
        EXPECT_EQ(first, (std::vector<std::string>{"relay 0-50", "station 10-20"}));
        EXPECT_EQ(merged(spool, {}).back(), "relay 70-80");
        EXPECT_EQ(folder.files(), 3u);
    }
    EXPECT_EQ(folder.files(), 0u) << "the streams' files go with the spool";
}

// A stream that cannot be kept (its folder gone) makes every merge say so; what was kept
// still comes back.
TEST(Spool, ALossIsTold) {
    const Folder folder;
    Spool spool(folder.dir / "gone" / "s");
    spool.add(0, 1, "lost");
    bool ok = true;
    EXPECT_TRUE(merged(spool, {{2, 1, "open"}}, &ok) == std::vector<std::string>{"open"});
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
