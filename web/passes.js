// What comes next, from the server's prediction of the focus vessel's free flight: the
// coming station passes with a countdown in simulation time, and the next contact,
// hand-over and gap with no station (worked out by the server as of each frame).
import { $, state } from "/state.js";
import { formatSeconds, rateText, utcOf, volumeText } from "/format.js";

// The list scrolls past about eight rows.
const PASSES_SHOWN = 60;

// The prediction that holds for this frame, or null (none yet, or one for an earlier
// focus vessel, network or run).
export function currentPrediction(f) {
  const p = state.prediction;
  return p && f.prediction !== 0 && f.prediction === p.number ? p : null;
}

function cell(row, text, className, title) {
  const td = document.createElement("td");
  td.textContent = text;
  if (className) td.className = className;
  if (title) td.title = title;
  row.append(td);
}

// The list and the coming events are made again at most every PASSES_EVERY_MS (at a high
// warp every frame changes every countdown; nobody reads them faster), at once for a new
// prediction.
const PASSES_EVERY_MS = 250;
let passesShown = { at: 0, prediction: null, timer: null };

export function showPasses(f) {
  const now = performance.now();
  if (f.prediction === passesShown.prediction && now - passesShown.at < PASSES_EVERY_MS) {
    if (!passesShown.timer)
      passesShown.timer = setTimeout(() => {
        passesShown.timer = null;
        showPasses(state.frame);
      }, PASSES_EVERY_MS - (now - passesShown.at));
    return;
  }
  passesShown.at = now;
  passesShown.prediction = f.prediction;
  showPassesNow(f);
}

function showPassesNow(f) {
  const p = currentPrediction(f);
  const table = $("passes");
  const note = $("passes-note");
  if (!p) {
    table.tBodies[0].replaceChildren();
    note.textContent = f.focus ? "Predicting\u2026" : "No focus vessel.";
    $("next-events").replaceChildren();
    return;
  }
  const now = f.time;
  // Times to the whole second, rounded as the countdowns and lengths are.
  const utcFull = (t) => utcOf(f.mjd + (Math.round(t) - now) / 86400);
  const utc = (t) => utcFull(t).slice(11, 19);
  const coming = p.passes.filter(([, , , los]) => los > now).slice(0, PASSES_SHOWN);
  // The passes of each day after today under a line with its date (UTC).
  let day = utcFull(now).slice(0, 10);
  const rows = coming.flatMap(([vessel, kind, aos, los, aosCrossing, losCrossing, maxEl, , volume, maxRate]) => {
    const out = [];
    const aosDay = utcFull(Math.max(aos, now)).slice(0, 10);
    if (aosDay !== day) {
      day = aosDay;
      const tr = document.createElement("tr");
      tr.className = "day";
      const td = document.createElement("td");
      td.colSpan = 7;
      td.textContent = day;
      tr.append(td);
      out.push(tr);
    }
    const tr = document.createElement("tr");
    out.push(tr);
    if (aos <= now) tr.className = "in-pass";
    cell(tr, vessel, kind === "deep-space station" ? "deep" : "");
    cell(tr, utc(aos) + (aosCrossing ? "" : "*"));
    cell(tr, aos > now ? formatSeconds(Math.round(aos - now)) : "now", "countdown");
    cell(tr, utc(los) + (losCrossing ? "" : "*"));
    cell(tr, maxEl === null ? "" : `${maxEl.toFixed(1)}\u00b0`);
    cell(tr, formatSeconds(Math.round(los - aos)));
    cell(tr, volume === null || volume === undefined ? "" : volumeText(volume), "volume", maxRate ? `at up to ${rateText(maxRate, " ")}bit/s` : "");
    return out;
  });
  table.tBodies[0].replaceChildren(...rows);
  note.textContent = coming.length
    ? `Predicted at ${formatSeconds(p.from)} for ${formatSeconds(p.to - p.from)} ahead, free flight only (* beyond the prediction's span).`
    : `No station sees ${p.focus} before ${formatSeconds(p.until)} (predicted to ${formatSeconds(p.to)}).`;
  const n = f.next;
  const lines = [];
  const inTime = (t) => `in ${formatSeconds(Math.round(t - now))} (${utc(t)} UTC)`;
  const atTime = (t) => `at ${utc(t)} UTC (in ${formatSeconds(Math.round(t - now))})`;
  if (n) {
    if (n.contact !== null) lines.push(`Next contact: ${n.contact_station} ${inTime(n.contact)}`);
    if (n.handover !== null) lines.push(`Next hand-over: ${n.handover_from} \u2192 ${n.handover_to} ${inTime(n.handover)}`);
    if (n.gap_from !== null) {
      const until = n.gap_to === null ? "beyond the prediction" : `for ${formatSeconds(Math.round(n.gap_to - n.gap_from))}`;
      lines.push(n.gap_from <= now ? `No station now: ${n.gap_to === null ? "none within the prediction" : `one ${inTime(n.gap_to)}`}`
                                   : `Next gap with no station: ${inTime(n.gap_from)}, ${until}`);
    }
    // The controller's own loss: it judges the Moon by the line to Earth's centre, so
    // its readouts drop to 0.00 % while a station's window may still be open.
    if (n.signal_lost !== null && n.signal_lost !== undefined) {
      const back = n.signal_back === null ? "not back within the prediction" : `back ${atTime(n.signal_back)}`;
      lines.push(`Signal lost (the Moon before Earth) ${n.signal_lost <= now ? "now" : atTime(n.signal_lost)}, ${back}`);
    }
  }
  $("next-events").replaceChildren(...lines.map((text) => {
    const li = document.createElement("li");
    li.textContent = text;
    return li;
  }));
}
