// The host's windows: each a picture the server renders, fetched when it changes, placed
// on the desktop where it covers no other, dragged by its title bar; a click anywhere else
// goes to the host's hit testing at that pixel.
import { $, state } from "/state.js";
import { send } from "/connection.js";

export function showWindows(list) {
  // Those that closed go first: a new window (a loaded run's) is placed among those
  // still open, not beside the ones it replaces.
  const seen = new Set(list.map((w) => w.id));
  for (const [id, win] of state.windows) {
    if (!seen.has(id)) {
      win.el.remove();
      state.windows.delete(id);
    }
  }
  list.forEach((w, i) => {
    let win = state.windows.get(w.id);
    if (!win) win = makeWindow(w, i);
    win.info = w;
    if (win.version !== w.version) {
      win.wanted = w.version;
      loadPicture(win);
    }
  });
}

// The desktop changed its width (the "Both" view's narrower pane, the window resized):
// every window goes where it would open now, in the order they opened, unless the user
// moved it.
export function layOutWindows() {
  const desk = $("desktop");
  if (desk.hidden || !desk.clientWidth) return;
  const all = [...state.windows.values()];
  const placed = all.filter((w) => w.moved);  // where the user put them
  for (const w of all.filter((w) => !w.moved)) {
    const [left, top] = placeFor(w.info, desk, placed);
    w.el.style.left = left + "px";
    w.el.style.top = top + "px";
    placed.push(w);
  }
}

// A picture is fetched only when the last one has arrived (a slow page skips to the
// latest), at most once every PICTURE_EVERY_MS (a window that changes every step at a
// high warp would have the server encode and the page decode pictures faster than
// anyone reads them), and while the windows are shown (the world view alone fetches none).
const PICTURE_EVERY_MS = 125;

function loadPicture(win) {
  if (win.loading || win.wanted === win.version || $("desktop").hidden) return;
  const wait = (win.fetched ?? 0) + PICTURE_EVERY_MS - performance.now();
  if (wait > 0) {
    if (!win.timer) win.timer = setTimeout(() => {
      win.timer = null;
      loadPicture(win);
    }, wait);
    return;
  }
  win.fetched = performance.now();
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
function placeFor(w, desk, others = [...state.windows.values()]) {
  const gap = 16;
  const open = others.map((o) => [o.el.offsetLeft, o.el.offsetTop, o.el.offsetLeft + o.info.width, o.el.offsetTop + o.info.height]);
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
      if (el.offsetLeft !== left0 || el.offsetTop !== top0) win.moved = true;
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

export function clearWindows() {
  for (const win of state.windows.values()) win.el.remove();
  state.windows.clear();
}
