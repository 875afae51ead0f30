/*
 * Runs the optional link budget for a run. If the configuration is missing or refused, the
 * constructor leaves watch_ null with off_reason_ set, and the budget methods then do nothing.
 * Each step, judge() computes the budgets and feeds a contact tracker and the picture histories of
 * this class's own. write() hands the budgets to a batch lane, whose thread formats links.csv rows
 * in write_rows() until room_ refuses a line. At the end, end_rows() drains the lane, close()
 * drains again and closes the file, and closed() reports a failure. add_volume() copies the
 * volumes counted here onto the findings' contacts.
 */
#include "links_output.h"

#include <cmath>
#include <cstring>
#include <tuple>

#include "analysis/formats.h"
#include "out_folder.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

namespace runner {

LinksOutput::LinksOutput(const std::filesystem::path& root, const analysis::VisibilityAnalysis& analysis,
                         OutFolder& folder, double time) {
    const std::filesystem::path config = analysis::link_config_path(root);
    std::error_code ec;
    // exists() with an error code returns false when the file cannot be checked too. Either way
    // the run goes on without a budget.
    if (!std::filesystem::exists(config, ec)) {
        off_reason_ = "no link budget: " + config.string() + " does not exist";
        return;
    }
    try {
        // The configuration is held by a shared pointer, so make_watch() can build more watches on
        // it without loading it again.
        watch_ = std::make_unique<analysis::LinkWatch>(
            std::make_shared<const analysis::LinkConfig>(analysis::load_link_config(config, analysis.targets())),
            analysis.targets(), analysis.bodies(), root);
        root_ = root;
    } catch (const analysis::LinkConfigError& e) {
        off_reason_ = std::string("no link budget: the link configuration is refused: ") + e.what();
        return;
    }
    // Ended contacts are keyed by kind and acquisition time, the same key add_volume() looks up. A
    // later contact with the same key overwrites the earlier one.
    volumes_.hand_over([this](const analysis::Contact& c) {
        ended_[{c.kind, c.acquisition}] = {c.volume_bits, c.least_margin_db};
    });
    file_ = folder / "links.csv";
    // If links.csv cannot be opened, the budget stays on but rows_lane_ stays null, so write()
    // drops every row.
    if (!rows_.open(file_)) {
        folder.fail(file_, std::strerror(rows_.error()));
        return;
    }
    folder.written(file_);
    rows_.add(analysis::links_csv_header(), time);
    rows_lane_ = std::make_unique<analysis::BatchLane<Rows>>([this](Rows& rows) { write_rows(rows); },
                                                             analysis::BatchLane<Rows>::kBatch, /*gives_way=*/true);
}

LinksOutput::~LinksOutput() = default;

// The new watch uses the same shared configuration, targets, bodies and root, for use on another
// thread than judge()'s.
std::unique_ptr<analysis::LinkWatch> LinksOutput::make_watch() const {
    if (!watch_) return nullptr;
    return std::make_unique<analysis::LinkWatch>(watch_->shared_config(), watch_->targets(), watch_->bodies(), root_);
}

std::optional<analysis::PredictionPremise::Links> LinksOutput::for_prediction(const sim::Simulator& sim,
                                                                               const analysis::ReadoutRow& row) const {
    if (!watch_) return std::nullopt;
    analysis::PredictionPremise::Links links;
    links.config = watch_->shared_config();
    // The high-gain antenna counts only when the row's antenna text is exactly "High Gain".
    links.high_gain = row.antenna == "High Gain";
    if (const sim::Vessel* f = sim.vessel(sim.focus())) {
        links.focus_class = f->class_name;
        // antenna_dir is set only when the focus vessel's class has an antenna vector; that vector
        // is turned by the vessel's attitude.
        if (const auto v = analysis::ship_antenna_vector(sim.root(), f->class_name)) links.antenna_dir = sim::mul(f->state.attitude, *v);
    }
    return links;
}

void LinksOutput::judge(const analysis::NetworkSample& sample, const analysis::ReadoutRow& row,
                        std::vector<analysis::LinkBudget>& out) {
    out.clear();
    if (!watch_) return;
    analysis::ServedLinks served;
    watch_->add(sample, row, all_, out, served);
    volumes_.add(row, &served);
    // Stored as floats in this order: margins 0 and 1, then rates 0 and 1.
    const float values[4] = {float(served.margin[0]), float(served.margin[1]), float(served.rate[0]), float(served.rate[1])};
    history_.add_values(row.time, values);
    double doppler = NAN;
    // The Doppler shift comes from the first budget for the row's station that is neither relay
    // nor feeder. If there is none, NaN is recorded under an empty station name.
    for (const analysis::LinkBudget& b : out)
        if (b.target == row.station && b.kind != analysis::LinkKind::Relay && b.kind != analysis::LinkKind::Feeder) {
            doppler = b.doppler_hz;
            break;
        }
    static const std::string none;
    doppler_.add(row.time, std::isnan(doppler) ? none : row.station, doppler);
}

std::vector<std::pair<std::string, std::function<analysis::Drawing()>>> LinksOutput::pictures(
    double start_mjd, const std::string& subject) const {
    std::vector<std::pair<std::string, std::function<analysis::Drawing()>>> out;
    if (!watch_) return out;
    // The drawings capture `this`, so they must not be called after this LinksOutput is gone.
    out.emplace_back("budget.png", [this, start_mjd, title = "Link budget of " + subject] {
        return analysis::budget_drawing(history_, start_mjd, title);
    });
    out.emplace_back("doppler.png", [this, title = "Doppler of the longest station passes of " + subject] {
        return analysis::doppler_drawing(doppler_, title);
    });
    return out;
}

void LinksOutput::add_volume(analysis::Contact& c) const {
    // Ended contacts are looked up first, then the open ones. A contact found in neither is left
    // unchanged.
    if (const auto it = ended_.find({c.kind, c.acquisition}); it != ended_.end()) {
        std::tie(c.volume_bits, c.least_margin_db) = it->second;
        return;
    }
    // There is no break here, so if several open contacts match, the last one wins.
    for (const analysis::Contact& open : volumes_.open())
        if (open.kind == c.kind && open.acquisition == c.acquisition) {
            c.volume_bits = open.volume_bits;
            c.least_margin_db = open.least_margin_db;
        }
}

void LinksOutput::write(double time, double start_mjd, const std::string& focus,
                        std::vector<analysis::LinkBudget>& budgets) {
    // Nothing is written once the size limit was reached, or when a step has no budgets.
    if (!rows_lane_ || full_.load(std::memory_order_relaxed) || budgets.empty()) return;
    // Example with every_ 60 and steps at 0, 25, 50 and 75: rows are written at 0 and 75, and
    // next_row_ becomes 60, then 135.
    if (every_ > 0) {
        if (time < next_row_) return;
        next_row_ = time + every_;
    }
    Rows& rows = rows_lane_->next();
    rows.time = time;
    rows.start_mjd = start_mjd;
    rows.focus = focus;
    // The swap gives the caller back the lane slot's old vector storage.
    rows.budgets.swap(budgets);
    rows_lane_->commit();
}

void LinksOutput::write_rows(Rows& rows) {
    // After a write error or the size limit, every later row handed over is dropped.
    if (rows_.error() || full_.load(std::memory_order_relaxed)) return;
    line_.clear();
    row_writer_.append(line_, rows.time, rows.start_mjd, rows.focus, rows.budgets);
    // Room is asked for each line before it is added. The first refused line sets full_at_ to its
    // time and is not written. Without room_ there is no limit.
    if (room_ && !room_(line_.size())) {
        full_at_ = rows.time;
        // The release store publishes full_at_ to limit_note()'s acquire load.
        full_.store(true, std::memory_order_release);
        return;
    }
    rows_.add(line_, rows.time);
}

void LinksOutput::end_rows() {
    if (rows_lane_) {
        try {
            rows_lane_->drain();
        } catch (const std::exception&) {  // (the rows after what threw were let go)
        }
    }
    // room_ is cleared only after the drain, so no row still in the lane calls it.
    room_ = nullptr;
}

int LinksOutput::close() {
    // rows_ is open only when the constructor reached the lane's creation, so rows_lane_ is not
    // null below.
    if (!rows_.is_open()) return 0;
    int error = 0;
    try {
        rows_lane_->drain();
    } catch (const std::exception&) {  // (the rows' work ran out of memory)
        error = ENOMEM;
    }
    const int closed = rows_.close();
    // A drain failure is reported in place of the close's own result.
    return error ? error : closed;
}

void LinksOutput::closed(int error, OutFolder& folder) {
    if (!error) return;
    folder.fail(file_, std::strerror(error));
    // The file is named as failed and taken off the written files.
    folder.unwritten(file_);
}

std::string LinksOutput::limit_note() const {
    if (!full_.load(std::memory_order_acquire)) return {};
    return "links.csv stopped at simulation time " + analysis::seconds_text(full_at_) +
           " s: the out folder reached its size limit (--max-out)";
}

}  // namespace runner
