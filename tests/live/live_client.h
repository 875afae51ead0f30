// A live server as a user starts it (orvenet-sim --serve on a free port) and a WebSocket
// client of it (Boost.Beast), for the protocol tests.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before asio: it uses std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

namespace livetest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;

inline const std::string kRunner = ORV_BINARY_DIR "/apps/orvenet-sim/orvenet-sim";

// orvenet-sim --serve 127.0.0.1:0 on the bare default scenario (or with `args`, in the
// working folder `cwd` when given); Ctrl-C on stop().
class Server {
public:
    // `wrapper`: a program and its arguments that run the runner (it takes the runner's
    // command line after its own, and must exec it, so that pid() is the runner's).
    explicit Server(const std::filesystem::path& out, std::vector<std::string> args = {}, const std::filesystem::path& cwd = {},
                    std::vector<std::string> wrapper = {}) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (args.empty()) args = {"default", "--no-session", "--serve", "127.0.0.1:0", "--out", out.string(), "--quiet"};
        args.insert(args.begin(), kRunner);
        args.insert(args.begin(), wrapper.begin(), wrapper.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        out_fd_ = pipe_fds[0];
        // The first line says where it serves.
        const std::string first = read_line();
        const std::string at = "http://127.0.0.1:";
        const std::size_t p = first.find(at);
        if (p == std::string::npos) throw std::runtime_error("the server did not say where it serves: " + first);
        port_ = static_cast<unsigned short>(std::stoi(first.substr(p + at.size())));
    }
    ~Server() {
        if (pid_ > 0) stop();
        if (out_fd_ >= 0) close(out_fd_);
    }

    unsigned short port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    // Ctrl-C; the exit code, and everything it printed in `output`.
    int stop() {
        if (pid_ <= 0) return -1;  // stopped already
        kill(pid_, SIGINT);
        char buf[4096];
        ssize_t n;
        while ((n = read(out_fd_, buf, sizeof buf)) > 0) output_.append(buf, std::size_t(n));
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return output_; }

private:
    std::string read_line() {
        std::string line;
        char c;
        while (read(out_fd_, &c, 1) == 1 && c != '\n') line += c;
        output_ += line + "\n";
        return line;
    }
    pid_t pid_ = -1;
    int out_fd_ = -1;
    unsigned short port_ = 0;
    std::string output_;
};

// A page's WebSocket, synchronous, every read bounded by a timeout.
class Client {
public:
    // `receive_buffer`: the socket's receive buffer in bytes (0: the system's).
    Client(const Server& server, const std::string& origin = "", int receive_buffer = 0) : ws_(ioc_) {
        // Opened here, not by a resolver's connect, which would close it and lose the buffer size.
        ws_.next_layer().open(tcp::v4());
        if (receive_buffer > 0) ws_.next_layer().set_option(net::socket_base::receive_buffer_size(receive_buffer));
        ws_.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()));
        const timeval tv{10, 0};
        setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const std::string o = origin.empty() ? "http://" + server.host() : origin;
        ws_.set_option(websocket::stream_base::decorator([o](websocket::request_type& req) { req.set(http::field::origin, o); }));
        ws_.read_message_max(64 * 1024 * 1024);
        ws_.handshake(server.host(), "/ws");
    }

    void send(const json& message) { send_text(message.dump()); }
    // Reads and throws away what the server sent, below the WebSocket: what a page that
    // floods does with its replies, on a thread of its own while another writes (the
    // stream's own read and write must not run at once). False once the connection is
    // closed or failed; true after a quiet receive timeout too.
    bool discard_raw() {
        char buf[65536];
        const ssize_t n = ::recv(ws_.next_layer().native_handle(), buf, sizeof buf, 0);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    }
    void send_text(const std::string& text) { ws_.write(net::buffer(text)); }

    // The next message. A state's frame is completed as a page completes it: each window
    // with its controls as last sent, and `contacts` the ended ones sent so far (the last
    // 300) and the open ones.
    json next() {
        beast::flat_buffer buf;
        ws_.read(buf);
        bytes_ += buf.size();
        json m = json::parse(beast::buffers_to_string(buf.data()));
        if (m["type"] == "state") {
            complete(m);
            if (acknowledge_) send({{"ack", m["seq"]}});  // as a page does once it drew it
        }
        return m;
    }
    // Whether each state read is acknowledged, as a page does once it drew it (on by
    // default: the server sends the next state only then).
    void acknowledge(bool on) { acknowledge_ = on; }
    // The bytes of every message read so far.
    std::size_t bytes_read() const { return bytes_; }
    // The reply with this id (states in between are kept as the latest). Replies come in
    // the order the host answers, not the order asked (a load that runs answers after the
    // newer ones that replaced others): those to other ids are kept for their turn.
    json reply(std::int64_t id) {
        if (const auto it = replies_.find(id); it != replies_.end()) {
            json m = std::move(it->second);
            replies_.erase(it);
            return m;
        }
        for (int i = 0; i < 10000; ++i) {
            json m = next();
            if (m["type"] == "state") last_state_ = m;
            if (m["type"] != "reply") continue;
            if (m["id"] == id) return m;
            // The id read before `m` is moved: the right side of an assignment is
            // evaluated first.
            if (m["id"].is_number_integer()) {
                const auto other = m["id"].get<std::int64_t>();
                replies_[other] = std::move(m);
            }
        }
        throw std::runtime_error("no reply");
    }
    // Sends an action with a fresh id and returns the reply.
    json act(json message) {
        message["id"] = ++id_;
        send(message);
        return reply(id_);
    }
    // States until one satisfies `pred` (within `seconds`); its frame.
    json frame_where(const std::function<bool(const json&)>& pred, double seconds = 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        if (!last_state_.is_null() && pred(last_state_["frame"])) return last_state_["frame"];
        while (std::chrono::steady_clock::now() < until) {
            json m = next();
            if (m["type"] != "state") continue;
            last_state_ = m;
            if (pred(m["frame"])) return m["frame"];
        }
        throw std::runtime_error("no such state in time");
    }
    json frame() {
        return frame_where([](const json&) { return true; });
    }
    // The next state that arrives (not the last one seen).
    json next_frame() {
        for (;;) {
            json m = next();
            if (m["type"] != "state") continue;
            last_state_ = m;
            return m["frame"];
        }
    }
    void close() { ws_.close(websocket::close_code::normal); }
    // The last prediction sent (null before one); a frame's "prediction" says whether it holds.
    const json& prediction() const { return prediction_; }

    tcp::socket& socket() { return ws_.next_layer(); }

private:
    net::io_context ioc_;
    websocket::stream<tcp::socket> ws_;
    json last_state_;
    std::map<std::int64_t, json> replies_;  // come before they were asked for
    std::int64_t id_ = 0;

    void complete(json& m) {
        json& f = m["frame"];
        for (auto& [id, list] : m["controls"].items()) controls_[id] = list;
        std::map<std::string, json> kept;
        for (json& w : f["windows"]) {
            const std::string id = w["id"];
            w["controls"] = controls_.count(id) ? controls_[id] : json::array();
            kept[id] = w["controls"];
        }
        controls_ = std::move(kept);
        if (m["contacts_run"] != contacts_run_) {
            contacts_run_ = m["contacts_run"];
            ended_ = json::array();
        }
        for (const json& c : m["contacts"]) ended_.push_back(c);
        if (ended_.size() > 300) ended_.erase(ended_.begin(), ended_.begin() + std::ptrdiff_t(ended_.size() - 300));
        json all = ended_;
        for (const json& c : f["open_contacts"]) all.push_back(c);
        f["contacts"] = std::move(all);
        if (m.contains("prediction")) prediction_ = m["prediction"];
    }

    std::size_t bytes_ = 0;
    bool acknowledge_ = true;
    std::map<std::string, json> controls_;
    json ended_ = json::array();
    json contacts_run_;
    json prediction_;
};

// One HTTP request; the response.
inline http::response<http::string_body> get(const Server& server, const std::string& target, const std::string& host = "",
                                             http::verb verb = http::verb::get) {
    net::io_context ioc;
    tcp::socket socket(ioc);
    tcp::resolver resolver(ioc);
    net::connect(socket, resolver.resolve("127.0.0.1", std::to_string(server.port())));
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, host.empty() ? server.host() : host);
    req.keep_alive(false);
    http::write(socket, req);
    beast::flat_buffer buf;
    http::response_parser<http::string_body> parser;
    parser.body_limit(256 * 1024 * 1024);
    http::read(socket, buf, parser);
    return parser.release();
}

// The middle of a control of a window in the frame, in the window's picture.
inline std::pair<int, int> control_centre(const json& frame, const std::string& caption, const std::string& text) {
    for (const json& w : frame["windows"])
        if (w["caption"] == caption)
            for (const json& c : w["controls"])
                if (c["text"] == text) return {(c["rect"][0].get<int>() + c["rect"][2].get<int>()) / 2, (c["rect"][1].get<int>() + c["rect"][3].get<int>()) / 2};
    throw std::runtime_error("no control " + text + " in " + caption);
}

inline std::string window_id(const json& frame, const std::string& caption) {
    for (const json& w : frame["windows"])
        if (w["caption"] == caption) return w["id"];
    return "";
}

}  // namespace livetest
