/*
 * Publishes every open dialog window into a frame, rendering a new picture only for a window whose
 * caption or client pixels changed since its last picture, and building its list of controls when
 * it has none or on a slow-parts call. shown_ carries each window's last picture and controls
 * between calls, keyed by the window's raw handle, and only windows seen in the latest call stay
 * in it.
 */
#include "window_feed.h"

#include <optional>
#include <utility>

#include "sim/ui/dialog_painter.h"
#include "sim/ui/window_system.h"

namespace live {

void WindowFeed::fill(sim::WindowSystem& windows, Frame& f, bool slow_parts) {
    std::map<std::uint64_t, Shown> still;
    for (HWND h : windows.windows()) {
        const sim::Dialog* d = windows.dialog(h);
        if (!d) continue;
        const std::uint64_t id = sim::raw(h);
        auto it = shown_.find(id);
        // A window gets a new picture when it is new, when its caption changed, or when its client
        // pixels differ from the copy kept with its last picture; otherwise its old picture and
        // version are reused.
        if (it == shown_.end() || it->second.caption != d->caption || !it->second.client.same_pixels(d->client)) {
            std::optional<sim::Raster> picture = windows.render(h);
            // A window whose render fails is left out of this frame and, never reaching `still`,
            // is forgotten, so the next call treats it as new.
            if (!picture) continue;
            Shown s{d->caption, d->client.cropped(d->client.bounds()), ++picture_version_,
                    std::make_shared<const sim::Raster>(std::move(*picture)), nullptr, 0};
            if (it != shown_.end()) {  // a new picture of the window: its controls as they were
                s.controls = std::move(it->second.controls);
                s.controls_version = it->second.controls_version;
            }
            it = shown_.insert_or_assign(id, std::move(s)).first;
        }
        Shown& s = it->second;
        const sim::PixelRect client = windows.client_area_in_render(h);
        if (!s.controls || slow_parts) {
            std::vector<WindowPicture::Control> controls;
            for (const sim::Control& c : d->controls)
                controls.push_back({c.id, sim::control_kind_name(c.kind), c.text,
                                    c.rect.intersected(d->client.bounds()).translated(client.left, client.top)});
            // The version moves only when the list really differs, so the page can tell an
            // unchanged list by its number.
            if (!s.controls || *s.controls != controls) {
                s.controls = std::make_shared<const std::vector<WindowPicture::Control>>(std::move(controls));
                s.controls_version = ++controls_version_;
            }
        }
        f.windows.push_back({id, s.caption, s.controls, s.controls_version, s.picture->width(), s.picture->height(),
                             client, sim::close_box_in_window(*d), s.version, s.picture});
        still.insert({id, std::move(it->second)});
    }
    // Windows not seen in this call drop out here, so a closed window's picture is released.
    shown_ = std::move(still);
}

}  // namespace live
