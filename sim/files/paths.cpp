/*
 * Maps relative paths given by modules onto the host's folders, matching each part exactly first
 * and otherwise without regard to case. split_module_path turns the text into parts, refusing
 * absolute and drive paths and any ".." that climbs above the start. resolve_under_root logs such
 * a refusal, or else hands the parts to resolve, which walks them recursively and backtracks
 * across case variants. path_root_folder names the subfolder for a root id.
 */
#include "paths.h"

#include <algorithm>
#include <system_error>

#include "sim/core/log.h"
#include "sim/files/text.h"

namespace sim {

namespace {

using text::equal_folded;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The entries of `dir` that differ from `name` in case only, in name order. Unreadable
// folders have none.
std::vector<std::filesystem::path> case_variants(const std::filesystem::path& dir, const std::string& name) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // The exact name is skipped because resolve has already tried it.
        if (entry != name && equal_folded(entry, name)) out.push_back(it->path());
    }
    // Sorting makes the choice among several variants the same on every run.
    std::sort(out.begin(), out.end());
    return out;
}

// The exact entry first; the folder is read for the others only when the exact one is
// missing or leads nowhere (most paths name their folders exactly).
std::optional<std::filesystem::path> resolve(const std::filesystem::path& dir, const std::vector<std::string>& parts,
                                             std::size_t i) {
    if (i == parts.size()) return dir;
    // Every part but the last must be a folder; the last may be any existing entry.
    const bool folder = i + 1 < parts.size();
    auto leads = [&](const std::filesystem::path& entry) -> std::optional<std::filesystem::path> {
        std::error_code ec;
        if (folder ? !std::filesystem::is_directory(entry, ec) : !std::filesystem::exists(entry, ec)) return std::nullopt;
        return resolve(entry, parts, i + 1);
    };
    // When the exact entry exists but nothing below it matches, the case variants are still tried:
    // with "Meshes/a.msh", if "Meshes" lacks a.msh but "meshes" has it, the second is returned.
    if (auto found = leads(dir / parts[i])) return found;
    for (const std::filesystem::path& entry : case_variants(dir, parts[i]))
        if (auto found = leads(entry)) return found;
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> split_module_path(std::string_view path) {
    if (!path.empty() && is_separator(path.front())) return std::nullopt;                 // "/x", "\x"
    if (path.size() >= 2 && path[1] == ':') return std::nullopt;                            // "C:x"
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The `<=` lets the text after the last separator form a final part. "a/./b/../c" yields "a",
    // then "a b", then "a", then "a c"; empty parts from "a//b" are skipped, and an empty path
    // gives no parts, which resolves to the root itself.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

std::optional<std::string_view> path_root_folder(int root) {
    switch (root) {
        // ROOT is the main folder itself, with no subfolder.
        case ROOT: return "";
        case CONFIG: return "Config";
        case SCENARIOS: return "Scenarios";
        case TEXTURES: return "Textures";
        case TEXTURES2: return "Textures2";
        case MESHES: return "Meshes";
        case MODULES: return "Modules";
        default: return std::nullopt;
    }
}

std::optional<std::filesystem::path> resolve_under_root(const std::filesystem::path& root, std::string_view path,
                                                     const char* call) {
    const auto parts = split_module_path(path);
    if (!parts) {
        log().warn(std::string(call) + ": path \"" + std::string(path) + "\" leaves the main folder; refused");
        return std::nullopt;
    }
    // No match, exact or by case, gives nullopt without a log line.
    return resolve(root, *parts, 0);
}

}  // namespace sim
