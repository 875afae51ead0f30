/*
 * Reduces every step's eight link numbers to at most two points per stretch of simulation time,
 * for the live charts. add() ends the current stretch once it has lasted `stretch` seconds, moving
 * its extremes into points_, and then starts a new one. take() flushes the stretch under way and
 * hands over every point gathered since the last call.
 */
#include "chart_feed.h"

#include <cmath>
#include <utility>

namespace live {

void ChartFeed::add(const analysis::ReadoutRow& row, const analysis::ServedLinks& links, double stretch) {
    // Example with stretch 60 and steps at 0, 30 and 60: the step at 60 first flushes the stretch
    // 0 to 30, then starts the next stretch.
    if (!stretch_.empty() && row.time - stretch_.start() >= stretch) stretch_.flush(points_);
    const analysis::ReadoutRow::Numbers& n = row.numbers;
    const double v[kValues] = {n.station_strength, n.station_lag, n.relay_strength, n.relay_lag,
                               links.margin[0],    links.margin[1], links.rate[0],   links.rate[1]};
    stretch_.add(row.time, v);
}

std::vector<Sample> ChartFeed::take() {
    stretch_.flush(points_);
    return std::exchange(points_, {});
}

void ChartFeed::Stretch::add(double t, const double (&v)[kValues]) {
    if (steps_++ == 0) t0_ = t;
    t1_ = t;
    for (int k = 0; k < kValues; ++k) {
        // NaN and infinite values are skipped. A number never finite within the stretch comes out
        // as NaN in both points.
        if (!std::isfinite(v[k])) continue;
        Extremes& e = e_[k];
        if (!e.any || v[k] < e.lo) e.lo = v[k], e.t_lo = t;
        if (!e.any || v[k] > e.hi) e.hi = v[k], e.t_hi = t;
        e.any = true;
    }
}

void ChartFeed::Stretch::flush(std::vector<Sample>& out) {
    if (steps_ == 0) return;
    double first[kValues], second[kValues];
    for (int k = 0; k < kValues; ++k) {
        const Extremes& e = e_[k];
        // The extremes are put in the order they occurred. For example, a low at 10 and a high at
        // 40 put lo in the first point and hi in the second; with equal times the low comes first.
        // The points carry the stretch's first and last step times.
        const bool low_first = e.t_lo <= e.t_hi;
        first[k] = e.any ? (low_first ? e.lo : e.hi) : NAN;
        second[k] = e.any ? (low_first ? e.hi : e.lo) : NAN;
    }
    auto sample = [](double t, const double (&v)[kValues]) { return Sample{t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]}; };
    out.push_back(sample(t0_, first));
    // A stretch of one step gives a single point.
    if (steps_ > 1) out.push_back(sample(t1_, second));
    *this = Stretch();
}

}  // namespace live
