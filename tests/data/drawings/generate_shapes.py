#!/usr/bin/env python3
"""Writes shapes.json: ten single-stroke shapes, ten drawn samples each.

The samples are made for this project by this script (fixed seed, so the file is
reproducible): each shape is an outline in unit coordinates; every sample scales it,
turns it a little, bends each corner a little, walks it at an uneven speed (as a hand
does, sampled every 5 ms) and adds a little pointer jitter. Released into the public
domain (CC0) with the rest of this folder.
"""
import json
import math
import random

SHAPES = {
    "triangle": [(0.5, 0), (0, 1), (1, 1), (0.5, 0)],
    "rectangle": [(0, 0), (0, 0.7), (1, 0.7), (1, 0), (0, 0)],
    "circle": [(0.5 + 0.5 * math.cos(-math.pi / 2 - t * 2 * math.pi / 24),
                0.5 + 0.5 * math.sin(-math.pi / 2 - t * 2 * math.pi / 24)) for t in range(25)],
    "check": [(0, 0.6), (0.3, 1), (1, 0)],
    "caret": [(0, 1), (0.5, 0), (1, 1)],
    "zigzag": [(0, 0), (0.25, 1), (0.5, 0), (0.75, 1), (1, 0)],
    "star": [(0.2, 1), (0.5, 0), (0.8, 1), (0, 0.38), (1, 0.38), (0.2, 1)],
    "pigtail": [(0, 1)] + [(0.55 + 0.3 * math.cos(math.pi - t * 2 * math.pi / 16),
                            0.5 + 0.35 * math.sin(math.pi - t * 2 * math.pi / 16)) for t in range(17)] + [(1, 0)],
    "arrow": [(0, 0.5), (1, 0.5), (0.7, 0.2), (1, 0.5), (0.7, 0.8)],
    "s": [(1, 0.1), (0.5, 0), (0.05, 0.2), (0.5, 0.5), (0.95, 0.8), (0.5, 1), (0, 0.9)],
}
SAMPLES = 10


def sample(outline, rng):
    size = rng.uniform(90, 320)
    aspect = rng.uniform(0.85, 1.15)
    angle = math.radians(rng.uniform(-12, 12))
    ox, oy = rng.uniform(100, 600), rng.uniform(100, 400)
    bend = 0.04
    pts = [(x + rng.uniform(-bend, bend), y + rng.uniform(-bend, bend)) for x, y in outline]
    pts = [(x * size * aspect, y * size) for x, y in pts]
    ca, sa = math.cos(angle), math.sin(angle)
    pts = [(ox + x * ca - y * sa, oy + x * sa + y * ca) for x, y in pts]
    # Walk the outline at an uneven speed (pixels per 5 ms tick), slower near corners.
    out = [pts[0]]
    speed = rng.uniform(3, 9)
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        seg = math.hypot(bx - ax, by - ay)
        pos = 0.0
        while pos < seg:
            step = max(0.5, speed * rng.uniform(0.5, 1.5) * (0.5 if pos < 10 or seg - pos < 10 else 1))
            pos = min(seg, pos + step)
            t = pos / seg
            out.append((ax + (bx - ax) * t + rng.gauss(0, 0.7), ay + (by - ay) * t + rng.gauss(0, 0.7)))
    return [[round(x, 1), round(y, 1)] for x, y in out]


def main():
    rng = random.Random(20261214)
    data = {name: [sample(outline, rng) for _ in range(SAMPLES)] for name, outline in SHAPES.items()}
    with open("shapes.json", "w") as f:
        json.dump(data, f, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()
