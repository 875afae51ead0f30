// A scratch main folder for host tests, removed at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/core/log.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

namespace hosttest {

// A temporary main folder named after the current test and process, wiped on construction and on
// destruction. It holds a Probe class file naming probe_vessel and a Modules link to the built
// test module.
class ScratchRoot {
public:
    ScratchRoot() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("orv-host-" + std::string(info ? info->name() : "test") + "-" + std::to_string(::getpid()));
        // Cleared first because create_symlink below throws if the link is left from an earlier
        // run with the same name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "Config" / "Vessels");
        // The test module is found by name, in the main folder's Modules/.
        write("Config/Vessels/Probe.cfg", "Module = probe_vessel\n");
        std::filesystem::create_directories(path_ / "Modules");
        std::filesystem::create_symlink(ORV_TEST_MODULE_DIR "/probe_vessel.so", path_ / "Modules" / "probe_vessel.so");
    }
    ~ScratchRoot() { std::filesystem::remove_all(path_); }
    // Creates any missing folders and replaces an existing file, which lets a test rewrite one
    // class file between steps.
    void write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << text;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Status 0 with a position and velocity relative to body.
inline VesselCreateStatus orbiting(OBJHANDLE body, VECTOR3 rpos, VECTOR3 rvel) {
    VesselCreateStatus s{};
    s.version = 2;
    s.rbody = body;
    s.status = 0;
    s.rpos = rpos;
    s.rvel = rvel;
    return s;
}

// Status 1 with surface longitude, latitude and a heading that defaults to 0.
inline VesselCreateStatus landed(OBJHANDLE body, double lng, double lat, double hdg = 0) {
    VesselCreateStatus s{};
    s.version = 2;
    s.rbody = body;
    s.status = 1;
    s.surf_lng = lng;
    s.surf_lat = lat;
    s.surf_hdg = hdg;
    return s;
}

// The log lines that start with `prefix`, in order.
inline std::vector<std::string> lines_with(const std::string& prefix) {
    std::vector<std::string> out;
    // Reads the whole shared log, so tests clear it first to see only their own lines.
    for (const std::string& l : sim::log().lines())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace hosttest
