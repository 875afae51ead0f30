// Every bundled scenario's whole out folder, file by file, against the fingerprints
// recorded in golden.txt: the guard of the output formats. A change that changes an
// output changes its line in golden.txt in the same commit:
//
//   ORV_GOLDEN_WRITE=1 build/release/tests/test_scenarios --gtest_filter='Golden.*'
//
// rewrites the file from the outputs as they now are (then read the diff).
//
// What names the run's own moment or place is left out of a fingerprint: the out folder,
// data and module paths (each replaced by a word), the start and end times in the
// manifest, the OEM's creation date and the lock's process number; the order of the
// manifest's list of files. Images count by their
// pixels (decoded), so that a different PNG encoder does not change them; the pictures in
// report.html likewise.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <vector>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/runner/run_process.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGolden = fs::path(ORV_SOURCE_DIR) / "tests" / "scenarios" / "golden.txt";
// Each bundled scenario with its session; the prediction's file too.
const char* const kScenarios[] = {"default", "gto", "highgain", "lunar", "probe"};
constexpr const char* kOptions = "--quiet --predict 3";

std::string fingerprint(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixels of a PNG (width, height and every row), or "not a PNG".
std::string pixels_of_png(const std::string& png) {
    struct Reader {
        std::string_view rest;
    } reader{png};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->rest.size() < length) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->rest.data(), length, data);
            r->rest.remove_prefix(length);
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    std::string out = "not a PNG";
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(s));
        out = std::to_string(w) + "x" + std::to_string(h) + ":";
        for (int y = 0; y < h; ++y) out.append(data + std::ptrdiff_t(y) * stride, std::size_t(w) * 4);
    }
    cairo_surface_destroy(s);
    return out;
}

std::string base64_decoded(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        if (v < 0) continue;
        value = (value << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xff);
        }
    }
    return out;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A text without the run's moment and place.
std::string normalised(std::string text, const fs::path& out, bool list_is_a_set) {
    replace_all(text, out.string(), "OUT");
    replace_all(text, runner_test::kRunner, "RUNNER");
    replace_all(text, fs::path(ORV_MODULE_DIR).string(), "MODULES");
    replace_all(text, fs::path(ORV_DATA_DIR).string(), "DATA");
    std::istringstream lines(text);
    std::string kept, line;
    for (std::getline(lines, line); lines; std::getline(lines, line)) {
        for (const char* moment : {"started: ", "ended: ", "CREATION_DATE = ", "pid "})
            if (line.starts_with(moment)) line = std::string(moment) + "...";
        kept += line + '\n';
    }
    // The manifest lists the files as they were written, and the prediction's comes when
    // its thread is done: the list counts as a set.
    if (const std::size_t files = kept.find("\nfiles:\n"); list_is_a_set && files != std::string::npos) {
        std::istringstream rest(kept.substr(files + 8));
        std::vector<std::string> names;
        for (std::string name; std::getline(rest, name);) names.push_back(name);
        std::sort(names.begin(), names.end());
        kept.erase(files + 8);
        for (const std::string& name : names) kept += name + '\n';
    }
    // The pictures embedded in the report, by their pixels.
    constexpr std::string_view kPng = "data:image/png;base64,";
    for (std::size_t at = kept.find(kPng); at != std::string::npos; at = kept.find(kPng, at + 1)) {
        const std::size_t from = at + kPng.size();
        std::size_t to = from;
        while (to < kept.size() && kept[to] != '"' && kept[to] != '\'' && kept[to] != ')') ++to;
        kept.replace(from, to - from, "pixels:" + fingerprint(pixels_of_png(base64_decoded(kept.substr(from, to - from)))));
    }
    return kept;
}

// scenario/file -> fingerprint, for one scenario's out folder.
std::map<std::string, std::string> fingerprints(const std::string& scenario, const fs::path& out) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        const std::string bytes = read(e.path());
        const bool image = name.ends_with(".png");
        found[scenario + "/" + name] = fingerprint(image ? pixels_of_png(bytes) : normalised(bytes, out, name == "manifest.txt"));
    }
    return found;
}

std::map<std::string, std::string> recorded() {
    std::map<std::string, std::string> lines;
    std::ifstream in(kGolden);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, value;
        if (!line.starts_with("#") && fields >> key >> value) lines[key] = value;
    }
    return lines;
}

}  // namespace

TEST(Golden, EveryBundledScenarioWritesTheOutFolderRecorded) {
    runner_test::Scratch scratch("golden");
    std::map<std::string, std::string> now;
    for (const char* scenario : kScenarios) {
        const fs::path out = scratch.dir / scenario;
        const runner_test::Result r =
            runner_test::shell(runner_test::kRunner + " " + scenario + " " + kOptions + " --out " + out.string());
        ASSERT_EQ(r.code, 0) << scenario << ":\n" << r.output;
        now.merge(fingerprints(scenario, out));
    }
    if (std::getenv("ORV_GOLDEN_WRITE")) {
        std::ofstream file(kGolden);
        file << "# Fingerprints of every bundled scenario's out folder (tests/scenarios/golden_test.cpp says how\n"
                "# they are made and how this file is rewritten).\n";
        for (const auto& [key, value] : now) file << key << ' ' << value << '\n';
        GTEST_SKIP() << "rewrote " << kGolden;
    }
    const std::map<std::string, std::string> before = recorded();
    ASSERT_FALSE(before.empty()) << kGolden << " is missing";
    for (const auto& [key, value] : before) {
        const auto it = now.find(key);
        if (it == now.end()) ADD_FAILURE() << key << " is no longer written";
        else EXPECT_EQ(it->second, value) << key << " changed";
    }
    for (const auto& [key, value] : now)
        EXPECT_TRUE(before.contains(key)) << key << " is new: record it";
}
