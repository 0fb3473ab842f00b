#!/usr/bin/env python3
"""Writes Skyvane's marker silhouettes as SVG files (svg/) and the packer's manifest.

The shapes are ours: simple parametric top views, nose up (heading 0 points north).
Each aircraft marker gets a plain and a selected ("_B") colouring. Run from any folder:
    python3 tools/atlas/make_silhouettes.py
then build and run the packer (see README.md).
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SVG_DIR = os.path.join(HERE, "svg")

PLAIN = ("#ffc21a", "#4a3500")      # fill, outline
SELECTED = ("#ff3b30", "#5c0d08")


def poly(points):
    return "M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in points) + " Z"


def mirror(points):
    """The left half given, the right half added by reflection about x = 50."""
    right = [(100 - x, y) for x, y in reversed(points)]
    return points + right


def fuselage(length, width, nose=0.18, tail_width=0.25):
    top = 50 - length / 2
    bottom = 50 + length / 2
    half = width / 2
    nose_len = length * nose
    pts = []
    for i in range(7):  # rounded nose, left side from the tip
        a = math.pi / 2 * i / 6
        pts.append((50 - half * math.sin(a), top + nose_len * (1 - math.cos(a))))
    pts += [(50 - half, bottom - length * 0.22), (50 - half * tail_width, bottom)]
    return poly(mirror(pts))


def wing(root_y, root_chord, half_span, sweep, tip_chord, body_half):
    pts = [(50 - body_half, root_y), (50 - half_span, root_y + sweep),
           (50 - half_span, root_y + sweep + tip_chord), (50 - body_half, root_y + root_chord)]
    return poly(mirror(pts))


def engines(positions, length, width):
    paths = []
    for x, y in positions:
        for cx in (x, 100 - x):
            paths.append(f'M{cx - width / 2:.2f},{y:.2f} h{width:.2f} v{length:.2f} h{-width:.2f} Z')
    return paths


def jet(span, length, body, wing_y, chord, sweep, tip, stab_span, stab_chord, pods, pod_len=9, pod_w=4):
    half = body / 2
    # Wing-mounted pods hang ahead of the leading edge; tail-mounted ones keep their place.
    placed = []
    for x, y in pods:
        t = (50 - x - half) / (span / 2 - half)
        leading_edge = wing_y + sweep * t
        placed.append((x, leading_edge - pod_len * 0.6) if y < 60 else (x, y))
    return {
        "under": engines(placed, pod_len, pod_w),
        "shapes": [
            wing(wing_y, chord, span / 2, sweep, tip, half),
            wing(50 + length / 2 - stab_chord - 4, stab_chord, stab_span / 2, stab_chord * 0.6,
                 stab_chord * 0.5, half * 0.6),
            fuselage(length, body),
        ],
    }


def straight_wing(span, length, body, wing_y, chord, stab_span, stab_chord, pods=(), pod_len=10, pod_w=4):
    return jet(span, length, body, wing_y, chord, 0, chord * 0.8, stab_span, stab_chord, pods, pod_len, pod_w)


def helicopter(size):
    body = f'M50,{50 - 40 * size:.2f} a{14 * size:.2f},{20 * size:.2f} 0 1,1 -0.1,0 Z'
    boom = poly([(48, 50), (52, 50), (51, 50 + 44 * size), (49, 50 + 44 * size)])
    tail = poly([(42, 50 + 40 * size), (58, 50 + 40 * size), (58, 50 + 44 * size), (42, 50 + 44 * size)])
    rotor = [poly([(50 - 46 * size, 50 - 18 * size - 2), (50 + 46 * size, 50 - 18 * size - 2),
                   (50 + 46 * size, 50 - 18 * size + 2), (50 - 46 * size, 50 - 18 * size + 2)]),
             poly([(48, 50 - 18 * size - 46 * size), (52, 50 - 18 * size - 46 * size),
                   (52, 50 - 18 * size + 46 * size), (48, 50 - 18 * size + 46 * size)])]
    return {"under": [boom, tail], "shapes": [body] + rotor}


def ground_vehicle():
    body = "M30,10 h40 a8,8 0 0 1 8,8 v64 a8,8 0 0 1 -8,8 h-40 a8,8 0 0 1 -8,-8 v-64 a8,8 0 0 1 8,-8 Z"
    cab = "M34,20 h32 v18 h-32 Z"
    return {"under": [], "shapes": [body, cab]}


def santa():
    sleigh = "M25,45 h50 v35 a10,10 0 0 1 -10,10 h-30 a10,10 0 0 1 -10,-10 Z"
    runners = [poly([(20, 40), (24, 40), (24, 95), (20, 95)]), poly([(76, 40), (80, 40), (80, 95), (76, 95)])]
    deer = "M50,4 a9,12 0 1,1 -0.1,0 Z"
    reins = poly([(48, 24), (52, 24), (52, 46), (48, 46)])
    return {"under": runners + [reins], "shapes": [sleigh, deer]}


AIRCRAFT = {
    # name: (shape, size as a fraction of the atlas's marker size)
    "A380": (jet(98, 90, 14, 38, 26, 16, 6, 36, 10, [(25, 45), (12, 50)], 9, 5), 1.0),
    "B747": (jet(96, 96, 13, 36, 24, 18, 6, 34, 10, [(26, 44), (13, 50)], 9, 4.5), 1.0),
    "B777": (jet(96, 94, 13, 38, 22, 17, 5, 32, 10, [(30, 45)], 12, 6), 0.96),
    "B757": (jet(90, 96, 12, 38, 20, 16, 5, 32, 9, [(31, 44)], 10, 5), 0.88),
    "B737": (jet(94, 90, 13, 38, 22, 15, 5, 34, 10, [(33, 42)], 10, 6), 0.84),
    "REGIONAL_JET": (jet(84, 96, 12, 40, 18, 12, 5, 30, 9, [(44, 72)], 12, 6), 0.76),
    "BUSINESS_JET": (jet(80, 96, 12, 42, 18, 12, 6, 28, 9, [(43, 70)], 10, 5), 0.68),
    "TURBOPROP_LARGE": (straight_wing(98, 90, 13, 34, 14, 32, 10, [(32, 28)], 16, 5), 0.8),
    "TURBOPROP_SMALL": (straight_wing(96, 80, 13, 30, 14, 32, 10, [(38, 24)], 14, 5), 0.68),
    "LIGHT_TWIN": (straight_wing(96, 82, 13, 32, 14, 34, 11, [(34, 26)], 14, 6), 0.64),
    "LIGHT_SINGLE": (straight_wing(98, 80, 14, 30, 15, 34, 11), 0.6),
    "HELICOPTER_LARGE": (helicopter(1.0), 0.8),
    "HELICOPTER": (helicopter(1.0), 0.64),
    "GLIDER": (straight_wing(100, 64, 9, 36, 8, 26, 7), 0.72),
    "GROUND_VEHICLE": (ground_vehicle(), 0.5),
    "UNCLASSIFIED": (jet(90, 88, 13, 38, 22, 15, 5, 32, 10, []), 0.8),
}


def aircraft_svg(shape, colours):
    fill, outline = colours
    parts = [f'<path d="{d}"/>' for d in shape["under"] + shape["shapes"]]
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">\n'
            f'<g fill="{fill}" stroke="{outline}" stroke-width="3" stroke-linejoin="round">\n'
            + "\n".join(parts) + "\n</g>\n</svg>\n")


def airport_svg(ring, core):
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">\n'
            f'<circle cx="50" cy="50" r="44" fill="{ring}" stroke="#ffffff" stroke-width="10"/>\n'
            f'<circle cx="50" cy="50" r="16" fill="{core}"/>\n</svg>\n')


def main():
    os.makedirs(SVG_DIR, exist_ok=True)
    manifest = []

    def emit(name, svg, fraction):
        with open(os.path.join(SVG_DIR, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(svg)
        manifest.append({"name": name, "svg": "svg/" + name + ".svg", "size": fraction})

    for name, (shape, fraction) in AIRCRAFT.items():
        emit(name, aircraft_svg(shape, PLAIN), fraction)
        if name != "UNCLASSIFIED":
            emit(name + "_B", aircraft_svg(shape, SELECTED), fraction)
    # UNCLASSIFIED stands out on purpose: it is what "highlight marker match" shows.
    with open(os.path.join(SVG_DIR, "UNCLASSIFIED.svg"), "w", encoding="utf-8") as f:
        f.write(aircraft_svg(AIRCRAFT["UNCLASSIFIED"][0], ("#bdbdbd", "#303030")))
    emit("SANTA", aircraft_svg(santa(), ("#d32f2f", "#3b0a0a")), 1.0)
    emit("AIRPORT_LARGE", airport_svg("#1565c0", "#ffffff"), 0.56)
    emit("AIRPORT_SMALL", airport_svg("#5c7fa3", "#ffffff"), 0.4)

    with open(os.path.join(HERE, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
