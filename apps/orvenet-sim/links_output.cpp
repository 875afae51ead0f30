#include "links_output.h"

#include <cmath>
#include <cstring>

#include "analysis/formats.h"
#include "out_folder.h"

namespace runner {

LinksOutput::LinksOutput(const std::filesystem::path& root, const analysis::VisibilityAnalysis& analysis,
                         OutFolder& folder, double time) {
    const std::filesystem::path config = analysis::link_config_path(root);
    std::error_code ec;
    if (!std::filesystem::exists(config, ec)) {
        off_reason_ = "no link budget: " + config.string() + " does not exist";
        return;
    }
    try {
        watch_ = std::make_unique<analysis::LinkWatch>(analysis::load_link_config(config, analysis.targets()),
                                                       analysis.targets(), analysis.bodies(), root);
    } catch (const analysis::LinkConfigError& e) {
        off_reason_ = std::string("no link budget: the link configuration is refused: ") + e.what();
        return;
    }
    file_ = folder / "links.csv";
    if (!rows_.open(file_)) {
        folder.fail(file_, std::strerror(rows_.error()));
        return;
    }
    folder.written(file_);
    rows_.add(analysis::links_csv_header(), time);
}

LinksOutput::~LinksOutput() = default;

bool LinksOutput::judge(const analysis::NetworkSample& sample, const analysis::ReadoutRow& row,
                        std::vector<analysis::LinkBudget>& out, analysis::ServedLinks& served) {
    if (!watch_) {
        out.clear();
        return false;
    }
    watch_->add(sample, row, all_, out, served);
    return true;
}

void LinksOutput::write(double time, double start_mjd, const std::string& focus,
                        const std::vector<analysis::LinkBudget>& budgets, const std::function<bool(std::size_t)>& room) {
    if (!rows_.is_open() || rows_.error() || full_.load(std::memory_order_relaxed) || budgets.empty()) return;
    if (every_ > 0) {
        if (time < next_row_) return;
        next_row_ = time + every_;
    }
    line_.clear();
    for (const analysis::LinkBudget& b : budgets) analysis::append_link_row(line_, time, start_mjd, focus, b);
    if (!room(line_.size())) {
        full_at_ = time;
        full_.store(true, std::memory_order_release);
        return;
    }
    rows_.add(line_, time);
}

void LinksOutput::close(OutFolder& folder) {
    if (!rows_.is_open()) return;
    if (const int error = rows_.close(); error) {
        folder.fail(file_, std::strerror(error));
        folder.unwritten(file_);
    }
}

std::string LinksOutput::limit_note() const {
    if (!full_.load(std::memory_order_acquire)) return {};
    return "links.csv stopped at simulation time " + analysis::seconds_text(full_at_) +
           " s: the out folder reached its size limit (--max-out)";
}

}  // namespace runner
