// What passes between the host thread and the live server's thread.
//
// The host thread owns the simulator: every action a page asks for is queued here and
// carried out by the host thread between two steps, a bounded share of each frame (what
// does not fit waits for the next frame). Each page (and each HTTP connection asking for
// a download) is a source with a queue of its own, and the host takes one action from
// each source in turn, so a page that floods cannot crowd out another. A `load` is not
// queued with its page's actions: at most one waits, and a newer one replaces it, since
// only the last scenario asked for would survive anyway. The host thread publishes what
// the pages show (a frame, the chart samples and log lines since the last one) without
// ever waiting for a client. The server's thread takes actions in and reads what was
// published. Every lock here is held for a copy or two, never across a step, a client's
// read or a write to the network.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../recorder.h"
#include "analysis/prediction.h"
#include "sim/ui/raster.h"

namespace live {

// One open window as published: its picture (frame, title bar and client area, the same
// pixels as a snapshot) and where its parts are in it. `version` changes whenever the
// picture does.
struct WindowPicture {
    struct Control {
        int id;
        std::string kind;  // as `windows` names it: static, bitmap, button, radio, groupbox
        std::string text;
        sim::PixelRect rect;  // in the picture
        bool operator==(const Control&) const = default;
    };
    std::uint64_t id = 0;  // the window's handle, as a number
    std::string caption;
    // What a page shows on hovering and where a test clicks: looked at again at most twice
    // a second (their texts change with every step at high warp), and sent to a page only
    // when `controls_version` is one it has not had.
    std::shared_ptr<const std::vector<Control>> controls;
    std::uint64_t controls_version = 0;
    int width = 0, height = 0;
    sim::PixelRect client;     // the client area in the picture
    sim::PixelRect close_box;  // empty without one
    std::uint64_t version = 0;
    std::shared_ptr<const sim::Raster> picture;
};

// One point of the charts; NaN where the dialog shows no number ("N/A").
struct Sample {
    double time = 0;  // simulation time, s
    double station_strength = 0, station_lag = 0;  // %, s
    double relay_strength = 0, relay_lag = 0;
    double station_margin = NAN, relay_margin = NAN;  // dB, by the link budget (a relay's: its path's)
    double station_rate = NAN, relay_rate = NAN;      // bit/s that close
};

// A vessel where the world view draws it: on right-handed Earth-fixed axes (x to the 0
// meridian, z to the north pole), metres from Earth's centre, as the host has it.
struct WorldVessel {
    std::string name;
    std::string kind;  // "ground station", "deep-space station", "relay", or "focus"
    VECTOR3 pos{0, 0, 0};
    bool has_axis = false;
    VECTOR3 axis{0, 0, 0};  // a relay's +z axis, a unit vector
};

// The world as the host has it at one moment, on the same axes.
struct World {
    bool known = false;
    VECTOR3 sun{0, 0, 0};   // toward the Sun, a unit vector
    VECTOR3 moon{0, 0, 0};  // the Moon's centre, m
    // The network's places change in most frames at high warp but are shown at most twice
    // a second: a frame carries them only then (or when they must be new: another run,
    // vessels made or deleted).
    bool has_network = false;
    std::vector<WorldVessel> network;  // the network vessels that exist
    bool has_focus = false;
    WorldVessel focus;
    // The focus vessel's positions over the frame's steps (at most 16 a frame, evenly
    // spread in simulation time, the last at the frame's time): what the world view moves
    // it along and draws its ground track from.
    struct TrackPoint {
        double time = 0;
        VECTOR3 pos{0, 0, 0};
    };
    std::vector<TrackPoint> track;
};

// What every page shows, as of one moment between two steps.
struct Frame {
    std::uint64_t sequence = 0;
    std::uint64_t run = 0;  // changes when a scenario is loaded
    std::string scenario;   // the scenario's file name
    double sim_time = 0, mjd = 0;
    double step = 1;
    double warp = 1;      // asked for
    double achieved = 0;  // simulation seconds per wall second over the last second or so
    bool paused = false;
    long long steps = 0;  // steps taken in this run
    std::string focus;
    std::vector<std::string> focusable;  // vessels that may take the focus, in creation order
    std::vector<std::string> commands;   // custom command labels
    std::vector<WindowPicture> windows;  // open windows in opening order
    bool has_readouts = false;
    analysis::ReadoutRow readouts;
    std::vector<analysis::LinkBudget> budgets;  // the serving links' budget at that step
    // The contacts still open (those that ended go to each page once, by the Exchange).
    std::vector<analysis::Contact> open_contacts;
    std::size_t contacts_total = 0;
    std::size_t violations = 0;
    std::uintmax_t out_bytes = 0;  // the run's out folder, its files' sizes (looked at about once a second)
    std::string readouts_note;     // empty, or where readouts.csv stopped at the size limit
    World world;
    // What comes for the focus vessel, predicted for this run, focus vessel and network
    // (0 and null while none is): its number, as JSON to send a page once; and as of this
    // frame, the next contact, hand-over and gap.
    std::uint64_t prediction = 0;
    std::shared_ptr<const std::string> prediction_json;
    analysis::NextEvents next;
};

// The outcome of an action, handed to the action's `done` on the host thread.
struct Outcome {
    bool ok = true;
    std::string error;                // why it failed
    std::string body;                 // a download's bytes
    std::filesystem::path file;       // or a download's file
    std::uintmax_t file_size = 0;     // the bytes of `file` to send

    static Outcome failure(std::string why) {
        Outcome o;
        o.ok = false;
        o.error = std::move(why);
        return o;
    }
};

// What a page asks the host to do.
struct Action {
    enum class Kind { Click, Command, Focus, Warp, Pause, Load, SaveState, Readouts, Contacts };
    Kind kind = Kind::Command;
    std::string text;            // Command: label; Focus: vessel; Load: bundled scenario name
    std::uint64_t window = 0;    // Click
    int x = 0, y = 0;            // Click: pixels of the window's picture
    double number = 0;           // Warp
    bool flag = false;           // Pause
    // Called on the host thread when the action is done; must not block (it posts to the
    // server's thread). May be empty.
    std::function<void(Outcome)> done;
};

// What the host publishes a piece at a time (chart samples, log lines, contacts that
// ended) and each client reads from where it stopped: the items are numbered from 0 as
// they come; the oldest go past `max` kept.
template <class T>
class Stream {
public:
    explicit Stream(std::size_t max) : max_(max) {}
    void push(T item) {
        items_.push_back(std::move(item));
        if (items_.size() > max_) {
            items_.pop_front();
            ++base_;
        }
    }
    void clear() {
        base_ += items_.size();
        items_.clear();
    }
    // Items from number `from` on (or from the oldest kept), at most `max`; `from` is moved
    // past them and `first` is the number of the first.
    std::vector<T> since(std::uint64_t& from, std::size_t max, std::uint64_t& first) const {
        from = std::max(from, base_);
        first = from;
        const std::uint64_t until = std::min<std::uint64_t>(base_ + items_.size(), from + max);
        std::vector<T> out;
        if (from >= until) return out;
        out.assign(items_.begin() + std::ptrdiff_t(from - base_), items_.begin() + std::ptrdiff_t(until - base_));
        from = until;
        return out;
    }

private:
    std::size_t max_;
    std::deque<T> items_;
    std::uint64_t base_ = 0;  // the number of items_.front()
};

class Exchange {
public:
    using Source = std::uint64_t;
    static constexpr std::size_t kMaxActionsPerSource = 64;  // queued and not yet carried out
    static constexpr std::size_t kMaxSamples = 200000;
    static constexpr std::size_t kMaxLogLines = 2000;
    static constexpr std::size_t kMaxContacts = 300;  // the page's timeline shows as many

    // --- The server's side -------------------------------------------------------------
    // A new source of actions (a page, a connection); never 0.
    Source new_source();
    // Queues an action of `source`; false when that source has kMaxActionsPerSource
    // waiting (it asks faster than the host carries out). A load replaces the one that
    // waits, whoever asked for it: that one's `done` hears so.
    bool post(Source source, Action action);
    // Drops what a source has queued (a page that went away); their `done` is not called.
    void forget(Source source);
    std::shared_ptr<const Frame> frame() const;
    // Samples from index `from` on (or from the oldest kept), at most `max`; `from` is
    // moved past them. `run` is the run they belong to.
    std::vector<Sample> samples_since(std::uint64_t& from, std::size_t max, std::uint64_t& run) const;
    // Log lines from index `from` on, likewise; `first` is the index of the first one given.
    std::vector<std::string> log_since(std::uint64_t& from, std::size_t max, std::uint64_t& first) const;
    // The contacts that ended, likewise (the last kMaxContacts at most); `run` as for samples.
    std::vector<analysis::Contact> contacts_since(std::uint64_t& from, std::uint64_t& run) const;
    // Called on the host thread after each publish (the server wakes its thread).
    void set_on_publish(std::function<void()> f);

    // --- The host's side ----------------------------------------------------------------
    // The next action to carry out, taken from each source in turn; nothing when none waits.
    std::optional<Action> next_action();
    // Drops every queued action, telling each `done` why (the run is ending).
    void drop_actions(const std::string& why);
    // Publishes a frame with the samples, log lines and contacts that ended since the last
    // one. A frame of another run first drops the samples and contacts of the old one.
    void publish(std::shared_ptr<const Frame> frame, std::vector<Sample> samples, std::vector<std::string> log,
                 std::vector<analysis::Contact> ended = {});

private:
    mutable std::mutex mutex_;
    std::map<Source, std::deque<Action>> queues_;  // sources with actions waiting; kLoadQueue holds the load
    static constexpr Source kLoadQueue = 0;
    Source last_served_ = 0;  // the rotation goes on from the source after this one
    Source next_source_ = 1;
    std::shared_ptr<const Frame> frame_;
    std::uint64_t run_ = 0;  // of the samples and contacts
    Stream<Sample> samples_{kMaxSamples};
    Stream<std::string> log_{kMaxLogLines};
    Stream<analysis::Contact> contacts_{kMaxContacts};
    std::function<void()> on_publish_;
};

}  // namespace live
