#include "chart_feed.h"

#include <cmath>
#include <utility>

namespace live {

void ChartFeed::add(const analysis::ReadoutRow& row, double stretch) {
    if (!stretch_.empty() && row.time - stretch_.start() >= stretch) stretch_.flush(points_);
    const analysis::ReadoutRow::Numbers& n = row.numbers;
    const double v[4] = {n.station_strength, n.station_lag, n.relay_strength, n.relay_lag};
    stretch_.add(row.time, v);
}

std::vector<Sample> ChartFeed::take() {
    stretch_.flush(points_);
    return std::exchange(points_, {});
}

void ChartFeed::Stretch::add(double t, const double (&v)[4]) {
    if (steps_++ == 0) t0_ = t;
    t1_ = t;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(v[k])) continue;
        Extremes& e = e_[k];
        if (!e.any || v[k] < e.lo) e.lo = v[k], e.t_lo = t;
        if (!e.any || v[k] > e.hi) e.hi = v[k], e.t_hi = t;
        e.any = true;
    }
}

void ChartFeed::Stretch::flush(std::vector<Sample>& out) {
    if (steps_ == 0) return;
    double first[4], second[4];
    for (int k = 0; k < 4; ++k) {
        const Extremes& e = e_[k];
        const bool low_first = e.t_lo <= e.t_hi;
        first[k] = e.any ? (low_first ? e.lo : e.hi) : NAN;
        second[k] = e.any ? (low_first ? e.hi : e.lo) : NAN;
    }
    out.push_back({t0_, first[0], first[1], first[2], first[3]});
    if (steps_ > 1) out.push_back({t1_, second[0], second[1], second[2], second[3]});
    *this = Stretch();
}

}  // namespace live
