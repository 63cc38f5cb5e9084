#!/usr/bin/env python3
"""Checks the generated PNGs: size, colour type, chunk list and the colour landmarks the editor
relies on. Prints a summary and exits non-zero when something is off.

    python3 tools/artgen/check.py resources
"""
import struct
import sys
import zlib
from pathlib import Path

EXPECTED = {
    "bezel.png": (240, 180, 6), "button_down.png": (200, 64, 6), "button_up.png": (200, 64, 6),
    "glass.png": (512, 320, 6), "knob3d.png": (400, 400, 6), "lamp_glow.png": (48, 48, 6),
    "lamp_off.png": (48, 48, 6), "meterglow.png": (512, 320, 6), "phaser_chicken.png": (256, 256, 6),
    "powder.png": (1024, 1024, 2), "rack_knob.png": (320, 320, 6), "rack_plate.png": (512, 256, 2),
    "recess2.png": (320, 320, 6), "screw.png": (56, 56, 6), "wood2.png": (96, 1600, 2),
}


def read_png(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "bad signature"
    pos, chunks, idat = 8, [], b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        chunks.append(kind.decode())
        if kind == b"IHDR":
            w, h, depth, ctype, comp, filt, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert pos == len(data), "trailing bytes"
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return dict(w=w, h=h, depth=depth, ctype=ctype, interlace=interlace, chunks=chunks, bpp=bpp, rows=rows)


def px(img, x, y):
    b = img["bpp"]
    return tuple(img["rows"][y][x * b:(x + 1) * b])


def mean_rgb(img, region=None):
    x0, y0, x1, y1 = region or (0, 0, img["w"], img["h"])
    s, n = [0, 0, 0], 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            p = px(img, x, y)
            for i in range(3): s[i] += p[i]
            n += 1
    return tuple(round(v / n, 1) for v in s)


failures = []


def expect(ok, what):
    print(("  ok    " if ok else "  FAIL  ") + what)
    if not ok:
        failures.append(what)


def near(a, b, tol):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def main(folder):
    imgs = {}
    for name, (w, h, ctype) in EXPECTED.items():
        img = read_png(Path(folder) / name)
        imgs[name] = img
        good = (img["w"], img["h"], img["ctype"], img["depth"], img["interlace"]) == (w, h, ctype, 8, 0)
        chunks_ok = img["chunks"][0] == "IHDR" and img["chunks"][-1] == "IEND" and \
            set(img["chunks"][1:-1]) == {"IDAT"}
        expect(good and chunks_ok, f"{name}: {img['w']}x{img['h']} type {img['ctype']} chunks {sorted(set(img['chunks']))}")

    g = imgs["glass.png"]
    alphas = [px(g, x, y)[3] for y in range(g["h"]) for x in range(g["w"])]
    expect(all(px(g, x, y)[:3] == (255, 255, 255) for y in range(g["h"]) for x in range(g["w"])), "glass: RGB white everywhere")
    expect(max(alphas) == 76 and px(g, 2, 2)[3] > px(g, g["w"] - 3, g["h"] - 3)[3] and px(g, g["w"] - 3, g["h"] - 3)[3] < 4,
           f"glass: alpha max {max(alphas)}, top-left {px(g, 2, 2)[3]}, bottom-right {px(g, g['w'] - 3, g['h'] - 3)[3]}")

    m = imgs["meterglow.png"]
    expect(all(px(m, x, y)[:3] == (255, 204, 122) for y in range(m["h"]) for x in range(m["w"]) if px(m, x, y)[3] > 0),
           "meterglow: RGB 255,204,122 wherever alpha > 0")
    best = max(((px(m, x, y)[3], x, y) for y in range(m["h"]) for x in range(m["w"])))
    expect(best[0] == 140 and best[2] > m["h"] / 2, f"meterglow: alpha max {best[0]} at {best[1:]}")

    lg = imgs["lamp_glow.png"]
    expect(px(lg, 24, 24)[3] == 246 and px(lg, 0, 0)[3] == 0 and px(lg, 24, 0)[3] < 10, f"lamp_glow: centre alpha {px(lg, 24, 24)[3]}, edge {px(lg, 24, 0)[3]}")

    p = imgs["powder.png"]
    values = [v for row in p["rows"] for v in row]
    expect(near(mean_rgb(p), (27, 26, 25), 1.0) and min(values) >= 15 and max(values) <= 38,
           f"powder: mean {mean_rgb(p)}, range {min(values)}..{max(values)}")

    rp = imgs["rack_plate.png"]
    expect(near(mean_rgb(rp), (107, 78, 150), 1.5), f"rack_plate: mean {mean_rgb(rp)}")
    # seam check: the step across a wrapped edge should look like any other step between neighbours
    def step(a, b): return sum(abs(x - y) for x, y in zip(a, b))
    inner = sum(step(px(rp, x, y), px(rp, x + 1, y)) for y in range(rp["h"]) for x in range(0, rp["w"] - 1, 37)) / (rp["h"] * len(range(0, rp["w"] - 1, 37)))
    seam_x = sum(step(px(rp, rp["w"] - 1, y), px(rp, 0, y)) for y in range(rp["h"])) / rp["h"]
    seam_y = sum(step(px(rp, x, rp["h"] - 1), px(rp, x, 0)) for x in range(rp["w"])) / rp["w"]
    expect(seam_x < inner * 1.3 and seam_y < inner * 1.3, f"rack_plate: wrap steps {seam_x:.1f} / {seam_y:.1f} vs inner {inner:.1f}")

    wd = imgs["wood2.png"]
    edge = mean_rgb(wd, (0, 0, 4, wd["h"])), mean_rgb(wd, (wd["w"] - 4, 0, wd["w"], wd["h"]))
    mid = mean_rgb(wd, (40, 0, 56, wd["h"]))
    expect(near(mean_rgb(wd), (116, 73, 57), 1.5) and sum(edge[0]) < sum(mid) and sum(edge[1]) < sum(mid),
           f"wood2: mean {mean_rgb(wd)}, edges {edge}, middle {mid}")

    for name, face in (("button_up.png", (45, 45, 47)), ("button_down.png", (39, 39, 40))):
        b = imgs[name]
        centre = mean_rgb(b, (40, 24, 160, 40))
        uniform = all(b["rows"][y][22 * 4:178 * 4] == bytes(px(b, 22, y)) * 156 for y in range(b["h"]))
        expect(near(centre, face, 2) and uniform, f"{name}: face {centre}, middle columns uniform {uniform}")

    r = imgs["recess2.png"]
    interior = all(px(r, x, y)[3] == 0 for y in range(28, 292) for x in range(28, 292))
    rim = px(r, 160, 318), px(r, 318, 160)
    rows_uniform = all(r["rows"][y][28 * 4:292 * 4] == bytes(px(r, 28, y)) * 264 for y in range(r["h"]))
    cols_uniform = all(px(r, x, y) == px(r, x, 28) for y in range(28, 292) for x in range(r["w"]))
    expect(interior and rows_uniform and cols_uniform and all(v[3] == 255 and near(v[:3], (44, 43, 43), 6) for v in rim),
           f"recess2: interior clear {interior}, uniform {rows_uniform and cols_uniform}, rim {rim}")

    for name, radius_fraction in (("lamp_off.png", 0.3125), ("screw.png", 0.33)):
        im = imgs[name]
        c = im["w"] / 2
        inside = px(im, int(c), int(c))[3] == 255 and px(im, int(c - radius_fraction * im["w"] + 2), int(c))[3] == 255
        expect(inside and px(im, 0, 0)[3] == 0, f"{name}: opaque disc centred, corner clear")

    ch = imgs["phaser_chicken.png"]
    col = [px(ch, 128, y)[3] for y in range(256)]
    tip = next(y for y, a in enumerate(col) if a >= 128)
    body_edge = next(x for x in range(128, 256) if px(ch, x, 160)[3] < 128)
    expect(abs(tip - 20) <= 3 and px(ch, 0, 0)[3] == 0, f"phaser_chicken: pointer tip at y={tip}, body edge at x={body_edge} (y=160)")

    print("\nall good" if not failures else f"\n{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "resources"))
