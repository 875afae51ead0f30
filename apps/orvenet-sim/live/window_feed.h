// The live page's windows: every open window's picture, a new one only where the window
// changed, and its controls when it is new and, if they changed, with the frame's slow
// parts (twice a second).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange.h"
#include "sim/ui/raster.h"

namespace sim {
class WindowSystem;
}

namespace live {

class WindowFeed {
public:
    void fill(sim::WindowSystem& windows, Frame& frame, bool slow_parts);

private:
    struct Shown {
        std::string caption;
        sim::Raster client;  // the client area as last published
        std::uint64_t version = 0;
        std::shared_ptr<const sim::Raster> picture;
        std::shared_ptr<const std::vector<WindowPicture::Control>> controls;
        std::uint64_t controls_version = 0;
    };
    std::map<std::uint64_t, Shown> shown_;
    std::uint64_t picture_version_ = 0, controls_version_ = 0;
};

}  // namespace live
