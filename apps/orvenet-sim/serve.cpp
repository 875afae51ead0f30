// Serve mode: the simulation runs in real time on this (the host) thread while the live
// server, on a thread of its own, serves the page. About 30 times a second the host
// thread carries out what the pages asked for (for at most a quarter of the frame, one
// action of each page in turn; the rest waits for the next frame, so the clock never
// stops for them), runs the steps the time warp calls for
// (whole fixed steps, as many as fit in the frame: the warp achieved is published beside
// the one asked for), and publishes a frame. It never waits for a client.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "console.h"
#include "live/chart_feed.h"
#include "live/exchange.h"
#include "live/pacer.h"
#include "live/prediction_feed.h"
#include "live/window_feed.h"
#include "live/world_feed.h"
#include "live/protocol.h"
#include "live/server.h"
#include "analysis/exchange.h"
#include "analysis/prediction.h"
#include "analysis/report.h"
#include "analysis/visibility.h"
#include "sim/core/log.h"
#include "sim/core/vecmath.h"
#include "run.h"
#include "sim/ui/dialog_painter.h"
#include "sim/ui/window_system.h"

namespace runner {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sim::operator-;  // on VECTOR3, which lives outside the namespace

bool parse_listen(const std::string& text, ServeOptions& out) {
    std::string address = out.address, port = text;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
        if (address.empty()) return false;
    }
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end || p < 0 || p > 65535) return false;
    out.address = address;
    out.port = static_cast<unsigned short>(p);
    return true;
}

namespace {

constexpr auto kFramePeriod = live::Pacer::kFramePeriod;
// The share of a frame the pages' actions may take (at least one action a frame).
constexpr double kActionShare = 0.25;
constexpr auto kSlowPartsPeriod = std::chrono::milliseconds(500);
// The charts get every step, as the extremes of short stretches of simulation time: at
// most this many stretches a frame, so that at any warp every pass shows (a point a frame
// at 100,000x is a point every hour, and most passes fell between two).
constexpr int kChartStretchesPerFrame = 16;

class LiveHost {
public:
    LiveHost(Run& run, live::Exchange& exchange, live::Server& server)
        : run_(run), exchange_(exchange), server_(server),
          prediction_(run.options().predict > 0 ? run.options().predict : kLivePredictHours * 3600) {}

    // Runs until Ctrl-C (or a failure of the outputs).
    RunEnd loop() {
        auto next = Clock::now();
        publish();
        while (!g_stop_requested.load(std::memory_order_relaxed)) {
            carry_out_actions();
            if (output_failed_) return RunEnd::SessionFailed;
            advance(next);
            const auto published = Clock::now();
            publish();
            pacer_.published(Clock::now() - published);
            next += kFramePeriod;
            const auto now = Clock::now();
            if (next < now) next = now;  // behind: no burst to catch up
            std::this_thread::sleep_until(next);
        }
        return RunEnd::Complete;
    }

private:
    // The pages' actions, one of each page in turn, until the frame's share for them is
    // spent or Ctrl-C asks the run to end.
    void carry_out_actions() {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(kFramePeriod * kActionShare);
        while (!g_stop_requested.load(std::memory_order_relaxed)) {
            std::optional<live::Action> a = exchange_.next_action();
            if (!a) return;
            carry_out(*a);
            if (output_failed_ || Clock::now() >= until) return;
        }
    }

    // The steps of one frame: as many as the warp asks for, while they fit in the frame.
    void advance(Clock::time_point frame_start) {
        const double dt = run_.options().dt;
        const live::Pacer::Frame frame = pacer_.frame(frame_start, run_.sim().sim_time(), dt);
        long long done = 0;
        if (frame.steps > 0) run_.recorder().mark();  // the first steps', and a new focus's, start
        run_.recorder().budget_live(true);  // the page's margin and rate charts, its links' budget
        const double stretch =
            std::max(dt, pacer_.warp() * std::chrono::duration<double>(kFramePeriod).count() / kChartStretchesPerFrame);
        for (; done < frame.steps; ++done) {
            if ((done & 7) == 0 && Clock::now() > frame.deadline) break;
            run_.sim().step(dt);
            run_.recorder().sample();
            if (const ReadoutRow* r = run_.recorder().last()) charts_.add(*r, run_.recorder().live_served(), stretch);
            world_.track(run_.sim(), stretch, false);
        }
        pacer_.ran(done, frame.steps);
        steps_ += done;
    }

    // The out folder's size: its files' (not its subfolders': a loaded scenario's run has
    // a folder of its own), looked at about once a second.
    std::uintmax_t out_bytes() {
        const auto now = Clock::now();
        if (now - out_looked_ < std::chrono::seconds(1)) return out_bytes_;
        out_looked_ = now;
        std::uintmax_t total = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(run_.recorder().folder(), ec))
            if (e.is_regular_file(ec)) total += e.file_size(ec);
        return out_bytes_ = total;
    }

    void carry_out(live::Action& a) {
        live::Outcome o;
        sim::Simulator& sim = run_.sim();
        using Kind = live::Action::Kind;
        switch (a.kind) {
            case Kind::Click: {
                const HWND h = sim::typed<HWND>(sim::RawHandle(a.window));
                if (!sim.windows().dialog(h)) o = live::Outcome::failure("no such window");
                else if (sim.windows().blocked(h)) o = live::Outcome::failure("the window waits for its message box to be dismissed");
                else sim.windows().click(h, a.x, a.y);
                break;
            }
            case Kind::Command:
                if (std::string why = run_custom_command(sim, a.text); !why.empty()) o = live::Outcome::failure(why);
                break;
            case Kind::Focus:
                if (std::string why = give_focus(sim, a.text); !why.empty()) o = live::Outcome::failure(why);
                else run_.recorder().mark();
                break;
            case Kind::Warp:
                pacer_.set_warp(a.number);
                break;
            case Kind::Pause:
                pacer_.set_paused(a.flag);
                break;
            case Kind::Load:
                load(a.text, o);
                break;
            case Kind::SaveState:
                try {
                    o.body = sim.scenario_text();
                } catch (const std::exception& e) {
                    o = live::Outcome::failure(e.what());
                }
                break;
            case Kind::Readouts: {
                std::string error;
                if (run_.recorder().flush_readouts(o.file_size, error)) o.file = run_.recorder().readouts_file();
                else o = live::Outcome::failure("readouts.csv: " + error);
                break;
            }
            case Kind::Contacts:
                o.body = run_.recorder().contacts_csv();
                break;
        }
        if (a.done) a.done(std::move(o));
    }

    // A bundled scenario: the current run ends with its outputs written, and the new one
    // writes into a folder of its own beside them (OUT/run-2, run-3, ...), so nothing of
    // the earlier run is replaced.
    void load(const std::string& name, live::Outcome& o) {
        const fs::path file = find_bundled_scenario(run_.options().root, name);
        if (file.empty()) {
            o = live::Outcome::failure("no bundled scenario \"" + name + "\"");
            return;
        }
        const fs::path out = run_.options().out / ("run-" + std::to_string(runs_ + 1));
        std::string error;
        bool loaded = false;
        try {
            loaded = run_.restart(file, out, error);
            ++runs_;
        } catch (const FolderInUse& e) {
            o = live::Outcome::failure(e.what());  // this run goes on
            return;
        } catch (const FolderRefused& e) {
            std::cerr << "the scenario " << name << " was not loaded: " << e.what() << "\n";
            o = live::Outcome::failure(std::string("the new run's folder cannot be used: ") + e.what());  // this run goes on
            return;
        } catch (const OutputError& e) {
            std::cerr << "error: " << e.what() << "\n";
            o = live::Outcome::failure(e.what());
            output_failed_ = true;
            return;
        }
        // A user is watching: message boxes stay on screen until dismissed.
        run_.sim().windows().set_message_box_windows(true);
        if (!loaded) {
            o = live::Outcome::failure(error);
        } else {
            fs::path session = file;
            session.replace_extension(".session");
            std::ifstream in(session);
            for (const std::string& line : setup_lines(in)) {
                if (run_.console().execute(line) != CommandResult::Ok) {
                    o = live::Outcome::failure("set-up of " + name + " failed at: " + line);
                    break;
                }
            }
        }
        std::cout << "loaded " << file.string() << "; outputs in " << out.string() << std::endl;
        windows_ = live::WindowFeed();  // the new simulator's windows may have the old ones' numbers
        charts_ = live::ChartFeed();    // the old run's points go with it
        out_looked_ = {};
        contacts_published_ = 0;
        steps_ = 0;
        ++run_number_;
    }

    void publish() {
        sim::Simulator& sim = run_.sim();
        auto f = std::make_shared<live::Frame>();
        f->sequence = ++sequence_;
        f->run = run_number_;
        f->scenario = run_.scenario().filename().string();
        f->sim_time = sim.sim_time();
        f->mjd = sim.mjd();
        f->step = run_.options().dt;
        f->warp = pacer_.warp();
        f->achieved = pacer_.achieved();
        f->paused = pacer_.paused();
        f->steps = steps_;
        if (sim::Vessel* v = sim.vessel(sim.focus())) f->focus = v->name();
        for (OBJHANDLE h : sim.vessel_handles())
            if (sim::Vessel* v = sim.vessel(h); v && v->focus_enabled) f->focusable.push_back(v->name());
        for (const sim::CustomCommand& c : sim.commands()) f->commands.push_back(c.label);
        if (const ReadoutRow* r = run_.recorder().last()) {
            f->has_readouts = true;
            f->readouts = *r;
            f->budgets = run_.recorder().live_budgets();
        }
        std::vector<live::Sample> samples = charts_.take();
        // The contacts that ended since the last frame (each goes to a page once) and those
        // still open: a frame's cost must not grow with the run.
        f->contacts_total = run_.recorder().contact_count();
        f->open_contacts = run_.recorder().open_contacts();
        std::vector<Contact> ended = run_.recorder().ended_contacts_since(contacts_published_, live::Exchange::kMaxContacts);
        const auto now = Clock::now();
        const bool slow_parts = now - slow_parts_sent_ >= kSlowPartsPeriod || run_number_ != slow_parts_run_ ||
                                run_.sim().vessel_epoch() != slow_parts_epoch_;
        if (slow_parts) {
            slow_parts_sent_ = now;
            slow_parts_run_ = run_number_;
            slow_parts_epoch_ = run_.sim().vessel_epoch();
        }
        windows_.fill(run_.sim().windows(), *f, slow_parts);
        f->violations = sim::contract_violations();
        f->out_bytes = out_bytes();
        f->readouts_note = run_.recorder().readouts_note();
        // What the outputs went through (a full disk, the size limit) goes to the log at once.
        if (f->readouts_note != outputs_note_) {
            outputs_note_ = f->readouts_note;
            if (!outputs_note_.empty()) {
                sim::log().warn("outputs: " + outputs_note_);
                std::cerr << "warning: " << outputs_note_ << std::endl;
            }
        }
        world_.fill(sim, run_.recorder().analysis().targets(), run_number_, f->world, slow_parts);
        prediction_.fill(sim, run_.recorder().analysis(), run_.options().dt, run_number_, *f,
                         [this] { return run_.recorder().links_for_prediction(); });
        std::size_t count = 0;
        std::vector<std::string> log = sim::log().lines_since(log_seen_, count);
        log_seen_ = count;
        exchange_.publish(std::move(f), std::move(samples), std::move(log), std::move(ended));
        server_.wake();
    }


    Run& run_;
    live::Exchange& exchange_;
    live::Server& server_;
    live::Pacer pacer_;
    long long steps_ = 0;
    std::uint64_t sequence_ = 0, run_number_ = 1;
    std::size_t contacts_published_ = 0;  // the contacts that ended and went to the exchange
    int runs_ = 1;
    std::size_t log_seen_ = 0;
    // When the frames last carried the parts shown twice a second.
    Clock::time_point slow_parts_sent_{};
    std::uint64_t slow_parts_run_ = 0, slow_parts_epoch_ = 0;
    bool output_failed_ = false;
    std::string outputs_note_;  // as last published
    Clock::time_point out_looked_{};
    std::uintmax_t out_bytes_ = 0;
    // The frame's parts, each from a feed of its own.
    live::ChartFeed charts_;
    live::WindowFeed windows_;
    live::WorldFeed world_;
    live::PredictionFeed prediction_;
};

}  // namespace

struct LiveEndpoint {
    live::Exchange exchange;  // outlives the server, whose sessions post to it
    std::optional<live::Server> server;
};

void LiveEndpointDeleter::operator()(LiveEndpoint* endpoint) const { delete endpoint; }

LiveEndpointPtr bind_live(const ServeOptions& options, const fs::path& root, double dt) {
    live::ServerOptions so;
    so.address = options.address;
    so.port = options.port;
    so.web_root = options.web_root;
    so.scenarios = bundled_names(root);
    so.step = dt;
    so.allow_hosts = options.allow_hosts;
    LiveEndpointPtr endpoint(new LiveEndpoint);
    try {
        endpoint->server.emplace(so, endpoint->exchange);
    } catch (const std::exception& e) {
        std::cerr << "error: --serve: " << e.what() << "\n";
        return nullptr;
    }
    return endpoint;
}

RunEnd run_serve(Run& run, LiveEndpoint& endpoint, const std::vector<std::string>& setup) {
    // A user is watching: message boxes stay on screen until dismissed.
    run.sim().windows().set_message_box_windows(true);
    for (const std::string& line : setup) {
        const CommandResult r = run.console().execute(line);
        if (r == CommandResult::Interrupted) return RunEnd::Interrupted;
        if (r != CommandResult::Ok && r != CommandResult::Quit) {
            std::cerr << "error: the set-up failed at: " << line << "\n";
            return RunEnd::SessionFailed;
        }
    }
    live::Server& server = *endpoint.server;
    server.start();
    std::cout << "serving " << run.scenario().filename().string() << " at " << server.url()
              << " (open it in a browser; Ctrl-C ends the run and writes the outputs)" << std::endl;
    LiveHost host(run, endpoint.exchange, server);
    const RunEnd end = host.loop();
    // What the pages asked for and the host did not get to is dropped: the run ends.
    endpoint.exchange.drop_actions("the run is ending");
    endpoint.server.reset();  // the server's thread ends before the run's outputs are written
    return end;
}

int run_replay(const ServeOptions& options, const fs::path& czml, const std::string& name) {
    live::ServerOptions so;
    so.address = options.address;
    so.port = options.port;
    so.web_root = options.web_root;
    so.allow_hosts = options.allow_hosts;
    so.replay = czml;
    live::Exchange exchange;  // no host: nothing is published or asked for
    std::optional<live::Server> server;
    try {
        server.emplace(so, exchange);
    } catch (const std::exception& e) {
        std::cerr << "error: --serve: " << e.what() << "\n";
        return kExitCannotServe;
    }
    server->start();
    std::cout << "replaying " << name << " at " << server->url() << " (open it in a browser; Ctrl-C ends)"
              << std::endl;
    while (!g_stop_requested.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return kExitOk;
}

}  // namespace runner
