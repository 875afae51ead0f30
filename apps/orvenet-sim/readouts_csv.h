// readouts.csv as an output of the run: a row per step with the controller's readouts as
// the dialog shows them, written whole rows at a time (see RowFile), stopped where the out
// folder's size limit says.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "analysis/contacts.h"
#include "row_file.h"

namespace runner {

class OutFolder;

class ReadoutsCsv {
public:
    // Creates the file with its header line (rows from simulation time `time`); false
    // with errno in error() when it cannot.
    bool open(const std::filesystem::path& file, double time);
    int error() const { return rows_.error(); }
    bool is_open() const { return rows_.is_open(); }

    // A step's row (on one thread, in step order). `room(bytes)`: whether the out folder
    // has room for that many more bytes of it; once it has not, the rows stop.
    void add(const analysis::ReadoutRow& row, const std::function<bool(std::size_t)>& room);
    // The rows so far handed to the system: the file's size then, or why it cannot be read
    // whole.
    bool flush(std::uintmax_t& size, std::string& error);
    // flush(), to the disk and closed: 0, or the errno of what went wrong first.
    int close() { return rows_.close(); }
    // After close(): a file that is not whole is named in `folder` with the reason.
    void closed(int error, OutFolder& folder);

    // Bytes in the file and held for it (any thread).
    std::uintmax_t bytes() const { return rows_.written() + rows_.held(); }
    // Where the rows stopped for the size limit, and what the disk did to them; empty
    // when nothing (any thread).
    std::string limit_note() const;
    std::string disk_note() const;

private:
    RowFile rows_;
    std::filesystem::path file_;
    std::string line_;  // the row being written
    std::atomic<bool> full_{false};
    double full_at_ = 0;  // written before full_
};

}  // namespace runner
