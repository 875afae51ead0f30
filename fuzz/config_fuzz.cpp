// The configuration reader on any bytes: it never crashes, never reads past what it was
// given, and every read answers within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sim/core/log.h"
#include "sim/files/config_file.h"

namespace {

// Keys the network's lists and the host's files use, and a few odd ones.
constexpr const char* kKeys[] = {"N", "FOCUS", "Base 1", "Long 1", "Lat 1", "Hdg 1", "Sat 1", "VECTOR",
                                 "Module", "Plugins", "", " ", "base  1", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::log().clear();
    const sim::ConfigFile file =
        sim::ConfigFile::from_text(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.cfg");
    for (int round = 0; round < 2; ++round) {  // the second round answers from the remembered lookups
        for (const char* key : kKeys) {
            int i = 0;
            double f = 0;
            bool b = false;
            char text[256];
            std::memset(text, 'x', sizeof text);
            VECTOR3 v{};
            file.read_int(key, i);
            file.read_float(key, f);
            file.read_bool(key, b);
            if (file.read_string(key, text) && std::strlen(text) > sim::ConfigFile::kMaxStringLength) std::abort();
            file.read_vec(key, v);
        }
    }
    return 0;
}
