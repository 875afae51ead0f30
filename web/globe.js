// The globe both world views draw on: the library (served from its own npm package),
// its bundled Natural Earth imagery on a plain sphere of the host's radius, nothing from
// any other host, and day and night at every distance.

import { EARTH_RADIUS } from "/host.js";  // the host's sphere, m, as the server gives it
export { EARTH_RADIUS };

export function loadLibrary() {
  if (window.Cesium) return Promise.resolve(window.Cesium);
  window.CESIUM_BASE_URL = "/vendor/cesium/";
  const css = document.createElement("link");
  css.rel = "stylesheet";
  css.href = "/vendor/cesium/Widgets/widgets.css";
  document.head.append(css);
  return new Promise((resolve, reject) => {
    const s = document.createElement("script");
    s.src = "/vendor/cesium/Cesium.js";
    s.onload = () => resolve(window.Cesium);
    s.onerror = () => reject(new Error("the globe library did not load"));
    document.head.append(s);
  });
}

// A viewer in `container` with the library's widgets as `options` asks (on top of a bare
// set: no layer picker, geocoder, home or help button).
export async function makeGlobe(container, options = {}) {
  const Cesium = await loadLibrary();
  // The host's Earth is a sphere: so is the globe's, or every latitude would be off by up
  // to a fifth of a degree.
  const sphere = new Cesium.Ellipsoid(EARTH_RADIUS, EARTH_RADIUS, EARTH_RADIUS);
  Cesium.Ellipsoid.default = sphere;
  const viewer = new Cesium.Viewer(container, {
    baseLayer: Cesium.ImageryLayer.fromProviderAsync(
      Cesium.TileMapServiceImageryProvider.fromUrl(Cesium.buildModuleUrl("Assets/Textures/NaturalEarthII"))
    ),
    terrainProvider: new Cesium.EllipsoidTerrainProvider({ ellipsoid: sphere }),
    baseLayerPicker: false,
    geocoder: false,
    homeButton: false,
    navigationHelpButton: false,
    fullscreenButton: false,
    sceneModePicker: true,
    // Edges smoothed by the cheaper pass after the picture (FXAA), not by drawing every
    // pixel four times: a browser without a graphics card draws it all in software.
    msaaSamples: 1,
    ...options,
  });
  // Day and night at every distance (by default the library lights everything when the
  // camera comes closer than 10,000 km).
  const globe = viewer.scene.globe;
  // No haze over the ground: it doubles the cost of every pixel of the globe and hides
  // nothing the view shows (the limb's glow stays).
  globe.showGroundAtmosphere = false;
  globe.enableLighting = true;
  globe.lightingFadeOutDistance = 1;
  globe.lightingFadeInDistance = 2;
  keepFrameRate(viewer);
  return { Cesium, viewer };
}

// The view keeps moving smoothly on any machine: while it draws fewer than LOW_FPS frames
// a second it draws fewer pixels (down to half the canvas's in each direction, scaled up
// by the browser), and more again above HIGH_FPS. A browser with a graphics card draws
// every pixel; one drawing in software (a machine without one) gets a softer picture.
// It draws at most TARGET_FPS pictures a second: more would take the machine from the
// simulation (a browser drawing in software shares the processors with it) and show
// nothing a user could follow.
const TARGET_FPS = 12;
const LOW_FPS = 9, HIGH_FPS = 11.5;
const SCALES = [1, 0.875, 0.75, 0.625, 0.5];
const HELD_MS = 30000;  // a scale that proved too fine is not tried again for this long

function keepFrameRate(viewer) {
  viewer.targetFrameRate = TARGET_FPS;
  let frames = 0, since = performance.now(), step = 0;
  const tooFine = new Map();  // step -> until when it is not tried
  viewer.scene.postRender.addEventListener(() => {
    frames++;
    const now = performance.now();
    if (now - since < 1000) return;
    const fps = (frames * 1000) / (now - since);
    const judged = now - since < 3000;  // not after a pause (the view hidden, the tab in the background)
    frames = 0;
    since = now;
    if (!judged) return;
    if (fps < LOW_FPS && step < SCALES.length - 1) {
      tooFine.set(step, now + HELD_MS);
      step++;
    } else if (fps > HIGH_FPS && step > 0 && !((tooFine.get(step - 1) ?? 0) > now)) {
      step--;
    } else return;
    viewer.resolutionScale = SCALES[step];
  });
}
