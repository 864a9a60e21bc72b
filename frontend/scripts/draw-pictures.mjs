// Draws the page's two pictures as PNG files in src/assets/:
//   app-icon.png  256 × 256 RGBA, the play-arrow mark on a transparent ground
//   hero.png     1448 × 1086 RGB, the mark beside a grid of media-tool tiles
// Run with `node scripts/draw-pictures.mjs` after changing a shape; the output
// is committed, so the page's build does not depend on this script.
import { writeFileSync } from "node:fs";
import { crc32, deflateSync } from "node:zlib";

// ---- shapes as signed distances (negative inside), each with a bounding box

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

const circle = (cx, cy, r) => ({
  box: [cx - r, cy - r, cx + r, cy + r],
  d: (x, y) => Math.hypot(x - cx, y - cy) - r,
});

const rrect = (cx, cy, w, h, r) => ({
  box: [cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2],
  d: (x, y) => {
    const qx = Math.abs(x - cx) - (w / 2 - r);
    const qy = Math.abs(y - cy) - (h / 2 - r);
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
  },
});

// A convex polygon (clockwise on screen) grown by `r`, which rounds its corners.
const poly = (pts, r = 0) => {
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  return {
    box: [Math.min(...xs) - r, Math.min(...ys) - r, Math.max(...xs) + r, Math.max(...ys) + r],
    d: (x, y) => {
      let inside = -Infinity;
      let outside = Infinity;
      pts.forEach(([ax, ay], i) => {
        const [bx, by] = pts[(i + 1) % pts.length];
        const ex = bx - ax,
          ey = by - ay,
          len = Math.hypot(ex, ey);
        inside = Math.max(inside, ((x - ax) * ey - (y - ay) * ex) / len);
        const t = clamp(((x - ax) * ex + (y - ay) * ey) / (len * len), 0, 1);
        outside = Math.min(outside, Math.hypot(x - ax - t * ex, y - ay - t * ey));
      });
      return (inside <= 0 ? inside : outside) - r;
    },
  };
};

const outline = (shape, w) => ({
  box: [shape.box[0] - w, shape.box[1] - w, shape.box[2] + w, shape.box[3] + w],
  d: (x, y) => Math.abs(shape.d(x, y)) - w,
});

// The mark: a rounded play arrow of height h centred on (cx, cy).
const playArrow = (cx, cy, h) => {
  const w = h * 0.87;
  return poly(
    [
      [cx - w * 0.4, cy - h / 2],
      [cx + w * 0.6, cy],
      [cx - w * 0.4, cy + h / 2],
    ],
    h * 0.12,
  );
};

// ---- a straight-alpha RGBA canvas painted with the "over" operator

function canvas(width, height) {
  const px = new Float32Array(width * height * 4);
  const fill = (shape, colour) => {
    const alpha = Array.isArray(colour) && colour.length > 3 ? colour[3] : 1;
    const [x0, y0, x1, y1] = shape.box.map((v, i) =>
      clamp(Math.floor(v) + (i < 2 ? -1 : 2), 0, i % 2 ? height : width),
    );
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const a = clamp(0.5 - shape.d(x + 0.5, y + 0.5), 0, 1) * alpha;
        if (a <= 0) continue;
        const c = typeof colour === "function" ? colour(x, y) : colour;
        const i = (y * width + x) * 4;
        const da = px[i + 3] * (1 - a),
          oa = a + da;
        for (let k = 0; k < 3; k++) px[i + k] = (c[k] * a + px[i + k] * da) / oa;
        px[i + 3] = oa;
      }
    }
  };
  return { width, height, px, fill };
}

const hex = (h, alpha) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)).concat(alpha ?? []);
const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * clamp(t, 0, 1));
const PURPLE = hex("#8b5cf6"),
  PINK = hex("#ec4899");
// Purple at the top-left corner of the box, pink at the bottom-right.
const markGradient =
  ([x0, y0, x1, y1]) =>
  (x, y) =>
    mix(PURPLE, PINK, (x - x0 + y - y0) / (x1 - x0 + y1 - y0));

// ---- PNG encoding (8-bit, unfiltered rows, one IDAT)

function png({ width, height, px }, channels) {
  const raw = Buffer.alloc((width * channels + 1) * height);
  for (let y = 0, o = 0; y < height; y++) {
    raw[o++] = 0;
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < channels; k++) {
        const v = k === 3 ? px[(y * width + x) * 4 + 3] * 255 : px[(y * width + x) * 4 + k];
        raw[o++] = Math.round(clamp(v, 0, 255));
      }
    }
  }
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, channels === 4 ? 6 : 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// ---- the pictures

function appIcon() {
  const c = canvas(256, 256);
  const mark = playArrow(122, 128, 176);
  c.fill(mark, markGradient(mark.box));
  return c;
}

// Media-tool glyphs drawn inside a tile of size s centred on (x, y).
const GLYPHS = [
  (x, y, s) => [playArrow(x, y, s * 0.34)],
  (x, y, s) => [
    outline(rrect(x, y, s * 0.5, s * 0.38, s * 0.05), s * 0.02),
    poly([
      [x - s * 0.18, y + s * 0.13],
      [x + s * 0.02, y - s * 0.06],
      [x + s * 0.18, y + s * 0.13],
    ]),
    circle(x + s * 0.11, y - s * 0.08, s * 0.04),
  ],
  (x, y, s) =>
    [0.3, 0.6, 1, 0.7, 0.4].map((h, i) => rrect(x + (i - 2) * s * 0.09, y, s * 0.05, s * 0.4 * h, s * 0.025)),
  (x, y, s) => [
    circle(x - s * 0.06, y + s * 0.12, s * 0.07),
    rrect(x + s * 0.0, y - s * 0.04, s * 0.035, s * 0.34, s * 0.015),
    rrect(x + s * 0.07, y - s * 0.18, s * 0.16, s * 0.06, s * 0.02),
  ],
  (x, y, s) => [outline(circle(x, y, s * 0.18), s * 0.02), circle(x, y, s * 0.09)],
  (x, y, s) =>
    [0.44, 0.3, 0.38].map((w, i) =>
      rrect(x - (s * (0.44 - w)) / 2, y + (i - 1) * s * 0.1, s * w, s * 0.045, s * 0.022),
    ),
];
const ACCENTS = ["#6ee7b7", "#bef264", "#f9a8d4", "#c4b5fd", "#fcd34d", "#7dd3fc"].map((h) => hex(h));

function hero() {
  const c = canvas(1448, 1086);
  const top = hex("#0d3a2b"),
    bottom = hex("#06211a");
  c.fill({ box: [0, 0, c.width, c.height], d: () => -1 }, (_x, y) => mix(top, bottom, y / c.height));

  const mark = playArrow(300, 543, 260);
  c.fill(circle(285, 543, 190), hex("#14523d", 0.6));
  c.fill(mark, markGradient(mark.box));

  const size = 180,
    gap = 28,
    cols = 4,
    rows = 3;
  const left = c.width - 100 - cols * size - (cols - 1) * gap;
  const topEdge = (c.height - rows * size - (rows - 1) * gap) / 2;
  for (let i = 0; i < cols * rows; i++) {
    const x = left + (i % cols) * (size + gap) + size / 2;
    const y = topEdge + Math.floor(i / cols) * (size + gap) + size / 2;
    c.fill(rrect(x, y, size, size, 28), hex("#134634"));
    c.fill(outline(rrect(x, y, size - 2, size - 2, 27), 1), hex("#1f6b50"));
    for (const shape of GLYPHS[i % GLYPHS.length](x, y, size)) c.fill(shape, ACCENTS[(i * 5) % ACCENTS.length]);
  }
  return c;
}

const out = (name) => new URL(`../src/assets/${name}`, import.meta.url);
writeFileSync(out("app-icon.png"), png(appIcon(), 4));
writeFileSync(out("hero.png"), png(hero(), 3));
