"""Drawing helpers shared by the picture generator and the contact sheet.

Every picture is drawn in RGBA at a multiple of its final size and scaled
down, which gives smooth edges without a vector library; `save_still` and
`save_animation` then reduce it to a small GIF palette.
"""

import math
import os

from PIL import Image, ImageDraw, ImageFont

FONT_PATH = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
SUPER = 4  # supersampling factor of every drawing

_fonts = {}


def font(size):
    size = max(6, int(round(size)))
    if size not in _fonts:
        _fonts[size] = ImageFont.truetype(FONT_PATH, size)
    return _fonts[size]


class Canvas:
    """An RGBA drawing surface in final-pixel coordinates, stored supersampled."""

    def __init__(self, w, h, fill=(0, 0, 0, 0), ss=SUPER):
        self.w, self.h, self.ss = w, h, ss
        self.img = Image.new("RGBA", (w * ss, h * ss), fill)
        self.draw = ImageDraw.Draw(self.img)

    def s(self, v):
        return int(round(v * self.ss))

    def box(self, x0, y0, x1, y1):
        return [self.s(x0), self.s(y0), self.s(x1) - 1, self.s(y1) - 1]

    def _paint(self, colours, fn):
        """Runs fn(draw); translucent colours are blended over what is there."""
        if all(c is None or len(c) < 4 or c[3] == 255 for c in colours):
            fn(self.draw)
            return
        layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        fn(ImageDraw.Draw(layer))
        self.img.alpha_composite(layer)

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=1, radius=0):
        b = self.box(x0, y0, x1, y1)
        w = self.s(width) if outline else 0
        if radius > 0:
            self._paint((fill, outline), lambda d: d.rounded_rectangle(
                b, radius=self.s(radius), fill=fill, outline=outline, width=w))
        else:
            self._paint((fill, outline), lambda d: d.rectangle(b, fill=fill, outline=outline, width=w))

    def clear(self, x0, y0, x1, y1, radius=0):
        """Makes the rectangle fully transparent again."""
        b = self.box(x0, y0, x1, y1)
        if radius > 0:
            self.draw.rounded_rectangle(b, radius=self.s(radius), fill=(0, 0, 0, 0))
        else:
            self.draw.rectangle(b, fill=(0, 0, 0, 0))

    def gradient(self, x0, y0, x1, y1, top, bottom, radius=0, steps=6):
        """A vertical gradient in a few flat bands: cheap in a GIF palette."""
        mask = Image.new("L", self.img.size, 0)
        md = ImageDraw.Draw(mask)
        b = self.box(x0, y0, x1, y1)
        if radius > 0:
            md.rounded_rectangle(b, radius=self.s(radius), fill=255)
        else:
            md.rectangle(b, fill=255)
        band = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        bd = ImageDraw.Draw(band)
        y_start, y_end = b[1], b[3] + 1
        for i in range(steps):
            t = i / max(1, steps - 1)
            col = tuple(int(round(top[k] + (bottom[k] - top[k]) * t)) for k in range(3)) + (255,)
            ya = y_start + (y_end - y_start) * i // steps
            yb = y_start + (y_end - y_start) * (i + 1) // steps
            bd.rectangle([b[0], ya, b[2], yb], fill=col)
        self.img.paste(band, (0, 0), mask)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1):
        b = self.box(x0, y0, x1, y1)
        w = self.s(width) if outline else 0
        self._paint((fill, outline), lambda d: d.ellipse(b, fill=fill, outline=outline, width=w))

    def circle(self, cx, cy, r, fill=None, outline=None, width=1):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, outline, width)

    def polygon(self, pts, fill=None, outline=None):
        p = [(self.s(x), self.s(y)) for x, y in pts]
        self._paint((fill, outline), lambda d: d.polygon(p, fill=fill, outline=outline))

    def pieslice(self, x0, y0, x1, y1, start, end, fill):
        b = self.box(x0, y0, x1, y1)
        self._paint((fill,), lambda d: d.pieslice(b, start, end, fill=fill))

    def line(self, pts, fill, width=1):
        p = [(self.s(x), self.s(y)) for x, y in pts]
        w = max(1, self.s(width))
        self._paint((fill,), lambda d: d.line(p, fill=fill, width=w, joint="curve"))

    def arc(self, x0, y0, x1, y1, start, end, fill, width=1):
        b = self.box(x0, y0, x1, y1)
        w = self.s(width)
        self._paint((fill,), lambda d: d.arc(b, start, end, fill=fill, width=w))

    def text(self, cx, cy, txt, size, fill, shadow=None, anchor="mm", stroke=0, stroke_fill=None):
        f = font(size * self.ss)
        if shadow:
            self._paint((shadow,), lambda d: d.text((self.s(cx) + self.ss, self.s(cy) + self.ss), txt,
                                                    font=f, fill=shadow, anchor=anchor))
        self._paint((fill,), lambda d: d.text((self.s(cx), self.s(cy)), txt, font=f, fill=fill,
                                              anchor=anchor, stroke_width=self.s(stroke),
                                              stroke_fill=stroke_fill))

    def fit_size(self, txt, max_w, max_h):
        """The largest font size (in final pixels) at which txt fits the box."""
        size = max_h
        while size > 6:
            l, t, r, b = font(size * self.ss).getbbox(txt)
            if (r - l) <= max_w * self.ss and (b - t) <= max_h * self.ss:
                return size
            size -= 0.5
        return 6

    def paste(self, other, x, y):
        self.img.alpha_composite(other.img, (self.s(x), self.s(y)))

    def result(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def to_palette(frames, transparent, colors):
    """Quantises RGBA frames to one shared palette; index `key` marks transparency."""
    rgb_frames = []
    masks = []
    for f in frames:
        alpha = f.getchannel("A")
        mask = alpha.point(lambda a: 255 if a < 128 else 0, "L")
        # Keep the colour of half-covered edge pixels, drop the rest.
        rgb_frames.append(f.convert("RGB"))
        masks.append(mask)
    n = len(rgb_frames)
    w, h = rgb_frames[0].size
    cols = min(n, 8)
    rows = (n + cols - 1) // cols
    sheet = Image.new("RGB", (w * cols, h * rows))
    for i, f in enumerate(rgb_frames):
        sheet.paste(f, ((i % cols) * w, (i // cols) * h))
    palette_img = sheet.quantize(colors=colors - (1 if transparent else 0),
                                 method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    pal = palette_img.getpalette()[: 3 * (colors - (1 if transparent else 0))]
    used = len(pal) // 3
    key = used if transparent else None
    if transparent:
        pal = pal + [255, 0, 255]
    out = []
    for f, m in zip(rgb_frames, masks):
        p = f.quantize(palette=palette_img, dither=Image.Dither.NONE)
        p.putpalette(pal)
        if transparent:
            p.paste(key, (0, 0), m)
        out.append(p)
    return out, key


def save_still(path, img, transparent=False, colors=64):
    (p,), key = to_palette([img], transparent, colors)
    kwargs = {"optimize": False}
    if transparent:
        kwargs["transparency"] = key
    p.save(path, format="GIF", **kwargs)


def save_animation(path, frames, delays, loop, transparent=True, colors=128):
    """loop None writes no loop block (the animation plays once)."""
    ps, key = to_palette(frames, transparent, colors)
    kwargs = {"save_all": True, "append_images": ps[1:], "duration": list(delays),
              "disposal": 2, "optimize": False}
    if loop is not None:
        kwargs["loop"] = loop
    if transparent:
        kwargs["transparency"] = key
    ps[0].save(path, format="GIF", **kwargs)
    with Image.open(path) as check:
        if check.n_frames != len(frames):
            raise RuntimeError(f"{path}: {check.n_frames} frames written, {len(frames)} drawn")


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighten(c, t):
    return mix(c, (255, 255, 255), t)


def darken(c, t):
    return mix(c, (0, 0, 0), t)


def rgba(c, a=255):
    return tuple(c[:3]) + (a,)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def ensure_dir(path):
    os.makedirs(path, exist_ok=True)
