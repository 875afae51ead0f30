// The live page of orvenet-sim --serve: the host's windows, its controls, telemetry,
// charts of the link, a timeline of contacts and the host log. Everything it shows comes
// from the server's WebSocket (/ws); everything it does is a message there, carried out
// by the host between two steps.
"use strict";

const $ = (id) => document.getElementById(id);
const CHART_POINTS = 20000;  // kept per chart (at 1x and 1 s steps, more than five hours)
const CHART_REDRAW_MS = 250;

const state = {
  ws: null,
  nextId: 1,
  frame: null,
  windows: new Map(),  // id -> {el, img, version, loading, wanted}
  z: 10,
  run: null,
  series: { t: [], ss: [], sl: [], rs: [], rl: [] },
  chartsDirty: false,
  zoom: null,  // [from, to] s of simulation time the user dragged out, or null: the whole run
  timelineKey: "",
  timelineRun: null,
  timelineDrawn: 0,
  timelineTimer: null,
  lists: { focus: "", commands: "", scenarios: "" },
};

// --- The connection -------------------------------------------------------------------

function connect() {
  const ws = new WebSocket(`ws://${location.host}/ws`);
  state.ws = ws;
  ws.onopen = () => setConnection(true);
  ws.onclose = () => {
    setConnection(false);
    setTimeout(connect, 2000);
  };
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.type === "hello") onHello(m);
    else if (m.type === "state") onState(m);
    else if (m.type === "reply" && !m.ok) say(m.error);
  };
}

function send(message) {
  if (!state.ws || state.ws.readyState !== WebSocket.OPEN) return;
  message.id = state.nextId++;
  state.ws.send(JSON.stringify(message));
}

// Without the server the page says so plainly: a banner, the clock, warp, telemetry and
// charts greyed as stale, and every control disabled (nothing could carry it out).
function setConnection(on) {
  const c = $("connection");
  c.textContent = on ? "live" : "disconnected";
  c.className = "pill " + (on ? "on" : "off");
  document.body.classList.toggle("stale", !on);
  $("offline").hidden = on;
  for (const el of document.querySelectorAll("#bar button, #bar select, #load, #scenario"))
    el.disabled = !on;
}

// A connection's first message: the page shows only the run it is connected to, so
// whatever it showed before (another run, or a server since restarted) goes.
function resetView() {
  state.frame = null;
  state.contacts = null;
  state.network = null;
  state.run = null;
  for (const k in state.series) state.series[k] = [];
  state.chartsDirty = true;
  for (const win of state.windows.values()) win.el.remove();
  state.windows.clear();
  state.timelineKey = "";
  state.timelineRun = null;
  state.timelineStart = null;
  state.zoom = null;
  clearTimeout(state.timelineTimer);
  state.lists = { focus: "", commands: "", scenarios: "" };
  $("log").replaceChildren();
}

function say(text) {
  $("message").textContent = text;
  clearTimeout(say.timer);
  say.timer = setTimeout(() => ($("message").textContent = ""), 6000);
}

// --- Controls ---------------------------------------------------------------------------

function onHello(m) {
  resetView();
  const warps = $("warps");
  warps.replaceChildren();
  for (const w of m.warps) {
    const b = document.createElement("button");
    b.textContent = w.toLocaleString("en-US") + "\u00d7";
    b.dataset.warp = w;
    b.title = `Time warp ${w}x at the ${m.step} s step`;
    b.onclick = () => send({ action: "warp", factor: w });
    warps.append(b);
  }
  fillSelect($("scenario"), m.scenarios, "scenarios", null);
}

function fillSelect(select, items, key, selected) {
  const joined = items.join("\n");
  if (state.lists[key] !== joined) {
    state.lists[key] = joined;
    select.replaceChildren(...items.map((name) => new Option(name, name)));
  }
  if (selected !== null && document.activeElement !== select) select.value = selected;
}

// --- Views ----------------------------------------------------------------------------------

// The host's windows, the world view (a module of its own, with the globe library it
// loads the first time it opens), or both side by side.
let world = null;

function setView(view) {
  for (const b of $("views").children) b.classList.toggle("active", b.dataset.view === view);
  $("desktop").hidden = view === "world";
  $("world").hidden = view === "windows";
  document.body.dataset.view = view;
  if (view !== "windows" && !world) {
    import("/world.js")
      .then(async (module) => {
        await module.openWorld($("world"), { send });
        world = module;
        if (state.frame) world.updateWorld(state.frame);
      })
      .catch((e) => say(`The world view cannot open: ${e.message}`));
  }
}

for (const b of $("views").children) b.onclick = () => setView(b.dataset.view);

$("pause").onclick = () => send({ action: "pause", paused: !(state.frame && state.frame.paused) });
$("focus").onchange = (e) => send({ action: "focus", vessel: e.target.value });
$("load").onclick = () => send({ action: "load", scenario: $("scenario").value });

function showCommands(labels) {
  const joined = labels.join("\n");
  if (state.lists.commands === joined) return;
  state.lists.commands = joined;
  $("commands").replaceChildren(
    ...labels.map((label) => {
      const b = document.createElement("button");
      b.textContent = label;
      b.dataset.command = label;
      b.onclick = () => send({ action: "command", label });
      return b;
    })
  );
}

// --- State --------------------------------------------------------------------------------

function onState(m) {
  const f = m.frame;
  // Parts that change slowly come twice a second: between, the frame has the last ones.
  if (f.contacts) state.contacts = f.contacts;
  else f.contacts = state.contacts ?? [];
  if (f.world) {
    if (f.world.network) state.network = f.world.network;
    else f.world.network = state.network ?? [];
  }
  state.frame = f;
  $("clock-time").textContent = `t = ${formatSeconds(f.time)}`;
  $("clock-utc").textContent = f.utc;
  $("pause").textContent = f.paused ? "Resume" : "Pause";
  for (const b of $("warps").children) b.classList.toggle("active", Number(b.dataset.warp) === f.warp);
  $("warp-achieved").textContent = f.paused
    ? "paused"
    : `achieved ${Math.round(f.achieved ?? 0).toLocaleString("en-US")}\u00d7`;
  fillSelect($("focus"), f.focusable, "focus", f.focus);
  showCommands(f.commands);
  showTelemetry(f);
  showWindows(f.windows);
  if (m.samples_run !== state.run) {
    state.run = m.samples_run;
    for (const k in state.series) state.series[k] = [];
    state.chartsDirty = true;
  }
  addSamples(m.samples);
  showContacts(f);
  addLog(m.log);
  if (world) world.updateWorld(f);
}

// Simulation time as days and h:mm:ss ("188 d 22:59:17", "0:03:41"), with the
// milliseconds of a step that is not whole ("0:00:01.5").
function formatSeconds(s) {
  const ms = Math.round(s * 1000);
  const sign = ms < 0 ? "-" : "";
  const whole = Math.floor(Math.abs(ms) / 1000), frac = Math.abs(ms) % 1000;
  const days = Math.floor(whole / 86400), h = Math.floor(whole / 3600) % 24, m = Math.floor(whole / 60) % 60, sec = whole % 60;
  const two = (n) => String(n).padStart(2, "0");
  const fraction = frac ? "." + String(frac).padStart(3, "0").replace(/0+$/, "") : "";
  return `${sign}${days ? `${days} d ` : ""}${h}:${two(m)}:${two(sec)}${fraction}`;
}

function formatBytes(n) {
  const units = ["bytes", "KiB", "MiB", "GiB", "TiB"];
  let i = 0;
  while (n >= 1024 && i < units.length - 1) (n /= 1024), i++;
  return i ? `${n.toFixed(1)} ${units[i]}` : `${n} bytes`;
}

// Metres as kilometres with one decimal. A value that rounds to zero shows no sign: a
// landed vessel's altitude is a hair below or above zero from step to step.
function formatKilometres(m) {
  const shown = (m / 1000).toFixed(1);
  return `${Number(shown) === 0 ? (0).toFixed(1) : shown} km`;
}

function showTelemetry(f) {
  const r = f.readouts;
  const text = (id, v) => {
    const el = $(id);
    if (el.textContent !== v) el.textContent = v;
  };
  text("t-focus", r ? r.focus : "");
  text("t-altitude", r && r.altitude !== null ? formatKilometres(r.altitude) : "");
  text("t-band", r ? r.band : "");
  text("t-antenna", r ? r.antenna : "");
  for (const k of ["station", "station_strength", "station_lag", "relay", "relay_strength", "relay_lag"])
    text("t-" + k.replace("_", "-"), r ? r[k] : "");
  text("t-steps", `${f.steps.toLocaleString("en-US")} steps of ${f.step} s in ${f.scenario}; out folder ${formatBytes(f.out_bytes)}`);
  text("t-note", f.readouts_note || "");
  const v = $("t-violations");
  v.textContent = `contract violations: ${f.violations}`;
  v.className = f.violations > 0 ? "violations" : "";
}

// --- Windows ------------------------------------------------------------------------------

function showWindows(list) {
  const seen = new Set();
  list.forEach((w, i) => {
    seen.add(w.id);
    let win = state.windows.get(w.id);
    if (!win) win = makeWindow(w, i);
    win.info = w;
    if (win.version !== w.version) {
      win.wanted = w.version;
      loadPicture(win);
    }
  });
  for (const [id, win] of state.windows) {
    if (!seen.has(id)) {
      win.el.remove();
      state.windows.delete(id);
    }
  }
}

// A picture is fetched only when the last one has arrived: a slow page skips to the latest.
function loadPicture(win) {
  if (win.loading || win.wanted === win.version) return;
  win.loading = true;
  const version = win.wanted;
  const next = new Image();
  next.onload = () => {
    win.img.src = next.src;
    win.img.width = next.naturalWidth;
    win.img.height = next.naturalHeight;
    win.version = version;
    win.loading = false;
    loadPicture(win);
  };
  next.onerror = () => {
    win.loading = false;  // the window closed meanwhile; the next frame says so
  };
  next.src = `/window/${win.info.id}.png?v=${version}`;
}

function makeWindow(w, index) {
  const el = document.createElement("div");
  el.className = "window";
  el.dataset.caption = w.caption;
  el.dataset.id = w.id;
  const img = document.createElement("img");
  img.alt = w.caption;
  img.draggable = false;
  el.append(img);
  const desk = $("desktop");
  const [left, top] = placeFor(w, desk);
  el.style.left = left + "px";
  el.style.top = top + "px";
  el.style.zIndex = ++state.z;
  desk.append(el);
  const win = { el, img, version: null, wanted: null, loading: false, info: w };
  state.windows.set(w.id, win);
  attachMouse(win);
  return win;
}

// A new window goes where it covers no open window: the highest place, then the leftest,
// beside or below one of them within the desktop's width; failing that, below them all
// (the desktop scrolls). A window never opens over another, so a click meant for one
// never lands on the other.
function placeFor(w, desk) {
  const gap = 16;
  const open = [...state.windows.values()].map((o) => [o.el.offsetLeft, o.el.offsetTop, o.el.offsetLeft + o.info.width, o.el.offsetTop + o.info.height]);
  const free = (x, y) => open.every((r) => x + w.width + gap <= r[0] || x >= r[2] + gap || y + w.height + gap <= r[1] || y >= r[3] + gap);
  const places = [[gap, gap]];
  for (const r of open) places.push([r[2] + gap, r[1]], [r[0], r[3] + gap], [gap, r[3] + gap]);
  places.sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  for (const [x, y] of places) if (x + w.width + gap <= desk.clientWidth && free(x, y)) return [x, y];
  return [gap, Math.max(gap, ...open.map((r) => r[3] + gap))];
}

function inRect(r, x, y) {
  return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// A press on the title bar (not on its close box) drags the window; any other click goes
// to the host's hit testing at that pixel of the picture.
function attachMouse(win) {
  const { el, img } = win;
  img.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    el.style.zIndex = ++state.z;
    const x = e.offsetX, y = e.offsetY;
    const info = win.info;
    const onTitle = y < info.client[1] && !inRect(info.close, x, y);
    if (!onTitle) return;
    e.preventDefault();
    el.classList.add("dragging");
    const startX = e.clientX, startY = e.clientY;
    const left0 = el.offsetLeft, top0 = el.offsetTop;
    const move = (ev) => {
      const desk = $("desktop");
      const nx = Math.max(-el.offsetWidth + 60, Math.min(left0 + ev.clientX - startX, desk.clientWidth - 60));
      const ny = Math.max(0, Math.min(top0 + ev.clientY - startY, desk.clientHeight - 24));
      el.style.left = nx + "px";
      el.style.top = ny + "px";
    };
    const up = () => {
      el.classList.remove("dragging");
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  });
  img.addEventListener("click", (e) => {
    const info = win.info;
    const x = Math.floor(e.offsetX), y = Math.floor(e.offsetY);
    if (y < info.client[1] && !inRect(info.close, x, y)) return;  // the end of a drag
    send({ action: "click", window: info.id, x, y });
  });
  img.addEventListener("mousemove", (e) => {
    const c = win.info.controls.find((c) => inRect(c.rect, e.offsetX, e.offsetY) && c.kind !== "groupbox");
    const title = c ? c.text || `${c.kind} ${c.id}` : win.info.caption;
    if (img.title !== title) img.title = title;
  });
}

// --- Charts ---------------------------------------------------------------------------------

// Ticks of simulation time: steps a clock reader expects (seconds to years), labelled as
// the clock is, far enough apart that the widest label never meets the next.
const TIME_INCREMENTS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400,
  2 * 86400, 5 * 86400, 10 * 86400, 20 * 86400, 50 * 86400, 100 * 86400, 200 * 86400, 500 * 86400, 1000 * 86400];
const TIME_AXIS = {
  label: "simulation time",
  size: 36,
  labelSize: 14,
  incrs: TIME_INCREMENTS,
  space: 110,
  values: (u, splits) => splits.map((v) => formatSeconds(v)),
};

// A value axis labelled with as many decimals as its ticks' spacing needs: ticks 0.0005
// apart read 0.1215, 0.1220, never 0.122, 0.122.
function valueAxis() {
  return {
    size: 50,
    values: (u, splits, axisIdx, space, incr) => {
      const decimals = Math.min(6, Math.max(0, Math.ceil(-Math.log10(incr) - 1e-9)));
      return splits.map((v) => v.toFixed(decimals));
    },
  };
}

// The two charts and the timeline share one cursor and one time range: a drag on any of
// them zooms all three, and the zoom holds while the run goes on, until a double-click.
const TIME_CURSOR = { sync: { key: "orvenet-time" }, drag: { x: true, y: false, setScale: false } };
const zoomHooks = {
  setSelect: [
    (u) => {
      if (u.select.width < 2) return;
      state.zoom = [u.posToVal(u.select.left, "x"), u.posToVal(u.select.left + u.select.width, "x")];
      u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
      applyTimeRange();
    },
  ],
};

function onDoubleClick(el) {
  el.addEventListener("dblclick", () => {
    state.zoom = null;
    applyTimeRange();
  });
}

// The time the charts and the timeline show: the zoom, or all of the run so far.
function timeRange() {
  if (state.zoom) return state.zoom;
  const t = state.series.t;
  const now = state.frame ? state.frame.time : 0;
  const from = Math.min(t.length ? t[0] : now, state.timelineStart ?? now);
  return [from, Math.max(now, t.length ? t[t.length - 1] : now, from + 1)];
}

function applyTimeRange() {
  const [min, max] = timeRange();
  for (const u of [strengthChart, lagChart, timeline]) if (u) u.setScale("x", { min, max });
}

// The unit stands in the chart's heading, not on the axis (where it sat on a tick);
// hovering shows the values under the cursor in the legend.
function chartOptions(el) {
  return {
    width: el.clientWidth || 396,
    height: 150,
    legend: { live: true },
    cursor: TIME_CURSOR,
    hooks: zoomHooks,
    scales: { x: { time: false } },
    axes: [TIME_AXIS, valueAxis()],
    series: [
      {},
      { label: "station", stroke: "#2f6fb3", width: 1.5, spanGaps: false },
      { label: "relay", stroke: "#d2691e", width: 1.5, spanGaps: false },
    ],
  };
}

const strengthEl = $("chart-strength"), lagEl = $("chart-lag");
const strengthChart = new uPlot(chartOptions(strengthEl), [[], [], []], strengthEl);
const lagChart = new uPlot(chartOptions(lagEl), [[], [], []], lagEl);
onDoubleClick(strengthEl);
onDoubleClick(lagEl);
onDoubleClick($("timeline"));

function addSamples(samples) {
  if (!samples.length) return;
  const s = state.series;
  for (const [t, ss, sl, rs, rl] of samples) {
    s.t.push(t);
    s.ss.push(ss);
    s.sl.push(sl);
    s.rs.push(rs);
    s.rl.push(rl);
  }
  const extra = s.t.length - CHART_POINTS;
  if (extra > 0) for (const k in s) s[k].splice(0, extra);
  state.chartsDirty = true;
}

setInterval(() => {
  if (!state.chartsDirty) return;
  state.chartsDirty = false;
  const s = state.series;
  strengthChart.setData([s.t, s.ss, s.rs], false);
  lagChart.setData([s.t, s.sl, s.rl], false);
  applyTimeRange();
}, CHART_REDRAW_MS);

// The timeline: a row per network vessel that served, a bar for each contact, drawn as a
// rectangle from its acquisition to its loss (never a line through points, which would
// join two contacts of the same vessel with nothing else between them into one bar).
// The stretches a contact had no signal (0 %: the Moon in the way, an antenna turned
// away) are drawn over it in grey, and for stations on the "no station" row too: there
// the row shows every stretch without a usable station.
let timeline = null;

const TIMELINE_REDRAW_MS = 500;  // at high warp the bars change every frame
const TIMELINE_BAR_PX = 10;
const TIMELINE_COLOURS = { station: "#2f6fb3", relay: "#d2691e", gap: "#b3261e", dead: "#6e6e6e" };

function showContacts(f) {
  $("contacts-count").textContent = `${f.contacts_total} so far`;
  const key = f.run + "|" + f.contacts.map((c) => `${c.vessel}:${c.from}:${c.to}:${c.dead?.length}`).join(",");
  if (key === state.timelineKey) return;
  const now = performance.now();
  if (timeline && f.run === state.timelineRun && now - state.timelineDrawn < TIMELINE_REDRAW_MS) {
    clearTimeout(state.timelineTimer);
    state.timelineTimer = setTimeout(() => showContacts(state.frame), TIMELINE_REDRAW_MS);
    return;
  }
  state.timelineKey = key;
  state.timelineRun = f.run;
  state.timelineDrawn = now;
  const rows = [];
  for (const c of f.contacts) if (!rows.includes(c.vessel)) rows.push(c.vessel);
  rows.push("no station");
  const gaps = stationGaps(f.contacts, f.time);
  const none = rows.length - 1;
  const dead = (c, row) => (c.dead ?? []).map(([from, to]) => ({ row, from, to, colour: TIMELINE_COLOURS.dead }));
  const bars = f.contacts
    .map((c) => ({ row: rows.indexOf(c.vessel), from: c.from, to: c.to, colour: TIMELINE_COLOURS[c.kind] ?? TIMELINE_COLOURS.station }))
    .concat(gaps.map(([from, to]) => ({ row: none, from, to, colour: TIMELINE_COLOURS.gap })))
    .concat(f.contacts.flatMap((c) => dead(c, rows.indexOf(c.vessel))))
    .concat(f.contacts.filter((c) => c.kind === "station").flatMap((c) => dead(c, none)));
  const start = bars.length ? Math.min(...bars.map((b) => b.from)) : f.time;
  const end = Math.max(f.time, ...bars.map((b) => b.to));
  const el = $("timeline");
  const height = 56 + rows.length * 24;
  const options = {
    width: el.clientWidth || 396,
    height,
    legend: { show: false },
    cursor: TIME_CURSOR,
    hooks: { ...zoomHooks, draw: [(u) => drawBars(u, bars)] },
    scales: { x: { time: false }, y: { range: [-0.7, rows.length - 0.3] } },
    axes: [
      TIME_AXIS,
      { size: rowAxisSize, splits: () => rows.map((_, i) => i), values: (_, ticks) => ticks.map((i) => rowLabel(rows[i])) },
    ],
    // One empty series: the bars are drawn by the hook below, over the scale the two
    // ends of the data give.
    series: [{}, { show: false }],
  };
  if (timeline) timeline.destroy();
  state.timelineStart = start;
  timeline = new uPlot(options, [[start, end === start ? start + 1 : end], [null, null]], el);
  applyTimeRange();
}

// The bars of the timeline, clipped to its plot area; a bar narrower than a pixel is drawn
// a pixel wide, so that a short contact still shows.
function drawBars(u, bars) {
  const ctx = u.ctx;
  const { left, top, width, height } = u.bbox;
  const thick = TIMELINE_BAR_PX * devicePixelRatio;
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top, width, height);
  ctx.clip();
  for (const b of bars) {
    const x0 = u.valToPos(b.from, "x", true), x1 = u.valToPos(b.to, "x", true);
    const y = u.valToPos(b.row, "y", true);
    ctx.fillStyle = b.colour;
    ctx.fillRect(x0, y - thick / 2, Math.max(x1 - x0, devicePixelRatio), thick);
  }
  ctx.restore();
}

// A row's name on the timeline's axis: cut with an ellipsis past TIMELINE_NAME_CHARS, so
// that a long station name cannot squeeze the bars out of the chart.
const TIMELINE_NAME_CHARS = 24;

function rowLabel(name) {
  if (name === undefined) return "";
  return name.length > TIMELINE_NAME_CHARS ? name.slice(0, TIMELINE_NAME_CHARS - 1) + "\u2026" : name;
}

// The width of the timeline's axis of names: its longest label in the axis' own font,
// plus the ticks and the gap (a fixed width cut longer names off at the left).
function rowAxisSize(u, values, axisIdx, cycleNum) {
  const axis = u.axes[axisIdx];
  if (cycleNum > 1) return axis._size;
  u.ctx.font = axis.font[0];
  const longest = Math.max(0, ...(values ?? []).map((v) => u.ctx.measureText(v).width / devicePixelRatio));
  return Math.ceil(axis.ticks.size + axis.gap + longest + 2);
}

// Stretches with no station serving, from the contacts so far.
function stationGaps(contacts, now) {
  const stations = contacts.filter((c) => c.kind === "station").sort((a, b) => a.from - b.from);
  const gaps = [];
  let t = contacts.length ? Math.min(...contacts.map((c) => c.from)) : now;
  for (const c of stations) {
    if (c.from > t) gaps.push([t, c.from]);
    t = Math.max(t, c.to);
  }
  if (now > t) gaps.push([t, now]);
  return gaps;
}

// --- Log ------------------------------------------------------------------------------------

function addLog(lines) {
  if (!lines.length) return;
  const log = $("log");
  const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  for (const line of lines) {
    const li = document.createElement("li");
    li.textContent = line;
    if (line.startsWith("contract violation:")) li.className = "violation";
    else if (line.startsWith("warning:")) li.className = "warning";
    log.append(li);
  }
  while (log.children.length > 300) log.firstChild.remove();
  if (atEnd) log.scrollTop = log.scrollHeight;
}

connect();
