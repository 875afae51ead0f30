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
