// The world view: the host's Earth, Sun and Moon, the network and the focus vessel on a
// globe (or a map), drawn with the globe library the server serves from its own package.
// No request leaves the server: the library's bundled imagery and a plain sphere of the
// host's radius, no online service.
//
// Every position arrives in the frames on Earth-fixed axes (x to the 0 meridian, z to the
// pole), as the host has it; the globe draws in the same frame, so a mark stands where
// the host and the plug-in put it.

import { EARTH_RADIUS, makeGlobe } from "/globe.js";

const MOON_RADIUS = 1737400;
const MJD_UNIX_EPOCH = 40587;  // 1970-01-01
const TRACK_ORBITS = 2;        // the ground track covers the last orbits
const TRACK_POINTS = 4000;     // and at most this many of its sub-points
const EARTH_GM = 3.986004418e14;  // m^3/s^2, for the orbit's period
const FOCUS_SAMPLES = 64;      // the focus vessel's latest places, to move it along
const FRAMES_BEHIND = 1.5;     // the view shows the focus vessel this many frames late (30 a second)
const AXIS_LENGTH = 7e6;       // how far a relay's +z axis is drawn, m
// Lines on the ground (the track, the horizon, footprints) are drawn as straight pieces at
// most a degree long, this high: above the 240 m a degree's chord sags below the sphere.
const GROUND_STEP = Math.PI / 180;
const GROUND_LIFT = 1000;
const CIRCLE_POINTS = 180;
const FOOTPRINT_MOVE = 20e3;  // m a relay moves before its footprint is drawn again
const COLOURS = { station: "#1fbf3f", relay: "#e0301e", focus: "#3c78ff", axis: "#ffd84a", predicted: "#9fc3ff" };
// With the link budget a link takes the colour of its margin: at least 6 dB, at least 3,
// closing with less, or down.
const MARGIN_COLOURS = [[6, "#1fbf3f"], [3, "#9acd32"], [0, "#ffb000"]];
const DOWN_COLOUR = "#e0301e";

export function marginColour(b) {
  if (!b) return null;
  if (b.state !== "up") return DOWN_COLOUR;
  for (const [least, colour] of MARGIN_COLOURS) if (b.margin_db >= least) return colour;
  return MARGIN_COLOURS[MARGIN_COLOURS.length - 1][1];
}

// A link's budget as the hover tip shows it, a line a step of the sum.
export function budgetText(b) {
  if (!b) return "";
  const f = (v, d = 1) => (v === null || v === undefined ? "-" : v.toFixed(d));
  const rate = (v) => (v >= 1e6 ? `${+(v / 1e6).toPrecision(3)} Mb/s` : v >= 1e3 ? `${+(v / 1e3).toPrecision(3)} kb/s` : `${v ?? 0} b/s`);
  const lines = [
    `${b.band || "no common"} band${b.freq_hz ? ` ${(b.freq_hz / 1e6).toFixed(1)} MHz` : ""}: ${b.state}`,
    `EIRP ${f(b.eirp_dbw)} dBW, path loss ${f(b.fspl_db)} dB, gas ${f(b.gas_db, 2)}, rain ${f(b.rain_db, 2)}, pointing ${f(b.pointing_db)}, other ${f(b.other_db)}`,
    `G/T ${f(b.g_over_t_db_k)} dB/K, C/N0 ${f(b.cn0_dbhz)} dBHz` + (b.feeder ? ` (feeder to ${b.feeder} ${f(b.feeder_cn0_dbhz)})` : ""),
    `${rate(b.rate_bps)}: Eb/N0 ${f(b.ebn0_db)} dB for ${f(b.required_ebn0_db)}, margin ${f(b.margin_db)} dB`,
    `Doppler ${f(b.doppler_hz / 1000, 2)} kHz, Sun ${f(b.sun_deg)}\u00b0`,
  ];
  return lines.join("\n");
}

let Cesium = null;
let viewer = null;
let following = false;  // the camera follows the focus vessel (or is free)
let followButton = null;
let api = null;  // what the page gives: send(message)
const marks = new Map();  // name -> {entity, pos: Cartesian3, kind}
let focusMark = null, focusPos = null, horizon = null, trackLine = null, moon = null, moonPos = null;
let track = [], trackTimes = [];  // the ground track's sub-points, and their times
let horizonPoints = null;  // the focus vessel's horizon where it is shown, or null: to be made
const links = { station: null, relay: null };
const linkEnds = { station: null, relay: null };  // the serving vessels' marks
const linkDead = { station: false, relay: false };
const axes = new Map();  // relay name -> {entity, from, to}
// The predicted ground track: the prediction's places in pieces of at most GROUND_STEP
// (with their times), and the stretch of the next TRACK_ORBITS orbits drawn from them.
const predicted = { number: 0, period: NaN, points: [], times: [], shown: [], first: -1, last: -1, line: null };

// The focus vessel moves smoothly whatever the warp: the frames bring its places over
// their steps, and the view plays them back a frame and a half late at the pace the host
// keeps, never jumping back (caught up when it stalls, at its newest place when paused).
const motion = { name: null, samples: [], shown: null, rate: 0, paused: false, wall: 0 };

// The place at simulation time `t` between two samples: along the great circle between
// their directions, the distance from Earth's centre in proportion (a chord would cut
// under a low orbit between samples minutes apart).
function placeAt(t) {
  const s = motion.samples;
  if (!s.length) return null;
  if (t <= s[0].t) return s[0].p;
  let i = s.length - 1;
  while (i > 0 && s[i - 1].t > t) i--;
  if (i === 0 || t >= s[s.length - 1].t) return s[s.length - 1].p;
  const a = s[i - 1], b = s[i];
  const f = (t - a.t) / (b.t - a.t);
  const ra = Cesium.Cartesian3.magnitude(a.p), rb = Cesium.Cartesian3.magnitude(b.p);
  return Cesium.Cartesian3.multiplyByScalar(alongGreatCircle(a.p, b.p, f), ra + f * (rb - ra), new Cesium.Cartesian3());
}

// The direction the fraction `f` of the way from that of `a` to that of `b`, along the
// great circle between them.
function alongGreatCircle(a, b, f) {
  const ua = Cesium.Cartesian3.normalize(a, new Cesium.Cartesian3());
  const ub = Cesium.Cartesian3.normalize(b, new Cesium.Cartesian3());
  const angle = Cesium.Cartesian3.angleBetween(ua, ub);
  if (angle < 1e-9) return ua;
  const wa = Math.sin((1 - f) * angle) / Math.sin(angle), wb = Math.sin(f * angle) / Math.sin(angle);
  return Cesium.Cartesian3.add(Cesium.Cartesian3.multiplyByScalar(ua, wa, new Cesium.Cartesian3()), Cesium.Cartesian3.multiplyByScalar(ub, wb, new Cesium.Cartesian3()), new Cesium.Cartesian3());
}

// A direction as a point of the lines drawn on the ground.
function onGround(u) {
  return Cesium.Cartesian3.multiplyByScalar(Cesium.Cartesian3.normalize(u, new Cesium.Cartesian3()), EARTH_RADIUS + GROUND_LIFT, new Cesium.Cartesian3());
}

// Extends a line on the ground (its `points` and their `times`) from the place below
// `from` (at `tFrom`, already on it, or null to start it) to the place below `to` (at `t`),
// in pieces of at most GROUND_STEP along the great circle between them.
function extendGroundLine(points, times, from, tFrom, to, t) {
  if (from) {
    const pieces = Math.ceil(Cesium.Cartesian3.angleBetween(from, to) / GROUND_STEP);
    for (let k = 1; k < pieces; k++) {
      points.push(onGround(alongGreatCircle(from, to, k / pieces)));
      times.push(tFrom + ((t - tFrom) * k) / pieces);
    }
  }
  points.push(onGround(to));
  times.push(t);
}

// The circle on the ground of the places from which a vessel at `p` stands on the
// horizon (its footprint), as points.
function horizonCircle(p) {
  const r = Cesium.Cartesian3.magnitude(p);
  const angle = r > EARTH_RADIUS ? Math.acos(EARTH_RADIUS / r) : 0;
  const u = Cesium.Cartesian3.normalize(p, new Cesium.Cartesian3());
  const other = Math.abs(u.z) < 0.9 ? Cesium.Cartesian3.UNIT_Z : Cesium.Cartesian3.UNIT_X;
  const e1 = Cesium.Cartesian3.normalize(Cesium.Cartesian3.cross(u, other, new Cesium.Cartesian3()), new Cesium.Cartesian3());
  const e2 = Cesium.Cartesian3.cross(u, e1, new Cesium.Cartesian3());
  const points = [];
  for (let i = 0; i <= CIRCLE_POINTS; i++) {
    const phi = (2 * Math.PI * i) / CIRCLE_POINTS;
    points.push(onGround(new Cesium.Cartesian3(
      u.x * Math.cos(angle) + (e1.x * Math.cos(phi) + e2.x * Math.sin(phi)) * Math.sin(angle),
      u.y * Math.cos(angle) + (e1.y * Math.cos(phi) + e2.y * Math.sin(phi)) * Math.sin(angle),
      u.z * Math.cos(angle) + (e1.z * Math.cos(phi) + e2.z * Math.sin(phi)) * Math.sin(angle))));
  }
  return points;
}

// Before each picture: the simulation time shown, and the focus vessel there.
function advanceMotion() {
  const now = performance.now();
  const wall = motion.wall ? (now - motion.wall) / 1000 : 0;
  motion.wall = now;
  const s = motion.samples;
  if (!s.length) return;
  const newest = s[s.length - 1].t;
  let next;
  if (motion.shown === null || motion.paused || motion.rate <= 0) next = newest;
  else {
    next = motion.shown + wall * motion.rate;
    const target = newest - (FRAMES_BEHIND * motion.rate) / 30;
    if (next < target - motion.rate / 2) next = target;  // half a second behind: catch up
  }
  motion.shown = Math.max(motion.shown ?? next, Math.min(next, newest));
  const shown = placeAt(motion.shown);
  if (shown !== focusPos) horizonPoints = null;
  focusPos = shown;
}

// Opens the view in `container`; resolves when the globe is up.
export async function openWorld(container, pageApi) {
  api = pageApi;
  if (viewer) return;
  ({ Cesium, viewer } = await makeGlobe(container, {
    animation: false,
    timeline: false,
    infoBox: false,
    selectionIndicator: false,
    shouldAnimate: false,
  }));
  const scene = viewer.scene;
  scene.preRender.addEventListener(advanceMotion);
  // Day and night from the host's Sun.
  scene.light = new Cesium.DirectionalLight({ direction: new Cesium.Cartesian3(1, 0, 0) });
  if (scene.moon) scene.moon.show = false;  // the host's Moon is drawn instead
  scene.sun.show = true;
  viewer.camera.setView({ destination: Cesium.Cartesian3.fromDegrees(-40, 15, 1.1e8) });
  // The 2D map shows the whole world.
  scene.morphComplete.addEventListener(() => {
    if (scene.mode === Cesium.SceneMode.SCENE2D) viewer.camera.setView({ destination: Cesium.Rectangle.fromDegrees(-180, -90, 180, 90) });
    else framePreset("network");
  });

  // Where the camera looks: presets, and following the focus vessel (or free).
  const bar = Object.assign(document.createElement("div"), { className: "world-views" });
  for (const [name, text, title] of [
    ["network", "Network", "Earth, the geostationary ring and the focus vessel"],
    ["vessel", "Vessel", "The focus vessel close up"],
    ["moon", "Earth\u2013Moon", "Earth, the Moon and the focus vessel"],
  ]) {
    const b = Object.assign(document.createElement("button"), { textContent: text, title });
    b.dataset.preset = name;
    if (name === "moon") moonPreset = b;
    b.onclick = () => {
      follow(false);
      framePreset(name);
    };
    bar.append(b);
  }
  followButton = Object.assign(document.createElement("button"), { className: "world-follow", textContent: "Follow focus" });
  followButton.title = "The camera follows the focus vessel, or is free";
  followButton.onclick = () => follow(!following);
  bar.append(followButton);
  container.append(bar);

  // A vessel picked on the globe takes the focus, as from the list.
  viewer.screenSpaceEventHandler.setInputAction((click) => {
    const picked = scene.pick(click.position);
    const name = picked && picked.id && picked.id.orvVessel;
    if (name) api.send({ action: "focus", vessel: name });
  }, Cesium.ScreenSpaceEventType.LEFT_CLICK);
  // Hovering a vessel or a link shows its readouts.
  viewer.screenSpaceEventHandler.setInputAction((move) => {
    hover.at = Cesium.Cartesian2.clone(move.endPosition);
    showTip();
  }, Cesium.ScreenSpaceEventType.MOUSE_MOVE);
  container.addEventListener("mouseleave", () => {
    hover.at = null;
    showTip();
  });

  const moonEntity = viewer.entities.add({
    id: "moon",
    position: new Cesium.CallbackPositionProperty(() => moonPos, false),
    ellipsoid: { radii: new Cesium.Cartesian3(MOON_RADIUS, MOON_RADIUS, MOON_RADIUS), material: Cesium.Color.LIGHTGRAY },
  });
  moon = moonEntity;
  predicted.line = viewer.entities.add({
    id: "predicted-track",
    polyline: {
      positions: new Cesium.CallbackProperty(() => predicted.shown, false),
      width: 1.5,
      material: new Cesium.PolylineDashMaterialProperty({ color: Cesium.Color.fromCssColorString(COLOURS.predicted), dashLength: 12 }),
      arcType: Cesium.ArcType.NONE,
    },
  });
  trackLine = viewer.entities.add({
    id: "track",
    polyline: { positions: new Cesium.CallbackProperty(() => track, false), width: 1.5, material: Cesium.Color.fromCssColorString(COLOURS.focus).withAlpha(0.8), arcType: Cesium.ArcType.NONE },
  });
}

// A new prediction (as the server sends it) for the predicted ground track.
export function setPrediction(p) {
  predicted.number = p.number;
  predicted.period = p.period ?? NaN;
  predicted.points = [];
  predicted.times = [];
  predicted.first = predicted.last = -1;
  let last = null;
  for (let i = 0; i + 1 < p.track.length; i += 2) {
    const t = p.from + (i / 2) * p.track_every;
    const at = Cesium.Cartesian3.fromDegrees(p.track[i], p.track[i + 1], 0);
    extendGroundLine(predicted.points, predicted.times, last && last.at, last && last.t, at, t);
    last = { t, at };
  }
}

// The stretch of the predicted track from `now` over the next orbits.
function showPredicted(frame, now) {
  if (!predicted.line) return;
  const current = frame.prediction !== 0 && frame.prediction === predicted.number;
  predicted.line.show = current;
  if (!current) return;
  const span = TRACK_ORBITS * (Number.isFinite(predicted.period) ? predicted.period : 86400);
  const times = predicted.times;
  let first = Math.max(0, predicted.first);
  while (first < times.length && times[first] < now) first++;
  let last = Math.max(first, predicted.last);
  while (last < times.length && times[last] <= now + span) last++;
  if (first === predicted.first && last === predicted.last) return;
  predicted.first = first;
  predicted.last = last;
  predicted.shown = predicted.points.slice(first, last);
}

export function isOpen() {
  return viewer !== null;
}

// The view draws only while it is shown (hidden, it leaves the machine to the rest).
export function showWorld(on) {
  if (viewer) viewer.useDefaultRenderLoop = on;
}

function cartesian(p) {
  return new Cesium.Cartesian3(p[0], p[1], p[2]);
}

function readout(frame, kind) {
  const r = frame.readouts;
  if (!r) return "";
  return kind === "relay"
    ? `${r.relay}: ${r.relay_strength}, lag ${r.relay_lag}`
    : `${r.station}: ${r.station_strength}, lag ${r.station_lag}`;
}

function markFor(v) {
  let m = marks.get(v.name);
  if (m) return m;
  const relay = v.kind === "relay";
  const colour = Cesium.Color.fromCssColorString(relay ? COLOURS.relay : COLOURS.station);
  m = { kind: v.kind, pos: cartesian(v.pos) };
  m.entity = viewer.entities.add({
    id: `vessel:${v.name}`,
    position: new Cesium.CallbackPositionProperty(() => m.pos, false),
    point: { pixelSize: relay ? 7 : 6, color: colour, outlineColor: Cesium.Color.WHITE, outlineWidth: 1 },
    label: {
      text: v.name,
      font: "11px sans-serif",
      pixelOffset: new Cesium.Cartesian2(8, -8),
      horizontalOrigin: Cesium.HorizontalOrigin.LEFT,
      fillColor: Cesium.Color.WHITE,
      showBackground: true,
      backgroundColor: new Cesium.Color(0, 0, 0, 0.45),
      distanceDisplayCondition: new Cesium.DistanceDisplayCondition(0, 1.2e8),
    },
  });
  m.entity.orvVessel = v.name;
  m.entity.orvTip = () => `${v.name} (${v.kind}), ${rangeText(m.pos)}`;
  if (relay) {
    // The footprint: where the relay stands above the horizon, around the point below it.
    m.footprint = viewer.entities.add({
      id: `footprint:${v.name}`,
      polyline: {
        positions: new Cesium.CallbackProperty(() => m.footprintPoints, false),
        width: 1,
        material: colour.withAlpha(0.35),
        arcType: Cesium.ArcType.NONE,
      },
    });
    const axis = { from: m.pos, to: m.pos };
    axis.entity = viewer.entities.add({
      id: `axis:${v.name}`,
      polyline: {
        positions: new Cesium.CallbackProperty(() => [axis.from, axis.to], false),
        width: 2,
        material: new Cesium.PolylineArrowMaterialProperty(Cesium.Color.fromCssColorString(COLOURS.axis)),
        arcType: Cesium.ArcType.NONE,
      },
    });
    axes.set(v.name, axis);
  }
  marks.set(v.name, m);
  return m;
}

function rangeText(p) {
  if (!focusPos) return "";
  const km = Cesium.Cartesian3.distance(p, focusPos) / 1000;
  return `range ${km.toLocaleString("en-US", { maximumFractionDigits: 0 })} km`;
}

// A link's line in `css` colour, solid or dashed (kept: a frame picks one of a few).
const linkMaterials = new Map();
function linkMaterial(css, dashed) {
  const key = `${css}|${dashed}`;
  if (!linkMaterials.has(key)) {
    const colour = Cesium.Color.fromCssColorString(css);
    linkMaterials.set(key, dashed ? new Cesium.PolylineDashMaterialProperty({ color: colour.withAlpha(0.8), dashLength: 12 })
      : new Cesium.ColorMaterialProperty(colour));
  }
  return linkMaterials.get(key);
}

function linkFor(kind) {
  if (links[kind]) return links[kind];
  const solid = linkMaterial(COLOURS[kind], false);
  const entity = viewer.entities.add({
    id: `link:${kind}`,
    polyline: {
      positions: new Cesium.CallbackProperty(() => (linkEnds[kind] && focusPos ? [focusPos, linkEnds[kind].pos] : []), false),
      width: kind === "relay" ? 2 : 2.5,
      arcType: Cesium.ArcType.NONE,
      material: solid,
    },
  });
  links[kind] = entity;
  return entity;
}

// The camera at a preset: the sphere around what it shows (Earth's centre and the
// geostationary ring, the focus vessel; the Moon for "moon"; the vessel alone close up),
// seen from above the focus vessel's side of Earth at 35 degrees north, fitted to the
// narrower side of the picture.
const GEO_RADIUS = 42164e3;
let framed = false;

export function framePreset(preset) {
  if (!viewer || viewer.scene.mode !== Cesium.SceneMode.SCENE3D) return;
  const C3 = Cesium.Cartesian3;
  const focus = focusPos ?? new C3(GEO_RADIUS, 0, 0);
  let centre = C3.ZERO, radius = Math.max(GEO_RADIUS, C3.magnitude(focus));
  if (preset === "moon" && moonPos) {
    const far = [moonPos, focus].reduce((m, p) => Math.max(m, C3.magnitude(p)), 0);
    radius = Math.max(far + MOON_RADIUS, GEO_RADIUS);
  } else if (preset === "vessel") {
    centre = focus;
    radius = Math.max(2e6, 0.25 * Math.max(C3.magnitude(focus) - EARTH_RADIUS, 0));
  }
  const f = viewer.camera.frustum;
  const half = 0.5 * Math.min(f.fov, f.fovy ?? f.fov);
  const distance = (radius * 1.08) / Math.sin(half);
  const lon = Math.atan2(focus.y, focus.x);
  const from = new C3(Math.cos(lon) * Math.cos(0.61), Math.sin(lon) * Math.cos(0.61), Math.sin(0.61));
  const destination = C3.add(centre, C3.multiplyByScalar(from, distance, new C3()), new C3());
  const direction = C3.negate(from, new C3());
  const up = C3.normalize(C3.subtract(C3.UNIT_Z, C3.multiplyByScalar(direction, C3.dot(C3.UNIT_Z, direction), new C3()), new C3()), new C3());
  viewer.camera.setView({ destination, orientation: { direction, up } });
  viewer.scene.requestRender();
}

// The Earth-Moon preset is there in lunar and probe flights: the focus vessel beyond
// twice the geostationary ring.
let moonPreset = null;  // its button
function moonButton(p) {
  const far = !!p && Cesium.Cartesian3.magnitude(p) > 2 * GEO_RADIUS;
  if (moonPreset && moonPreset.hidden === far) moonPreset.hidden = !far;
}

// The hover tip: what is under the pointer, a vessel's mark before a link that starts or
// ends there, its numbers as of the latest frame (the pointer still, the tip is made
// again as the frames come, at most every TIP_EVERY ms).
const hover = { at: null, made: 0 };
const TIP_EVERY = 300;
const MARK_PX = 9;  // a mark within this many pixels of the pointer is under it

function showTip() {
  const container = viewer.container;
  const tip = container.querySelector(".world-tip") || container.appendChild(Object.assign(document.createElement("div"), { className: "world-tip" }));
  hover.made = performance.now();
  let entity = null;
  if (hover.at) {
    // The mark nearest the pointer, within reach, before anything drawn over it (a link
    // starts at the focus vessel's mark); else what the globe finds there.
    let best = MARK_PX;
    const candidates = [...marks.values()].filter((m) => m.entity.show).map((m) => [m.entity, m.pos]);
    if (focusMark && focusPos) candidates.push([focusMark, focusPos]);
    for (const [e, p] of candidates) {
      const xy = Cesium.SceneTransforms.worldToWindowCoordinates(viewer.scene, p);
      if (!xy) continue;
      const d = Math.hypot(xy.x - hover.at.x, xy.y - hover.at.y);
      if (d <= best) {
        best = d;
        entity = e;
      }
    }
    if (!entity) {
      const picked = viewer.scene.pick(hover.at);
      entity = picked && picked.id && picked.id.orvTip ? picked.id : null;
    }
  }
  const text = entity ? entity.orvTip() : "";
  tip.hidden = !text;
  tip.textContent = text;
  tip.dataset.entity = entity ? entity.id : "";
  if (hover.at) {
    tip.style.left = `${hover.at.x + 14}px`;
    tip.style.top = `${hover.at.y + 10}px`;
  }
}

// Labels that would overlap keep out of each other's way: the focus vessel's first, then
// the serving station's and relay's, then the relays', then the stations'; one that meets
// a label already placed is hidden (its mark stays, and its name shows on hover).
const DECLUTTER_EVERY = 250;  // ms
let decluttered = 0;
let labelBoxesShown = [];  // the shown labels' boxes on the screen, px: [left, top, right, bottom]

function declutter(readouts) {
  const now = performance.now();
  if (now - decluttered < DECLUTTER_EVERY) return;
  decluttered = now;
  const scene = viewer.scene;
  const serving = new Set(readouts ? [readouts.station, readouts.relay] : []);
  const rank = (name, m) => (serving.has(name) ? 0 : m.kind === "relay" ? 1 : 2);
  const order = [...marks.entries()].filter(([, m]) => m.entity.show).sort(([a, ma], [b, mb]) => rank(a, ma) - rank(b, mb) || a.localeCompare(b));
  const placed = [];
  labelBoxesShown = placed;
  const box = (p, text, dx, dy, px) => {
    const xy = Cesium.SceneTransforms.worldToWindowCoordinates(scene, p);
    if (!xy) return null;
    // The label's background around its text, centred on the offset, with a little room.
    return [xy.x + dx - 2, xy.y + dy - px / 2 - 5, xy.x + dx + text.length * px * 0.62 + 8, xy.y + dy + px / 2 + 5];
  };
  const meets = (r) => placed.some((q) => r[0] < q[2] && q[0] < r[2] && r[1] < q[3] && q[1] < r[3]);
  if (focusMark && focusPos) {
    const r = box(focusPos, focusMark.orvVessel, 10, -10, 12);
    if (r) placed.push(r);
  }
  for (const [name, m] of order) {
    const r = box(m.pos, name, 8, -8, 11);
    const show = !!r && !meets(r);
    if (show) placed.push(r);
    if (m.labelShown !== show) {
      m.entity.label.show = show;
      m.labelShown = show;
    }
  }
}

// For tests: whether each of twelve points of the geostationary ring is in the picture.
export function ringOnScreen() {
  const canvas = viewer.scene.canvas;
  const out = [];
  for (let k = 0; k < 12; k++) {
    const a = (k * Math.PI) / 6;
    const xy = Cesium.SceneTransforms.worldToWindowCoordinates(viewer.scene, new Cesium.Cartesian3(GEO_RADIUS * Math.cos(a), GEO_RADIUS * Math.sin(a), 0));
    out.push(!!xy && xy.x >= 0 && xy.y >= 0 && xy.x <= canvas.clientWidth && xy.y <= canvas.clientHeight);
  }
  return out;
}

// For measurements: `f` after every picture drawn; the share of the canvas' pixels drawn.
export function onRender(f) {
  viewer.scene.postRender.addEventListener(f);
}
export function resolution() {
  return viewer.resolutionScale;
}

// For tests: where a network vessel's mark is in the picture, px.
export function screenOf(name) {
  const m = marks.get(name);
  const xy = m && Cesium.SceneTransforms.worldToWindowCoordinates(viewer.scene, m.pos);
  return xy ? [xy.x, xy.y] : null;
}

// For tests: to the 2D map, and what the camera shows (west, south, east, north, degrees).
export function morphTo2D() {
  viewer.scene.morphTo2D(0);
  return true;
}

export function viewRectangle() {
  if (viewer.scene.mode !== Cesium.SceneMode.SCENE2D) return null;
  const r = viewer.camera.computeViewRectangle();
  return r ? [r.west, r.south, r.east, r.north].map(Cesium.Math.toDegrees) : null;
}

// For tests: the names whose labels show, and where.
export function labelsShown() {
  return { names: [...marks.entries()].filter(([, m]) => m.entity.show && m.labelShown !== false).map(([name]) => name), boxes: labelBoxesShown };
}

function follow(on) {
  following = on;
  followButton.classList.toggle("active", on);
  viewer.trackedEntity = on && focusMark ? focusMark : undefined;
}

// A frame's world: every mark where the host has it now.
export function updateWorld(frame) {
  if (!viewer || !frame.world) return;
  const w = frame.world;
  const present = new Set();
  for (const v of w.network) {
    const m = markFor(v);
    m.pos = cartesian(v.pos);
    // A footprint is made again only when its relay has moved (a geostationary one keeps
    // its place on these axes).
    if (m.footprint && !(m.footprintFrom && Cesium.Cartesian3.distance(m.footprintFrom, m.pos) < FOOTPRINT_MOVE)) {
      m.footprintPoints = horizonCircle(m.pos);
      m.footprintFrom = m.pos;
    }
    present.add(v.name);
    const axis = axes.get(v.name);
    if (axis && v.axis) {
      axis.from = m.pos;
      axis.to = Cesium.Cartesian3.add(m.pos, Cesium.Cartesian3.multiplyByScalar(cartesian(v.axis), AXIS_LENGTH, new Cesium.Cartesian3()), new Cesium.Cartesian3());
    }
  }
  for (const [name, m] of marks) {
    const shown = present.has(name);
    m.entity.show = shown;
    if (m.footprint) m.footprint.show = shown;
    if (axes.has(name)) axes.get(name).entity.show = shown;
  }
  moonPos = cartesian(w.moon);
  viewer.scene.light.direction = Cesium.Cartesian3.negate(cartesian(w.sun), new Cesium.Cartesian3());
  // The view's clock is the simulation's UTC: the library draws its Sun for that time.
  viewer.clock.currentTime = Cesium.JulianDate.fromDate(new Date((frame.mjd - MJD_UNIX_EPOCH) * 86400000));

  if (w.focus) {
    if (motion.name !== w.focus.name) {
      motion.name = w.focus.name;
      motion.samples = [];
      motion.shown = null;
      track = [];
      trackTimes = [];
    }
    for (const [t, x, y, z] of w.track) {
      const s = motion.samples;
      if (s.length && t <= s[s.length - 1].t) continue;
      const p = new Cesium.Cartesian3(x, y, z);
      const last = s.length ? s[s.length - 1] : null;
      extendGroundLine(track, trackTimes, last && last.p, last && last.t, p, t);
      s.push({ t, p });
    }
    if (motion.samples.length > FOCUS_SAMPLES) motion.samples.splice(0, motion.samples.length - FOCUS_SAMPLES);
    // The last orbits (their period from the distance to Earth's centre) or points.
    if (trackTimes.length) {
      const r = Cesium.Cartesian3.magnitude(motion.samples[motion.samples.length - 1].p);
      const since = trackTimes[trackTimes.length - 1] - TRACK_ORBITS * 2 * Math.PI * Math.sqrt((r * r * r) / EARTH_GM);
      let drop = Math.max(0, track.length - TRACK_POINTS);
      while (drop < trackTimes.length - 2 && trackTimes[drop] < since) drop++;
      if (drop) {
        track.splice(0, drop);
        trackTimes.splice(0, drop);
      }
    }
    motion.rate = frame.paused ? 0 : frame.achieved || frame.warp;
    motion.paused = frame.paused;
    if (!focusPos) focusPos = cartesian(w.focus.pos);
    if (!focusMark || focusMark.orvVessel !== w.focus.name) {
      if (focusMark) viewer.entities.remove(focusMark);
      const colour = Cesium.Color.fromCssColorString(COLOURS.focus);
      focusMark = viewer.entities.add({
        id: `focus:${w.focus.name}`,
        position: new Cesium.CallbackPositionProperty(() => focusPos, false),
        point: { pixelSize: 9, color: colour, outlineColor: Cesium.Color.WHITE, outlineWidth: 2 },
        label: { text: w.focus.name, font: "bold 12px sans-serif", pixelOffset: new Cesium.Cartesian2(10, -10), horizontalOrigin: Cesium.HorizontalOrigin.LEFT, fillColor: Cesium.Color.WHITE, showBackground: true, backgroundColor: colour.withAlpha(0.6) },
      });
      focusMark.orvVessel = w.focus.name;
      if (following) viewer.trackedEntity = focusMark;  // the new focus vessel
      focusMark.orvTip = () => `${w.focus.name} (focus), altitude ${((Cesium.Cartesian3.magnitude(focusPos) - EARTH_RADIUS) / 1000).toFixed(1)} km`;
      if (!horizon) {
        // The focus vessel's horizon: the circle the plug-in's map draws.
        horizon = viewer.entities.add({
          id: "horizon",
          polyline: {
            positions: new Cesium.CallbackProperty(() => {
              if (!horizonPoints && focusPos) horizonPoints = horizonCircle(focusPos);
              return horizonPoints ?? [];
            }, false),
            width: 1.5,
            material: colour,
            arcType: Cesium.ArcType.NONE,
          },
        });
      }
    }
  }
  if (horizon) horizon.show = !!w.focus;
  if (!framed && focusPos) {
    // The first view: the network and the focus vessel (Earth, the Moon and the vessel
    // when it is far out).
    framed = true;
    framePreset(Cesium.Cartesian3.magnitude(focusPos) > 2 * GEO_RADIUS ? "moon" : "network");
  }
  moonButton(focusPos);
  showPredicted(frame, frame.time);

  // The links: to the serving station and relay, dashed while the link is dead, in the
  // colour of their margin where the run has a link budget.
  const r = frame.readouts;
  for (const kind of ["station", "relay"]) {
    const name = r ? r[kind] : "";
    const target = name && marks.get(name);
    const entity = linkFor(kind);
    if (!target || !focusPos || !entity) {
      linkEnds[kind] = null;
      entity.show = false;
      continue;
    }
    linkEnds[kind] = target;
    const strength = parseFloat(r[`${kind}_strength`]);
    const dead = !(strength > 0);
    const budget = frame.budget ? frame.budget[kind] : null;
    const colour = marginColour(budget) ?? COLOURS[kind];
    const material = linkMaterial(colour, dead);
    if (entity.polyline.material !== material) entity.polyline.material = material;
    linkDead[kind] = dead;
    entity.orvColour = colour;
    entity.show = true;
    entity.orvVessel = name;
    entity.orvTip = () => readout(frame, kind) + `, ${rangeText(target.pos)}` + (budget ? "\n" + budgetText(budget) : "");
  }
  declutter(r);
  if (hover.at && performance.now() - hover.made >= TIP_EVERY) showTip();
  viewer.scene.requestRender();
}

// For tests and the curious: what the view draws, as longitude, latitude (degrees) and
// height (m) on its sphere.
export function drawn() {
  if (!viewer) return null;
  const out = { vessels: {}, focus: null, links: {}, axes: {} };
  const carto = (p) => {
    const c = Cesium.Cartographic.fromCartesian(p, Cesium.Ellipsoid.default);
    return [Cesium.Math.toDegrees(c.longitude), Cesium.Math.toDegrees(c.latitude), c.height];
  };
  for (const [name, m] of marks) if (m.entity.show) out.vessels[name] = carto(m.pos);
  if (focusMark && focusPos) out.focus = { name: focusMark.orvVessel, at: carto(focusPos), time: motion.shown };
  for (const kind of ["station", "relay"])
    if (links[kind] && links[kind].show) out.links[kind] = { vessel: links[kind].orvVessel, dead: linkDead[kind], colour: links[kind].orvColour };
  for (const [name, a] of axes) {
    const d = Cesium.Cartesian3.subtract(a.to, a.from, new Cesium.Cartesian3());
    out.axes[name] = { from: [a.from.x, a.from.y, a.from.z], direction: [d.x, d.y, d.z] };
  }
  if (focusPos && horizon && horizon.show) {
    const points = horizonPoints ?? horizonCircle(focusPos);
    out.horizon = { from: [focusPos.x, focusPos.y, focusPos.z], points: points.map((p) => [p.x, p.y, p.z]) };
  }
  // Where the library draws the Sun at the view's clock, on Earth-fixed axes.
  const time = viewer.clock.currentTime;
  const toFixed = Cesium.Transforms.computeIcrfToFixedMatrix(time) ?? Cesium.Transforms.computeTemeToPseudoFixedMatrix(time);
  const sun = Cesium.Matrix3.multiplyByVector(toFixed, Cesium.Simon1994PlanetaryPositions.computeSunPositionInEarthInertialFrame(time), new Cesium.Cartesian3());
  out.sun = [sun.x, sun.y, sun.z];
  out.clock = Cesium.JulianDate.toIso8601(time, 3);
  out.ellipsoid = [Cesium.Ellipsoid.default.radii.x, Cesium.Ellipsoid.default.radii.y, Cesium.Ellipsoid.default.radii.z];
  if (predicted.line && predicted.line.show && predicted.shown.length)
    out.predicted = { from: predicted.times[predicted.first], to: predicted.times[predicted.last - 1], points: predicted.shown.map(carto) };
  out.tilesLoaded = viewer.scene.globe.tilesLoaded;
  out.following = viewer.trackedEntity === focusMark && !!focusMark;
  if (focusPos) {
    const at = Cesium.SceneTransforms.worldToWindowCoordinates(viewer.scene, focusPos);
    const canvas = viewer.scene.canvas;
    out.focusOnScreen = at ? [at.x, at.y, canvas.clientWidth, canvas.clientHeight] : null;
  }
  return out;
}
