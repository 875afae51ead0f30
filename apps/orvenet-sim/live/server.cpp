// The live server. Index:
//   Impl          the listener, the clients, the caches of the frame's JSON and the pictures
//   HttpSession   one connection: the page's files, pictures, downloads, the upgrade to /ws
//   WsSession     one page's WebSocket: its actions in, the latest state out
#include "server.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <utility>  // before asio: it uses std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "protocol.h"
#include "sources/plugin/link/constants.h"

namespace live {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kRequestTimeout = Server::kRequestTimeout;  // an HTTP request must arrive whole within this
constexpr auto kWriteTimeout = Server::kWriteTimeout;      // a write without progress this long drops the client
// A WebSocket takes a new message only when the system holds less than this of the last
// one unsent: a client that stops reading holds at most one unsent state (the latest is
// built when it reads again), not a backlog of stale ones.
constexpr int kUnsentLowWater = 1024;
constexpr std::size_t kMaxHeader = 8 * 1024;
constexpr std::size_t kMaxBody = 4 * 1024;  // requests carry no bodies
constexpr std::size_t kHardMaxMessage = 1024 * 1024;  // beyond this the WebSocket is closed
constexpr std::size_t kMaxPendingReplies = 64;
constexpr std::size_t kSamplesPerMessage = 5000;
constexpr std::size_t kLogLinesPerMessage = 500;
constexpr const char* kServerName = "orvenet-sim";

// The page's files: URL path, file under the web root, type.
struct PageFile {
    const char* path;
    const char* file;
    const char* type;
};
constexpr PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/state.js", "state.js", "text/javascript; charset=utf-8"},
    {"/format.js", "format.js", "text/javascript; charset=utf-8"},
    {"/connection.js", "connection.js", "text/javascript; charset=utf-8"},
    {"/windows.js", "windows.js", "text/javascript; charset=utf-8"},
    {"/charts.js", "charts.js", "text/javascript; charset=utf-8"},
    {"/passes.js", "passes.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/vendor/uPlot.iife.min.js", "node_modules/uplot/dist/uPlot.iife.min.js", "text/javascript; charset=utf-8"},
    {"/vendor/uPlot.min.css", "node_modules/uplot/dist/uPlot.min.css", "text/css; charset=utf-8"},
    {"/world.js", "world.js", "text/javascript; charset=utf-8"},
    {"/globe.js", "globe.js", "text/javascript; charset=utf-8"},
};
// The replay of a finished run: its page, and the run's CZML.
constexpr PageFile kReplayFiles[] = {
    {"/", "replay.html", "text/html; charset=utf-8"},
    {"/replay.js", "replay.js", "text/javascript; charset=utf-8"},
    {"/globe.js", "globe.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
};
// The host's numbers the pages draw with, as a module made here from the plug-in's own
// header: the page keeps no copy of them.
constexpr const char* kHostModuleUrl = "/host.js";
std::string host_module() {
    char text[160];
    std::snprintf(text, sizeof text,
                  "// The host's numbers the page draws with (served by orvenet-sim).\n"
                  "export const EARTH_RADIUS = %.17g;  // the plug-in's sphere, m\n",
                  EARTH_RADIUS);
    return text;
}

// The globe library, served as its package holds it (its scripts, workers, styles and
// the imagery it comes with): /vendor/cesium/PATH is node_modules/cesium/Build/Cesium/PATH.
constexpr std::string_view kLibraryUrl = "/vendor/cesium/";
constexpr const char* kLibraryFolder = "node_modules/cesium/Build/Cesium";

// A library path made only of plain names (letters, digits, '.', '-', '_', not starting
// with '.'), joined by single '/': nothing that could leave the library's folder.
bool plain_path(std::string_view path) {
    if (path.empty() || path.size() > 300) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part[0] == '.') return false;
        for (char c : part)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
        start = end + 1;
    }
    return true;
}

const char* library_type(std::string_view path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".js", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},             {".png", "image/png"},
        {".jpg", "image/jpeg"},                    {".svg", "image/svg+xml"},
        {".xml", "application/xml"},               {".wasm", "application/wasm"},
        {".ktx2", "image/ktx2"},                   {".glb", "model/gltf-binary"},
        {".woff2", "font/woff2"},                  {".woff", "font/woff"},
    };
    for (const auto& [ext, type] : kTypes)
        if (path.ends_with(ext)) return type;
    return "application/octet-stream";
}
constexpr const char* kContentSecurity =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
    // The globe library compiles WebAssembly and builds functions from strings (its
    // widgets' bindings, its WebAssembly glue) and starts its workers from blobs: its own
    // files only, never another host's.
    "script-src 'self' blob: 'unsafe-eval' 'wasm-unsafe-eval'; "
    "worker-src 'self' blob:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// A file body that sends the first `cap` bytes of a file that may still be growing (the
// readouts of a running simulation): what the host had flushed when it was asked.
class CappedFile : public beast::file {
public:
    std::uint64_t cap = 0;
    std::uint64_t size(beast::error_code& ec) const { return std::min(cap, beast::file::size(ec)); }
};
using CappedFileBody = http::basic_file_body<CappedFile>;

using Request = http::request<http::string_body>;

std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

template <class Body>
void common_headers(http::response<Body>& res, const char* type) {
    res.set(http::field::server, kServerName);
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "no-referrer");
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

http::response<http::string_body> text_response(const Request& req, http::status status, std::string text,
                                                const char* type = "text/plain; charset=utf-8") {
    http::response<http::string_body> res{status, req.version()};
    common_headers(res, type);
    res.keep_alive(req.keep_alive());
    res.body() = std::move(text);
    res.prepare_payload();
    return res;
}

}  // namespace

class WsSession;
class HttpSession;

// --- Impl ---------------------------------------------------------------------------------

struct Server::Impl {
    Impl(ServerOptions o, Exchange& e) : options(std::move(o)), exchange(e) {}

    void accept();
    void broadcast();
    void shut_down();
    // Whether a Host header names this server: one of `hosts` with this server's port (or
    // no port when that is 80).
    bool host_allowed(std::string_view host) const;
    // Makes room for a new connection when all are taken: the one that has waited longest
    // for a request is closed. False when none waits (every one is busy).
    bool evict_idle();
    int live_clients();
    const std::string& frame_text(const Frame& f);
    std::shared_ptr<const std::string> picture_png(std::uint64_t id, std::uint64_t& version);

    ServerOptions options;
    Exchange& exchange;
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    std::set<std::string> hosts;  // names (lower case; IPv6 in brackets) that name this server
    unsigned short bound_port = 0;
    std::list<std::weak_ptr<HttpSession>> idle;  // connections waiting for a request, oldest first
    std::vector<std::weak_ptr<WsSession>> clients;
    std::shared_ptr<std::atomic<int>> connections = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> wake_pending{false};
    std::uint64_t frame_sequence = ~std::uint64_t(0);
    std::string frame_cache;
    struct Png {
        std::uint64_t version;
        std::shared_ptr<const std::string> bytes;
    };
    std::map<std::uint64_t, Png> pngs;
};

// Counts a connection for as long as it lives; touches nothing of the server's but the counter.
class ConnectionCount {
public:
    explicit ConnectionCount(std::shared_ptr<std::atomic<int>> c) : count_(std::move(c)) { ++*count_; }
    ~ConnectionCount() { --*count_; }
    ConnectionCount(const ConnectionCount&) = delete;
    ConnectionCount& operator=(const ConnectionCount&) = delete;

private:
    std::shared_ptr<std::atomic<int>> count_;
};

// --- WsSession ------------------------------------------------------------------------------

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(Server::Impl& server, tcp::socket socket, std::shared_ptr<std::atomic<int>> count)
        : server_(server), ws_(std::move(socket)), write_timer_(server.ioc), count_(std::move(count)),
          source_(server.exchange.new_source()) {
        const int lowat = kUnsentLowWater;
        setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowat, sizeof lowat);
    }

    void start(Request req) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
        ws_.read_message_max(kHardMaxMessage);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->server_.clients.push_back(self);
            self->replies_.push_back(hello_message(self->server_.options.scenarios, self->server_.options.step));
            self->state_due_ = true;
            self->pump();
            self->read();
        });
    }

    // A frame was published.
    void notify() {
        state_due_ = true;
        pump();
    }

    void reply(std::string message) {
        if (closed_) return;
        if (replies_.size() >= kMaxPendingReplies) {
            drop();  // it sends faster than it reads
            return;
        }
        replies_.push_back(std::move(message));
        pump();
    }

private:
    void read() {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            drop();
            return;
        }
        const std::string text = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        if (!ws_.got_text()) {
            reply(reply_message(std::nullopt, false, "messages are JSON text"));
        } else {
            handle(text);
        }
        if (!closed_) read();
    }

    void handle(const std::string& text) {
        ParsedMessage m = parse_message(text, server_.options.scenarios);
        if (m.ack) {  // the page drew that state: the next may go (one it had already changes nothing)
            if (*m.ack == states_sent_) acked_ = states_sent_;
            pump();
            return;
        }
        if (!m.action) {
            reply(reply_message(m.id, false, m.error));
            return;
        }
        std::weak_ptr<WsSession> weak = weak_from_this();
        net::io_context& ioc = server_.ioc;
        const auto id = m.id;
        m.action->done = [weak, &ioc, id](Outcome o) {
            net::post(ioc, [weak, id, o = std::move(o)] {
                if (auto s = weak.lock()) s->reply(reply_message(id, o.ok, o.error));
            });
        };
        if (!server_.exchange.post(source_, std::move(*m.action)))
            reply(reply_message(id, false, "busy: this page has " + std::to_string(Exchange::kMaxActionsPerSource) + " actions waiting"));
    }

    // Writes the next reply, or the latest state when one is due; one write at a time.
    void pump() {
        if (writing_ || closed_) return;
        if (!replies_.empty()) {
            out_ = std::move(replies_.front());
            replies_.pop_front();
        } else if (state_due_ && acked_ == states_sent_) {  // the page drew the last one
            state_due_ = false;
            if (!build_state()) return;
        } else {
            return;
        }
        writing_ = true;
        write_timer_.expires_after(kWriteTimeout);
        write_timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
            if (ec) return;  // the write finished first
            if (auto s = weak.lock()) s->drop();
        });
        ws_.text(true);
        ws_.async_write(net::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->write_timer_.cancel();
            self->writing_ = false;
            if (ec) {
                self->drop();
                return;
            }
            self->pump();
        });
    }

    // The state message for this client: the latest frame, and the samples, log lines,
    // ended contacts and windows' controls it has not had. False when there is nothing new.
    bool build_state() {
        const std::shared_ptr<const Frame> frame = server_.exchange.frame();
        if (!frame) return false;
        ClientParts parts;
        parts.samples = server_.exchange.samples_since(sample_cursor_, kSamplesPerMessage, parts.samples_run);
        parts.log = server_.exchange.log_since(log_cursor_, kLogLinesPerMessage, parts.log_first);
        parts.contacts = server_.exchange.contacts_since(contact_cursor_, parts.contacts_run);
        std::map<std::uint64_t, std::uint64_t> controls_had;
        for (const WindowPicture& w : frame->windows) {
            const auto it = controls_had_.find(w.id);
            if (w.controls && (it == controls_had_.end() || it->second != w.controls_version)) parts.controls.push_back(&w);
            controls_had.insert({w.id, w.controls_version});
        }
        if (frame->prediction != prediction_had_) parts.prediction = frame->prediction_json;
        if (frame->sequence == sent_sequence_ && parts.samples.empty() && parts.log.empty() && parts.contacts.empty())
            return false;
        prediction_had_ = frame->prediction;
        sent_sequence_ = frame->sequence;
        controls_had_ = std::move(controls_had);  // closed windows' go
        // More to send than one message holds: another state follows.
        if (parts.samples.size() == kSamplesPerMessage || parts.log.size() == kLogLinesPerMessage) state_due_ = true;
        parts.seq = ++states_sent_;
        out_ = state_message(server_.frame_text(*frame), parts);
        return true;
    }

    void drop() {
        if (closed_) return;
        closed_ = true;
        server_.exchange.forget(source_);  // the page is gone: what it asked for goes with it
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).socket().close(ec);
        write_timer_.cancel();
    }

    Server::Impl& server_;
    websocket::stream<beast::tcp_stream> ws_;
    net::steady_timer write_timer_;
    ConnectionCount count_;
    Exchange::Source source_;
    beast::flat_buffer in_;
    std::string out_;
    std::deque<std::string> replies_;
    bool writing_ = false, state_due_ = false, closed_ = false;
    std::uint64_t sample_cursor_ = 0, log_cursor_ = 0, contact_cursor_ = 0;
    std::map<std::uint64_t, std::uint64_t> controls_had_;  // window -> the version of its controls sent
    std::uint64_t sent_sequence_ = ~std::uint64_t(0);
    std::uint64_t prediction_had_ = 0;  // the number of the prediction it has had
    // The states sent, and the last the page acknowledged: the next goes when they agree.
    std::uint64_t states_sent_ = 0, acked_ = 0;
};

// --- HttpSession ------------------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server::Impl& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)), count_(server.connections), source_(server.exchange.new_source()) {}

    // Waits for the next request; meanwhile the connection is idle and gives way to a new
    // one when all are taken.
    void read() {
        parser_.emplace();
        parser_->header_limit(kMaxHeader);
        parser_->body_limit(kMaxBody);
        stream_.expires_after(kRequestTimeout);
        idle_ = server_.idle.insert(server_.idle.end(), weak_from_this());
        waiting_ = true;
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    // Closes a connection that waits for a request (to make room for another).
    void evict() {
        not_waiting();
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
    }

private:
    void not_waiting() {
        if (!waiting_) return;
        waiting_ = false;
        server_.idle.erase(idle_);
    }

    void on_read(beast::error_code ec) {
        not_waiting();
        if (ec) {
            if (ec != http::error::end_of_stream && ec != beast::error::timeout && ec != net::error::operation_aborted &&
                ec != net::error::connection_reset && ec != net::error::bad_descriptor) {
                // A malformed or oversized request: say so, then close.
                Request bad;
                bad.version(11);
                bad.keep_alive(false);
                send(text_response(bad, http::status::bad_request, "bad request: " + ec.message() + "\n"));
                return;
            }
            close();
            return;
        }
        handle(parser_->release());
    }

    void handle(Request req) {
        head_ = req.method() == http::verb::head;
        if (!server_.host_allowed(view(req[http::field::host])))
            return send(text_response(req, http::status::forbidden, "forbidden: this server does not answer to that host name\n"));
        const std::string_view target = view(req.target());
        const std::string_view path = target.substr(0, target.find('?'));
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return send(text_response(req, http::status::method_not_allowed, "only GET and HEAD\n"));
        if (!server_.options.replay.empty()) return handle_replay(req, path);
        if (websocket::is_upgrade(req)) return upgrade(std::move(req), path);
        for (const PageFile& f : kPageFiles)
            if (path == f.path) return send_page_file(req, f);
        if (path == kHostModuleUrl) return send_host_module(req);
        if (path.starts_with(kLibraryUrl)) return send_library_file(req, path.substr(kLibraryUrl.size()));
        if (path.starts_with("/window/") && path.ends_with(".png")) return send_picture(req, path.substr(8, path.size() - 12));
        if (path == "/download/state.scn") return download(std::move(req), Action::Kind::SaveState, "state.scn");
        if (path == "/download/readouts.csv") return download(std::move(req), Action::Kind::Readouts, "readouts.csv");
        if (path == "/download/contacts.csv") return download(std::move(req), Action::Kind::Contacts, "contacts.csv");
        send(text_response(req, http::status::not_found, "not found\n"));
    }

    void upgrade(Request req, std::string_view path) {
        if (path != "/ws") return send(text_response(req, http::status::not_found, "not found\n"));
        const std::string_view origin = view(req[http::field::origin]);
        const std::string own = "http://" + std::string(req[http::field::host]);
        if (!origin.empty() && lower(origin) != lower(own))
            return send(text_response(req, http::status::forbidden, "forbidden: a page of another origin\n"));
        if (server_.live_clients() >= Server::kMaxClients)
            return send(text_response(req, http::status::service_unavailable, "too many clients\n"));
        stream_.expires_never();
        auto ws = std::make_shared<WsSession>(server_, stream_.release_socket(), server_.connections);
        ws->start(std::move(req));
    }

    void send_page_file(const Request& req, const PageFile& f) {
        std::ifstream in(server_.options.web_root / f.file, std::ios::binary);
        std::ostringstream body;
        body << in.rdbuf();
        if (!in) return send(text_response(req, http::status::not_found, std::string("missing ") + f.file + "\n"));
        auto res = text_response(req, http::status::ok, body.str(), f.type);
        if (std::string_view(f.path) == "/") res.set("Content-Security-Policy", kContentSecurity);
        send(std::move(res));
    }

    void send_host_module(const Request& req) {
        send(text_response(req, http::status::ok, host_module(), "text/javascript; charset=utf-8"));
    }

    void handle_replay(const Request& req, std::string_view path) {
        for (const PageFile& f : kReplayFiles)
            if (path == f.path) return send_page_file(req, f);
        if (path == kHostModuleUrl) return send_host_module(req);
        if (path.starts_with(kLibraryUrl)) return send_library_file(req, path.substr(kLibraryUrl.size()));
        if (path != "/run.czml") return send(text_response(req, http::status::not_found, "not found\n"));
        http::response<http::file_body> res{http::status::ok, req.version()};
        beast::error_code ec;
        res.body().open(server_.options.replay.c_str(), beast::file_mode::scan, ec);
        if (ec) return send(text_response(req, http::status::not_found, "cannot read run.czml: " + ec.message() + "\n"));
        common_headers(res, "application/json");
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        send(std::move(res));
    }

    void send_library_file(const Request& req, std::string_view path) {
        if (!plain_path(path)) return send(text_response(req, http::status::not_found, "not found\n"));
        const fs::path file = server_.options.web_root / kLibraryFolder / std::string(path);
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(file, ec)))
            return send(text_response(req, http::status::not_found, "not found\n"));
        http::response<http::file_body> res{http::status::ok, req.version()};
        beast::error_code bec;
        res.body().open(file.c_str(), beast::file_mode::scan, bec);
        if (bec) return send(text_response(req, http::status::not_found, "not found\n"));
        common_headers(res, library_type(path));
        res.set(http::field::cache_control, "max-age=86400");  // the package's files do not change under a run
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        send(std::move(res));
    }

    void send_picture(const Request& req, std::string_view id_text) {
        std::uint64_t id = 0, version = 0;
        const auto [end, ec] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
        std::shared_ptr<const std::string> png;
        if (ec == std::errc() && end == id_text.data() + id_text.size()) png = server_.picture_png(id, version);
        if (!png) return send(text_response(req, http::status::not_found, "no such window\n"));
        auto res = text_response(req, http::status::ok, *png, "image/png");
        res.set(http::field::etag, std::to_string(version));
        send(std::move(res));
    }

    // Asks the host for the download and answers when it has made it; the connection
    // waits, the host does not.
    void download(Request req, Action::Kind kind, const char* name) {
        Action a;
        a.kind = kind;
        net::io_context& ioc = server_.ioc;
        auto request = std::make_shared<Request>(std::move(req));
        a.done = [self = shared_from_this(), &ioc, request, name](Outcome o) {
            net::post(ioc, [self, request, name, o = std::move(o)] { self->send_download(*request, name, o); });
        };
        if (!server_.exchange.post(source_, std::move(a)))
            send(text_response(*request, http::status::service_unavailable, "busy\n"));
    }

    void send_download(const Request& req, const char* name, const Outcome& o) {
        if (!o.ok) return send(text_response(req, http::status::internal_server_error, o.error + "\n"));
        const char* type = std::string_view(name).ends_with(".csv") ? "text/csv; charset=utf-8" : "text/plain; charset=utf-8";
        const std::string disposition = std::string("attachment; filename=\"") + name + "\"";
        if (o.file.empty()) {
            auto res = text_response(req, http::status::ok, o.body, type);
            res.set(http::field::content_disposition, disposition);
            return send(std::move(res));
        }
        http::response<CappedFileBody> res{http::status::ok, req.version()};
        beast::error_code ec;
        res.body().file().cap = o.file_size;
        res.body().open(o.file.c_str(), beast::file_mode::scan, ec);
        if (ec) return send(text_response(req, http::status::internal_server_error, "cannot read " + o.file.string() + "\n"));
        common_headers(res, type);
        res.set(http::field::content_disposition, disposition);
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        send(std::move(res));
    }

    // Sends a response (to HEAD: its header alone, with the length GET would have), a
    // piece at a time: a client that takes no piece for kWriteTimeout is dropped, one that
    // reads steadily gets the whole response however long it takes.
    template <class Body>
    void send(http::response<Body>&& res) {
        if (head_) {
            http::response<http::empty_body> header{std::move(res.base())};
            header.content_length(res.payload_size());
            head_ = false;
            return send(std::move(header));
        }
        auto message = std::make_shared<http::response<Body>>(std::move(res));
        auto serializer = std::make_shared<http::response_serializer<Body>>(*message);
        write_some(std::move(message), std::move(serializer));
    }

    template <class Body>
    void write_some(std::shared_ptr<http::response<Body>> message, std::shared_ptr<http::response_serializer<Body>> serializer) {
        stream_.expires_after(kWriteTimeout);
        http::async_write_some(stream_, *serializer,
                               [self = shared_from_this(), message, serializer](beast::error_code ec, std::size_t) {
                                   if (ec) return self->close();
                                   if (!serializer->is_done()) return self->write_some(message, serializer);
                                   if (message->need_eof()) return self->close();
                                   self->read();
                               });
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    Server::Impl& server_;
    beast::tcp_stream stream_;
    ConnectionCount count_;
    Exchange::Source source_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool head_ = false;  // the request being answered is a HEAD
    bool waiting_ = false;  // for a request, listed in the server's idle connections
    std::list<std::weak_ptr<HttpSession>>::iterator idle_;
};

// --- Impl's work ---------------------------------------------------------------------------------

void Server::Impl::accept() {
    acceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            if (*connections >= kMaxConnections && !evict_idle()) {
                socket.close(ec);
            } else {
                std::make_shared<HttpSession>(*this, std::move(socket))->read();
            }
        }
        accept();
    });
}

bool Server::Impl::evict_idle() {
    while (!idle.empty()) {
        const std::shared_ptr<HttpSession> oldest = idle.front().lock();
        if (!oldest) {
            idle.pop_front();
            continue;
        }
        oldest->evict();  // takes it off the list
        return true;
    }
    return false;
}

bool Server::Impl::host_allowed(std::string_view host) const {
    std::string_view name = host, port;
    const std::size_t bracket = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
    if (port.empty() ? bound_port != 80 : port != std::to_string(bound_port)) return false;
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);  // a fully qualified name's root
    return !name.empty() && hosts.count(lower(name)) != 0;
}

int Server::Impl::live_clients() {
    std::erase_if(clients, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
    return int(clients.size());
}

void Server::Impl::broadcast() {
    wake_pending = false;
    live_clients();
    // Copies: a client's notify may drop it, which changes nothing here, but keep it simple.
    const std::vector<std::weak_ptr<WsSession>> all = clients;
    for (const auto& w : all)
        if (auto s = w.lock()) s->notify();
}

const std::string& Server::Impl::frame_text(const Frame& f) {
    if (f.sequence != frame_sequence) {
        frame_cache = frame_json(f);
        frame_sequence = f.sequence;
    }
    return frame_cache;
}

std::shared_ptr<const std::string> Server::Impl::picture_png(std::uint64_t id, std::uint64_t& version) {
    const std::shared_ptr<const Frame> frame = exchange.frame();
    if (!frame) return nullptr;
    const WindowPicture* found = nullptr;
    for (const WindowPicture& w : frame->windows)
        if (w.id == id) found = &w;
    // Pictures of windows no longer open are forgotten.
    std::erase_if(pngs, [&](const auto& entry) {
        for (const WindowPicture& w : frame->windows)
            if (w.id == entry.first) return false;
        return true;
    });
    if (!found || !found->picture) return nullptr;
    version = found->version;
    Png& png = pngs[id];
    if (!png.bytes || png.version != found->version) png = {found->version, std::make_shared<const std::string>(found->picture->png_bytes())};
    return png.bytes;
}

void Server::Impl::shut_down() {
    beast::error_code ec;
    acceptor.close(ec);
    ioc.stop();
}

// --- Server -------------------------------------------------------------------------------------

Server::Server(ServerOptions options, Exchange& exchange) : impl_(std::make_unique<Impl>(std::move(options), exchange)) {
    Impl& s = *impl_;
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(s.options.address, ec);
    if (ec) throw std::runtime_error("\"" + s.options.address + "\" is not an IP address");
    const tcp::endpoint endpoint{address, s.options.port};
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot listen on " + s.options.address + ":" + std::to_string(s.options.port) + ": " + ec.message());
    s.bound_port = port();
    // The names a page may use for this machine: its interfaces' addresses, its host name
    // and localhost, and what the user allowed. Any other name is a page of another site
    // whose name was made to resolve here (DNS rebinding), whatever the address listened on.
    auto add = [&](const net::ip::address& a) {
        s.hosts.insert(a.is_v6() ? "[" + lower(a.to_string()) + "]" : a.to_string());
    };
    add(address);
    add(net::ip::make_address("127.0.0.1"));
    add(net::ip::make_address("::1"));
    if (ifaddrs* list = nullptr; getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr) continue;
            if (i->ifa_addr->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
                add(net::ip::address_v4(ntohl(in->sin_addr.s_addr)));
            } else if (i->ifa_addr->sa_family == AF_INET6) {
                const auto* in6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
                net::ip::address_v6::bytes_type bytes;
                std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr), bytes.begin());
                add(net::ip::address_v6(bytes));  // without the scope: a Host header cannot give one
            }
        }
        freeifaddrs(list);
    }
    s.hosts.insert("localhost");
    if (char name[256] = {}; gethostname(name, sizeof name - 1) == 0 && name[0]) s.hosts.insert(lower(name));
    for (const std::string& h : s.options.allow_hosts) s.hosts.insert(lower(h));
}

std::vector<std::string> Server::host_names() const {
    const std::string port = ":" + std::to_string(impl_->bound_port);
    std::vector<std::string> out;
    for (const std::string& h : impl_->hosts) out.push_back(h + port);
    return out;
}

Server::~Server() {
    if (impl_->thread.joinable()) {
        net::post(impl_->ioc, [impl = impl_.get()] { impl->shut_down(); });
        impl_->thread.join();
    } else {
        impl_->shut_down();
    }
    impl_->exchange.set_on_publish(nullptr);
    // Actions the host never carried out may hold connections: they go while the context
    // is still there. The sessions still queued in the context go with it; they touch
    // nothing of the server's on their way but the connection counter they share.
    impl_->exchange.drop_actions("the server is closing");
}

unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string Server::url() const {
    const std::string a = impl_->options.address;
    const bool any = a == "0.0.0.0" || a == "::";
    const std::string host = any ? "127.0.0.1" : a.find(':') != std::string::npos ? "[" + a + "]" : a;
    return "http://" + host + ":" + std::to_string(port()) + "/";
}

void Server::start() {
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

void Server::wake() {
    Impl& s = *impl_;
    if (s.wake_pending.exchange(true)) return;
    net::post(s.ioc, [impl = impl_.get()] { impl->broadcast(); });
}

}  // namespace live
