// Groundpost: the ground station vessel as the host sees it: its class set-up, its
// scenario marker and its removal after a reload.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>

#include "sim/simulator.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One host setter call as the vessel records it: the setter's name and its arguments as a flat
// list of numbers. A vector argument gives its three components in turn, so SetTouchdownPoints
// with three points carries nine values.
struct ExpectedCall {
    const char* name;
    std::vector<double> values;
};

// Every station, in this order, with these values.
const std::vector<ExpectedCall> kStationSetup = {
    {"SetSize", {5}},
    {"SetEmptyMass", {1}},
    {"SetPMI", {1, 1, 1}},
    {"SetCrossSections", {0.6, 0.6, 0.27}},
    {"SetRotDrag", {0, 0, 0}},
    {"SetTouchdownPoints", {-1, 0, 0, 0, 1, 0, 1, 0, 0}},
    {"SetSurfaceFrictionCoeff", {0.07, 0.3}},
    {"SetCW", {0.09, 0.09, 2, 1.4}},
    {"EnableTransponder", {1}},
    {"InitNavRadios", {4}},
    {"SetCameraOffset", {0, 0, 0}},
    {"SetVisibilityLimit", {0, 0.002}},
    {"SetAlbedoRGB", {1, 1, 1}},
    {"SetGravityGradientDamping", {0}},
    {"SetWingAspect", {0}},
    {"SetWingEffectiveness", {0}},
    {"SetMaxWheelbrakeForce", {200000}},
    {"SetBankMomentScale", {0}},
    {"SetPitchMomentScale", {0}},
};

// Each test gets a fresh simulator on the data folder. The fixture's destructor turns any contract
// violation seen during the test into a failure, even one the test body never checks.
class Groundpost : public ::testing::Test {
protected:
    Groundpost() : sim(ORV_DATA_DIR) {
        // The build's module folder is added so that creating a "Groundpost" vessel can find and
        // load its module there.
        sim.modules().search_path().push_back(ORV_MODULE_DIR);
        // The violation counter is reset at construction, so the destructor's check covers only
        // this test.
        sim::reset_contract_violations();
    }
    ~Groundpost() override { EXPECT_EQ(sim::contract_violations(), 0u) << "the host saw a contract violation"; }

    // A station as the plug-in's network generation creates it: landed on Earth.
    OBJHANDLE CreateStation(const std::string& name) {
        // Value-initialised so every field not set below is zero. Status 1 is the landed case, as
        // in hosttest::landed.
        VesselCreateStatus status{};
        status.version = 2;
        status.rbody = sim.find_object("Earth");
        status.status = 1;
        status.surf_lng = -2.04;
        status.surf_lat = 0.618;
        return sim.create_vessel(name, "Groundpost", status);
    }

    // The folder is created on every call. Calls with the same stem return the same path, so a
    // later write replaces the earlier scenario.
    std::filesystem::path ScenarioFile(const std::string& stem) {
        const std::filesystem::path dir = std::filesystem::path(ORV_BINARY_DIR) / "test_scenarios";
        std::filesystem::create_directories(dir);
        // One file per process: the test runner runs this program's tests side by side.
        return dir / ("groundpost_" + stem + "_" + std::to_string(::getpid()) + ".scn");
    }

    // Loads a scenario holding one station with `lines` after its standard lines.
    OBJHANDLE LoadStation(const std::vector<std::string>& lines) {
        // The text is a fixed environment plus one "Station:Groundpost" block of STATUS, POS and
        // HEADING. Each extra line is indented by two spaces before END; for example, {"SAVED 2"}
        // adds "  SAVED 2".
        std::ostringstream text;
        text << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000\nEND_ENVIRONMENT\n\nBEGIN_SHIPS\n"
             << "Station:Groundpost\n  STATUS Landed Earth\n  POS -116.89 35.43\n  HEADING 10\n";
        for (const std::string& line : lines) text << "  " << line << "\n";
        text << "END\nEND_SHIPS\n";
        const std::filesystem::path file = ScenarioFile("station");
        // The temporary stream is flushed and closed at the end of this statement, before
        // load_scenario reads the file.
        std::ofstream(file) << text.str();
        sim.load_scenario(file);
        // Null when the loaded scenario holds no vessel of that name.
        return sim.find_object("Station");
    }

    // The station's block lines in the current scenario text, without "NAME:CLASS" and END.
    std::vector<std::string> Block(const std::string& name) {
        // Scans the saved scenario text for the first line starting with "name:" and collects the
        // following lines, indentation kept, up to END. Returns empty when no such header exists;
        // a header of "Station2:X" does not match "Station".
        std::istringstream in(sim.scenario_text());
        std::vector<std::string> block;
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            if (!inside) {
                // rfind with position 0 is a starts-with test. The header itself is skipped by the
                // continue.
                inside = line.rfind(name + ":", 0) == 0;
                continue;
            }
            if (line == "END") break;
            block.push_back(line);
        }
        return block;
    }

    sim::Simulator sim;
};

TEST_F(Groundpost, SetUpInOrderWithItsValuesAndMesh) {
    const OBJHANDLE h = CreateStation("Station");
    ASSERT_NE(h, nullptr);
    const sim::Vessel& v = *sim.vessel(h);
    // The setters, then the mesh: no offset; index 0, mode 1.
    std::vector<ExpectedCall> expected = kStationSetup;
    expected.push_back({"AddMesh", {0, 0, 0}});
    expected.push_back({"SetMeshVisibilityMode", {0, 1}});
    // The size is asserted first so the loop below cannot index past the recorded calls. It also
    // fails the test on any extra or missing setter.
    ASSERT_EQ(v.setter_calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(v.setter_calls[i].name, expected[i].name) << "call " << i;
        EXPECT_THAT(v.setter_calls[i].values, ElementsAreArray(expected[i].values));
    }
    ASSERT_EQ(v.meshes.size(), 1u);
    // Compared by handle, which relies on the host handing out one handle per mesh name.
    EXPECT_EQ(v.meshes[0].mesh, sim.load_mesh("Zeravivadad\\Groundpost"));
    EXPECT_EQ(v.meshes[0].offset.x, 0.0);
    EXPECT_EQ(v.meshes[0].offset.y, 0.0);
    EXPECT_EQ(v.meshes[0].offset.z, 0.0);
    EXPECT_EQ(v.meshes[0].visibility, 1);
    EXPECT_TRUE(v.animations.empty());
}

// A station created during the run, not loaded from a scenario, survives three steps. Its saved
// block starts with STATUS and ends with the marker written with six decimals.
TEST_F(Groundpost, GeneratedStationStaysAndSavesItsMarker) {
    const OBJHANDLE h = CreateStation("Station");
    for (int i = 0; i < 3; ++i) sim.step(1.0);
    // The same handle shows the station was neither removed nor recreated.
    EXPECT_EQ(sim.find_object("Station"), h);
    const std::vector<std::string> block = Block("Station");
    // At least two lines, so front and back are different lines.
    ASSERT_GE(block.size(), 2u);
    EXPECT_NE(block.front().find("STATUS"), std::string::npos);
    EXPECT_EQ(block.back(), "  SAVED 1.000000");
}

// A marker line and whether a loaded station carrying it is gone after a step.
struct MarkerCase {
    const char* line;  // null: no marker line
    bool removed;
};

TEST_F(Groundpost, MarkerTable) {
    // The keyword matches in any case and with or without a blank before the value, and only a
    // value of exactly 1 removes the station. 0, 2, 1.0000001, a non-numeric tail and no marker at
    // all keep it.
    const MarkerCase cases[] = {
        {"SAVED 1.000000", true}, {"saved 1", true},   {"SAVED1", true},
        {"SAVED 0", false},       {"SAVED 2", false},  {"SAVED 1.0000001", false},
        {"SAVEDX", false},        {nullptr, false},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no marker line");
        // Every case reloads the same scenario file with a new station block.
        const OBJHANDLE h = c.line ? LoadStation({c.line}) : LoadStation({});
        ASSERT_NE(h, nullptr);
        // Checked for every case, so any line the module reads as a marker, even one that keeps
        // the station, is consumed rather than passed to the host.
        EXPECT_TRUE(sim.vessel(h)->state.kept_lines.empty()) << "the marker line went to the host";
        // The removal happens during the first step, and the second step shows the outcome holds
        // either way.
        sim.step(1.0);
        EXPECT_EQ(sim.find_object("Station") == nullptr, c.removed);
        sim.step(1.0);
        EXPECT_EQ(sim.find_object("Station") == nullptr, c.removed);
    }
}

// Only marker lines are taken out. "SAVED 0" is consumed, while near misses such as "SAVE 1" and
// "sav" and inner double blanks pass through as written.
TEST_F(Groundpost, EveryOtherLineReachesTheHostUnchangedInOrder) {
    const OBJHANDLE h = LoadStation({"FOO 1", "SAVED 0", "BAR  two  blanks", "SAVE 1", "sav", "ZZZ"});
    ASSERT_NE(h, nullptr);
    const sim::Vessel& v = *sim.vessel(h);
    EXPECT_EQ(v.state.status, sim::VesselState::Status::Landed);
    // POS and HEADING are read in degrees and kept in radians, longitude first; for example,
    // -116.89 degrees times pi/180 gives the stored lng.
    EXPECT_NEAR(v.state.lng, -116.89 * 0.017453292519943295, 1e-12);
    EXPECT_NEAR(v.state.lat, 35.43 * 0.017453292519943295, 1e-12);
    EXPECT_NEAR(v.state.hdg, 10 * 0.017453292519943295, 1e-12);
    EXPECT_THAT(v.state.kept_lines, ElementsAre("FOO 1", "BAR  two  blanks", "SAVE 1", "sav", "ZZZ"));
}

// A loaded "SAVED 2" station stays, but its next save writes "SAVED 1.000000". After saving and
// reloading that text, the first step removes it.
TEST_F(Groundpost, AStationThatStayedDisappearsAfterTheNextSaveAndLoad) {
    ASSERT_NE(LoadStation({"SAVED 2"}), nullptr);
    sim.step(1.0);
    ASSERT_NE(sim.find_object("Station"), nullptr);
    EXPECT_EQ(Block("Station").back(), "  SAVED 1.000000");
    const std::filesystem::path file = ScenarioFile("resaved");
    sim.save_scenario(file);
    sim.load_scenario(file);
    // Right after the load it is still present; removal waits for a step.
    ASSERT_NE(sim.find_object("Station"), nullptr);
    sim.step(1.0);
    EXPECT_EQ(sim.find_object("Station"), nullptr);
}

template <class F>
F Export(sim::Module& module, const char* name) {
    // Looks the symbol up by name and casts it to the function type F. The test checks each result
    // for null before calling it.
    return reinterpret_cast<F>(module.symbol(name));
}

TEST_F(Groundpost, ModuleExports) {
    // Creating a station is what loads the Groundpost module, so the lookup below can find it.
    CreateStation("Station");
    sim::Module* module = sim.modules().find("Groundpost");
    ASSERT_NE(module, nullptr);
    auto version = Export<GetModuleVersionFunc>(*module, "GetModuleVersion");
    auto date = Export<ModuleDateFunc>(*module, "ModuleDate");
    ASSERT_NE(version, nullptr);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(version(), 20100830);
    EXPECT_EQ(version(), version());
    // The date string has 11 characters with blanks at positions 3 and 6, and Date2Int must give a
    // positive value for it.
    EXPECT_TRUE(std::strlen(date()) == 11 && date()[3] == ' ' && date()[6] == ' ' && Date2Int(date()) > 0)
        << date();
    EXPECT_GT(Date2Int(date()), 20100830);
    ASSERT_NE(module->ovc_exit, nullptr);
    // Called with a null vessel; the fixture's destructor then requires that no contract violation
    // was counted.
    module->ovc_exit(nullptr);
    EXPECT_NE(module->init_module, nullptr);
    EXPECT_NE(module->exit_module, nullptr);
    EXPECT_NE(module->dll_main, nullptr);
}

}  // namespace
