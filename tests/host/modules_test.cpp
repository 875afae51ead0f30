// The module contract: load and unload order, vessel-module callbacks, self-deletion.
#include <dlfcn.h>

#include <thread>

#include "fixture.h"

using namespace hosttest;

TEST(Modules, PluginLoadAndUnloadOrder) {
    ScratchRoot root;
    sim::log().clear();
    {
        sim::Simulator s(root.path());
        sim::Module* m = s.load_plugin(ORV_TEST_MODULE_DIR "/order_plugin.so");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(s.load_plugin(ORV_TEST_MODULE_DIR "/order_plugin.so"), m) << "a loaded module is not loaded twice";
        s.step(1.0);
        s.step(1.0);
        s.unload_module(m);
    }
    // opcPostStep gets the simulation time after each one-second step. ExitModule is logged on
    // both sides of the detach, and static destruction comes last.
    const std::vector<std::string> expected = {
        "order_plugin: static initialisation", "order_plugin: entry point attach", "order_plugin: InitModule",
        "order_plugin: opcPostStep 1.000000",  "order_plugin: opcPostStep 2.000000",
        "order_plugin: ExitModule",            "order_plugin: entry point detach",
        "order_plugin: ExitModule",            "order_plugin: static destruction"};
    EXPECT_EQ(lines_with("order_plugin:"), expected);
    // The host logs the library's initialisation once, though load_plugin was called twice.
    EXPECT_EQ(lines_with("InitLib: order_plugin").size(), 1u);
}

// Unloading really releases the library, so two load and unload pairs run its static initialisers
// twice.
TEST(Modules, ReloadRunsStaticInitialisationAgain) {
    ScratchRoot root;
    sim::Simulator s(root.path());
    sim::log().clear();
    s.unload_module(s.load_plugin(ORV_TEST_MODULE_DIR "/order_plugin.so"));
    s.unload_module(s.load_plugin(ORV_TEST_MODULE_DIR "/order_plugin.so"));
    EXPECT_EQ(lines_with("order_plugin: static initialisation").size(), 2u);
}

// Both a bare unknown name and a missing path give null.
TEST(Modules, MissingModuleIsReported) {
    ScratchRoot root;
    sim::Simulator s(root.path());
    EXPECT_EQ(s.load_plugin("NoSuchModule"), nullptr);
    EXPECT_EQ(s.load_plugin("/nonexistent/NoSuchModule.so"), nullptr);
}

// A module vessel sees ovcInit and clbkDefineClass at creation and one clbkAfterStep per step with
// the simulation time. Deletion brings ovcExit and then its destruction.
TEST(Modules, VesselModuleCallbacksInOrder) {
    ScratchRoot root;
    sim::reset_contract_violations();
    sim::Simulator s(root.path());
    sim::log().clear();
    const OBJHANDLE earth = s.body(sim::BodyId::Earth);
    const OBJHANDLE h = s.create_vessel("Probe 1", "Probe", orbiting(earth, {7e6, 0, 0}, {0, 0, 7500}));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(oapiGetObjectByName("Probe 1"), h) << "a new vessel is found by name at once";
    s.step(1.0);
    s.step(1.0);
    ASSERT_TRUE(oapiDeleteVessel(h, nullptr));
    EXPECT_EQ(lines_with("probe:"), (std::vector<std::string>{"probe: ovcInit", "probe: clbkDefineClass",
                                                              "probe: clbkAfterStep 1.000000",
                                                              "probe: clbkAfterStep 2.000000", "probe: ovcExit",
                                                              "probe: destroyed"}));
    EXPECT_EQ(sim::contract_violations(), 0u);
}

// Modules are called on the thread that loaded them only: a step or a command run from
// another thread reaches none of their code, and each call it would have made counts.
TEST(Modules, CallsFromAnotherThreadAreViolationsAndReachNoModule) {
    ScratchRoot root;
    sim::reset_contract_violations();
    sim::Simulator s(root.path());
    ASSERT_NE(s.load_plugin(ORV_TEST_MODULE_DIR "/order_plugin.so"), nullptr);
    const OBJHANDLE h = s.create_vessel("Probe 1", "Probe", orbiting(s.body(sim::BodyId::Earth), {7e6, 0, 0}, {0, 0, 7500}));
    ASSERT_NE(h, nullptr);
    sim::log().clear();
    // The thread captures the simulator by reference and is joined before any check.
    std::thread([&] {
        s.step(1.0);
        s.run_command("Order Test");
    }).join();
    EXPECT_TRUE(lines_with("probe:").empty());
    EXPECT_TRUE(lines_with("order_plugin:").empty());
    // clbkPreStep and clbkAfterStep of the probe, opcPostStep of the plug-in, the command.
    EXPECT_EQ(sim::contract_violations(), 4u);
    EXPECT_EQ(lines_with("contract violation: clbkAfterStep: called on another thread").size(), 1u);
    sim::reset_contract_violations();
    // Back on the loading thread the probe is reached again. Its time of 2.000000 after this
    // single step shows that the step on the other thread still advanced time by 1.
    s.step(1.0);
    EXPECT_EQ(lines_with("probe: clbkAfterStep"), std::vector<std::string>{"probe: clbkAfterStep 2.000000"});
    EXPECT_EQ(sim::contract_violations(), 0u);
}

TEST(Modules, RestoredVesselGetsRestoreStateAndCanDeleteItself) {
    ScratchRoot root;
    // SELFDELETE is a line for the probe's own module, which restores it and has the vessel delete
    // itself during its first step. BEGIN_FOCUS gives it the focus.
    root.write("Scenarios/probe.scn",
               "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0\nEND_ENVIRONMENT\n"
               "BEGIN_FOCUS\n  Ship Probe 1\nEND_FOCUS\n"
               "BEGIN_SHIPS\nProbe 1:Probe\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  RVEL 0 0 7500\n"
               "  SELFDELETE\nEND\nEND_SHIPS\n");
    sim::reset_contract_violations();
    sim::Simulator s(root.path());
    sim::log().clear();
    s.load_scenario(root.path() / "Scenarios/probe.scn");
    const OBJHANDLE h = s.find_object("Probe 1");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(s.focus(), h);
    s.step(1.0);
    EXPECT_EQ(s.find_object("Probe 1"), nullptr) << "deleted at the end of the step that asked";
    EXPECT_FALSE(oapiIsVessel(h));
    // clbkRestoreState comes between clbkDefineClass and the first step, and ovcExit follows
    // within that step.
    EXPECT_EQ(lines_with("probe:"),
              (std::vector<std::string>{"probe: ovcInit", "probe: clbkDefineClass", "probe: clbkRestoreState",
                                        "probe: clbkAfterStep 1.000000", "probe: ovcExit", "probe: destroyed"}));
    EXPECT_EQ(sim::contract_violations(), 0u);
}

// Unloading probe_vessel deletes the vessel first; its handle is stale afterwards and no violation
// is counted.
TEST(Modules, UnloadingAVesselModuleDeletesItsVesselsFirst) {
    ScratchRoot root;
    sim::reset_contract_violations();
    sim::Simulator s(root.path());
    const OBJHANDLE h = s.create_vessel("Probe 1", "Probe", orbiting(s.body(sim::BodyId::Earth), {7e6, 0, 0}, {0, 0, 7500}));
    ASSERT_NE(h, nullptr);
    sim::Module* m = s.modules().find("probe_vessel");
    ASSERT_NE(m, nullptr);
    s.unload_module(m);
    EXPECT_FALSE(oapiIsVessel(h));
    EXPECT_EQ(sim::contract_violations(), 0u);
}

// A class file names its module; a path (anything that could leave the module
// folders) is refused, the vessel is a plain one, and the log says why.
TEST(Modules, ClassFilesNameModulesOnlyInsideTheModuleFolders) {
    ScratchRoot root;
    const std::string outside = ORV_TEST_MODULE_DIR "/probe_vessel.so";
    // Relative to the current working directory, so it reaches the built module from outside the
    // main folder.
    const std::string relative = std::filesystem::relative(outside).string();
    const std::string names[] = {outside, relative, "../Modules/probe_vessel", "Modules/probe_vessel",
                                 "probe_vessel.so", "..\\Modules\\probe_vessel", ".."};
    sim::Simulator s(root.path());
    int n = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Odd.cfg is rewritten before each creation, so each vessel is made with the class file's
        // current module name.
        root.write("Config/Vessels/Odd.cfg", "Module = " + name + "\n");
        sim::log().clear();
        // The counter keeps the vessel names distinct, since names must be unique.
        const OBJHANDLE h = s.create_vessel("Odd " + std::to_string(n++), "Odd", orbiting(s.body(sim::BodyId::Earth), {7e6, 0, 0}, {0, 0, 7500}));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(s.vessel(h)->module, nullptr);
        EXPECT_FALSE(lines_with("warning: module \"" + name + "\" refused").empty()) << sim::log().lines().back();
    }
    EXPECT_TRUE(s.modules().modules().empty()) << "nothing was loaded";
}

// A class file without a Module line and a class with no file both give plain vessels. The class
// name is kept as given, and a step runs with them.
TEST(Modules, ClassWithoutModuleIsAPlainVessel) {
    ScratchRoot root;
    root.write("Config/Vessels/Plain.cfg", "Size = 3\n");
    sim::Simulator s(root.path());
    const OBJHANDLE a = s.create_vessel("A", "Plain", orbiting(s.body(sim::BodyId::Earth), {7e6, 0, 0}, {0, 0, 7500}));
    const OBJHANDLE b = s.create_vessel("B", "NoFileAtAll", orbiting(s.body(sim::BodyId::Earth), {8e6, 0, 0}, {0, 0, 7000}));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s.vessel(a)->module, nullptr);
    EXPECT_STREQ(oapiGetVesselInterface(b)->GetClassNameA(), "NoFileAtAll");
    s.step(1.0);
}

// The plug-in registers one command, run by its label. run_command returns false for an unknown
// label, and unloading the module removes the command.
TEST(Modules, CustomCommandsByLabel) {
    ScratchRoot root;
    sim::reset_contract_violations();
    sim::Simulator s(root.path());
    sim::Module* m = s.load_plugin(ORV_TEST_MODULE_DIR "/order_plugin.so");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(s.commands().size(), 1u);
    EXPECT_EQ(s.commands()[0].label, "Order Test");
    EXPECT_EQ(s.commands()[0].description, "Logs its context");
    sim::log().clear();
    EXPECT_TRUE(s.run_command("Order Test"));
    EXPECT_FALSE(s.run_command("No Such Command"));
    EXPECT_EQ(lines_with("order_plugin: command"), std::vector<std::string>{"order_plugin: command context"});
    s.unload_module(m);
    EXPECT_TRUE(s.commands().empty());
    EXPECT_EQ(sim::contract_violations(), 0u);
}

// While focus is disabled, set_focus refuses the vessel; enabling it again lets the focus move.
TEST(Modules, FocusFollowsTheFlag) {
    ScratchRoot root;
    sim::Simulator s(root.path());
    const OBJHANDLE earth = s.body(sim::BodyId::Earth);
    const OBJHANDLE a = s.create_vessel("A", "Plain", orbiting(earth, {7e6, 0, 0}, {0, 0, 7500}));
    const OBJHANDLE b = s.create_vessel("B", "Plain", orbiting(earth, {8e6, 0, 0}, {0, 0, 7000}));
    EXPECT_EQ(oapiGetFocusObject(), a) << "the first vessel takes the focus when there is none";
    oapiGetVesselInterface(b)->SetEnableFocus(false);
    EXPECT_FALSE(s.set_focus(b));
    oapiGetVesselInterface(b)->SetEnableFocus(true);
    EXPECT_TRUE(s.set_focus(b));
    EXPECT_EQ(oapiGetFocusInterface(), oapiGetVesselInterface(b));
    oapiDeleteVessel(b, nullptr);
    EXPECT_EQ(oapiGetFocusObject(), a) << "the focus moves on when its vessel goes";
}

