// The out folder's life: the run takes it (tried first, then its manifest says "running"
// before anything of an earlier run goes), an earlier run's outputs are set aside and
// removed beside the run, room is kept on the disk for the end, and the folder keeps the
// list of what was written and of what could not be, with the reasons, for the manifest
// and the summary.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// The run's outputs cannot be started (readouts.csv or the manifest cannot be created).
class OutputError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Names in the folder that more than the folder's own code needs.
inline constexpr const char* kFinal = "final.scn";
inline constexpr const char* kFinalAside = "final-2.scn";  // when final.scn is the run's own input
inline constexpr const char* kSpoolPrefix = ".orvenet-sim.spool.";

class OutFolder {
public:
    // `input` is the scenario the run started from (never removed or written over);
    // `command` the command line, for the manifest.
    OutFolder(std::filesystem::path dir, std::filesystem::path input, std::string command);
    ~OutFolder();
    OutFolder(const OutFolder&) = delete;
    OutFolder& operator=(const OutFolder&) = delete;

    // Creates the folder when missing, tries it, writes the manifest ("running") and sets
    // the earlier run's outputs aside. Throws OutputError (nothing of the earlier run gone).
    void take();

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    const std::filesystem::path& input() const { return input_; }
    // The run's start, UTC wall-clock time ("2026-12-14T07:58:49Z").
    const std::string& started() const { return started_; }

    // Room kept on the disk while the run goes on, given back for its last files.
    void make_reserve();
    void give_back_reserve();

    // What was written, and what could not be ("FILE: reason").
    void written(const std::filesystem::path& file) { files_.push_back(file); }
    void unwritten(const std::filesystem::path& file) { std::erase(files_, file); }
    bool has(const std::filesystem::path& file) const;
    void fail(const std::filesystem::path& file, const std::string& reason);
    const std::vector<std::filesystem::path>& files() const { return files_; }
    const std::vector<std::string>& failures() const { return failures_; }

    // Writes a file of the folder whole (see sim::write_file), and lists it as written or
    // failed.
    void write(const std::string& name, std::string_view bytes);
    // The same from `header` and the rows `rows` puts; `rows` false: what it reads could
    // not be read whole, and `unreadable()` says why.
    void write_streamed(const std::string& name, std::string_view header,
                        const std::function<bool(const std::function<void(std::string_view)>&)>& rows,
                        const std::function<std::string()>& unreadable);
    // The manifest with `status` ("running", "complete", ...) and `note` (empty: none).
    // False when it could not be written (a run that ended is never left "running": the
    // manifest is then written over in place, into the room it has).
    bool write_manifest(const std::string& status, const std::string& note);

private:
    void remove_earlier_outputs();

    std::filesystem::path dir_, input_;
    std::string command_, started_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::string> failures_;
    std::future<void> removing_;  // an earlier run's outputs, set aside
};

// Writes `bytes` to `file` (see sim::write_file): empty when it did, else why not.
std::string write_or_reason(const std::filesystem::path& file, std::string_view bytes);

}  // namespace runner
