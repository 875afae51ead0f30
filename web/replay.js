// The world view of a finished run: its run.czml on the globe, with the library's clock
// and time slider. The same globe as the live page's world view: the bundled imagery on
// a sphere of the host's radius, nothing from any other host.

import { makeGlobe } from "/globe.js";

const { Cesium, viewer } = await makeGlobe(document.getElementById("world"), { infoBox: true, animation: true, timeline: true });

// For tests and the curious: the run as the library read it.
window.orvReplay = {
  ready: false,
  error: "",
  // Entities with a position, and where one stands at an ISO 8601 time (Earth-fixed, m).
  vessels() {
    return viewer.dataSources.get(0).entities.values.filter((e) => e.position).map((e) => e.id);
  },
  positionAt(id, iso) {
    const e = viewer.dataSources.get(0).entities.getById(id);
    const p = e && e.position.getValue(Cesium.JulianDate.fromIso8601(iso));
    return p ? [p.x, p.y, p.z] : null;
  },
};

Cesium.CzmlDataSource.load("/run.czml")
  .then((source) => {
    viewer.dataSources.add(source);
    viewer.clock.shouldAnimate = false;
    document.getElementById("replay-name").textContent = source.name || "";
    window.orvReplay.ready = true;
  })
  .catch((e) => {
    window.orvReplay.error = String(e);
    document.getElementById("message").textContent = `run.czml cannot be read: ${e}`;
  });
