// The live page's charts: every step's link numbers, as the extremes of short stretches
// of simulation time, so that at any warp every pass shows (a point a frame at 100,000x
// would be a point every hour, and most passes would fall between two).
#pragma once

#include <vector>

#include "analysis/contacts.h"
#include "exchange.h"

namespace live {

class ChartFeed {
public:
    // The step's readouts and the link budget's margins and rates (NaN: none) into the
    // current stretch; a stretch ends `stretch` seconds of simulation time after it began.
    void add(const analysis::ReadoutRow& row, const analysis::ServedLinks& links, double stretch);
    // The points since the last call, the stretch under way ended.
    std::vector<Sample> take();

private:
    static constexpr int kValues = 8;  // a Sample's numbers, in its order
    // The numbers over a stretch of steps: for each, its least and greatest value
    // (N/A left out) in the order they came, so that a line through them passes every
    // extreme; a stretch of one step gives that step's values.
    class Stretch {
    public:
        bool empty() const { return steps_ == 0; }
        double start() const { return t0_; }
        void add(double t, const double (&v)[kValues]);
        // One or two points, then empty again.
        void flush(std::vector<Sample>& out);

    private:
        struct Extremes {
            bool any = false;
            double lo = 0, hi = 0, t_lo = 0, t_hi = 0;
        };
        Extremes e_[kValues];
        double t0_ = 0, t1_ = 0;
        long long steps_ = 0;
    };

    Stretch stretch_;
    std::vector<Sample> points_;  // since the last take()
};

}  // namespace live
