// The charts of the link (signal strength, light-time lag, and by the link budget the
// margin and the data rate) and the timeline of contacts,
// drawn with uPlot (loaded by the page as a script of its own). They share one cursor
// and one time range.
import { $, state } from "/state.js";
import { formatSeconds, rateText } from "/format.js";
import { currentPrediction } from "/passes.js";

const CHART_POINTS = 20000;  // kept per chart (at 1x and 1 s steps, more than five hours)
const CHART_REDRAW_MS = 250;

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
// apart read 0.1215, 0.1220, never 0.122, 0.122. It is as wide as its longest label.
function valueAxis() {
  return {
    size: labelledAxisSize,
    values: (u, splits, axisIdx, space, incr) => {
      // As many as the spacing has: 0.00025 apart needs five (1.34125, 1.34150).
      let decimals = 0;
      while (decimals < 6 && Math.abs(incr * 10 ** decimals - Math.round(incr * 10 ** decimals)) > 1e-6 * incr * 10 ** decimals)
        decimals++;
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

// The time the charts show: the zoom, or the points they keep; the timeline: the zoom, or
// the contacts it keeps and the predicted orbit after now.
function chartRange() {
  if (state.zoom) return state.zoom;
  const t = state.series.t;
  const now = state.frame ? state.frame.time : 0;
  const from = t.length ? t[0] : now;
  return [from, Math.max(now, t.length ? t[t.length - 1] : now, from + 1)];
}

export function timelineRange() {
  if (state.zoom) return state.zoom;
  const now = state.frame ? state.frame.time : 0;
  const from = state.timelineStart ?? now;
  return [from, Math.max(now, state.predictedEnd ?? now, from + 1)];
}

export function applyTimeRange() {
  const [min, max] = chartRange();
  for (const u of [strengthChart, lagChart, marginChart, rateChart]) if (u) u.setScale("x", { min, max });
  if (timeline) {
    const [from, to] = timelineRange();
    timeline.setScale("x", { min: from, max: to });
  }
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
      { label: "time", value: (u, v) => (v === null || v === undefined ? "-" : formatSeconds(v)) },
      { label: "station", stroke: "#2f6fb3", width: 1.5, spanGaps: false },
      { label: "relay", stroke: "#d2691e", width: 1.5, spanGaps: false },
    ],
  };
}

// Rates span decades: a log scale, its ticks read as 1k, 10M.
function rateOptions(el) {
  const o = chartOptions(el);
  o.scales.y = { distr: 3, log: 10 };
  o.axes[1] = { size: labelledAxisSize, values: (u, splits) => splits.map((v) => rateText(v)) };
  return o;
}

const strengthEl = $("chart-strength"), lagEl = $("chart-lag"), marginEl = $("chart-margin"), rateEl = $("chart-rate");
export const strengthChart = new uPlot(chartOptions(strengthEl), [[], [], []], strengthEl);
export const lagChart = new uPlot(chartOptions(lagEl), [[], [], []], lagEl);
export const marginChart = new uPlot(chartOptions(marginEl), [[], [], []], marginEl);
export const rateChart = new uPlot(rateOptions(rateEl), [[], [], []], rateEl);
// The charts keep to the panel's width (a scrollbar that comes with a longer panel takes
// some of it).
new ResizeObserver(() => {
  for (const [u, el] of [[strengthChart, strengthEl], [lagChart, lagEl], [marginChart, marginEl], [rateChart, rateEl], [timeline, $("timeline")]])
    if (u && el.clientWidth && u.width !== el.clientWidth) u.setSize({ width: el.clientWidth, height: u.height });
}).observe($("side"));
onDoubleClick(strengthEl);
onDoubleClick(lagEl);
onDoubleClick(marginEl);
onDoubleClick(rateEl);
onDoubleClick($("timeline"));

export function addSamples(samples) {
  if (!samples.length) return;
  const s = state.series;
  for (const [t, ss, sl, rs, rl, sm, rm, sr, rr] of samples) {
    s.t.push(t);
    s.ss.push(ss);
    s.sl.push(sl);
    s.rs.push(rs);
    s.rl.push(rl);
    s.sm.push(sm ?? null);
    s.rm.push(rm ?? null);
    // A log scale has no 0: a link down shows as a gap.
    s.sr.push(sr > 0 ? sr : null);
    s.rr.push(rr > 0 ? rr : null);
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
  marginChart.setData([s.t, s.sm, s.rm], false);
  rateChart.setData([s.t, s.sr, s.rr], false);
  applyTimeRange();
}, CHART_REDRAW_MS);

// The timeline: a row per network vessel that served, a bar for each contact, drawn as a
// rectangle from its acquisition to its loss (never a line through points, which would
// join two contacts of the same vessel with nothing else between them into one bar).
// The stretches a contact had no signal (0 %: the Moon in the way, an antenna turned
// away) are drawn over it in grey, and for stations on the "no station" row too: there
// the row shows every stretch without a usable station. After "now" it goes on with the
// prediction's choice over the next orbit: pale bars in a dashed outline, apart from what
// happened.
export let timeline = null;

const TIMELINE_REDRAW_MS = 500;  // at high warp the bars change every frame
const TIMELINE_BAR_PX = 10;
const TIMELINE_COLOURS = { station: "#2f6fb3", relay: "#d2691e", gap: "#b3261e", dead: "#6e6e6e" };
const PREDICTED_AHEAD = 6 * 3600;  // s the timeline looks ahead for an orbit that is not bound
let shown = [];  // the bars drawn last, for a look from the console (and the tests)
export const shownBars = () => shown;

// The prediction's choice from now over the next orbit (at most to its end), as bars.
// With it the controller's own losses of signal (the Moon before Earth), at the steps its
// readouts will show them.
function predictedBars(f) {
  const p = currentPrediction(f);
  if (!p) return { end: null, bars: [], lost: [] };
  const now = f.time;
  const end = Math.min(p.until, now + (Number.isFinite(p.period) ? p.period : PREDICTED_AHEAD));
  const bars = p.serving
    .filter(([, , from, to]) => to > now && from < end)
    .map(([vessel, kind, from, to]) => ({ vessel, kind, from: Math.max(from, now), to: Math.min(to, end) }));
  const lost = (p.signal_lost ?? [])
    .filter(([from, to]) => to > now && from < end)
    .map(([from, to]) => [Math.max(from, now), Math.min(to, end)]);
  return { end, bars, lost };
}

export function showContacts(f) {
  $("contacts-count").textContent = `${f.contacts_total} so far`;
  const future = predictedBars(f);
  const key = f.run + "|" + (future.end === null ? "-" : `${f.prediction}:${f.time}`) + "|" +
    f.contacts.map((c) => `${c.vessel}:${c.from}:${c.to}:${c.dead?.length}`).join(",");
  if (key === state.timelineKey) return;
  const wall = performance.now();
  if (timeline && f.run === state.timelineRun && wall - state.timelineDrawn < TIMELINE_REDRAW_MS) {
    clearTimeout(state.timelineTimer);
    state.timelineTimer = setTimeout(() => showContacts(state.frame), TIMELINE_REDRAW_MS);
    return;
  }
  state.timelineKey = key;
  state.timelineRun = f.run;
  state.timelineDrawn = wall;
  const rows = [];
  for (const c of f.contacts.concat(future.bars)) if (!rows.includes(c.vessel)) rows.push(c.vessel);
  rows.push("no station");
  const gaps = stationGaps(f.contacts, f.time);
  const none = rows.length - 1;
  const ahead = future.bars
    .map((c) => ({ row: rows.indexOf(c.vessel), from: c.from, to: c.to, colour: TIMELINE_COLOURS[c.kind] ?? TIMELINE_COLOURS.station, predicted: true }))
    .concat(future.end === null ? [] : stationGaps(future.bars, future.end, f.time).map(([from, to]) => ({ row: none, from, to, colour: TIMELINE_COLOURS.gap, predicted: true })));
  const dead = (c, row) => (c.dead ?? []).map(([from, to]) => ({ row, from, to, colour: TIMELINE_COLOURS.dead }));
  // The losses foretold, over the predicted bars they fall in (a station's on the "no
  // station" row too, as the run's).
  const deadAhead = (c, row) => future.lost
    .filter(([from, to]) => to > c.from && from < c.to)
    .map(([from, to]) => ({ row, from: Math.max(from, c.from), to: Math.min(to, c.to), colour: TIMELINE_COLOURS.dead, predicted: true }));
  const bars = f.contacts
    .map((c) => ({ row: rows.indexOf(c.vessel), from: c.from, to: c.to, colour: TIMELINE_COLOURS[c.kind] ?? TIMELINE_COLOURS.station }))
    .concat(gaps.map(([from, to]) => ({ row: none, from, to, colour: TIMELINE_COLOURS.gap })))
    .concat(f.contacts.flatMap((c) => dead(c, rows.indexOf(c.vessel))))
    .concat(f.contacts.filter((c) => c.kind === "station").flatMap((c) => dead(c, none)))
    .concat(ahead)
    .concat(future.bars.flatMap((c) => deadAhead(c, rows.indexOf(c.vessel))))
    .concat(future.bars.filter((c) => c.kind === "station").flatMap((c) => deadAhead(c, none)));
  shown = bars;
  state.predictedEnd = future.end;
  const now = future.end === null ? null : f.time;
  const start = bars.length ? Math.min(...bars.map((b) => b.from)) : f.time;
  const end = Math.max(f.time, ...bars.map((b) => b.to));
  const el = $("timeline");
  const height = 56 + rows.length * 24;
  const options = {
    width: el.clientWidth || 396,
    height,
    legend: { show: false },
    cursor: TIME_CURSOR,
    hooks: { ...zoomHooks, draw: [(u) => drawBars(u, bars, now)] },
    scales: { x: { time: false }, y: { range: [-0.7, rows.length - 0.3] } },
    axes: [
      TIME_AXIS,
      { size: labelledAxisSize, splits: () => rows.map((_, i) => i), values: (_, ticks) => ticks.map((i) => rowLabel(rows[i])) },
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
// Predicted bars are pale in a dashed outline, after a dashed line at `now` (null: none).
function drawBars(u, bars, now) {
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
    const w = Math.max(x1 - x0, devicePixelRatio);
    ctx.fillStyle = b.colour;
    if (!b.predicted) {
      ctx.fillRect(x0, y - thick / 2, w, thick);
      continue;
    }
    ctx.globalAlpha = 0.3;
    ctx.fillRect(x0, y - thick / 2, w, thick);
    ctx.globalAlpha = 1;
    ctx.strokeStyle = b.colour;
    ctx.lineWidth = devicePixelRatio;
    ctx.setLineDash([3 * devicePixelRatio, 2 * devicePixelRatio]);
    ctx.strokeRect(x0 + 0.5, y - thick / 2 + 0.5, w - 1, thick - 1);
    ctx.setLineDash([]);
  }
  if (now !== null) {
    const x = u.valToPos(now, "x", true);
    ctx.strokeStyle = "#4c5866";
    ctx.lineWidth = devicePixelRatio;
    ctx.setLineDash([4 * devicePixelRatio, 3 * devicePixelRatio]);
    ctx.beginPath();
    ctx.moveTo(x, top);
    ctx.lineTo(x, top + height);
    ctx.stroke();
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

// The width of a vertical axis: its longest label in the axis' own font, plus the ticks
// and the gap (a fixed width cuts longer labels off at the left: 17.880 read "7.880").
// uPlot asks again while the labels settle; past its first pass the width holds.
function labelledAxisSize(u, values, axisIdx, cycleNum) {
  const axis = u.axes[axisIdx];
  if (cycleNum > 1) return axis._size;
  u.ctx.font = axis.font[0];
  const longest = Math.max(0, ...(values ?? []).map((v) => u.ctx.measureText(v).width / devicePixelRatio));
  return Math.ceil(axis.ticks.size + axis.gap + longest + 2);
}

// Stretches with no station serving up to `now`, from the contacts (from `since`, or the
// first contact).
function stationGaps(contacts, now, since = null) {
  const stations = contacts.filter((c) => c.kind === "station").sort((a, b) => a.from - b.from);
  const gaps = [];
  let t = since ?? (contacts.length ? Math.min(...contacts.map((c) => c.from)) : now);
  for (const c of stations) {
    if (c.from > t) gaps.push([t, c.from]);
    t = Math.max(t, c.to);
  }
  if (now > t) gaps.push([t, now]);
  return gaps;
}

// A run starts afresh: its charts empty, its timeline drawn anew.
export function resetCharts() {
  for (const k in state.series) state.series[k] = [];
  state.chartsDirty = true;
  state.timelineKey = "";
  state.timelineRun = null;
  state.timelineStart = null;
  state.predictedEnd = null;
  state.zoom = null;
  clearTimeout(state.timelineTimer);
}
