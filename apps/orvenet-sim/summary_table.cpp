#include "summary_table.h"

#include <cmath>
#include <iomanip>
#include <ostream>

namespace runner {

std::string format_time(double seconds) { return analysis::seconds_text(seconds) + " s"; }

}  // namespace runner
