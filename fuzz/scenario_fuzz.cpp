// The scenario reader and writer on any bytes. Property: a file that reads, once saved
// as the host saves it (the standard lines through a vessel's state, the rest kept),
// reads back to a document that saves to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/core/log.h"
#include "sim/files/scenario_file.h"
#include "sim/vessels/vessel_state.h"

namespace {

std::vector<std::string> host_resave(const std::vector<std::string>& lines) {
    sim::VesselState state;
    for (const std::string& line : lines)
        if (!sim::parse_standard_line(line, state)) state.kept_lines.push_back(line);
    std::vector<std::string> out;
    for (const auto& [key, value] : sim::standard_lines(state)) out.push_back(key.empty() ? value : key + " " + value);
    return out;
}

std::string load_save(std::string_view text) {
    sim::ScenarioDoc doc = sim::parse_scenario(text, "fuzz.scn");
    for (sim::ScenarioShip& ship : doc.ships) ship.lines = host_resave(ship.lines);
    return sim::write_scenario(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::log().clear();
    std::string once;
    try {
        once = load_save(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const sim::ScenarioError&) {
        return 0;  // refused with a reason: fine
    }
    std::string twice;
    try {
        twice = load_save(once);
    } catch (const sim::ScenarioError& e) {
        std::fprintf(stderr, "a saved scenario does not read back: %s\n--- saved ---\n%s", e.what(), once.c_str());
        std::abort();
    }
    if (twice != once) {
        std::fprintf(stderr, "saving again changed the text\n--- first ---\n%s--- second ---\n%s", once.c_str(),
                     twice.c_str());
        std::abort();
    }
    return 0;
}
