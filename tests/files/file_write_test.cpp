// Writing files safely: a failed write reports the file and the reason and never costs
// the old content.
#include "sim/files/file_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace sim {
namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("orv-write-" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    std::size_t entries() const { return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

TEST(FileWrite, ReplacesKeepingLinksAndPermissions) {
    Folder f;
    const fs::path file = f.dir / "a.scn";
    write_file(file, "first\n");
    EXPECT_EQ(read_file(file), "first\n");
    ::chmod(file.c_str(), 0640);
    fs::create_symlink(file, f.dir / "link.scn");
    write_file(f.dir / "link.scn", "second\n");
    EXPECT_TRUE(fs::is_symlink(f.dir / "link.scn"));
    EXPECT_EQ(read_file(file), "second\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(f.entries(), 2u) << "no temporary file left";
}

TEST(FileWrite, FailuresNameTheFileAndTheReason) {
    Folder f;
    struct Case {
        fs::path file;
        std::string reason;
    } cases[] = {
        {"/dev/full", "No space left on device"},
        {f.dir, "is a folder"},
        {f.dir / "no-such-folder" / "x.scn", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            write_file(c.file, "text\n");
            ADD_FAILURE() << "no error";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.file(), c.file);
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(std::string(e.what()), c.file.string() + ": " + c.reason);
        }
    }
    write_file("/dev/null", "devices are written in place\n");
}

// The disk fills up half-way through (a file size limit stands in for it, in a child
// process of its own): the old file stays whole and no temporary file is left.
// Content made a piece at a time: the pieces in order, large ones too; when making them
// fails half-way the old file stays and no temporary file is left.
TEST(FileWrite, PiecesMakeTheFileOrLeaveTheOldOne) {
    Folder f;
    const fs::path file = f.dir / "contacts.csv";
    const std::string big(200000, 'x');
    write_file(file, [&](const std::function<void(std::string_view)>& put) {
        put("head\n");
        for (int i = 0; i < 3; ++i) put(std::to_string(i));
        put(big);
        put("end");
    });
    EXPECT_EQ(read_file(file), "head\n012" + big + "end");
    struct Broken {};
    EXPECT_THROW(write_file(file,
                            [&](const std::function<void(std::string_view)>& put) {
                                put("new head\n");
                                throw Broken{};
                            }),
                 Broken);
    EXPECT_EQ(read_file(file), "head\n012" + big + "end");
    EXPECT_EQ(f.entries(), 1u);
}

TEST(FileWrite, AWriteThatFailsHalfWayKeepsTheOldFile) {
    Folder f;
    const fs::path file = f.dir / "good.scn";
    write_file(file, std::string(1000, 'o'));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write_file(file, std::string(10000, 'n'));
        } catch (const FileWriteError& e) {
            ::_exit(e.reason() == "File too large" ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail with the reason";
    EXPECT_EQ(read_file(file), std::string(1000, 'o'));
    EXPECT_EQ(f.entries(), 1u);
}

}  // namespace
}  // namespace sim
