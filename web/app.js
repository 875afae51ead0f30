// The live page of orvenet-sim --serve: the host's windows, its controls, telemetry,
// charts of the link, a timeline of contacts, the world view and the host log. Everything
// it shows comes from the server's WebSocket; everything it does is a message there.
//
// Its modules: connection.js (the WebSocket), windows.js (the host's windows), charts.js
// (the charts and the timeline), passes.js (the coming passes), world.js (the world view, loaded when first shown),
// format.js and state.js (what they share). This one puts a state message together and
// hands its parts to them.
import { $, state, CONTACTS_KEPT } from "/state.js";
import { connect, send } from "/connection.js";
import { formatBytes, formatKilometres, formatSeconds } from "/format.js";
import { clearWindows, layOutWindows, showWindows } from "/windows.js";
import * as charts from "/charts.js";
import { showPasses } from "/passes.js";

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
  state.ended = [];
  state.contactsRun = null;
  state.controls.clear();
  state.network = null;
  state.prediction = null;
  state.run = null;
  clearWindows();
  charts.resetCharts();
  state.lists = { focus: "", commands: "", scenarios: "" };
  state.runningScenario = null;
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

// --- Views ----------------------------------------------------------------------------------

// The host's windows, the world view (a module of its own, with the globe library it
// loads the first time it opens), or both side by side.
let world = null;

function setView(view) {
  for (const b of $("views").children) b.classList.toggle("active", b.dataset.view === view);
  $("desktop").hidden = view === "world";
  $("world").hidden = view === "windows";
  document.body.dataset.view = view;
  if (world) world.showWorld(view !== "windows");
  if (view !== "windows" && !world) {
    import("/world.js")
      .then(async (module) => {
        await module.openWorld($("world"), { send });
        world = module;
        if (state.prediction) world.setPrediction(state.prediction);
        if (state.frame) world.updateWorld(state.frame);
      })
      .catch((e) => say(`The world view cannot open: ${e.message}`));
  }
}

for (const b of $("views").children) b.onclick = () => setView(b.dataset.view);
// The windows keep within the desktop as its width changes.
let deskWidth = 0;
new ResizeObserver(() => {
  const width = $("desktop").clientWidth;
  if (width && width !== deskWidth) {
    deskWidth = width;
    layOutWindows();
  }
}).observe($("desktop"));

// --- State --------------------------------------------------------------------------------

// A state message brings what is new since the last one the page read; the frame is made
// whole from what the page kept: each window's controls, the contacts that ended (the
// latest CONTACTS_KEPT) before the open ones, the network's places.
function completeFrame(m) {
  const f = m.frame;
  for (const [id, list] of Object.entries(m.controls ?? {})) state.controls.set(id, list);
  const open = new Set(f.windows.map((w) => w.id));
  for (const id of state.controls.keys()) if (!open.has(id)) state.controls.delete(id);
  for (const w of f.windows) w.controls = state.controls.get(w.id) ?? [];
  if (m.contacts_run !== state.contactsRun) {
    state.contactsRun = m.contacts_run;
    state.ended = [];
  }
  if (m.contacts.length) state.ended = state.ended.concat(m.contacts).slice(-CONTACTS_KEPT);
  f.contacts = state.ended.concat(f.open_contacts);
  if (m.prediction) {
    state.prediction = m.prediction;
    if (world) world.setPrediction(m.prediction);
  }
  if (f.world) {
    if (f.world.network) state.network = f.world.network;
    else f.world.network = state.network ?? [];
  }
  return f;
}

function onState(m) {
  const f = completeFrame(m);
  state.frame = f;
  $("clock-time").textContent = `t = ${formatSeconds(f.time)}`;
  $("clock-utc").textContent = f.utc;
  $("pause").textContent = f.paused ? "Resume" : "Pause";
  for (const b of $("warps").children) b.classList.toggle("active", Number(b.dataset.warp) === f.warp);
  $("warp-achieved").textContent = f.paused
    ? "paused"
    : `achieved ${Math.round(f.achieved ?? 0).toLocaleString("en-US")}\u00d7`;
  fillSelect($("focus"), f.focusable, "focus", f.focus);
  // The Scenario list shows the running one (set when it changes, so that a choice not
  // yet loaded stays).
  const running = f.scenario.replace(/\.scn$/, "");
  if (state.runningScenario !== running && document.activeElement !== $("scenario")) {
    state.runningScenario = running;
    if ([...$("scenario").options].some((o) => o.value === running)) $("scenario").value = running;
  }
  showCommands(f.commands);
  showTelemetry(f);
  showWindows(f.windows);
  if (m.samples_run !== state.run) {
    state.run = m.samples_run;
    for (const k in state.series) state.series[k] = [];
    state.chartsDirty = true;
  }
  charts.addSamples(m.samples);
  showPasses(f);
  charts.showContacts(f);
  addLog(m.log);
  if (world) world.updateWorld(f);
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

// What the page holds, for a look from the browser's console (and its tests).
window.orvenet = {
  state,
  charts,
  send,
};

connect({ connected: setConnection, hello: onHello, state: onState, refused: say });
