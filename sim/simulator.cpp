// The stand-in simulator.
//
// Index:
//   lifetime        construction, current(), destruction
//   bodies          creation, update, global state of objects
//   vessels         creation, class binding, deletion, focus
//   step            the step loop and free-flight propagation
//   runs            scenario load and save, end of a run
//   modules         plug-ins and unloading
//   commands        custom commands
//   meshes          the global mesh store

#include "sim/simulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "sim/core/vecmath.h"
#include "sim/files/config_file.h"
#include "sim/files/file_write.h"
#include "sim/files/paths.h"
#include "sim/files/text.h"
#include "sim/ui/window_system.h"

namespace sim {

namespace {

constexpr const char* kSettingsFile = "orvenet.cfg";  // the host's own settings in the main folder
constexpr double kMaxUt1MinusUtc = 0.9;              // s, kept so by leap seconds
// How far ahead of a step the ephemeris prepares its grid: half a cell, so a day's
// steps find every node ready.
constexpr double kEphemerisLookAhead = 0.5 * Ephemeris::kGridStep;  // days

constexpr std::string_view kBodyNames[3] = {"Sun", "Earth", "Moon"};
const double kBodyRadius[3] = {kSunRadius, kEarthRadius, kMoonRadius};

}  // namespace

Simulator* Simulator::current_ = nullptr;

// --- lifetime --------------------------------------------------------------------------------

Simulator::Simulator(std::filesystem::path root) : root_(std::filesystem::absolute(std::move(root))) {
    if (current_) log().warn("a second simulator was created; the host calls now reach the new one");
    current_ = this;
    windows_ = std::make_unique<WindowSystem>(*this);
    modules_.set_unload_hook(
        [](Module* m, bool exited, void* self) { static_cast<Simulator*>(self)->on_unload(*m, exited); }, this);
    // Modules are found by name in the build's module folder, then in the main folder's
    // Modules/ (where a user puts a module of their own).
    modules_.search_path().push_back(root_ / "Modules");
    read_settings();
    create_bodies();
    fly_ahead(true);
}

Simulator::~Simulator() {
    end_run();
    windows_->close_all();
    modules_.unload_all();
    if (current_ == this) current_ = nullptr;
}

Simulator* Simulator::not_running(const char* call) {
    log().violation(call, "no simulation is running");
    return nullptr;
}

// Runs a vessel callback made outside a step; deletions it asks for wait until it returns.
template <class F>
void Simulator::in_callback(const Vessel& v, const char* name, F&& call) {
    if (!on_module_thread(v.module, name)) return;
    ++callback_depth_;
    call();
    --callback_depth_;
    if (callback_depth_ == 0 && !in_step_) carry_out_deletions();
}


// --- bodies ----------------------------------------------------------------------------------

void Simulator::create_bodies() {
    for (int i = 0; i < 3; ++i) {
        if (bodies_[i]) {
            names_.erase(std::string(kBodyNames[i]));
            objects_.erase(raw(bodies_[i]));
        }
        bodies_[i] = typed<OBJHANDLE>(
            objects_.insert(std::make_unique<Body>(BodyId(i), std::string(kBodyNames[i]), kBodyRadius[i], kBodyGM[i])));
        names_[std::string(kBodyNames[i])] = raw(bodies_[i]);
    }
    update_bodies();
}

void Simulator::read_settings() {
    // The host's own settings: the plug-ins to load (the front ends read "Plugins"), and
    // "UT1-UTC = SECONDS" when the user knows it (IERS Bulletin A); without it UT1 is
    // taken as UTC. A main folder without the file has no settings.
    const std::filesystem::path file = root_ / kSettingsFile;
    if (!std::filesystem::exists(file)) return;
    settings_ = ConfigFile::load(file);
    double dut1 = 0;
    if (!settings_.read_float("UT1-UTC", dut1)) return;
    if (std::fabs(dut1) > kMaxUt1MinusUtc) {
        log().warn(file.string() + ": UT1-UTC " + std::to_string(dut1) + " s is beyond +-0.9 s; UT1 is taken as UTC");
        return;
    }
    ephemeris_.set_ut1_minus_utc(dut1);
}

void Simulator::update_bodies() { bodies_stale_ = true; }

void Simulator::refresh_bodies() const {
    ephemeris_.states(mjd_, body_states_);
    bodies_stale_ = false;
}

void Simulator::set_mjd(double mjd) {
    start_mjd_ = mjd - sim_time_ / kSecondsPerDay;
    mjd_ = mjd;
    update_bodies();
    for (OBJHANDLE h : vessel_order_)
        if (Vessel* v = vessel(h)) update_vessel_global(*v);
}

Body* Simulator::body_object(OBJHANDLE h) const {
    Object* o = object(h);
    return o && o->type() == ObjectType::Body ? static_cast<Body*>(o) : nullptr;
}

namespace {

std::string describe_handle(OBJHANDLE h) {
    if (!h) return "null object handle";
    std::ostringstream s;
    s << "stale or foreign object handle 0x" << std::hex << raw(h);
    return s.str();
}

}  // namespace

void Simulator::report_bad_object(OBJHANDLE h, const char* call) { log().violation(call, describe_handle(h)); }

void Simulator::report_not_vessel(OBJHANDLE h, const char* call) const {
    if (const Object* o = object(h))
        log().violation(call, "\"" + o->name() + "\" is not a vessel");
    else
        log().violation(call, describe_handle(h));
}

OBJHANDLE Simulator::handle_of(const Object* o) const { return typed<OBJHANDLE>(objects_.handle_of(o)); }

OBJHANDLE Simulator::find_object(const std::string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : typed<OBJHANDLE>(it->second);
}

OBJHANDLE Simulator::find_object(const char* name) const {
    // No vessel can take a body's name: names are unique across all objects.
    for (int i = 0; i < 3; ++i)
        if (text::equals_c_string(kBodyNames[i], name)) return bodies_[i];
    return find_object(std::string(name));
}

std::vector<OBJHANDLE> Simulator::vessel_handles() const {
    std::vector<OBJHANDLE> out;
    for (OBJHANDLE h : vessel_order_)
        if (vessel(h)) out.push_back(h);
    return out;
}

namespace {

// Asked for every vessel several times a step: the length picks the one name to compare,
// and a comparison of a length known here is a few instructions, not a library call.
static_assert(kBodyNames[0].size() != kBodyNames[1].size() && kBodyNames[1].size() != kBodyNames[2].size() &&
              kBodyNames[0].size() != kBodyNames[2].size());
template <int I>
bool is_body_name(const std::string& name) {
    constexpr std::string_view body = kBodyNames[I];
    return std::memcmp(name.data(), body.data(), body.size()) == 0;
}
inline int body_index(const std::string& name) {
    if (name.size() == kBodyNames[0].size()) return is_body_name<0>(name) ? 0 : -1;
    if (name.size() == kBodyNames[1].size()) return is_body_name<1>(name) ? 1 : -1;
    if (name.size() == kBodyNames[2].size()) return is_body_name<2>(name) ? 2 : -1;
    return -1;
}

}  // namespace

int reference_body(const VesselState& state) {
    const int b = body_index(state.body);
    return b < 0 ? int(BodyId::Earth) : b;
}

void Simulator::update_vessel_global(Vessel& v) {
    const int b = reference_body(v.state);
    const BodyStates& bodies_now = bodies();
    const VECTOR3& bpos = bodies_now.pos[b];
    const VECTOR3& bvel = bodies_now.vel[b];
    if (v.state.status == VesselState::Status::Landed) {
        Vessel::SurfacePlace& place = v.surface;
        if (place.lng != v.state.lng || place.lat != v.state.lat || place.radius != kBodyRadius[b])
            place = {v.state.lng, v.state.lat, kBodyRadius[b], surface_point(v.state.lng, v.state.lat, kBodyRadius[b])};
        ride(place.local, b, bodies_now, v.global_pos, v.global_vel);
    } else {
        v.global_pos = bpos + v.state.rpos;
        v.global_vel = bvel + v.state.rvel;
    }
}

double Simulator::size(const Object& o) const {
    if (o.type() == ObjectType::Body) return static_cast<const Body&>(o).radius;
    const SetterCall* c = static_cast<const Vessel&>(o).last_call("SetSize");
    return c && !c->values.empty() ? c->values[0] : 1.0;
}

OBJHANDLE Simulator::surface_ref(const Vessel& v) const {
    const VECTOR3 to_moon = bodies().pos[int(BodyId::Moon)] - v.global_pos;
    return length(to_moon) < kMoonSphereOfInfluence ? body(BodyId::Moon) : body(BodyId::Earth);
}

// --- vessels ---------------------------------------------------------------------------------

Module* Simulator::vessel_module_for(const std::string& class_name, const ConfigFile* class_file) {
    // Config/Vessels/CLASS.cfg binds a class to its module; without a file or without a
    // "Module" item the class is a plain vessel.
    if (!class_file) return nullptr;
    char module_name[256] = "";
    if (!class_file->read_string("Module", module_name) || !module_name[0]) return nullptr;
    Module* m = modules_.load(module_name, ModuleKind::Vessel);
    if (!m) log().warn("class \"" + class_name + "\": module \"" + module_name + "\" cannot be loaded; plain vessel");
    return m;
}

Vessel* Simulator::instantiate(const std::string& name, const std::string& class_name, const VesselState& state) {
    auto owned = std::make_unique<Vessel>(name, class_name);
    Vessel* v = owned.get();
    v->state = state;
    const OBJHANDLE h = typed<OBJHANDLE>(objects_.insert(std::move(owned)));
    names_[name] = raw(h);
    vessel_order_.push_back(h);
    ++vessel_epoch_;
    update_vessel_global(*v);

    // The class file: read once, for the module and for the set-up callback.
    std::unique_ptr<ConfigFile> class_file;
    if (auto file = resolve_under_root(root_, "Config/Vessels/" + class_name + ".cfg"))
        class_file = std::make_unique<ConfigFile>(ConfigFile::load(*file));
    v->module = vessel_module_for(class_name, class_file.get());
    if (v->module && v->module->ovc_init && on_module_thread(v->module, "ovcInit")) {
        v->iface = v->module->ovc_init(h, 1);
        v->iface2 = dynamic_cast<VESSEL2*>(v->iface);
        if (!v->iface) log().warn("class \"" + class_name + "\": ovcInit returned no vessel; plain vessel");
    }
    if (!v->iface) {
        v->module = nullptr;
        v->iface2 = new VESSEL2(h);
        v->iface = v->iface2;
        v->own_iface = true;
    }
    if (v->iface2) {
        // The class file goes to the set-up callback, as the host reads class files.
        FILEHANDLE cfg = class_file ? typed<FILEHANDLE>(config_files_.insert(std::move(class_file))) : nullptr;
        in_callback(*v, "clbkDefineClass", [&] { v->iface2->clbkDefineClass(cfg); });
        if (cfg) config_files_.erase(raw(cfg));
    }
    if (!focus_ && v->focus_enabled) focus_ = h;
    return v;
}

OBJHANDLE Simulator::create_vessel(const std::string& name, const std::string& class_name,
                                   const VesselCreateStatus& status) {
    // A name must survive a scenario save: no control characters, no surrounding blanks,
    // no ':' in the class (it ends the name on the vessel's line).
    auto printable = [](const std::string& t) {
        return std::none_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    };
    if (name.empty() || class_name.empty() || !printable(name) || !printable(class_name) || name.front() == ' ' ||
        name.back() == ' ' || class_name.find_first_of(": ") != std::string::npos) {
        log().warn("oapiCreateVesselEx: unusable name \"" + name + "\" or class \"" + class_name + "\"; nothing created");
        return nullptr;
    }
    if (find_object(name)) {
        log().warn("oapiCreateVesselEx: the name \"" + name + "\" is in use; nothing created");
        return nullptr;
    }
    Body* ref = status.rbody ? body_object(status.rbody) : nullptr;
    if (!ref) {
        if (status.rbody) log().violation("oapiCreateVesselEx", describe_handle(status.rbody) + " as reference body");
        else log().warn("oapiCreateVesselEx: \"" + name + "\" has no reference body; nothing created");
        return nullptr;
    }
    VesselState state;
    state.body = ref->name();
    if (status.status == 1) {
        state.status = VesselState::Status::Landed;
        state.lng = status.surf_lng;
        state.lat = status.surf_lat;
        state.hdg = status.surf_hdg;
        // Kept as given (the vessel is still created), but a user needs to learn why a
        // station does not stand where its file says.
        if (!std::isfinite(state.lng) || !std::isfinite(state.lat) || !std::isfinite(state.hdg) ||
            std::fabs(state.lat) > M_PI / 2) {
            char where[160];
            std::snprintf(where, sizeof where, "longitude %g, latitude %g, heading %g degrees", state.lng * 180 / M_PI,
                          state.lat * 180 / M_PI, state.hdg * 180 / M_PI);
            log().warn("oapiCreateVesselEx: \"" + name + "\" landed at " + where +
                       ": not a place on the surface (latitude beyond +-90 or not a number)");
        }
    } else {
        state.status = VesselState::Status::Orbiting;
        state.rpos = status.rpos;
        state.rvel = status.rvel;
        const double parts[] = {status.rpos.x, status.rpos.y, status.rpos.z, status.rvel.x, status.rvel.y, status.rvel.z};
        if (!std::all_of(std::begin(parts), std::end(parts), [](double p) { return std::isfinite(p); }))
            log().warn("oapiCreateVesselEx: \"" + name + "\" has a position or velocity that is not a number");
    }
    Vessel* v = instantiate(name, class_name, state);
    const OBJHANDLE h = handle_of(v);
    if (v->iface2) in_callback(*v, "clbkPostCreation", [&] { v->iface2->clbkPostCreation(); });
    log().info("vessel created: \"" + name + "\" (" + class_name + ")");
    return vessel(h) ? h : nullptr;
}

bool Simulator::request_deletion(OBJHANDLE h) {
    Vessel* v = vessel(h);
    if (!v) return false;
    // Outside a step and outside any vessel callback (a dialog button, a console
    // command) the vessel goes at once, so its name is free for the next action. Inside a
    // callback it goes when the step or the outermost callback ends: the instance that
    // asked may still be running.
    if (!in_step_ && callback_depth_ == 0) {
        delete_now(h);
        return true;
    }
    if (!v->delete_pending) {
        v->delete_pending = true;
        pending_deletions_.push_back(h);
    }
    return true;
}

void Simulator::delete_now(OBJHANDLE h) {
    Vessel* v = vessel(h);
    if (!v) return;
    const std::string name = v->name();
    // Component handles go first: the module's transforms die with its instance.
    for (const AnimationComponent& c : v->components) component_handles_.erase(c.handle);
    v->components.clear();
    if (v->own_iface) delete v->iface;
    else if (v->module && v->module->ovc_exit && on_module_thread(v->module, "ovcExit")) v->module->ovc_exit(v->iface);
    v->iface = nullptr;
    v->iface2 = nullptr;
    names_.erase(name);
    objects_.erase(raw(h));
    std::erase(vessel_order_, h);
    ++vessel_epoch_;
    if (focus_ == h) pass_focus_on();
    log().info("vessel deleted: \"" + name + "\"");
}

void Simulator::pass_focus_on() {
    focus_ = nullptr;
    for (OBJHANDLE other : vessel_order_)
        if (Vessel* o = vessel(other); o && o->focus_enabled) {
            focus_ = other;
            break;
        }
}

void Simulator::enable_focus(OBJHANDLE h, bool enable) {
    Vessel* v = vessel(h);
    if (!v) return;
    v->focus_enabled = enable;
    // A vessel that may no longer take the focus gives it up (a new vessel gets the focus
    // of a run that had none, and its module may disable that right away).
    if (!enable && focus_ == h) pass_focus_on();
}

bool Simulator::set_focus(OBJHANDLE h) {
    Vessel* v = vessel(h);
    if (!v || !v->focus_enabled) return false;
    const OBJHANDLE old = focus_;
    focus_ = h;
    if (old != h) {
        if (Vessel* o = vessel(old); o && o->iface2)
            in_callback(*o, "clbkFocusChanged", [&] { o->iface2->clbkFocusChanged(false, h, old); });
        if (Vessel* n = vessel(h); n && n->iface2)
            in_callback(*n, "clbkFocusChanged", [&] { n->iface2->clbkFocusChanged(true, h, old); });
    }
    return true;
}

// --- step ------------------------------------------------------------------------------------

// Free vessels move under the point-mass gravity of Sun, Earth and Moon (sim/flight). A
// step takes its result from the helper thread that works the coming steps out ahead when
// nothing moved the free vessels meanwhile, and works it out itself otherwise.
void Simulator::propagate(double dt) {
    flights_.clear();
    for (OBJHANDLE h : vessel_order_) {
        const Vessel* v = vessel(h);
        if (!v || v->state.status != VesselState::Status::Orbiting) continue;
        const int ref = reference_body(v->state);
        const VesselState& s = v->state;
        flights_.push_back({h, ref, {s.rpos.x, s.rpos.y, s.rpos.z, s.rvel.x, s.rvel.y, s.rvel.z}});
    }
    const StepKey key{dt, start_mjd_, sim_time_};
    if (!ahead_ || !ahead_->take(key, flights_)) {
        fly(step_bodies(ephemeris_, start_mjd_, sim_time_, dt), dt, flights_);
        if (ahead_) ahead_->resume(key, flights_);
    }
    for (const Flight& f : flights_) {
        VesselState& s = vessel(f.vessel)->state;
        s.rpos = {f.x[0], f.x[1], f.x[2]};
        s.rvel = {f.x[3], f.x[4], f.x[5]};
    }
}

void Simulator::fly_ahead(bool on) {
    if (!on) ahead_.reset();
    else if (!ahead_) ahead_ = std::make_unique<FlightAhead>();
}

void Simulator::step(double dt) {
    if (in_step_) {
        log().warn("step requested from inside a step; ignored");
        return;
    }
    // Repaints asked for since the last step come first: a window shows what was drawn
    // on it until the next step begins.
    windows_->run_pending_repaints();
    in_step_ = true;
    // The order at the start of the step: a vessel made during the step has its first
    // callbacks in the next one. Kept between steps so that a step allocates nothing.
    std::vector<OBJHANDLE>& order = step_order_;
    order = vessel_order_;
    for (OBJHANDLE h : order)
        if (Vessel* v = vessel(h); v && v->iface2 && on_module_thread(v->module, "clbkPreStep"))
            v->iface2->clbkPreStep(sim_time_, dt, mjd_);

    if (dt > 0) propagate(dt);
    sim_time_ += dt;
    // Computed from the start, never accumulated: a day at 1 s steps ends on start + 1.
    mjd_ = start_mjd_ + sim_time_ / kSecondsPerDay;
    update_bodies();
    // A run stepping forward enters the ephemeris' next cell before long.
    ephemeris_.prepare(mjd_ + kEphemerisLookAhead);
    for (OBJHANDLE h : vessel_order_)
        if (Vessel* v = vessel(h)) update_vessel_global(*v);

    for (OBJHANDLE h : order)
        if (Vessel* v = vessel(h); v && v->iface2 && on_module_thread(v->module, "clbkAfterStep"))
            v->iface2->clbkAfterStep(sim_time_, dt, mjd_);
    modules_.plugins(step_plugins_);
    for (Module* m : step_plugins_)
        if (m->post_step && on_module_thread(m, "opcPostStep")) m->post_step(sim_time_, dt, mjd_);

    carry_out_deletions();
    in_step_ = false;
}

void Simulator::carry_out_deletions() {
    std::vector<OBJHANDLE> pending;
    pending.swap(pending_deletions_);
    for (OBJHANDLE h : pending) delete_now(h);
}

// --- runs ------------------------------------------------------------------------------------

void Simulator::end_run() {
    const std::vector<OBJHANDLE> order = vessel_order_;
    for (auto it = order.rbegin(); it != order.rend(); ++it) delete_now(*it);
    pending_deletions_.clear();
    vessel_order_.clear();
    focus_ = nullptr;
    scenario_cursors_ = HandleTable<ScenarioCursor>(HandleKind::Scenario);
    scenario_description_.clear();
    scenario_extra_.clear();
    sim_time_ = 0;
    start_mjd_ = mjd_;
    create_bodies();
}

void Simulator::load_scenario(const std::filesystem::path& file) {
    ScenarioDoc doc = read_scenario_file(file);

    end_run();
    mjd_ = start_mjd_ = doc.mjd;
    update_bodies();
    scenario_description_ = doc.description;
    scenario_system_ = doc.system;
    scenario_environment_extra_ = doc.environment_extra;
    scenario_focus_extra_ = doc.focus_extra;
    scenario_extra_ = doc.extra;
    restore_ships(doc, file.string());
    if (!doc.focus.empty()) {
        const OBJHANDLE f = find_object(doc.focus);
        if (vessel(f)) focus_ = f;
        else log().warn(file.string() + ": focus ship \"" + doc.focus + "\" does not exist");
    }
    log().info("scenario loaded: " + file.string());
}

void Simulator::restore_ships(const ScenarioDoc& doc, const std::string& file) {
    for (const ScenarioShip& ship : doc.ships) {
        if (find_object(ship.name)) {
            log().warn(file + ":" + std::to_string(ship.line_number) + ": the name \"" + ship.name +
                       "\" is in use; vessel skipped");
            continue;
        }
        VesselState initial;
        Vessel* v = instantiate(ship.name, ship.class_name, initial);
        const OBJHANDLE h = handle_of(v);
        auto cursor = std::make_unique<ScenarioCursor>();
        cursor->lines = ship.lines;
        const FILEHANDLE scn = typed<FILEHANDLE>(scenario_cursors_.insert(std::move(cursor)));
        VesselState status = v->state;
        restoring_ = &status;
        if (v->iface2) in_callback(*v, "clbkRestoreState", [&] { v->iface2->clbkRestoreState(scn, &status); });
        restoring_ = nullptr;
        scenario_cursors_.erase(raw(scn));
        if (Vessel* still = vessel(h)) {
            still->state = status;
            update_vessel_global(*still);
            if (still->iface2) in_callback(*still, "clbkPostCreation", [&] { still->iface2->clbkPostCreation(); });
        }
    }
}

bool Simulator::apply_scenario_line(Vessel& v, void* status, const char* line) {
    VesselState* target = status == restoring_ && restoring_ ? restoring_ : &v.state;
    if (!parse_standard_line(line, *target)) target->kept_lines.emplace_back(line);
    return true;
}

std::string Simulator::scenario_text() {
    ScenarioDoc doc;
    doc.description = scenario_description_;
    doc.system = scenario_system_;
    doc.mjd = mjd_;
    doc.environment_extra = scenario_environment_extra_;
    doc.focus_extra = scenario_focus_extra_;
    doc.extra = scenario_extra_;
    if (Vessel* f = vessel(focus_)) doc.focus = f->name();
    for (OBJHANDLE h : vessel_order_) {
        Vessel* v = vessel(h);
        if (!v) continue;
        std::vector<std::string> lines;
        auto cursor = std::make_unique<ScenarioCursor>();
        cursor->out = &lines;
        const FILEHANDLE scn = typed<FILEHANDLE>(scenario_cursors_.insert(std::move(cursor)));
        if (v->iface2) in_callback(*v, "clbkStoreState", [&] { v->iface2->clbkStoreState(scn); });
        scenario_cursors_.erase(raw(scn));
        ScenarioShip ship;
        ship.name = v->name();
        ship.class_name = v->class_name;
        for (std::string& l : lines) {
            const std::size_t first = l.find_first_not_of(" \t");
            ship.lines.push_back(first == std::string::npos ? std::string() : l.substr(first));
        }
        doc.ships.push_back(std::move(ship));
    }
    return write_scenario(doc);
}

void Simulator::save_scenario(const std::filesystem::path& file) {
    const std::string text = scenario_text();
    // What the host writes it must read again: a file over the reading limit is refused
    // here, before anything on the disk changes.
    if (text.size() > kMaxScenarioSize)
        throw FileWriteError(file, std::to_string(text.size()) + " bytes, over the limit of " +
                                       std::to_string(kMaxScenarioSize) + " a scenario may have");
    write_file(file, text);
    log().info("scenario saved: " + file.string());
}

// --- modules ---------------------------------------------------------------------------------

Module* Simulator::load_plugin(const std::string& name_or_path, bool allow_path) {
    return modules_.load(name_or_path, ModuleKind::Plugin, allow_path);
}

void Simulator::unload_module(Module* module) { modules_.unload(module); }

void Simulator::on_unload(Module& module, bool exited) {
    if (!exited) {
        windows_->close_windows_of(module);
        const std::vector<OBJHANDLE> order = vessel_order_;
        for (OBJHANDLE h : order)
            if (Vessel* v = vessel(h); v && v->module == &module) delete_now(h);
        return;
    }
    windows_->close_windows_of(module);
    std::erase_if(commands_, [&](const CustomCommand& c) {
        if (!module.contains(reinterpret_cast<const void*>(c.func))) return false;
        log().warn("custom command \"" + c.label + "\" of module " + module.name + " was not unregistered; dropped");
        return true;
    });
}

// --- commands --------------------------------------------------------------------------------

DWORD Simulator::register_command(const char* label, const char* description, CustomFunc func, void* context) {
    CustomCommand c{next_command_id_++, label ? label : "", description ? description : "", func, context};
    commands_.push_back(c);
    return c.id;
}

bool Simulator::unregister_command(DWORD id) {
    const auto n = commands_.size();
    std::erase_if(commands_, [&](const CustomCommand& c) { return c.id == id; });
    return commands_.size() != n;
}

bool Simulator::run_command(const std::string& label) {
    for (const CustomCommand& c : commands_)
        if (c.label == label) {
            if (c.func && on_module_thread(modules_.containing(reinterpret_cast<const void*>(c.func)), "custom command"))
                c.func(c.context);
            return true;
        }
    return false;
}

// --- meshes ----------------------------------------------------------------------------------

MESHHANDLE Simulator::load_mesh(const std::string& name) {
    RawHandle found = 0;
    meshes_.for_each([&](RawHandle h, const MeshRecord& m) {
        if (!found && m.name == name) found = h;
    });
    if (found) return typed<MESHHANDLE>(found);
    auto record = std::make_unique<MeshRecord>();
    record->name = name;
    if (auto file = resolve_under_root(root_, "Meshes/" + name + ".msh")) {
        record->file = *file;
        std::ifstream in(*file);
        std::string key;
        while (in >> key)
            if (key == "GROUPS") {
                in >> record->group_count;
                break;
            }
    } else {
        log().info("mesh \"" + name + "\" has no file; it has no geometry");
    }
    return typed<MESHHANDLE>(meshes_.insert(std::move(record)));
}

const MeshRecord* Simulator::mesh(MESHHANDLE h) const { return meshes_.find(raw(h)); }

}  // namespace sim
