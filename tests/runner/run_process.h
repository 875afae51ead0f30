// Running the runner as a user does: a shell command, its exit code and its output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace runner_test {

inline const std::string kRunner = ORV_BINARY_DIR "/apps/orvenet-sim/orvenet-sim";

// The set-up of a session, as the bundled ones begin: the controller opened and the
// network generated; kSetUp with tracking switched on too.
inline const std::string kGenerate = "command Orvenet\npress \"Orvenet Controller\" \"Generate Network\"\n";
inline const std::string kSetUp = kGenerate + "press \"Orvenet Controller\" \"Enable Track\"\n";

struct Result {
    int code;
    std::string output;  // standard output and error together
};

// Runs `command` with /bin/sh; -1 when it did not exit normally.
inline Result shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    Result r{-1, ""};
    if (!pipe) return r;
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), int(buf.size()), pipe)) r.output += buf.data();
    const int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A scratch folder per test, empty at the start and removed at the end (also when an
// assertion ends the test early). Open to every user: a test may run the runner as an
// unprivileged one.
struct Scratch {
    std::filesystem::path dir;
    explicit Scratch(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / ("orv-runner-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::all);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

}  // namespace runner_test
