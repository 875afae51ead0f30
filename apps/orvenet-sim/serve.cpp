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
#include "live/exchange.h"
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

constexpr auto kFramePeriod = std::chrono::microseconds(33333);  // 30 frames a second
// The steps may take a frame but for the time the last frame's publishing took and this
// margin (for the actions and a late wake-up), and at least this share of it, however
// long publishing takes.
constexpr auto kFrameMargin = std::chrono::milliseconds(1);
constexpr double kMinStepShare = 0.5;
// The share of a frame the pages' actions may take (at least one action a frame).
constexpr double kActionShare = 0.25;
constexpr auto kSlowPartsPeriod = std::chrono::milliseconds(500);
// The charts get every step, as the extremes of short stretches of simulation time: at
// most this many stretches a frame, so that at any warp every pass shows (a point a frame
// at 100,000x is a point every hour, and most passes fell between two).
constexpr int kChartStretchesPerFrame = 16;

// The link's four numbers over a stretch of steps: for each, its least and greatest
// value (N/A left out) in the order they came, so that a line through them passes every
// extreme; a stretch of one step gives that step's values.
class ChartStretch {
public:
    bool empty() const { return steps_ == 0; }
    double start() const { return t0_; }
    void add(double t, const double (&v)[4]) {
        if (steps_++ == 0) t0_ = t;
        t1_ = t;
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(v[k])) continue;
            Extremes& e = e_[k];
            if (!e.any || v[k] < e.lo) e.lo = v[k], e.t_lo = t;
            if (!e.any || v[k] > e.hi) e.hi = v[k], e.t_hi = t;
            e.any = true;
        }
    }
    // One or two chart points, then empty again.
    void flush(std::vector<live::Sample>& out) {
        if (steps_ == 0) return;
        double first[4], second[4];
        for (int k = 0; k < 4; ++k) {
            const Extremes& e = e_[k];
            const bool low_first = e.t_lo <= e.t_hi;
            first[k] = e.any ? (low_first ? e.lo : e.hi) : NAN;
            second[k] = e.any ? (low_first ? e.hi : e.lo) : NAN;
        }
        out.push_back({t0_, first[0], first[1], first[2], first[3]});
        if (steps_ > 1) out.push_back({t1_, second[0], second[1], second[2], second[3]});
        *this = ChartStretch();
    }

private:
    struct Extremes {
        bool any = false;
        double lo = 0, hi = 0, t_lo = 0, t_hi = 0;
    };
    Extremes e_[4];
    double t0_ = 0, t1_ = 0;
    long long steps_ = 0;
};

class LiveHost {
public:
    LiveHost(Run& run, live::Exchange& exchange, live::Server& server)
        : run_(run), exchange_(exchange), server_(server) {
        if (run.options().predict > 0) horizon_ = run.options().predict;
    }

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
            publish_took_ = Clock::now() - published;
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
        const auto now = Clock::now();
        record_pace(now);
        if (paused_) return;
        const double dt = run_.options().dt;
        const double due = warp_ * std::chrono::duration<double>(kFramePeriod).count() / dt + carry_;
        const auto steps = static_cast<long long>(due);
        carry_ = due - double(steps);
        const auto start = std::max(frame_start, now);
        const auto deadline = std::max(start + kFramePeriod - publish_took_ - kFrameMargin,
                                       start + std::chrono::duration_cast<Clock::duration>(kFramePeriod * kMinStepShare));
        long long done = 0;
        if (steps > 0) run_.recorder().mark();  // the first steps', and a new focus's, start
        const double stretch = std::max(dt, warp_ * std::chrono::duration<double>(kFramePeriod).count() / kChartStretchesPerFrame);
        for (; done < steps; ++done) {
            if ((done & 7) == 0 && Clock::now() > deadline) break;
            run_.sim().step(dt);
            run_.recorder().sample();
            chart(stretch);
            track(stretch, false);
        }
        if (done < steps) carry_ = 0;  // what did not fit is let go: the achieved warp shows it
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

    // The focus vessel's place for the world view, when a stretch has passed since the
    // last (or `always`).
    void track(double stretch, bool always) {
        sim::Simulator& sim = run_.sim();
        const sim::Vessel* f = sim.vessel(sim.focus());
        if (!f) return;
        const double t = sim.sim_time();
        if (f->name() != track_focus_) {
            track_.clear();
            track_focus_ = f->name();
        } else if (!always && !track_.empty() && t - track_.back().time < stretch) {
            return;
        }
        if (!track_.empty() && t <= track_.back().time) return;
        track_.push_back({t, earth_fixed(f->global_pos)});
    }

    // A global position on right-handed Earth-fixed axes (the conversion from the host's
    // left-handed ones is analysis::earth_fixed_from_host's).
    VECTOR3 earth_fixed(const VECTOR3& global) {
        sim::Simulator& sim = run_.sim();
        const sim::Object& earth = *sim.object(sim.body(sim::BodyId::Earth));
        return analysis::earth_fixed_from_host(sim::tmul(sim.rotation(earth), global - sim.global_pos(earth)));
    }

    // The step's link numbers into the charts' current stretch.
    void chart(double stretch) {
        const ReadoutRow* r = run_.recorder().last();
        if (!r) return;
        if (!chart_.empty() && r->time - chart_.start() >= stretch) chart_.flush(chart_points_);
        const ReadoutRow::Numbers& n = r->numbers;
        const double v[4] = {n.station_strength, n.station_lag, n.relay_strength, n.relay_lag};
        chart_.add(r->time, v);
    }

    // Simulation seconds per wall second over about the last second.
    void record_pace(Clock::time_point now) {
        pace_.push_back({now, run_.sim().sim_time()});
        while (pace_.size() > 2 && now - pace_.front().wall > std::chrono::seconds(1)) pace_.pop_front();
    }
    double achieved() const {
        if (paused_ || pace_.size() < 2) return 0;
        const double wall = std::chrono::duration<double>(pace_.back().wall - pace_.front().wall).count();
        return wall > 0 ? (pace_.back().sim - pace_.front().sim) / wall : 0;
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
                warp_ = a.number;
                carry_ = 0;
                break;
            case Kind::Pause:
                paused_ = a.flag;
                carry_ = 0;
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
        shown_.clear();
        chart_ = ChartStretch();  // the old run's points go with it
        out_looked_ = {};
        chart_points_.clear();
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
        f->warp = warp_;
        f->achieved = achieved();
        f->paused = paused_;
        f->steps = steps_;
        if (sim::Vessel* v = sim.vessel(sim.focus())) f->focus = v->name();
        for (OBJHANDLE h : sim.vessel_handles())
            if (sim::Vessel* v = sim.vessel(h); v && v->focus_enabled) f->focusable.push_back(v->name());
        for (const sim::CustomCommand& c : sim.commands()) f->commands.push_back(c.label);
        if (const ReadoutRow* r = run_.recorder().last()) {
            f->has_readouts = true;
            f->readouts = *r;
        }
        chart_.flush(chart_points_);
        std::vector<live::Sample> samples = std::move(chart_points_);
        chart_points_.clear();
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
        publish_windows(*f, slow_parts);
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
        world(f->world, slow_parts);
        foresee(*f);
        std::size_t count = 0;
        std::vector<std::string> log = sim::log().lines_since(log_seen_, count);
        log_seen_ = count;
        exchange_.publish(std::move(f), std::move(samples), std::move(log), std::move(ended));
        server_.wake();
    }

    // The world view's: the network vessels (looked up by name again when vessels came or
    // went), the focus vessel, the Sun and the Moon, on Earth-fixed axes.
    void world(live::World& w, bool with_network) {
        sim::Simulator& sim = run_.sim();
        const auto& targets = run_.recorder().analysis().targets();
        // A loaded scenario runs in a new simulator, whose epochs start again: its handles
        // are looked up afresh even where the epoch is the old run's.
        if (world_epoch_ != sim.vessel_epoch() || world_run_ != run_number_ || world_handles_.size() != targets.size()) {
            world_handles_.clear();
            for (const auto& t : targets) world_handles_.push_back(sim.find_object(t.name));
            world_epoch_ = sim.vessel_epoch();
            world_run_ = run_number_;
        }
        const sim::Object& earth = *sim.object(sim.body(sim::BodyId::Earth));
        const MATRIX3& turn = sim.rotation(earth);
        const VECTOR3& centre = sim.global_pos(earth);
        auto fixed = [&](const VECTOR3& global) { return earth_fixed(global); };
        auto direction = [&](const VECTOR3& global_dir) {
            return analysis::earth_fixed_from_host(sim::tmul(turn, global_dir));
        };
        w.known = true;
        w.sun = direction(sim::normalised(VECTOR3{0, 0, 0} - centre));
        w.moon = fixed(sim.global_pos(*sim.object(sim.body(sim::BodyId::Moon))));
        w.network.clear();
        w.has_network = with_network;
        for (std::size_t i = 0; i < targets.size() && with_network; ++i) {
            const sim::Vessel* v = sim.vessel(world_handles_[i]);
            if (!v) continue;
            live::WorldVessel out{targets[i].name, analysis::kind_name(targets[i].kind), fixed(v->global_pos)};
            if (targets[i].kind == analysis::NetworkKind::Relay) {
                const MATRIX3& a = sim.rotation(*v);
                out.has_axis = true;
                out.axis = direction({a.m13, a.m23, a.m33});
            }
            w.network.push_back(std::move(out));
        }
        const sim::Vessel* f = sim.vessel(sim.focus());
        w.has_focus = f != nullptr;
        if (f) w.focus = {f->name(), "focus", fixed(f->global_pos)};
        track(0, true);  // the frame's own moment last
        w.track = std::move(track_);
        track_.clear();
        if (!w.track.empty()) track_.push_back(w.track.back());  // the next frame's starts where this one ended
    }

    // What comes for the focus vessel: predicted on a thread of its own, again whenever
    // what it rests on changes (another run, another focus vessel, vessels made or
    // deleted, the focus vessel off its predicted track) and when the run has used up half
    // of it. The frame gets the latest that holds, and the next events as of its time.
    void foresee(live::Frame& f) {
        sim::Simulator& sim = run_.sim();
        const double t = sim.sim_time();
        const Premise key{run_number_, sim.focus(), sim.vessel_epoch()};
        std::shared_ptr<const analysis::Prediction> latest = predictor_.latest();
        // A prediction made since the premise last changed holds (one made again only
        // because the run used it up does not void the one before).
        bool holds = latest && latest->tag >= holds_from_tag_ && key == foresee_key_;
        bool changed = !(key == foresee_key_), due = changed;
        if (!due && !predictor_.busy()) {
            due = t >= foresee_from_ + horizon_ / 2;
            if (holds) {
                const sim::Vessel* v = sim.vessel(sim.focus());
                const std::optional<analysis::StateVector> expected = latest->focus_at(t);
                const sim::Object& earth = *sim.object(sim.body(sim::BodyId::Earth));
                changed = v && expected &&
                          !(sim::length(v->global_pos - sim.global_pos(earth) - expected->pos) <= kOffTrack);
                due = due || changed;
            }
        }
        if (due) {
            foresee_key_ = key;
            foresee_from_ = t;
            analysis::PredictionPremise premise = analysis::premise_of(sim, run_.recorder().analysis(), run_.options().dt);
            premise.tag = ++foresee_tag_;
            if (changed) holds_from_tag_ = foresee_tag_;
            predictor_.request(std::move(premise), horizon_);
        }
        holds = holds && !changed;
        if (!holds) return;
        if (latest != foreseen_) {
            foreseen_ = latest;
            const double span = horizon_ / 2 + 2 * (std::isfinite(latest->period) ? latest->period : 86400.0);
            foreseen_json_ = std::make_shared<const std::string>(live::prediction_json(*latest, latest->tag, span));
        }
        f.prediction = latest->tag;
        f.prediction_json = foreseen_json_;
        f.next = analysis::next_events(*latest, t);
    }

    // Every open window's picture, a new one only where the window changed; its controls
    // when it is new and, if they changed, with the frame's slow parts.
    void publish_windows(live::Frame& f, bool slow_parts) {
        sim::WindowSystem& windows = run_.sim().windows();
        std::map<std::uint64_t, Shown> still;
        for (HWND h : windows.windows()) {
            const sim::Dialog* d = windows.dialog(h);
            if (!d) continue;
            const std::uint64_t id = sim::raw(h);
            auto it = shown_.find(id);
            if (it == shown_.end() || it->second.caption != d->caption || !it->second.client.same_pixels(d->client)) {
                std::optional<sim::Raster> picture = windows.render(h);
                if (!picture) continue;
                Shown s{d->caption, d->client.cropped(d->client.bounds()), ++picture_version_,
                        std::make_shared<const sim::Raster>(std::move(*picture)), nullptr, 0};
                if (it != shown_.end()) {  // a new picture of the window: its controls as they were
                    s.controls = std::move(it->second.controls);
                    s.controls_version = it->second.controls_version;
                }
                it = shown_.insert_or_assign(id, std::move(s)).first;
            }
            Shown& s = it->second;
            const sim::PixelRect client = windows.client_area_in_render(h);
            if (!s.controls || slow_parts) {
                std::vector<live::WindowPicture::Control> controls;
                for (const sim::Control& c : d->controls)
                    controls.push_back({c.id, sim::control_kind_name(c.kind), c.text,
                                        c.rect.intersected(d->client.bounds()).translated(client.left, client.top)});
                if (!s.controls || *s.controls != controls) {
                    s.controls = std::make_shared<const std::vector<live::WindowPicture::Control>>(std::move(controls));
                    s.controls_version = ++controls_version_;
                }
            }
            f.windows.push_back({id, s.caption, s.controls, s.controls_version, s.picture->width(), s.picture->height(),
                                 client, sim::close_box_in_window(*d), s.version, s.picture});
            still.insert({id, std::move(it->second)});
        }
        shown_ = std::move(still);
    }

    struct Shown {
        std::string caption;
        sim::Raster client;  // the client area as last published
        std::uint64_t version = 0;
        std::shared_ptr<const sim::Raster> picture;
        std::shared_ptr<const std::vector<live::WindowPicture::Control>> controls;
        std::uint64_t controls_version = 0;
    };
    struct Pace {
        Clock::time_point wall;
        double sim;
    };

    Run& run_;
    live::Exchange& exchange_;
    live::Server& server_;
    double warp_ = 1;
    bool paused_ = false;
    double carry_ = 0;  // a step's fraction due from earlier frames
    Clock::duration publish_took_{};  // by the last frame's publishing
    long long steps_ = 0;
    std::deque<Pace> pace_;
    std::uint64_t sequence_ = 0, picture_version_ = 0, controls_version_ = 0, run_number_ = 1;
    std::size_t contacts_published_ = 0;  // the contacts that ended and went to the exchange
    int runs_ = 1;
    std::size_t log_seen_ = 0;
    std::vector<OBJHANDLE> world_handles_;  // the network vessels, as of world_epoch_
    // When the frames last carried the parts shown twice a second.
    Clock::time_point slow_parts_sent_{};
    std::uint64_t slow_parts_run_ = 0, slow_parts_epoch_ = 0;
    std::vector<live::World::TrackPoint> track_;  // since the last frame
    std::string track_focus_;
    std::uint64_t world_epoch_ = UINT64_MAX, world_run_ = 0;
    std::map<std::uint64_t, Shown> shown_;
    bool output_failed_ = false;
    std::string outputs_note_;  // as last published
    Clock::time_point out_looked_{};
    std::uintmax_t out_bytes_ = 0;
    ChartStretch chart_;
    std::vector<live::Sample> chart_points_;  // since the last frame
    // The prediction's: what it was asked for last, and the latest as a page reads it.
    struct Premise {
        std::uint64_t run = 0;
        OBJHANDLE focus = nullptr;
        std::uint64_t vessels = 0;  // the simulator's vessel epoch
        bool operator==(const Premise&) const = default;
    };
    static constexpr double kOffTrack = 100;  // m from the predicted place: predicted again
    double horizon_ = kLivePredictHours * 3600;
    analysis::Predictor predictor_;
    Premise foresee_key_;
    double foresee_from_ = 0;
    std::uint64_t foresee_tag_ = 0, holds_from_tag_ = 0;
    std::shared_ptr<const analysis::Prediction> foreseen_;
    std::shared_ptr<const std::string> foreseen_json_;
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
