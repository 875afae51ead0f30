// The link budget of a running flight, step by step: which links are judged (the serving
// station's and relay's, or every network vessel in view), with what the budget needs
// besides the states (the focus vessel's class and its high-gain antenna's direction, the
// accelerations for the Doppler rate), and links.csv.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "contacts.h"
#include "link_budget.h"

namespace analysis {

class LinkWatch {
public:
    // `root`: the host's root, where the ship antenna vector files are.
    LinkWatch(LinkConfig config, std::vector<VisibilityAnalysis::Target> targets,
              std::vector<VisibilityAnalysis::Body> bodies, std::filesystem::path root);

    // One step: the budgets of the links of `row`'s serving station and relay (and with
    // `all`, of every other network vessel in Earth's sight) into `out` (cleared first);
    // `served` gets the serving links' rates and margins. Samples in time order.
    void add(const NetworkSample& sample, const ReadoutRow& row, bool all, std::vector<LinkBudget>& out,
             ServedLinks& served);

    const LinkConfig& config() const { return config_; }

private:
    const VECTOR3* antenna_vector(const std::string& class_name);
    void accelerations(const NetworkSample& s);

    LinkConfig config_;
    std::vector<VisibilityAnalysis::Target> targets_;
    std::vector<VisibilityAnalysis::Body> bodies_;
    std::filesystem::path root_;
    std::map<std::string, std::size_t> index_;  // target by name
    std::map<std::string, std::optional<VECTOR3>> antennas_;  // by class
    // The previous sample's states, for the accelerations (Hermite's second derivative).
    bool have_prev_ = false;
    double prev_time_ = 0;
    std::string prev_focus_;
    StateVector prev_focus_state_;
    std::vector<StateVector> prev_states_;
    std::vector<char> prev_present_;
    VECTOR3 focus_acc_;
    std::vector<VECTOR3> acc_;
};

// links.csv: its header lines (units, the models, the sign of the Doppler shift) and
// column names; and one row per budget.
std::string links_csv_header();
void append_link_row(std::string& out, double time, double start_mjd, const std::string& focus, const LinkBudget& b);

}  // namespace analysis
