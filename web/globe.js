// The globe both world views draw on: the library (served from its own npm package),
// its bundled Natural Earth imagery on a plain sphere of the host's radius, nothing from
// any other host, and day and night at every distance.

export const EARTH_RADIUS = 6371010;  // the host's sphere, m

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
    ...options,
  });
  // Day and night at every distance (by default the library lights everything when the
  // camera comes closer than 10,000 km).
  const globe = viewer.scene.globe;
  globe.enableLighting = true;
  globe.lightingFadeOutDistance = 1;
  globe.lightingFadeInDistance = 2;
  return { Cesium, viewer };
}
