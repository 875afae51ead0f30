// The live page's messages, JSON over a WebSocket.
//
// A page sends one object per message:
//   {"action": "click",   "window": "ID", "x": X, "y": Y}   a mouse click on a window's picture
//   {"action": "command", "label": "Orvenet"}              a custom command by its label
//   {"action": "focus",   "vessel": "NAME"}
//   {"action": "warp",    "factor": 1 | 10 | 100 | 1000 | 10000 | 100000}
//   {"action": "pause",   "paused": true | false}
//   {"action": "load",    "scenario": "NAME"}              a bundled scenario
// each with an optional "id" (a whole number) that comes back in the answer:
//   {"type": "reply", "id": N, "ok": true} or {"type": "reply", "id": N, "ok": false, "error": "..."}.
// A message that is not such an object (bad JSON, an unknown action or field, a value of
// the wrong type or out of range, more than kMaxMessageBytes) gets the same answer with
// "ok": false and changes nothing.
//
// The server sends {"type": "hello", ...} once, then {"type": "state", "frame": {...},
// "samples": [...], "log": [...]} as the host publishes frames: each client gets the
// latest frame when it is ready to read one, and every chart sample and log line it has
// not had yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/utc.h"
#include "exchange.h"

namespace live {

constexpr std::size_t kMaxMessageBytes = 16 * 1024;
constexpr std::size_t kMaxTextField = 255;
// The time warps a page may ask for.
constexpr double kWarps[] = {1, 10, 100, 1000, 10000, 100000};

struct ParsedMessage {
    std::optional<Action> action;  // empty when refused
    std::string error;
    std::optional<std::int64_t> id;
    std::optional<std::uint64_t> ack;  // {"ack": N}: the page has drawn state N
};

// Checks a page's message; `scenarios` are the names `load` may ask for. A message is an
// action, or a page's acknowledgement of the state it drew ({"ack": N}, N the state's
// "seq"): a page is sent its next state only then, so it is never more than one behind.
ParsedMessage parse_message(std::string_view text, const std::vector<std::string>& scenarios);

std::string reply_message(std::optional<std::int64_t> id, bool ok, const std::string& error = {});
std::string hello_message(const std::vector<std::string>& scenarios, double step);
// The part of a state message that is the same for every client.
std::string frame_json(const Frame& frame);
// The parts of a state message that are each client's own: what it has not had yet.
struct ClientParts {
    std::vector<Sample> samples;
    std::uint64_t samples_run = 0;
    std::vector<std::string> log;
    std::uint64_t log_first = 0;  // the number of log's first line
    std::vector<analysis::Contact> contacts;  // that ended
    std::uint64_t contacts_run = 0;
    std::vector<const WindowPicture*> controls;  // windows whose controls it has not had
    std::shared_ptr<const std::string> prediction;  // the frame's, when it has not had it
    std::uint64_t seq = 0;  // the state's number for this client, for its acknowledgement
};
std::string state_message(const std::string& frame_json, const ClientParts& parts);
// A prediction as a page reads it, the part within `span` seconds of its start (what a
// page uses before the next one comes: "until"): its span and focus vessel, the stations'
// predicted windows that open by then ("passes"), the network's predicted choice
// ("serving"), and the point below the focus vessel from its start every "track_every"
// seconds, as longitude and latitude on the host's sphere, one after the other ("track").
std::string prediction_json(const analysis::Prediction& prediction, std::uint64_t number, double span);

using runner::utc_text;

}  // namespace live
