// The live server: HTTP and WebSocket (Boost.Beast) on a thread of its own.
//
// It serves the page (web/: index.html, app.js, style.css and the chart library from
// web/node_modules, a fixed list of files, nothing else from the disk; /host.js, the
// host's numbers the page draws with, made from the plug-in's header), the windows'
// pictures (/window/ID.png, PNG encoded on this thread from what the host published), the
// downloads (/download/state.scn, /download/readouts.csv, /download/contacts.csv, made by
// the host thread on request), and the page's WebSocket (/ws, see protocol.h).
//
// Safety: it listens where it is told (the runner's default is loopback). Every request,
// whatever the address, must name the server itself in its Host header: an address of
// one of this machine's interfaces, its host name, "localhost", or a name the user
// allowed, with the server's port (a page of another site that resolves its own name to
// this machine gets 403), and a WebSocket upgrade whose Origin is not the page's own is
// refused (a client that sends no Origin is not a browser page and is let in). Requests
// and messages are size-limited; a request must arrive whole within kRequestTimeout. At
// most kMaxClients WebSockets and kMaxConnections connections at a time: when all are
// taken, the connection that has waited longest for a request gives way to the new one.
// A client that stops reading holds at most one unsent state (the latest when it reads
// again) and is dropped when a write makes no progress for kWriteTimeout; a download is
// dropped likewise, however long it takes as a whole. Each page's actions are queued
// apart (see exchange.h). Nothing a client sends can make the server write a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange.h"

namespace live {

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port
    std::filesystem::path web_root;  // the page's folder
    std::vector<std::string> scenarios;  // bundled scenarios a page may load
    double step = 1;
    std::vector<std::string> allow_hosts;  // further names the Host header may give
    // A finished run's run.czml: the server then serves the replay page at / (with the
    // file at /run.czml) and no live page or WebSocket.
    std::filesystem::path replay;
};

class Server {
public:
    static constexpr int kMaxClients = 64;
    static constexpr int kMaxConnections = 256;
    static constexpr std::chrono::seconds kRequestTimeout{5};
    static constexpr std::chrono::seconds kWriteTimeout{20};

    // Binds the address; throws std::runtime_error (with the reason) when it cannot.
    Server(ServerOptions options, Exchange& exchange);
    ~Server();  // stops the thread and closes every connection
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port it listens on (the one the system chose for 0).
    unsigned short port() const;
    // The address to open in a browser.
    std::string url() const;
    // Starts serving on the server's own thread.
    void start();
    // Tells the server's thread that a frame was published; never blocks.
    void wake();
    // The names (lower case, IPv6 addresses in brackets) a Host header may give, each
    // with this server's port.
    std::vector<std::string> host_names() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace live
