// How the page writes times, sizes and distances.

// Simulation time as days and h:mm:ss ("188 d 22:59:17", "0:03:41"), with the
// milliseconds of a step that is not whole ("0:00:01.5").
export function formatSeconds(s) {
  const ms = Math.round(s * 1000);
  const sign = ms < 0 ? "-" : "";
  const whole = Math.floor(Math.abs(ms) / 1000), frac = Math.abs(ms) % 1000;
  const days = Math.floor(whole / 86400), h = Math.floor(whole / 3600) % 24, m = Math.floor(whole / 60) % 60, sec = whole % 60;
  const two = (n) => String(n).padStart(2, "0");
  const fraction = frac ? "." + String(frac).padStart(3, "0").replace(/0+$/, "") : "";
  return `${sign}${days ? `${days} d ` : ""}${h}:${two(m)}:${two(sec)}${fraction}`;
}

export function formatBytes(n) {
  const units = ["bytes", "KiB", "MiB", "GiB", "TiB"];
  let i = 0;
  while (n >= 1024 && i < units.length - 1) (n /= 1024), i++;
  return i ? `${n.toFixed(1)} ${units[i]}` : `${n} bytes`;
}

// Metres as kilometres with one decimal. A value that rounds to zero shows no sign: a
// landed vessel's altitude is a hair below or above zero from step to step.
export function formatKilometres(m) {
  const shown = (m / 1000).toFixed(1);
  return `${Number(shown) === 0 ? (0).toFixed(1) : shown} km`;
}

// A Modified Julian Date as "YYYY-MM-DD HH:MM:SS.mmm" (UTC).
const MJD_UNIX_EPOCH = 40587;  // 1970-01-01
export function utcOf(mjd) {
  return new Date(Math.round((mjd - MJD_UNIX_EPOCH) * 86400000)).toISOString().replace("T", " ").slice(0, 23);
}

// A rate in bit/s with its decimal prefix and three digits: "72k", "6M", "10"; `gap` goes
// between the number and the prefix.
export function rateText(v, gap = "") {
  if (v === null || v === undefined) return "";
  for (const [unit, scale] of [["G", 1e9], ["M", 1e6], ["k", 1e3]]) if (v >= scale) return `${+(v / scale).toPrecision(3)}${gap}${unit}`;
  return `${+v.toPrecision(3)}${gap}`;
}

// A data volume: "2.21 Gbit", "53.9 Mbit", "-" for nothing.
export function volumeText(bits) {
  if (!(bits > 0)) return "-";
  for (const [unit, scale] of [["Tbit", 1e12], ["Gbit", 1e9], ["Mbit", 1e6], ["kbit", 1e3]])
    if (bits >= scale) return `${+(bits / scale).toPrecision(3)} ${unit}`;
  return `${Math.round(bits)} bit`;
}
