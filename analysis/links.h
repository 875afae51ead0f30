// The link budget of a running flight, step by step: which links are judged (the serving
// station's and relay's, or every network vessel in view), with what the budget needs
// besides the states (the focus vessel's class and its high-gain antenna's direction, the
// accelerations for the Doppler rate), and links.csv.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contacts.h"
#include "link_budget.h"

namespace analysis {

// The direction of a vessel class's high-gain antenna in its own frame, from the ship
// antenna vector file the plug-in reads (config/Orvenet/ShipVectors/CLASS.cfg under
// `root`); none without one (or with a zero vector).
std::optional<VECTOR3> ship_antenna_vector(const std::filesystem::path& root, const std::string& class_name);

class LinkWatch {
public:
    // `root`: the host's root, where the ship antenna vector files are.
    LinkWatch(std::shared_ptr<const LinkConfig> config, std::vector<VisibilityAnalysis::Target> targets,
              std::vector<VisibilityAnalysis::Body> bodies, std::filesystem::path root);

    // One step: the budgets of the links of `row`'s serving station and relay (and with
    // `all`, of every other network vessel in Earth's sight) into `out` (cleared first);
    // `served` gets the serving links' rates and margins. Samples in time order.
    void add(const NetworkSample& sample, const ReadoutRow& row, bool all, std::vector<LinkBudget>& out,
             ServedLinks& served);

    const LinkConfig& config() const { return *config_; }
    const std::shared_ptr<const LinkConfig>& shared_config() const { return config_; }
    const std::vector<VisibilityAnalysis::Target>& targets() const { return targets_; }
    const std::vector<VisibilityAnalysis::Body>& bodies() const { return bodies_; }

private:
    const VECTOR3* antenna_vector(const std::string& class_name);
    void accelerations(const NetworkSample& s);
    void need_acceleration(const NetworkSample& s, std::size_t target);
    void remember(const NetworkSample& s);

    std::shared_ptr<const LinkConfig> config_;
    std::vector<VisibilityAnalysis::Target> targets_;
    std::vector<VisibilityAnalysis::Body> bodies_;
    std::filesystem::path root_;
    std::map<std::string, std::size_t> index_;  // target by name
    std::map<std::string, std::optional<VECTOR3>> antennas_;  // by class
    // The last step's serving station and relay (their target, SIZE_MAX: none), and the
    // focus vessel's class.
    struct Serving {
        std::string name;
        std::size_t index = SIZE_MAX;
    } serving_[2];
    std::string vessel_class_;
    const VesselLinkClass* vessel_ = nullptr;
    // The previous sample's states, for the accelerations (Hermite's second derivative).
    bool have_prev_ = false;
    double prev_time_ = 0;
    std::string prev_focus_;
    StateVector prev_focus_state_;
    std::vector<StateVector> prev_states_;
    std::vector<char> prev_present_;
    double step_ = 0;
    bool usable_ = false;  // the previous sample: one step back, the same focus
    VECTOR3 focus_acc_;
    std::vector<VECTOR3> acc_;  // per target: NaN until a link needs it
};

// links.csv: its header lines (units, the models, the sign of the Doppler shift) and
// column names.
std::string links_csv_header();

// links.csv's rows, a step at a time, one per budget. Most of a link's columns hold still
// from one of its rows to the next (its band and frequency, EIRP, G/T, the required
// Eb/N0, the rate while it closes): a number the same as in the link's row before is
// copied from the text written then, not written again.
class LinkRowWriter {
public:
    void append(std::string& out, double time, double start_mjd, const std::string& focus,
                std::span<const LinkBudget> budgets);

private:
    static constexpr int kColumns = 19;  // freq_hz to sun_deg
    static constexpr std::size_t kKept = 24;  // the longest number text kept
    struct Column {
        double value = NAN;  // NaN: nothing kept (a NaN's text is empty, and quick to write)
        std::uint8_t size = 0;
        char text[kKept];
    };
    struct Link {
        std::string target, band;
        LinkKind kind = LinkKind::GroundStation;
        std::string head;  // "target,kind,band,"
        Column columns[kColumns];
    };
    Link& link_of(const LinkBudget& b);
    void append_row(std::string& out, const LinkBudget& b);
    static char* write_slowly(std::string& out, char* buf, char* at, double v, int decimals, Column& kept);

    std::vector<Link> links_;
    std::string start_;     // the step's time, UTC and focus with their commas
    std::string focus_, focus_field_;
};

}  // namespace analysis
