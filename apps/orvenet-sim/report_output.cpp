/*
 * Makes the run's pictures and report.html. begin_pictures() starts the charts, drawn in turn on
 * one task, and an encode task for each window raster. write_pictures() puts timeline.png first,
 * waits for each picture in order and records it in the folder as written or failed. Only written
 * pictures stay in pictures_, which write_page() embeds, so write_page() must come after
 * write_pictures().
 */
#include "report_output.h"

#include <future>

#include "out_folder.h"

namespace runner {

// Drawn one after the other (a thread checker found side-by-side drawing racing in
// Cairo's shared caches), then encoded and written on threads of their own while the
// other outputs are made; encoding is most of a picture's time.
template <class Png>
std::pair<std::string, std::future<ReportOutput::Picture>> ReportOutput::encode(OutFolder& folder, const std::string& name,
                                                                                Png png) {
    // The library may run this on a thread or defer it to get(); the callers' lambdas draw when
    // they are built, so only encoding and writing happen here.
    return {name, std::async(std::launch::async | std::launch::deferred, [png = std::move(png), file = folder / name] {
                Picture p{png(), {}};
                p.error = write_or_reason(file, p.bytes);
                return p;
            })};
}

void ReportOutput::begin_pictures(OutFolder& folder, const std::string& subject, double start_mjd,
                                  std::vector<std::pair<std::string, std::function<analysis::Drawing()>>> more,
                                  const std::vector<std::pair<std::string, std::optional<sim::Raster>>>& windows) {
    // `this` and `folder` are held by reference, so both must outlive write_pictures(), which is
    // where charts_ is waited for.
    charts_ = std::async(std::launch::async, [this, &folder, subject, start_mjd, more = std::move(more)] {
        Making charts;
        charts.push_back(encode(folder, "signal.png",
                                [d = analysis::signal_drawing(signal_, analysis::signal_layout(signal_), start_mjd,
                                                              "Link of " + subject)] { return d.png(); }));
        for (const auto& [name, draw] : more) charts.push_back(encode(folder, name, [d = draw()] { return d.png(); }));
        return charts;
    });
    for (const auto& [name, image] : windows) {
        // The raster is captured by reference and must stay alive until write_pictures() has
        // waited for this task.
        if (image) windows_.push_back(encode(folder, name, [&r = *image] { return r.png_bytes(); }));
        else folder.fail(folder / name, "no such window");
    }
}

void ReportOutput::write_pictures(OutFolder& folder, analysis::TimelineLayout timeline, const std::string& subject,
                                  double start_mjd) {
    // get() leaves charts_ empty, so a second call, or one without begin_pictures(), starts with
    // no charts.
    Making all = charts_.valid() ? charts_.get() : Making{};  // (the charts drawn before the timeline is)
    all.insert(all.begin(),
               encode(folder, "timeline.png",
                      [d = analysis::timeline_drawing(timeline, start_mjd, "Contacts of " + subject)] { return d.png(); }));
    for (auto& w : windows_) all.push_back(std::move(w));
    windows_.clear();
    // Each is waited for in list order; a failed picture is left out of pictures_ and so out of
    // the page.
    for (auto& [name, making] : all) {
        Picture p = making.get();
        if (!p.error.empty()) {
            folder.fail(folder / name, p.error);
            continue;
        }
        folder.written(folder / name);
        pictures_[name] = std::move(p.bytes);
    }
}

void ReportOutput::write_page(OutFolder& folder, analysis::ReportPage& page) const {
    // The page keeps this fixed order; any name absent from pictures_ is skipped.
    for (const auto& [title, name] :
         {std::pair{"Contacts", "timeline.png"}, {"Link", "signal.png"}, {"Link budget", "budget.png"},
          {"Doppler of the longest station passes", "doppler.png"}, {"Map at the end", "map-final.png"}})
        if (const auto it = pictures_.find(name); it != pictures_.end()) page.pictures.emplace_back(title, it->second);
    if (folder.has(folder / "run.czml"))
        page.world_note = "The run on a globe, with a time slider: orvenet-sim --replay " + folder.dir().string() +
                          ", then open the address it prints. run.czml (CZML) opens in any Cesium viewer; "
                          "focus.oem (CCSDS OEM; focus-NAME.oem per vessel when several had the focus) in GMAT, "
                          "Orekit or STK.";
    folder.write("report.html", analysis::report_html(page));
}

}  // namespace runner
