#!/usr/bin/env python3
"""An independent check of links.csv: every row's free-space path loss and Doppler shift
from its own range, range rate and frequency, and every station row's gas and rain
attenuation from its elevation and the station's climate in Links.cfg, by a separate
implementation of ITU-R P.676-10 Annex 2, P.618-13 (2.2.1.1), P.838-3 and P.839-4.

    itu_check.py OUT/links.csv ROOT [--values]

ROOT is the simulator's folder (config/Orvenet/Links.cfg and the station lists). Exits 1
naming the first rows that disagree (0.01 dB path loss, 1 Hz Doppler, 0.1 dB gas and
rain). --values prints the models' values at a few points instead (for the unit tests'
tables)."""
import csv
import math
import sys

C = 299792458.0


# --- ITU-R P.676-10 Annex 2 ---------------------------------------------------------------

def phi(rp, rt, a, b, c, d):
    return rp ** a * rt ** b * math.exp(c * (1 - rp) + d * (1 - rt))


def gamma_o(f, p, t):
    rp, rt = p / 1013.0, 288.0 / (273.0 + t)
    x1 = phi(rp, rt, 0.0717, -1.8132, 0.0156, -1.6515)
    x2 = phi(rp, rt, 0.5146, -4.6368, -0.1921, -5.7416)
    x3 = phi(rp, rt, 0.3414, -6.5851, 0.2130, -8.5854)
    return (7.2 * rt ** 2.8 / (f * f + 0.34 * rp * rp * rt ** 1.6)
            + 0.62 * x3 / ((54 - f) ** (1.16 * x1) + 0.83 * x2)) * f * f * rp * rp * 1e-3


def gamma_w(f, p, t, rho):
    rp, rt = p / 1013.0, 288.0 / (273.0 + t)
    e1 = 0.955 * rp * rt ** 0.68 + 0.006 * rho
    e2 = 0.735 * rp * rt ** 0.5 + 0.0353 * rt ** 4 * rho
    g = lambda fi: 1 + ((f - fi) / (f + fi)) ** 2
    s = (3.98 * e1 * math.exp(2.23 * (1 - rt)) / ((f - 22.235) ** 2 + 9.42 * e1 * e1) * g(22)
         + 11.96 * e1 * math.exp(0.7 * (1 - rt)) / ((f - 183.31) ** 2 + 11.14 * e1 * e1)
         + 0.081 * e1 * math.exp(6.44 * (1 - rt)) / ((f - 321.226) ** 2 + 6.29 * e1 * e1)
         + 3.66 * e1 * math.exp(1.6 * (1 - rt)) / ((f - 325.153) ** 2 + 9.22 * e1 * e1)
         + 25.37 * e1 * math.exp(1.09 * (1 - rt)) / (f - 380) ** 2
         + 17.4 * e1 * math.exp(1.46 * (1 - rt)) / (f - 448) ** 2
         + 844.6 * e1 * math.exp(0.17 * (1 - rt)) / (f - 557) ** 2 * g(557)
         + 290 * e1 * math.exp(0.41 * (1 - rt)) / (f - 752) ** 2 * g(752)
         + 8.3328e4 * e2 * math.exp(0.99 * (1 - rt)) / (f - 1780) ** 2 * g(1780))
    return s * f * f * rt ** 2.5 * rho * 1e-4


def h_o(f, p):
    rp = p / 1013.0
    t1 = 4.64 / (1 + 0.066 * rp ** -2.3) * math.exp(-((f - 59.7) / (2.87 + 12.4 * math.exp(-7.9 * rp))) ** 2)
    t2 = 0.14 * math.exp(2.12 * rp) / ((f - 118.75) ** 2 + 0.031 * math.exp(2.2 * rp))
    t3 = (0.0114 / (1 + 0.14 * rp ** -2.6) * f * (-0.0247 + 0.0001 * f + 1.61e-6 * f * f)
          / (1 - 0.0169 * f + 4.1e-5 * f * f + 3.2e-7 * f ** 3))
    h = 6.1 / (1 + 0.17 * rp ** -1.1) * (1 + t1 + t2 + t3)
    return min(h, 10.7 * rp ** 0.3) if f < 70 else h


def h_w(f, p):
    rp = p / 1013.0
    sw = 1.013 / (1 + math.exp(-8.6 * (rp - 0.57)))
    return 1.66 * (1 + 1.39 * sw / ((f - 22.235) ** 2 + 2.56 * sw) + 3.37 * sw / ((f - 183.31) ** 2 + 4.69 * sw)
                   + 1.58 * sw / ((f - 325.1) ** 2 + 2.89 * sw))


def gas(f, el, p, t, rho):
    go, gw, ho, hw = gamma_o(f, p, t), gamma_w(f, p, t, rho), h_o(f, p), h_w(f, p)
    el = max(0.0, min(90.0, el))
    if el >= 5:
        return (go * ho + gw * hw) / math.sin(math.radians(el))
    re = 8500.0
    F = lambda x: 1 / (0.661 * x + 0.339 * math.sqrt(x * x + 5.51))
    tn = math.tan(math.radians(el))
    return math.sqrt(re) * (go * math.sqrt(ho) * F(tn * math.sqrt(re / ho))
                            + gw * math.sqrt(hw) * F(tn * math.sqrt(re / hw))) / math.cos(math.radians(el))


# --- ITU-R P.838-3, P.618-13 ------------------------------------------------------------------

KH = ([-5.33980, -0.35351, -0.23789, -0.94158], [-0.10008, 1.26970, 0.86036, 0.64552],
      [1.13098, 0.45400, 0.15354, 0.16817], -0.18961, 0.71147)
KV = ([-3.80595, -3.44965, -0.39902, 0.50167], [0.56934, -0.22911, 0.73042, 1.07319],
      [0.81061, 0.51059, 0.11899, 0.27195], -0.16398, 0.63297)
AH = ([-0.14318, 0.29591, 0.32177, -5.37610, 16.1721], [1.82442, 0.77564, 0.63773, -0.96230, -3.29980],
      [-0.55187, 0.19822, 0.13164, 1.47828, 3.43990], 0.67849, -1.95537)
AV = ([-0.07771, 0.56727, -0.20238, -48.2991, 48.5833], [2.33840, 0.95545, 1.14520, 0.791669, 0.791459],
      [-0.76284, 0.54039, 0.26809, 0.116226, 0.116479], -0.053739, 0.83433)


def fit(table, f):
    a, b, c, m, c0 = table
    x = math.log10(f)
    return sum(aj * math.exp(-((x - bj) / cj) ** 2) for aj, bj, cj in zip(a, b, c)) + m * x + c0


def rain(f, el, lat, hs_km, hr_km, r001, p, tau=45.0):
    if hr_km - hs_km <= 0 or r001 <= 0 or el <= 0:
        return 0.0
    th = math.radians(el)
    ls = ((hr_km - hs_km) / math.sin(th) if el >= 5
          else 2 * (hr_km - hs_km) / (math.sqrt(math.sin(th) ** 2 + 2 * (hr_km - hs_km) / 8500.0) + math.sin(th)))
    lg = ls * math.cos(th)
    kh, kv = 10 ** fit(KH, f), 10 ** fit(KV, f)
    ah, av = fit(AH, f), fit(AV, f)
    w = math.cos(th) ** 2 * math.cos(math.radians(2 * tau))
    k = (kh + kv + (kh - kv) * w) / 2
    alpha = (kh * ah + kv * av + (kh * ah - kv * av) * w) / (2 * k)
    gr = k * r001 ** alpha
    r = 1 / (1 + 0.78 * math.sqrt(lg * gr / f) - 0.38 * (1 - math.exp(-2 * lg)))
    zeta = math.degrees(math.atan2(hr_km - hs_km, lg * r))
    lr = lg * r / math.cos(th) if zeta > el else (hr_km - hs_km) / math.sin(th)
    chi = 36 - abs(lat) if abs(lat) < 36 else 0
    v = 1 / (1 + math.sqrt(math.sin(th)) * (31 * (1 - math.exp(-el / (1 + chi))) * math.sqrt(lr * gr) / f ** 2 - 0.45))
    a001 = gr * lr * v
    if a001 <= 0:
        return 0.0
    p = min(max(p, 0.001), 5.0)
    beta = 0.0
    if p < 1 and abs(lat) < 36:
        beta = -0.005 * (abs(lat) - 36) if el >= 25 else -0.005 * (abs(lat) - 36) + 1.8 - 4.25 * math.sin(th)
    return a001 * (p / 0.01) ** -(0.655 + 0.033 * math.log(p) - 0.045 * math.log(a001) - beta * (1 - p) * math.sin(th))


# --- the files ---------------------------------------------------------------------------------

def read_config(path):
    sections, current = {}, None
    for line in open(path, encoding="utf-8"):
        line = line.split(";")[0].strip()
        if not line:
            continue
        if line.startswith("["):
            current = sections.setdefault(line[1:-1].strip().lower(), {})
        else:
            k, v = line.split("=", 1)
            current[k.strip().lower()] = v.strip()
    return sections


def read_lists(root):
    kinds, lats = {}, {}
    for name, key, kind in (("Zeravivadad.cfg", "base", "ground stations"), ("DSN.cfg", "base", "deep-space stations")):
        items = {}
        for line in open(f"{root}/config/Orvenet/{name}", encoding="utf-8"):
            line = line.split(";")[0].strip()
            if "=" in line:
                k, v = line.split("=", 1)
                items[" ".join(k.lower().split())] = v.strip()
        for i in range(1, int(items["n"]) + 1):
            n = items.get(f"{key} {i}")
            if n:
                kinds[n] = kind
                lats[n] = float(items.get(f"lat {i}", 0))
    return kinds, lats


def main():
    if "--values" in sys.argv:
        for f in (12, 22.235, 30):
            print(f"{f} GHz: dry {gamma_o(f, 1013.25, 15):.5f} wet {gamma_w(f, 1013.25, 15, 7.5):.5f} dB/km")
        for f, el, lat, r in ((2.2875, 10, 28.5, 100), (8.42, 30, -35.4, 35), (13.775, 18.5, 32.5, 25), (26, 40, 5, 110)):
            print(f"{f} GHz el {el} lat {lat} R {r}: rain 0.1 % {rain(f, el, lat, 0.0, 4.5, r, 0.1):.4f} dB, "
                  f"gas {gas(f, el, 1013.25, 15, 7.5):.4f} dB")
        return 0
    links, root = sys.argv[1], sys.argv[2]
    cfg = read_config(f"{root}/config/Orvenet/Links.cfg")
    kinds, lats = read_lists(root)
    budget = cfg.get("budget", {})
    percent = float(budget.get("rain_percent", 0.1))
    tilt = float(budget.get("polarization_tilt_deg", 45))

    def value(station, key):
        for s in (f"station {station.lower()}", kinds[station]):
            if key in cfg.get(s, {}):
                return float(cfg[s][key])
        raise KeyError(f"{station}: {key}")

    rows = bad = 0
    worst = {"fspl": 0.0, "doppler": 0.0, "gas": 0.0, "rain": 0.0}
    with open(links, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(line for line in f if not line.startswith("#"))
        for r in reader:
            rows += 1
            if not r["band"]:
                continue
            freq, rng, rate = float(r["freq_hz"]), float(r["range_m"]), float(r["range_rate_m_s"])
            errors = {
                "fspl": abs(20 * math.log10(4 * math.pi * rng * freq / C) - float(r["fspl_db"])) - 0.01,
                "doppler": abs(-freq * rate / C - float(r["doppler_hz"])) - 1,
            }
            if r["kind"] != "relay":
                st, el = r["target"], float(r["elevation_deg"])
                p, t, rho = value(st, "pressure_hpa"), value(st, "temperature_c"), value(st, "water_vapour_g_m3")
                errors["gas"] = abs(gas(freq / 1e9, el, p, t, rho) - float(r["gas_db"])) - 0.1
                a = rain(freq / 1e9, el, lats[st], value(st, "height_m") / 1000, value(st, "rain_height_km"),
                         value(st, "rain_rate_mm_h"), percent, tilt)
                errors["rain"] = abs(a - float(r["rain_db"])) - 0.1
            for k, e in errors.items():
                worst[k] = max(worst[k], e + {"fspl": 0.01, "doppler": 1, "gas": 0.1, "rain": 0.1}[k])
                if e > 0:
                    bad += 1
                    if bad <= 10:
                        print(f"row {rows}: {k} off by {e:.4f} past its tolerance: {r}")
    print(f"{rows} rows; largest differences: path loss {worst['fspl']:.2e} dB, Doppler {worst['doppler']:.2e} Hz, "
          f"gas {worst['gas']:.2e} dB, rain {worst['rain']:.2e} dB")
    return 1 if bad or rows == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
