/*
 * Turns seconds and bit counts into the summary's text, with NaN bits shown as "-". Volumes scale
 * by thousands, so 2,210,000,000 bits reaches 2.21 at u = 3 and prints as "2.21 Gbit".
 */
#include "summary_table.h"

#include <cmath>
#include <iomanip>
#include <ostream>

namespace runner {

std::string format_time(double seconds) { return analysis::seconds_text(seconds) + " s"; }

std::string volume_text(double bits) {
    if (std::isnan(bits)) return "-";
    static const char* const kUnits[] = {"bit", "kbit", "Mbit", "Gbit", "Tbit"};
    int u = 0;
    double v = bits;
    // The scale stops at Tbit (u = 4), so larger values print above 1000.
    while (std::abs(v) >= 1000 && u < 4) {
        v /= 1000;
        ++u;
    }
    // Three significant digits, whole bits below a kilobit.
    return analysis::fixed_text(v, u == 0 ? 0 : v < 10 ? 2 : v < 100 ? 1 : 0) + " " + kUnits[u];
}

}  // namespace runner
