#!/usr/bin/python3
"""Draws every picture of the table client.

Writes resources/pictures/NNN.gif (the numbered pictures),
resources/layouts/<name>.gif (the window pictures) and the stand-in props
plug-in's chest and award in tools/props_plugin/pictures. The build never runs this:
the files are committed, and `cmake --build <dir> --target pelmark_draw_pictures`
or `/usr/bin/python3 tools/pictures/generate.py` draws them again.

Everything is described by the tables near the end of this file
(number -> kind, size, caption); the drawing functions above them are shared.
"""

import argparse
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from art import (Canvas, darken, ensure_dir, lighten, mix, rgba, save_animation,  # noqa: E402
                 save_still, star_points)

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

RED = (196, 30, 42)
BLACK = (28, 28, 34)
WHITE = (255, 255, 255)
GOLD = (236, 186, 60)
GREEN_FELT = (24, 110, 62)
BLUE_FELT = (26, 82, 146)
WOOD = (150, 92, 44)

# ---------------------------------------------------------------------------
# Cards

SUITS = ["diamond", "club", "heart", "spade"]  # suit index 0..3
RANK_TEXT = {11: "J", 12: "Q", 13: "K", 14: "A", 15: "2"}


def draw_suit(c, cx, cy, s, suit, col, flip=False):
    """A suit sign of height s centred on (cx, cy); flip turns it upside down."""
    f = -1 if flip else 1

    def y(dy):
        return cy + f * dy

    col = rgba(col)
    if suit == "diamond":
        c.polygon([(cx, y(-0.5 * s)), (cx + 0.36 * s, cy), (cx, y(0.5 * s)), (cx - 0.36 * s, cy)], fill=col)
    elif suit == "heart":
        r = 0.26 * s
        c.circle(cx - 0.23 * s, y(-0.2 * s), r, fill=col)
        c.circle(cx + 0.23 * s, y(-0.2 * s), r, fill=col)
        c.polygon([(cx - 0.48 * s, y(-0.12 * s)), (cx + 0.48 * s, y(-0.12 * s)), (cx, y(0.5 * s))], fill=col)
    elif suit == "spade":
        r = 0.25 * s
        c.circle(cx - 0.23 * s, y(0.1 * s), r, fill=col)
        c.circle(cx + 0.23 * s, y(0.1 * s), r, fill=col)
        c.polygon([(cx - 0.47 * s, y(0.04 * s)), (cx + 0.47 * s, y(0.04 * s)), (cx, y(-0.5 * s))], fill=col)
        c.polygon([(cx, y(0.1 * s)), (cx - 0.17 * s, y(0.5 * s)), (cx + 0.17 * s, y(0.5 * s))], fill=col)
    else:  # club
        r = 0.21 * s
        c.circle(cx, y(-0.26 * s), r, fill=col)
        c.circle(cx - 0.24 * s, y(0.06 * s), r, fill=col)
        c.circle(cx + 0.24 * s, y(0.06 * s), r, fill=col)
        c.circle(cx, y(0.0), 0.12 * s, fill=col)
        c.polygon([(cx, y(0.0)), (cx - 0.16 * s, y(0.5 * s)), (cx + 0.16 * s, y(0.5 * s))], fill=col)


PIPS = {  # (column 0..2, row 0..1) of every pip
    2: [(1, 0), (1, 1)],
    3: [(1, 0), (1, .5), (1, 1)],
    4: [(0, 0), (2, 0), (0, 1), (2, 1)],
    5: [(0, 0), (2, 0), (1, .5), (0, 1), (2, 1)],
    6: [(0, 0), (2, 0), (0, .5), (2, .5), (0, 1), (2, 1)],
    7: [(0, 0), (2, 0), (1, .25), (0, .5), (2, .5), (0, 1), (2, 1)],
    8: [(0, 0), (2, 0), (1, .25), (0, .5), (2, .5), (1, .75), (0, 1), (2, 1)],
    9: [(0, 0), (2, 0), (0, 1 / 3), (2, 1 / 3), (1, .5), (0, 2 / 3), (2, 2 / 3), (0, 1), (2, 1)],
    10: [(0, 0), (2, 0), (1, 1 / 6), (0, 1 / 3), (2, 1 / 3), (0, 2 / 3), (2, 2 / 3), (1, 5 / 6), (0, 1), (2, 1)],
}


def card_blank(c, w, h):
    k = w / 92.0
    c.rect(0, 0, w, h, fill=rgba((160, 160, 168)), radius=6 * k)
    c.rect(1, 1, w - 1, h - 1, fill=rgba(WHITE), radius=5 * k)


def card_corners(c, w, h, text, col, suit=None, vertical=False):
    """The index in the top-left corner and, turned half round, in the bottom-right one."""
    k = w / 92.0
    layer = Canvas(w, h, ss=c.ss)
    if vertical:  # joker: the word down the side
        for i, ch in enumerate(text):
            layer.text(10 * k, (11 + i * 12.5) * k, ch, 11 * k, rgba(col))
    else:
        layer.text(11 * k, 13 * k, text, 17 * k if len(text) == 1 else 15 * k, rgba(col))
        if suit:
            draw_suit(layer, 11 * k, 29 * k, 11 * k, suit, col)
    c.img.alpha_composite(layer.img)
    c.img.alpha_composite(layer.img.rotate(180))


def draw_face(w, h, suit_index, rank):
    c = Canvas(w, h)
    card_blank(c, w, h)
    k, ky = w / 92.0, h / 122.0
    suit = SUITS[suit_index]
    col = RED if suit in ("heart", "diamond") else BLACK
    text = RANK_TEXT.get(rank, str(rank))
    card_corners(c, w, h, text, col, suit)
    cx, cy = w / 2, h / 2
    if rank in (11, 12, 13):
        c.rect(24 * k, 15 * ky, w - 24 * k, h - 15 * ky, fill=rgba(lighten(col, 0.88)),
               outline=rgba(col), width=1.2 * k, radius=3 * k)
        c.rect(27 * k, 18 * ky, w - 27 * k, h - 18 * ky, outline=rgba(lighten(col, 0.5)), width=0.8 * k,
               radius=2 * k)
        c.text(cx, cy + 1 * ky, text, 40 * k, rgba(col))
        draw_suit(c, cx, 31 * ky, 13 * k, suit, col)
        draw_suit(c, cx, h - 31 * ky, 13 * k, suit, col, flip=True)
        # a crown over the king and queen, a feather for the jack
        gold = rgba(GOLD)
        if rank in (12, 13):
            pts = [(cx - 9 * k, 46 * ky), (cx - 9 * k, 40 * ky), (cx - 4.5 * k, 44 * ky), (cx, 38 * ky),
                   (cx + 4.5 * k, 44 * ky), (cx + 9 * k, 40 * ky), (cx + 9 * k, 46 * ky)]
            c.polygon(pts, fill=gold)
    elif rank == 14:
        draw_suit(c, cx, cy, 46 * k, suit, col)
        if suit == "spade":
            c.circle(cx, cy + 2 * ky, 3 * k, fill=rgba(GOLD))
    else:
        n = 2 if rank == 15 else rank
        xs = [31 * k, cx, w - 31 * k]
        top, bottom = 20 * ky, h - 20 * ky
        for col_i, row in PIPS[n]:
            draw_suit(c, xs[col_i], top + (bottom - top) * row, 15 * k, suit, col, flip=row > 0.5)
    return c.result()


def draw_joker(w, h, big):
    c = Canvas(w, h)
    card_blank(c, w, h)
    k = w / 92.0
    col = RED if big else (110, 110, 118)
    card_corners(c, w, h, "JOKER", col, vertical=True)
    cx, cy = w / 2, h / 2
    if big:
        c.circle(cx, cy - 4 * k, 24 * k, fill=rgba((255, 236, 170)))
        c.polygon(star_points(cx, cy - 4 * k, 22 * k, 9 * k), fill=rgba((232, 60, 52)))
        c.polygon(star_points(cx, cy - 4 * k, 11 * k, 4.5 * k), fill=rgba(GOLD))
        c.text(cx, cy + 33 * k, "大王", 15 * k, rgba((180, 20, 30)))
    else:
        c.circle(cx, cy - 4 * k, 24 * k, fill=rgba((232, 232, 236)))
        c.polygon(star_points(cx, cy - 4 * k, 22 * k, 9 * k), fill=rgba((96, 96, 104)))
        c.polygon(star_points(cx, cy - 4 * k, 11 * k, 4.5 * k), fill=rgba((180, 180, 188)))
        c.text(cx, cy + 33 * k, "小王", 15 * k, rgba((70, 70, 78)))
    return c.result()


def draw_back_on(c, x, y, w, h):
    """A card back in the rectangle; used for the back itself and every stack."""
    r = max(2, 5 * w / 78)
    c.rect(x, y, x + w, y + h, fill=rgba((150, 150, 160)), radius=r)
    c.rect(x + 0.8, y + 0.8, x + w - 0.8, y + h - 0.8, fill=rgba(WHITE), radius=r * 0.85)
    m = max(2.5, w * 0.07)
    ix0, iy0, ix1, iy1 = x + m, y + m, x + w - m, y + h - m
    c.rect(ix0, iy0, ix1, iy1, fill=rgba((30, 66, 150)), radius=r * 0.5)
    step = max(4.0, w / 7)
    light = rgba((74, 116, 200))
    # diagonal lattice clipped to the inner field
    n = int((ix1 - ix0 + iy1 - iy0) / step) + 2
    for i in range(-n, n):
        for d in (1, -1):
            pts = []
            for t in (0.0, 1.0):
                yy = iy0 + (iy1 - iy0) * t
                xx = ix0 + i * step + d * (yy - iy0)
                pts.append((xx, yy))
            (xa, ya), (xb, yb) = pts
            # clip to the field horizontally
            if d == 1:
                if xb < ix0 or xa > ix1:
                    continue
            else:
                if xa < ix0 or xb > ix1:
                    continue
            def clip(px, py, qx, qy):
                if px < ix0:
                    py = py + (ix0 - px) * (qy - py) / (qx - px); px = ix0
                if px > ix1:
                    py = py + (ix1 - px) * (qy - py) / (qx - px); px = ix1
                return px, py
            a = clip(xa, ya, xb, yb)
            b = clip(xb, yb, xa, ya)
            c.line([a, b], fill=light, width=max(0.5, w / 90))
    c.rect(ix0, iy0, ix1, iy1, outline=rgba((200, 170, 80)), width=max(0.6, w / 80), radius=r * 0.5)
    cx, cy = x + w / 2, y + h / 2
    rr = min(w, h) * 0.17
    c.circle(cx, cy, rr, fill=rgba((30, 66, 150)), outline=rgba(GOLD), width=max(0.6, w / 70))
    c.polygon(star_points(cx, cy, rr * 0.8, rr * 0.35), fill=rgba(GOLD))


def draw_back(w, h):
    c = Canvas(w, h)
    draw_back_on(c, 0, 0, w, h)
    return c.result()


def draw_stack(count, card_w, card_h, dx, dy):
    """count card backs cascading down; dx < 0 cascades to the left."""
    w = card_w + abs(dx) * (count - 1)
    h = card_h + dy * (count - 1)
    c = Canvas(w, h)
    for i in range(count):
        x = (dx * i) if dx >= 0 else (abs(dx) * (count - 1 - i))
        draw_back_on(c, x, dy * i, card_w, card_h)
    return c.result()


def draw_row(count, card_w, card_h, dx):
    """count card backs side by side, for a seat at the bottom."""
    c = Canvas(card_w + dx * (count - 1), card_h)
    for i in range(count):
        draw_back_on(c, dx * i, 0, card_w, card_h)
    return c.result()


def draw_flat_card(w, h):
    """A card back lying on the table, seen at a low angle: a low strip."""
    c = Canvas(w, h)
    c.rect(0, h * 0.55, w, h, fill=rgba((0, 0, 0, 70)), radius=3)  # shadow
    draw_back_on(c, 0, 0, w, h - 3)
    return c.result()


def draw_shoe(w, h):
    c = Canvas(w, h)
    k = w / 100.0
    c.rect(2 * k, 10 * k, w - 2 * k, h - 2 * k, fill=rgba(darken(WOOD, 0.2)), radius=8 * k)
    for i in range(5):
        draw_back_on(c, 14 * k + i * 1.5 * k, 4 * k + i * 2 * k, 70 * k, 93 * k)
    c.gradient(2 * k, 70 * k, w - 2 * k, h - 2 * k, lighten(WOOD, 0.15), darken(WOOD, 0.25), radius=8 * k)
    c.rect(2 * k, 70 * k, w - 2 * k, h - 2 * k, outline=rgba(darken(WOOD, 0.5)), width=1.5 * k, radius=8 * k)
    c.text(w / 2, 105 * k, "牌靴", 18 * k, rgba((255, 236, 190)), shadow=rgba((60, 30, 10)))
    return c.result()


def draw_rotated_back(w, h):
    c = Canvas(h, w)
    draw_back_on(c, 0, 0, h, w)
    return c.result().rotate(90, expand=True)


# ---------------------------------------------------------------------------
# Buttons

STYLES = {
    "wood": (214, 144, 52),
    "teal": (32, 140, 150),
    "orange": (236, 116, 36),
    "slate": (84, 104, 140),
    "red": (204, 56, 48),
    "green": (52, 150, 72),
    "blue": (44, 98, 196),
    "purple": (126, 88, 176),
    "gold": (210, 160, 40),
    "grey": (120, 124, 132),
}


def draw_button(w, h, caption, style, state):
    """A flat rounded button: 'normal', 'hover' (lighter, gold rim) or 'pressed'."""
    base = STYLES[style]
    c = Canvas(w, h)
    r = min(h * 0.32, 9)
    if state == "pressed":
        top, bottom = darken(base, 0.25), mix(base, darken(base, 0.05), 0.5)
    elif state == "hover":
        top, bottom = lighten(base, 0.5), lighten(base, 0.1)
    else:
        top, bottom = lighten(base, 0.3), darken(base, 0.08)
    c.rect(0, 0, w, h, fill=rgba(darken(base, 0.5)), radius=r)
    c.gradient(1, 1, w - 1, h - 1, top, bottom, radius=r - 1, steps=5)
    if state == "hover":
        c.rect(0.5, 0.5, w - 0.5, h - 0.5, outline=rgba((255, 238, 150)), width=1.3, radius=r)
    else:
        c.rect(1.5, 1.5, w - 1.5, h * 0.5, fill=rgba(WHITE, 38), radius=r - 1.5)
    off = 0.8 if state == "pressed" else 0
    size = c.fit_size(caption, w - 8, h * 0.62)
    c.text(w / 2 + off, h / 2 + off, caption, size, rgba(WHITE), shadow=rgba(darken(base, 0.6)))
    return c.result()


# ---------------------------------------------------------------------------
# Bubbles

BUBBLE_COLOURS = {
    "green": ((226, 248, 214), (44, 132, 60), (26, 84, 36)),
    "blue": ((218, 232, 255), (40, 92, 184), (22, 52, 120)),
}


def draw_bubble(w, h, caption, colour, tail, loud=False):
    """A speech bubble with its tail at the lower 'left' or 'right'."""
    fill, edge, ink = BUBBLE_COLOURS[colour]
    c = Canvas(w, h)
    body_bottom = h - 24
    if tail == "left":
        tail_pts = [(20, body_bottom - 4), (48, body_bottom - 4), (8, h - 2)]
    else:
        tail_pts = [(w - 48, body_bottom - 4), (w - 20, body_bottom - 4), (w - 8, h - 2)]
    grow = [(x + (1.5 if x < w / 2 else -1.5) * 0, y) for x, y in tail_pts]
    c.rect(2, 2, w - 2, body_bottom, fill=rgba(edge), radius=22)
    c.polygon(grow, fill=rgba(edge))
    c.rect(4.5, 4.5, w - 4.5, body_bottom - 2.5, fill=rgba(fill), radius=20)
    inner = [(tail_pts[0][0] + 3, tail_pts[0][1] - 3), (tail_pts[1][0] - 3, tail_pts[1][1] - 3),
             (tail_pts[2][0] + (2.5 if tail == "left" else -2.5), tail_pts[2][1] - 5)]
    c.polygon(inner, fill=rgba(fill))
    c.rect(12, 8, w - 12, 20, fill=rgba(WHITE, 110), radius=6)
    ink_col = (200, 30, 30) if loud else ink
    size = c.fit_size(caption, w - 34, 44 if len(caption) <= 2 else 32)
    c.text(w / 2, (body_bottom + 2) / 2, caption, size, rgba(ink_col), stroke=0.6 if loud else 0,
           stroke_fill=rgba(WHITE))
    return c.result()


# ---------------------------------------------------------------------------
# People

SKINS = [(250, 214, 182), (240, 196, 160), (226, 178, 140), (252, 224, 200), (214, 160, 120)]
HAIRS = [(40, 30, 26), (70, 44, 28), (20, 20, 24), (120, 70, 30), (90, 60, 40), (150, 110, 60)]
SHIRTS = [(200, 60, 60), (52, 110, 200), (60, 150, 90), (230, 160, 40), (130, 80, 170), (40, 140, 150),
          (220, 110, 150), (90, 90, 100)]
BACKS = [(170, 208, 236), (236, 212, 160), (196, 228, 190), (236, 196, 208), (210, 200, 236)]


def draw_person(c, cx, top, scale, skin, hair, shirt, female, mood="smile", glasses=False, hat=None,
                blink=False, bounce=0.0):
    """A flat head and shoulders; scale 1 is a head 40 pixels wide."""
    s = scale
    ty = top + bounce
    head_r = 20 * s
    hy = ty + 26 * s
    if female:  # long hair behind the head
        c.rect(cx - 25 * s, hy - 16 * s, cx + 25 * s, hy + 34 * s, fill=rgba(hair), radius=14 * s)
    c.rect(cx - 34 * s, hy + 30 * s, cx + 34 * s, hy + 80 * s, fill=rgba(shirt), radius=22 * s)
    c.rect(cx - 7 * s, hy + 14 * s, cx + 7 * s, hy + 32 * s, fill=rgba(darken(skin, 0.08)))
    c.polygon([(cx - 9 * s, hy + 30 * s), (cx + 9 * s, hy + 30 * s), (cx, hy + 40 * s)], fill=rgba(skin))
    c.ellipse(cx - head_r, hy - head_r * 1.05, cx + head_r, hy + head_r * 1.1, fill=rgba(skin))
    # hair on top
    if female:
        c.ellipse(cx - 22 * s, hy - 24 * s, cx + 22 * s, hy + 2 * s, fill=rgba(hair))
        c.rect(cx - 21 * s, hy - 8 * s, cx - 13 * s, hy + 18 * s, fill=rgba(hair), radius=4 * s)
        c.rect(cx + 13 * s, hy - 8 * s, cx + 21 * s, hy + 18 * s, fill=rgba(hair), radius=4 * s)
    else:
        c.ellipse(cx - 21 * s, hy - 24 * s, cx + 21 * s, hy - 2 * s, fill=rgba(hair))
        c.rect(cx - 21 * s, hy - 12 * s, cx - 16 * s, hy + 2 * s, fill=rgba(hair))
        c.rect(cx + 16 * s, hy - 12 * s, cx + 21 * s, hy + 2 * s, fill=rgba(hair))
    if hat == "landlord":  # a round skull-cap with a red knot
        c.ellipse(cx - 22 * s, hy - 27 * s, cx + 22 * s, hy - 1 * s, fill=rgba((36, 36, 44)))
        c.rect(cx - 23 * s, hy - 9 * s, cx + 23 * s, hy - 3 * s, fill=rgba((60, 60, 72)), radius=2 * s)
        c.circle(cx, hy - 27 * s, 4 * s, fill=rgba((214, 40, 40)))
    elif hat == "flower":
        c.circle(cx + 14 * s, hy - 16 * s, 6 * s, fill=rgba((236, 80, 120)))
        c.circle(cx + 14 * s, hy - 16 * s, 2.5 * s, fill=rgba(GOLD))
    ink = rgba((40, 30, 30))
    ey = hy + 1 * s
    for ex in (cx - 7.5 * s, cx + 7.5 * s):
        if blink:
            c.line([(ex - 3 * s, ey), (ex + 3 * s, ey)], fill=ink, width=1.4 * s)
        elif mood == "upset":
            c.circle(ex, ey + 1 * s, 2.4 * s, fill=ink)
            c.line([(ex - 4 * s, ey - 6 * s + (0 if ex < cx else 2 * s)),
                    (ex + 4 * s, ey - 6 * s + (2 * s if ex < cx else 0))], fill=ink, width=1.3 * s)
        else:
            c.circle(ex, ey, 2.6 * s, fill=ink)
            c.circle(ex + 0.9 * s, ey - 0.9 * s, 0.9 * s, fill=rgba(WHITE))
    if glasses:
        for ex in (cx - 7.5 * s, cx + 7.5 * s):
            c.circle(ex, ey, 5.5 * s, outline=rgba((40, 40, 50)), width=1.2 * s)
        c.line([(cx - 2 * s, ey), (cx + 2 * s, ey)], fill=rgba((40, 40, 50)), width=1.2 * s)
    if female:
        for ex in (cx - 12 * s, cx + 12 * s):
            c.circle(ex, hy + 8 * s, 3.2 * s, fill=rgba((250, 150, 150, 150)))
    if mood == "smile":
        c.arc(cx - 7 * s, hy + 2 * s, cx + 7 * s, hy + 14 * s, 20, 160, fill=ink, width=1.5 * s)
    elif mood == "grin":
        c.polygon([(cx - 8 * s, hy + 8 * s), (cx + 8 * s, hy + 8 * s), (cx + 5 * s, hy + 14 * s),
                   (cx - 5 * s, hy + 14 * s)], fill=rgba((150, 40, 40)))
    else:
        c.arc(cx - 7 * s, hy + 10 * s, cx + 7 * s, hy + 20 * s, 200, 340, fill=ink, width=1.5 * s)


def draw_avatar(i):
    rnd = random.Random(1000 + i)
    female = i % 2 == 1
    skin = SKINS[i % len(SKINS)]
    hair = HAIRS[(i * 7 + 1) % len(HAIRS)]
    shirt = SHIRTS[(i * 3) % len(SHIRTS)]
    back = BACKS[(i // 2) % len(BACKS)]
    c = Canvas(85, 90)
    c.rect(0, 0, 85, 90, fill=rgba(darken(back, 0.25)), radius=8)
    c.gradient(1.5, 1.5, 83.5, 88.5, lighten(back, 0.3), back, radius=7)
    glasses = i in (4, 9, 14, 18)
    hat = "flower" if female and i % 4 == 1 else None
    draw_person(c, 42.5, 6 + rnd.uniform(-1, 1), 1.0, skin, hair, shirt, female,
                mood="grin" if i % 3 == 0 else "smile", glasses=glasses, hat=hat)
    return c.result()


# ---------------------------------------------------------------------------
# Small icons and marks

def draw_ok_mark(colour):
    c = Canvas(70, 29)
    c.rect(0, 0, 70, 29, fill=rgba(darken(colour, 0.45)), radius=13)
    c.gradient(1.5, 1.5, 68.5, 27.5, lighten(colour, 0.35), colour, radius=12)
    c.line([(13, 15), (18, 21), (27, 8)], fill=rgba(WHITE), width=3)
    c.text(47, 14.5, "OK", 19, rgba(WHITE), shadow=rgba(darken(colour, 0.6)))
    return c.result()


def draw_video_icon(kind, hover, w=20, h=15):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba((255, 214, 120) if hover else (64, 68, 86)), radius=3)
    ink = rgba((60, 40, 20)) if hover else rgba((236, 236, 240))
    cx, cy = w / 2, h / 2
    if kind == "block":
        c.circle(cx, cy, 5.5, outline=ink, width=1.6)
        c.line([(cx - 3.8, cy + 3.8), (cx + 3.8, cy - 3.8)], fill=ink, width=1.6)
    elif kind == "zoom":
        c.rect(cx - 6, cy - 4.5, cx + 2, cy + 1.5, outline=ink, width=1.3)
        c.rect(cx - 2, cy - 1.5, cx + 6, cy + 4.5, outline=ink, width=1.3)
    elif kind == "photo":
        c.rect(cx - 7, cy - 3.5, cx + 7, cy + 5, fill=ink, radius=1.5)
        c.rect(cx - 3, cy - 5.5, cx + 3, cy - 2.5, fill=ink)
        c.circle(cx, cy + 0.8, 2.6, fill=rgba((255, 214, 120)) if hover else rgba((60, 60, 70)))
    elif kind == "close":
        c.line([(cx - 4.5, cy - 4.5), (cx + 4.5, cy + 4.5)], fill=ink, width=1.8)
        c.line([(cx - 4.5, cy + 4.5), (cx + 4.5, cy - 4.5)], fill=ink, width=1.8)
    elif kind == "friend":
        c.circle(cx - 2.5, cy - 2.5, 2.8, fill=ink)
        c.rect(cx - 7, cy + 1, cx + 2, cy + 6, fill=ink, radius=2.5)
        c.line([(cx + 5, cy - 3.5), (cx + 5, cy + 2.5)], fill=ink, width=1.4)
        c.line([(cx + 2, cy - 0.5), (cx + 8, cy - 0.5)], fill=ink, width=1.4)
    elif kind == "mic":
        c.rect(cx - 2.5, cy - 6, cx + 2.5, cy + 2, fill=ink, radius=2.5)
        c.arc(cx - 5, cy - 4, cx + 5, cy + 4, 0, 180, fill=ink, width=1.2)
        c.line([(cx, cy + 4), (cx, cy + 6.5)], fill=ink, width=1.2)
    elif kind == "speaker":
        c.polygon([(cx - 6, cy - 2), (cx - 3, cy - 2), (cx + 1, cy - 6), (cx + 1, cy + 6), (cx - 3, cy + 2),
                   (cx - 6, cy + 2)], fill=ink)
        c.arc(cx - 2, cy - 4, cx + 6, cy + 4, -60, 60, fill=ink, width=1.2)
    return c.result()


def draw_stamp(caption):
    """A red multiplier stamp, slightly turned, on a transparent ground."""
    c = Canvas(90, 60)
    ink = rgba((206, 28, 36))
    c.rect(6, 7, 84, 53, fill=rgba((255, 244, 236)), outline=ink, width=3.5, radius=8)
    c.rect(11, 12, 79, 48, outline=ink, width=1.4, radius=5)
    c.text(45, 30, caption, c.fit_size(caption, 58, 28), ink, stroke=1.1, stroke_fill=ink)
    return c.result().rotate(8, resample=3)


def draw_chat_icon(w, h):
    c = Canvas(w, h)
    k = w / 25.0
    c.rect(1 * k, 1 * k, w - 1 * k, h - 5 * k, fill=rgba((255, 246, 214)), outline=rgba((150, 100, 40)),
           width=1 * k, radius=5 * k)
    c.polygon([(6 * k, h - 6 * k), (11 * k, h - 6 * k), (5 * k, h - 1 * k)], fill=rgba((150, 100, 40)))
    for i in range(3):
        c.circle((7.5 + 5 * i) * k, (h - 5 * k) / 2 + 0.5 * k, 1.5 * k, fill=rgba((150, 100, 40)))
    return c.result()


def draw_down_strip(w, h):
    c = Canvas(w, h)
    c.rect(0.5, 0.5, w - 0.5, h - 0.5, fill=rgba((120, 74, 34)), radius=h * 0.4)
    c.polygon([(w / 2 - h * 0.45, h * 0.3), (w / 2 + h * 0.45, h * 0.3), (w / 2, h * 0.75)],
              fill=rgba((255, 230, 170)))
    return c.result()


def draw_bar(w, h, clear_left=0, shown_right=None):
    """The location bar; its first clear_left pixels stay clear: a full hand reaches there.
    The table writes the location text from the bar's left end, so the pin stands at the right
    end of what is seen of the bar (shown_right: where the information button begins over it)."""
    c = Canvas(w, h)
    x0 = clear_left
    c.rect(x0, 0, w, h, fill=rgba((70, 40, 20)), radius=h / 2)
    c.gradient(x0 + 1.5, 1.5, w - 1.5, h - 1.5, (150, 96, 50), (104, 62, 28), radius=h / 2 - 1.5)
    c.rect(x0 + 4, 3, w - 4, h * 0.45, fill=rgba(WHITE, 40), radius=h / 3)
    cx, cy = (w if shown_right is None else shown_right) - h * 0.55, h / 2
    c.circle(cx, cy - 3, 7, fill=rgba((236, 70, 60)))
    c.polygon([(cx - 6, cy - 1), (cx + 6, cy - 1), (cx, cy + 11)], fill=rgba((236, 70, 60)))
    c.circle(cx, cy - 3, 2.8, fill=rgba(WHITE))
    return c.result()


# ---------------------------------------------------------------------------
# Banners

def draw_scroll(w, h, open_frac, paper=(246, 232, 196), text=None):
    """A horizontal scroll opened to open_frac of its width, centred."""
    c = Canvas(w, h)
    half = 12 + (w / 2 - 14) * open_frac
    cx = w / 2
    x0, x1 = cx - half, cx + half
    c.rect(x0, 10, x1, h - 10, fill=rgba(darken(paper, 0.25)))
    c.rect(x0, 12, x1, h - 12, fill=rgba(paper))
    if open_frac > 0.3:
        c.rect(x0 + 6, 16, x1 - 6, h - 16, outline=rgba(darken(paper, 0.3)), width=1)
    for x in (x0, x1):
        c.rect(x - 6, 3, x + 6, h - 3, fill=rgba((120, 66, 30)), radius=5)
        c.rect(x - 3, 5, x - 1, h - 5, fill=rgba((170, 110, 60)))
        c.rect(x - 4, 0, x + 4, 4, fill=rgba(GOLD), radius=1.5)
        c.rect(x - 4, h - 4, x + 4, h, fill=rgba(GOLD), radius=1.5)
    if text:
        c.text(cx, h / 2, text, c.fit_size(text, 2 * half - 40, 34), rgba((160, 30, 30)))
    return c.result()


def draw_pigeon_banner(w, h, variant):
    c = Canvas(w, h)
    ribbon = (196, 40, 40) if variant == 0 else (214, 150, 30)
    c.polygon([(0, 18), (36, 14), (30, 38), (36, 62), (0, 58), (12, 38)], fill=rgba(darken(ribbon, 0.3)))
    c.polygon([(w, 18), (w - 36, 14), (w - 30, 38), (w - 36, 62), (w, 58), (w - 12, 38)],
              fill=rgba(darken(ribbon, 0.3)))
    c.rect(24, 8, w - 24, h - 8, fill=rgba(darken(ribbon, 0.35)), radius=10)
    c.gradient(26, 10, w - 26, h - 10, lighten(ribbon, 0.25), ribbon, radius=9)
    # the pigeon
    px, py = 62, h / 2
    c.ellipse(px - 16, py - 8, px + 12, py + 10, fill=rgba(WHITE))
    c.circle(px + 12, py - 6, 7, fill=rgba(WHITE))
    c.polygon([(px + 18, py - 7), (px + 25, py - 4), (px + 18, py - 2)], fill=rgba(GOLD))
    c.polygon([(px - 6, py - 2), (px + 6, py - 24 if variant else py - 18), (px + 8, py)], fill=rgba((230, 230, 240)))
    c.polygon([(px - 16, py), (px - 28, py - 8), (px - 26, py + 8)], fill=rgba((230, 230, 240)))
    c.circle(px + 14, py - 7, 1.4, fill=rgba(BLACK))
    c.text(w / 2 + 28, h / 2, "飞鸽传书", 30, rgba((255, 246, 220)), shadow=rgba(darken(ribbon, 0.6)))
    return c.result()


# ---------------------------------------------------------------------------
# Animations

def frames_heads(female):
    frames = []
    for f in range(2):
        c = Canvas(57, 73)
        c.rect(1, 1, 56, 72, fill=rgba((255, 214, 80)), radius=10)
        c.rect(3, 3, 54, 70, fill=rgba((214, 70, 130) if female else (196, 40, 40)), radius=9)
        draw_person(c, 28.5, 6, 0.75, SKINS[0], HAIRS[0 if not female else 1], (230, 170, 40), female,
                    mood="grin", hat="landlord", blink=(f == 1))
        if female:
            c.circle(40, 12, 4.5, fill=rgba((255, 120, 170)))
            c.circle(40, 12, 1.8, fill=rgba(GOLD))
        c.rect(6, 56, 51, 69, fill=rgba((255, 214, 80)), radius=4)
        c.text(28.5, 62.5, "地主", 10, rgba((150, 20, 20)))
        frames.append(c.result())
    return frames


def frames_clock():
    frames = []
    for f in range(8):
        c = Canvas(62, 58)
        cx, cy, r = 31, 30, 25
        c.circle(cx - 17, 8, 6, fill=rgba((214, 60, 50)))
        c.circle(cx + 17, 8, 6, fill=rgba((214, 60, 50)))
        c.circle(cx, cy, r + 2, fill=rgba((150, 36, 30)))
        c.circle(cx, cy, r, fill=rgba((236, 80, 64)))
        # a ring that fills one eighth a frame around the light dial
        for seg in range(8):
            start = -90 + seg * 45
            col = (255, 220, 90) if seg <= f else (250, 180, 160)
            c.pieslice(cx - r + 2, cy - r + 2, cx + r - 2, cy + r - 2, start + 2, start + 43,
                            fill=rgba(col))
        c.circle(cx, cy, r - 7, fill=rgba((255, 252, 240)))
        frames.append(c.result())
    return frames


def frames_face(female, pleased, n):
    frames = []
    for f in range(n):
        t = f / n
        c = Canvas(225, 225, ss=2)
        bounce = math.sin(2 * math.pi * t) * (7 if pleased else 3)
        if pleased:
            for k in range(6):
                a = 2 * math.pi * (k / 6 + t / 2)
                rr = 92 + 8 * math.sin(2 * math.pi * (t * 2 + k / 3))
                c.polygon(star_points(112 + rr * math.cos(a), 104 + rr * 0.9 * math.sin(a), 10, 4),
                          fill=rgba((255, 210, 60)))
        else:
            c.ellipse(52, 4, 124, 38, fill=rgba((130, 134, 150)))
            c.ellipse(96, 0, 176, 42, fill=rgba((120, 124, 140)))
            for k in range(4):
                y = 40 + ((t * 40 + k * 13) % 40)
                x = 76 + k * 24
                c.line([(x, y), (x - 4, y + 10)], fill=rgba((90, 140, 230)), width=3)
        top, scale = (16, 1.9) if pleased else (50, 1.7)
        draw_person(c, 112, top, scale, SKINS[0], HAIRS[1 if female else 2], (220, 60, 60) if pleased else
                    (80, 100, 150), female, mood="grin" if pleased else "upset",
                    blink=(pleased and f == n // 2), bounce=bounce)
        if not pleased:  # a tear running down
            ty = 96 + (t * 30) % 30 + bounce
            c.ellipse(93, ty, 100, ty + 11, fill=rgba((120, 180, 255)))
        frames.append(c.result())
    return frames


def frames_explosion(w, h, n, scale, smoke=True):
    """A blast that flares, then shrinks into puffs of smoke; every frame differs.

    Pixels under half opacity become transparent in the GIF, so the fading is
    done by shrinking shapes, not by lowering their alpha."""
    frames = []
    rnd = random.Random(840 + n)
    debris = [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.5, 1.0)) for _ in range(18)]
    for f in range(n):
        t = (f + 1) / n
        c = Canvas(w, h, ss=2)
        cx, cy = w / 2, h * 0.55
        grow = min(1.0, t * 2.2)
        fade = max(0.0, (t - 0.45) / 0.55)
        R = min(w, h) * 0.46 * scale
        if smoke and t > 0.3:
            for k in range(7):
                a = k * 2 * math.pi / 7 + t
                rr = R * (0.5 + 0.5 * t)
                sr = R * 0.28 * (0.6 + t) * (1 - 0.75 * fade)
                g = int(170 - 70 * fade)
                c.circle(cx + rr * 0.7 * math.cos(a), cy - R * 0.3 * t + rr * 0.55 * math.sin(a), sr,
                         fill=rgba((g, g, g + 6)))
        core = R * grow * (1 - 0.9 * fade)
        if core > 1:
            c.circle(cx, cy, core, fill=rgba((230, 70, 30)))
            c.circle(cx, cy, core * 0.72, fill=rgba((255, 150, 40)))
            c.circle(cx, cy, core * 0.42, fill=rgba((255, 236, 130)))
            c.polygon(star_points(cx, cy, core * 1.1, core * 0.5, n=9, rot=f * 13), fill=rgba((255, 200, 60)))
        for a, sp in debris:
            d = R * (0.3 + 1.1 * t * sp)
            x, y = cx + d * math.cos(a), cy + d * math.sin(a) + 60 * scale * t * t
            size = 3 * scale * (1 - 0.6 * fade)
            if 0 < x < w and 0 < y < h:
                c.rect(x - size, y - size, x + size, y + size, fill=rgba((80, 50, 30)))
        frames.append(c.result())
    return frames


def frames_rocket():
    w, h, n = 180, 413, 34
    frames = []
    rnd = random.Random(841)
    sparks = [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.6, 1.0),
               rnd.choice([(255, 80, 80), (255, 220, 80), (120, 200, 255), (160, 255, 140)])) for _ in range(26)]
    burst_at = 22
    for f in range(n):
        c = Canvas(w, h, ss=2)
        if f < burst_at:
            t = f / (burst_at - 1)
            ry = h - 60 - (h - 150) * t
            cx = w / 2
            for k in range(6):  # trail
                yy = ry + 50 + k * 18
                if yy < h:
                    c.circle(cx + math.sin(f + k) * 3, yy, 10 - k * 1.3, fill=rgba((255, 180 - k * 20, 60)))
            c.polygon([(cx - 9, ry + 44), (cx + 9, ry + 44), (cx + 4, ry + 60), (cx - 4, ry + 60)],
                      fill=rgba((255, 220, 90)))
            c.rect(cx - 11, ry, cx + 11, ry + 46, fill=rgba((214, 40, 40)), radius=4)
            c.polygon([(cx - 11, ry + 2), (cx + 11, ry + 2), (cx, ry - 22)], fill=rgba((240, 240, 245)))
            c.polygon([(cx - 11, ry + 30), (cx - 22, ry + 50), (cx - 11, ry + 46)], fill=rgba((60, 90, 190)))
            c.polygon([(cx + 11, ry + 30), (cx + 22, ry + 50), (cx + 11, ry + 46)], fill=rgba((60, 90, 190)))
            c.rect(cx - 11, ry + 14, cx + 11, ry + 20, fill=rgba(GOLD))
        else:
            t = (f - burst_at + 1) / (n - burst_at)
            cx, cy = w / 2, 110
            for a, sp, col in sparks:
                d = 82 * sp * min(1.0, t * 1.6)
                x, y = cx + d * math.cos(a), cy + d * math.sin(a) + 30 * t * t
                c.circle(x, y, 4.5 * (1.15 - t * 0.75), fill=rgba(col))
            c.circle(cx, cy, 16 * (1 - t), fill=rgba((255, 250, 220)))
        frames.append(c.result())
    return frames


def frames_lamp(w, h, ground, flat):
    """A warning lamp that flashes; its glow is drawn over the table colour."""
    frames = []
    for f in range(12):
        t = f / 12
        pulse = 0.5 + 0.5 * math.cos(2 * math.pi * t)
        c = Canvas(w, h)
        s = min(w, h) / 67.0
        cx, cy = w / 2, h * 0.6
        glow_r = min(w, h) * 0.5 - 1
        if flat:  # 16-bit colour: two flat rings, no soft blends
            c.circle(cx, cy - 4 * s, glow_r, fill=rgba(mix(ground, (255, 120, 60), 0.15 + 0.3 * pulse)))
        else:
            for k in range(5):
                rr = glow_r * (1 - k * 0.14)
                c.circle(cx, cy - 4 * s, rr, fill=rgba(mix(ground, (255, 160, 80), (0.1 + 0.09 * k) * (0.3 + pulse))))
        ray = (255, 236, 110)
        for k in range(7):  # rays flash out from the dome
            a = math.radians(180 + 30 * k)
            r0, r1 = 20 * s, (22 + 8 * pulse) * s
            c.line([(cx + r0 * math.cos(a), cy - 4 * s + r0 * math.sin(a)),
                    (cx + r1 * math.cos(a), cy - 4 * s + r1 * math.sin(a))], fill=rgba(ray), width=2.2 * s)
        dome = mix((150, 20, 20), (255, 70, 50), pulse)
        c.pieslice(cx - 14 * s, cy - 22 * s, cx + 14 * s, cy + 6 * s, 180, 360, fill=rgba(dome))
        c.rect(cx - 14 * s, cy - 8.5 * s, cx + 14 * s, cy + 8 * s, fill=rgba(dome))
        c.rect(cx - 9 * s, cy - 17 * s, cx - 5 * s, cy + 4 * s, fill=rgba(lighten(dome, 0.6)), radius=2 * s)
        c.rect(cx - 19 * s, cy + 7 * s, cx + 19 * s, cy + 16 * s, fill=rgba((70, 72, 84)), radius=3 * s)
        c.rect(cx - 17 * s, cy + 8.5 * s, cx + 17 * s, cy + 10.5 * s, fill=rgba((120, 124, 140)))
        frames.append(c.result())
    return frames


def frames_soft_bomb():
    return frames_explosion(100, 100, 7, 1.0, smoke=False)


def frames_scroll():
    return [draw_scroll(300, 75, f / 14) for f in range(15)]


# ---------------------------------------------------------------------------
# Window pictures

def panel(w, h, title=None, fill=(250, 240, 214), frame=WOOD, title_h=None, lines=(), text_col=(80, 40, 20),
          close_box=False):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba(darken(frame, 0.4)))
    c.gradient(1, 1, w - 1, h - 1, lighten(frame, 0.2), darken(frame, 0.1), steps=4)
    inset = 6 if min(w, h) > 60 else 3
    th = title_h if title_h is not None else (24 if title else 0)
    c.rect(inset, inset + th, w - inset, h - inset, fill=rgba(darken(frame, 0.5)))
    c.rect(inset + 1, inset + th + 1, w - inset - 1, h - inset - 1, fill=rgba(fill))
    if title:
        c.text(w / 2, inset + th / 2, title, c.fit_size(title, w - 60, max(9, th - 8)), rgba((255, 240, 200)),
               shadow=rgba(darken(frame, 0.6)))
    y = inset + th + 22
    for ln in lines:
        size = c.fit_size(ln, w - 2 * inset - 24, 16)
        c.text(w / 2, y, ln, size, rgba(text_col))
        y += size + 10
    if close_box:
        c.rect(w - 18, 1, w - 2, 17, fill=rgba((200, 60, 50)), radius=3)
        c.line([(w - 14, 5), (w - 6, 13)], fill=rgba(WHITE), width=1.6)
        c.line([(w - 14, 13), (w - 6, 5)], fill=rgba(WHITE), width=1.6)
    return c


# The boards' name and total labels are light yellow drawn straight on the picture: it must be
# dark enough under them to read (4.5:1 at least).
BOARD_FILL = (52, 30, 16)
BOARD_FRAME = (96, 58, 30)


def board_panel(w, h, title, close):
    """A result board, dark under its labels, with a close mark where its close button lies
    (close: left, top, width, height in pixels; the part outside the picture is not drawn)."""
    c = panel(w, h, title, fill=BOARD_FILL, frame=BOARD_FRAME)
    x0, y0, bw, bh = close
    x1, y1 = min(x0 + bw, w), min(y0 + bh, h)
    c.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill=rgba((196, 52, 40)), radius=3)
    c.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, outline=rgba((255, 226, 200)), width=1, radius=3)
    cx, cy, r = (x0 + x1) / 2, (y0 + y1) / 2, min(x1 - x0, y1 - y0) / 2 - 4
    c.line([(cx - r, cy - r), (cx + r, cy + r)], fill=rgba(WHITE), width=2)
    c.line([(cx - r, cy + r), (cx + r, cy - r)], fill=rgba(WHITE), width=2)
    return c.result()


def table_background(w, h, felt, flat):
    k = w / 1024.0
    c = Canvas(w, h, ss=1)
    c.rect(0, 0, w, h, fill=rgba(darken(felt, 0.25)))
    if flat:
        c.ellipse(40 * k, 60 * k, w - 40 * k, 660 * k, fill=rgba(felt))
    else:
        steps = 6
        for i in range(steps):
            t = i / (steps - 1)
            c.ellipse((20 + 60 * t) * k, (30 + 50 * t) * k, w - (20 + 60 * t) * k, (690 - 40 * t) * k,
                      fill=rgba(mix(darken(felt, 0.18), lighten(felt, 0.08), t)))
    c.ellipse(70 * k, 78 * k, w - 70 * k, 646 * k, outline=rgba(mix(felt, GOLD, 0.45)), width=max(1, 2 * k))
    # the wooden panel at the bottom that carries the buttons and the chat
    py = 648 * k
    if flat:
        c.rect(0, py, w, h, fill=rgba(WOOD))
    else:
        for i in range(8):
            c.rect(0, py + (h - py) * i / 8, w, py + (h - py) * (i + 1) / 8,
                   fill=rgba(mix(lighten(WOOD, 0.08), darken(WOOD, 0.18), i / 7)))
    c.rect(0, py, w, py + 3 * k, fill=rgba(darken(WOOD, 0.45)))
    return c.result()


def skin_picture():
    c = Canvas(46, 220)
    c.rect(0, 0, 46, 220, fill=rgba((40, 44, 60)))
    c.gradient(0, 0, 46, 20, (86, 100, 140), (48, 56, 84), steps=5)
    c.rect(0, 19, 46, 20, fill=rgba((24, 26, 36)))
    c.rect(1, 20, 7, 212, fill=rgba((60, 66, 90)))
    c.rect(39, 20, 45, 212, fill=rgba((60, 66, 90)))
    c.rect(1, 212, 45, 219, fill=rgba((60, 66, 90)))
    c.rect(0, 0, 46, 220, outline=rgba((20, 20, 28)), width=1)
    return c.result()


def title_button(kind, state):
    c = Canvas(16, 16)
    base = (200, 64, 56) if kind == "close" else (80, 96, 140)
    if state == "hover":
        base = lighten(base, 0.3)
    elif state == "pressed":
        base = darken(base, 0.3)
    c.rect(0, 0, 16, 16, fill=rgba(darken(base, 0.4)), radius=3)
    c.rect(1, 1, 15, 15, fill=rgba(base), radius=2.5)
    o = 0.6 if state == "pressed" else 0
    if kind == "close":
        c.line([(5 + o, 5 + o), (11 + o, 11 + o)], fill=rgba(WHITE), width=1.6)
        c.line([(5 + o, 11 + o), (11 + o, 5 + o)], fill=rgba(WHITE), width=1.6)
    else:
        c.rect(4.5 + o, 10 + o, 11.5 + o, 11.8 + o, fill=rgba(WHITE))
    return c.result()


def speak_box(w, h, tail):
    """A bubble window picture: transparent around the bubble, tail 'lower-left' or 'upper-left'."""
    c = Canvas(w, h)
    fill, edge = (255, 252, 230), (190, 140, 50)
    if tail == "lower-left":
        body = (2, 2, w - 2, h - 20)
        tail_pts = [(18, h - 24), (44, h - 24), (8, h - 2)]
    else:
        body = (2, 20, w - 2, h - 2)
        tail_pts = [(18, 24), (44, 24), (8, 2)]
    c.rect(*body, fill=rgba(edge), radius=16)
    c.polygon(tail_pts, fill=rgba(edge))
    c.rect(body[0] + 2, body[1] + 2, body[2] - 2, body[3] - 2, fill=rgba(fill), radius=14)
    shrink = [(tail_pts[0][0] + 3, tail_pts[0][1] + (-2 if tail == "lower-left" else 2)),
              (tail_pts[1][0] - 3, tail_pts[1][1] + (-2 if tail == "lower-left" else 2)),
              (tail_pts[2][0] + 3, tail_pts[2][1] + (-4 if tail == "lower-left" else 4))]
    c.polygon(shrink, fill=rgba(fill))
    return c.result()


def video_skin(w, h):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba(darken(WOOD, 0.45)), radius=6)
    c.gradient(1, 1, w - 1, h - 1, lighten(WOOD, 0.25), darken(WOOD, 0.1), radius=5, steps=4)
    c.rect(6, 20, w - 6, h - 6, fill=rgba((20, 22, 28)))
    c.text(12, 10, "视频", 11, rgba((255, 240, 210)), anchor="lm")
    return c.result()


def video_frame(w, h):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba(darken(WOOD, 0.4)), radius=6)
    c.gradient(1, 1, w - 1, h - 1, lighten(WOOD, 0.25), WOOD, radius=5, steps=4)
    c.clear(5, 5, w - 5, h - 5, radius=2)
    return c.result()


def small_wood_button(kind):
    c = Canvas(17, 16)
    c.rect(0, 0, 17, 16, fill=rgba(darken(WOOD, 0.4)), radius=3)
    c.rect(1, 1, 16, 15, fill=rgba(lighten(WOOD, 0.2)), radius=2.5)
    ink = rgba((255, 240, 210))
    if kind == "close":
        c.line([(5, 4.5), (12, 11.5)], fill=ink, width=1.6)
        c.line([(5, 11.5), (12, 4.5)], fill=ink, width=1.6)
    elif kind == "bigger":
        c.rect(3.5, 3.5, 10, 9, outline=ink, width=1.2)
        c.rect(7, 7, 13.5, 12.5, outline=ink, width=1.2)
    else:
        c.rect(4, 7, 13, 9, fill=ink)
    return c.result()


def wild_frame(w, h):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, outline=rgba((255, 196, 30)), width=3, radius=6)
    c.rect(w - 26, 3, w - 3, 21, fill=rgba((214, 40, 40)), radius=4)
    c.text(w - 14.5, 12, "癞", 12, rgba(WHITE))
    return c.result()


def wild_rank_panel(w, h):
    c = panel(w, h, None, fill=(40, 60, 50), frame=(170, 120, 50))
    c.rect(8, 8, w - 8, 58, fill=rgba((150, 30, 30)), radius=4)
    c.text(w / 2, 24, "癞子", 18, rgba((255, 230, 140)))
    c.text(w / 2, 46, "Quenby", 12, rgba((255, 236, 200)))
    return c.result()


def corner_box(w, h, caption, colour):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba(darken(colour, 0.45)), radius=8)
    c.gradient(1.5, 1.5, w - 1.5, h - 1.5, lighten(colour, 0.3), colour, radius=7)
    c.rect(w * 0.48, 5, w - 5, h - 5, fill=rgba((255, 250, 235)), radius=4)
    c.text(w * 0.25, h / 2, caption, c.fit_size(caption, w * 0.42, h * 0.5), rgba(WHITE),
           shadow=rgba(darken(colour, 0.6)))
    return c.result()


def placeholder(w, h, caption, colour):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba(darken(colour, 0.4)), radius=6)
    c.gradient(1, 1, w - 1, h - 1, lighten(colour, 0.35), colour, radius=5)
    c.text(w / 2, h / 2, caption, c.fit_size(caption, w - 16, h * 0.45), rgba(WHITE),
           shadow=rgba(darken(colour, 0.6)))
    return c.result()


def bird_panel(w, h):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba((40, 80, 120)), radius=8)
    c.gradient(1, 1, w - 1, h - 1, (150, 200, 240), (70, 130, 190), radius=7)
    px, py = w / 2, h / 2
    c.ellipse(px - 18, py - 8, px + 12, py + 12, fill=rgba(WHITE))
    c.circle(px + 12, py - 6, 8, fill=rgba(WHITE))
    c.polygon([(px + 19, py - 8), (px + 27, py - 5), (px + 19, py - 2)], fill=rgba(GOLD))
    c.polygon([(px - 8, py - 2), (px + 4, py - 26), (px + 8, py)], fill=rgba((226, 232, 245)))
    c.circle(px + 14, py - 8, 1.5, fill=rgba(BLACK))
    c.text(w / 2, h - 11, "信息", 11, rgba(WHITE))
    return c.result()


def empty_avatar():
    """The avatar place before a player's own picture arrives: a grey silhouette."""
    c = Canvas(85, 90)
    c.rect(0, 0, 85, 90, fill=rgba((120, 126, 140)), radius=8)
    c.gradient(1.5, 1.5, 83.5, 88.5, (214, 218, 226), (176, 182, 194), radius=7)
    c.circle(42.5, 34, 17, fill=rgba((140, 146, 160)))
    c.rect(12, 56, 73, 100, fill=rgba((140, 146, 160)), radius=24)
    c.clear(0, 88.5, 85, 90)
    return c.result()


def open_video_icon(w, h):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba((40, 40, 50)), radius=3)
    c.rect(2, 4, 10, 11, fill=rgba((120, 220, 140)), radius=1.5)
    c.polygon([(10, 7.5), (14, 4.5), (14, 10.5)], fill=rgba((120, 220, 140)))
    return c.result()


def dialect_panel(w, h):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba(darken(WOOD, 0.4)), radius=6)
    c.gradient(1, 1, w - 1, h - 1, lighten(WOOD, 0.3), WOOD, radius=5, steps=4)
    c.rect(8, 8, w - 8, h - 8, fill=rgba((34, 30, 28)), radius=4)
    c.polygon([(w - 22, 24), (w - 10, 24), (w - 16, 14)], fill=rgba(GOLD))
    c.polygon([(w - 22, h - 24), (w - 10, h - 24), (w - 16, h - 14)], fill=rgba(GOLD))
    return c.result()


def dialect_hint(w, h):
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba((200, 160, 50)), radius=4)
    c.rect(2, 2, w - 2, h - 2, fill=rgba((96, 98, 104)), radius=3)
    c.text(w / 2, h / 2, "双击选择方言", c.fit_size("双击选择方言", w - 12, h - 10), rgba((240, 240, 230)))
    return c.result()


def settings_panel(w, h):
    c = panel(w, h, "游戏设置", fill=(224, 238, 236), frame=(40, 130, 140), title_h=30)
    for i, label in enumerate(["特色方言", "背景音乐", "系统声音", "牌桌颜色", "视频功能"]):
        top = 56 + 48 * i - (3 if i else 0)
        c.text(72, top + 15, label, 15, rgba((30, 70, 80)))
    return c.result()


def select_panel(w, h):
    k = w / 277.0
    c = Canvas(w, h)
    c.rect(0, 0, w, h, fill=rgba((30, 30, 40)))
    c.rect(3 * k, 3 * k, w - 3 * k, h - 3 * k, fill=rgba((200, 160, 60)))
    c.rect(5 * k, 5 * k, w - 5 * k, h - 5 * k, fill=rgba((36, 40, 52)))
    msg = "请按癞子替换后的牌型选择出牌"
    c.text(w / 2, 18 * k, msg, c.fit_size(msg, w - 20 * k, 15 * k), rgba((255, 226, 140)))
    c.rect(5 * k, 146 * k, w - 5 * k, h - 5 * k, fill=rgba((150, 152, 160)))
    return c.result()




# ---------------------------------------------------------------------------
# The tables

TOOL_CAPTIONS = ["发送", "聊天", "开始", "继续", "方言", "隐藏", "战绩", "历史", "规则", "退出"]
WORD_CAPTIONS = ["发送", "聊天", "继续", "方言", "隐藏", "战绩", "历史", "规则", "退出", "开始"]


def draw_chest(w, h):
    """A closed wooden treasure chest with gold bands and a lock, on a transparent ground."""
    c = Canvas(w, h)
    k = w / 64.0
    wood, band = (150, 84, 36), GOLD
    lid_bottom = h * 0.42
    # The shadow on the felt, the box, then the rounded lid over it.
    c.ellipse(4 * k, h - 7 * k, w - 4 * k, h - 1, fill=rgba((0, 0, 0), 90))
    c.rect(4 * k, lid_bottom, w - 4 * k, h - 4 * k, fill=rgba(darken(wood, 0.45)), radius=3 * k)
    c.gradient(5.5 * k, lid_bottom + 1, w - 5.5 * k, h - 5.5 * k, lighten(wood, 0.15), darken(wood, 0.2),
               radius=2 * k)
    c.rect(3 * k, 6 * k, w - 3 * k, lid_bottom + 2 * k, fill=rgba(darken(wood, 0.45)), radius=10 * k)
    c.gradient(4.5 * k, 7.5 * k, w - 4.5 * k, lid_bottom + 0.5 * k, lighten(wood, 0.35), wood, radius=9 * k)
    # Planks on the box.
    for y in (lid_bottom + (h - 4 * k - lid_bottom) * 0.5,):
        c.line([(6 * k, y), (w - 6 * k, y)], fill=rgba(darken(wood, 0.35)), width=1 * k)
    # Gold bands down the lid and the box, and the rim between them.
    for x in (12 * k, w - 12 * k):
        c.rect(x - 3 * k, 7 * k, x + 3 * k, h - 5 * k, fill=rgba(band), outline=rgba(darken(band, 0.4)),
               width=0.8 * k)
    c.rect(3 * k, lid_bottom - 1.5 * k, w - 3 * k, lid_bottom + 2.5 * k, fill=rgba(band),
           outline=rgba(darken(band, 0.4)), width=0.8 * k)
    # The lock plate and its keyhole.
    cx = w / 2
    c.rect(cx - 6 * k, lid_bottom - 5 * k, cx + 6 * k, lid_bottom + 9 * k, fill=rgba(lighten(band, 0.2)),
           outline=rgba(darken(band, 0.45)), width=1 * k, radius=2 * k)
    c.circle(cx, lid_bottom + 1.5 * k, 1.8 * k, fill=rgba(BLACK))
    c.polygon([(cx - 1 * k, lid_bottom + 2 * k), (cx + 1 * k, lid_bottom + 2 * k), (cx, lid_bottom + 6 * k)],
              fill=rgba(BLACK))
    # A glint on the lid.
    c.line([(10 * k, 11 * k), (22 * k, 9 * k)], fill=rgba(WHITE, 150), width=1.2 * k)
    return c.result()


def draw_award(w, h):
    """The chest's award: a pile of gold coins under a star, on a transparent ground."""
    c = Canvas(w, h)
    k = w / 40.0
    coin = GOLD
    for cx, cy in ((13 * k, 29 * k), (27 * k, 29 * k), (20 * k, 24 * k)):
        for step in range(3):
            y = cy - step * 3 * k
            c.ellipse(cx - 8 * k, y - 4 * k, cx + 8 * k, y + 4 * k, fill=rgba(darken(coin, 0.35)))
            c.ellipse(cx - 8 * k, y - 5 * k, cx + 8 * k, y + 3 * k, fill=rgba(lighten(coin, 0.15)),
                      outline=rgba(darken(coin, 0.4)), width=0.7 * k)
        top = cy - 2 * 3 * k
        c.ellipse(cx - 4.5 * k, top - 3.2 * k, cx + 4.5 * k, top + 1.2 * k, outline=rgba(darken(coin, 0.25)),
                  width=0.7 * k)
    c.polygon(star_points(20 * k, 8 * k, 7.5 * k, 3.2 * k), fill=rgba((255, 236, 120)),
              outline=rgba(darken(coin, 0.45)))
    return c.result()


def props_pictures():
    """name -> (drawing call, transparent, colours): the stand-in props plug-in's own pictures,
    at the sizes its layout gives them on the full-size table."""
    return {
        "chest": (lambda: draw_chest(64, 56), True, 64),
        "award": (lambda: draw_award(40, 40), True, 64),
    }


def numbered():
    """Yields (number, kind, drawer args...) for every numbered picture."""
    pics = {}

    def still(n, fn, *a, transparent=True, colors=64):
        if n in pics:
            raise RuntimeError(f"picture {n} defined twice")
        pics[n] = ("still", fn, a, transparent, colors)

    def anim(n, fn, a, delays, loop, colors=128):
        if n in pics:
            raise RuntimeError(f"picture {n} defined twice")
        pics[n] = ("anim", fn, a, delays, loop, colors)

    # cards: full scale number = 16 x suit + rank; reduced 300 + 13 x suit + face value
    for s in range(4):
        for r in range(3, 16):
            still(16 * s + r, draw_face, 92, 122, s, r)
            face = r if r <= 13 else r - 13
            still(300 + 13 * s + face, draw_face, 72, 95, s, r)
    still(16, draw_joker, 92, 122, False)
    still(17, draw_joker, 92, 122, True)
    still(353, draw_joker, 72, 95, False)
    still(354, draw_joker, 72, 95, True)
    still(18, draw_back, 78, 103)

    # table tool buttons, normal then hover, and their pressed pictures
    for i in range(20):
        cap = TOOL_CAPTIONS[i // 2]
        state = "hover" if i % 2 else "normal"
        full = (50, 30) if i < 2 else (60, 30)
        small = (39, 23) if i < 2 else (47, 23)
        still(150 + i, draw_button, *full, cap, "wood", state)
        still(524 + i if i < 2 else 281 + i, draw_button, *small, cap, "wood", state)
    for i in range(10):
        full = (50, 30) if i == 0 else (60, 30)
        small = (39, 23) if i == 0 else (47, 23)
        still(400 + i, draw_button, *full, WORD_CAPTIONS[i], "wood", "pressed")
        still(420 + i, draw_button, *small, WORD_CAPTIONS[i], "wood", "pressed")

    # dialog buttons
    dialog = [("确定", "teal", "normal"), ("确定", "teal", "hover"), ("取消", "slate", "normal"),
              ("取消", "slate", "hover"), ("关闭", "red", "normal"), ("开启", "green", "normal"),
              ("蓝底", "blue", "normal"), ("绿底", "green", "normal")]
    for i, (cap, style, state) in enumerate(dialog):
        still(170 + i, draw_button, 65, 30, cap, style, state)

    # play-operation buttons; entries 2, 5 and 8 have no picture
    ops = {0: "出牌", 1: "出牌", 3: "提示", 4: "提示", 6: "过", 7: "过", 9: "排序", 10: "排序",
           11: "上一轮", 12: "上一轮", 13: "恢复", 14: "恢复"}
    for i, cap in ops.items():
        hover = i in (1, 4, 7, 10, 12, 14)
        big = i < 9
        style = "orange" if i < 3 else ("slate" if i < 9 else "teal")
        still(178 + i, draw_button, *((69, 29) if big else (53, 23)), cap, style, "hover" if hover else "normal")
        still(478 + i, draw_button, *((55, 24) if big else (43, 19)), cap, style, "hover" if hover else "normal")

    # bid buttons and doubling buttons
    for i in range(6):
        still(212 + i, draw_button, 60, 40, f"{i // 2 + 1}分", "red", "hover" if i % 2 else "normal")
    for i in range(1, 7):
        cap = ["铲", "反铲", "放弃"][(i - 1) // 2]
        style = "gold" if i < 5 else "grey"
        state = "normal" if i % 2 else "hover"
        still(710 + i, draw_button, 60, 40, cap, style, state)
        still(720 + i, draw_button, 47, 31, cap, style, state)

    # bubbles: (number, caption, colour, tail)
    LL, LR = (151, 112, "left"), (153, 110, "right")
    bubbles = []
    for base, colour in ((860, "green"), (868, "blue")):
        for j, cap in enumerate(["轰炸", "炸", "火箭", "过"]):
            bubbles.append((base + j, cap, colour, LL))
            bubbles.append((base + 4 + j, cap, colour, LR))
    for nums, colour, caps in (((225, 233, 234, 842), "green", ("我当地主", "1分", "2分", "过")),
                               ((229, 236, 237, 843), "green", ("我当地主", "1分", "2分", "过")),
                               ((844, 845, 846, 847), "blue", ("我当地主", "10分", "20分", "过")),
                               ((848, 849, 850, 851), "blue", ("我当地主", "10分", "20分", "过"))):
        shape = LL if nums[0] in (225, 844) else LR
        for n, cap in zip(nums, caps):
            bubbles.append((n, cap, colour, shape))
    for n, colour, shape in ((701, "green", LL), (703, "green", LR), (705, "blue", LL), (707, "blue", LR)):
        bubbles.append((n, "铲", colour, shape))
        bubbles.append((n + 1, "反铲", colour, shape))
    for n, cap, colour, (w, h, tail) in bubbles:
        still(n, draw_bubble, w, h, cap, colour, tail, cap in ("轰炸", "炸", "火箭"))

    for i in range(20):
        still(240 + i, draw_avatar, i, colors=96)
    for i, colour in enumerate([(60, 170, 80), (50, 120, 210), (226, 168, 30)]):
        still(280 + i, draw_ok_mark, colour)

    # video tool-bar icons 550..562 and the three window skins at two scales
    icons = [("block", False), ("zoom", False), ("photo", False), ("close", False),
             ("block", True), ("zoom", True), ("photo", True), ("close", True),
             ("friend", False), ("friend", True), ("mic", False), ("mic", True), ("speaker", False)]
    for i, (kind, hover) in enumerate(icons):
        still(550 + i, draw_video_icon, kind, hover)
    for i, (w, h) in enumerate([(175, 138), (276, 215), (434, 341), (137, 108), (216, 168), (339, 266)]):
        still(570 + i, video_skin, w, h, transparent=False)

    # card-back stacks: full card 78 x 104, reduced 61 x 81
    F, R = (78, 104, 2, 6), (61, 81, 2, 5)

    def stacks(base, geo, counts):
        w, h, dx, dy = geo
        for n, count, side in counts:
            still(base + n, draw_stack, count, w, h, dx if side == "L" else -dx, dy)

    # number offset, cards drawn, seat (L left seat, R right seat)
    stacks(0, F, [(359, 17, "R"), (360, 17, "L"), (362, 10, "R"), (363, 10, "L"), (365, 7, "R"),
                  (366, 7, "L"), (368, 2, "R"), (369, 2, "L"), (373, 20, "L"), (374, 20, "R")])
    stacks(0, R, [(379, 17, "R"), (380, 17, "L"), (382, 10, "R"), (383, 10, "L"), (385, 7, "R"),
                  (386, 7, "L"), (388, 2, "R"), (389, 2, "L"), (393, 20, "L"), (394, 20, "R")])
    for c in range(3, 7):
        still(441 + c - 3, draw_stack, c, 78, 104, 2, 6)
        still(445 + c - 3, draw_stack, c, 78, 104, -2, 6)
        still(433 + c - 3, draw_stack, c, 61, 81, 2, 5)
        still(437 + c - 3, draw_stack, c, 61, 81, -2, 5)
    still(356, draw_flat_card, 78, 51)
    still(357, draw_flat_card, 78, 51)
    still(376, draw_flat_card, 61, 39)
    still(377, draw_flat_card, 61, 39)
    for n, count in ((358, 17), (361, 10), (364, 7), (367, 2), (370, 1)):
        still(n, draw_row, count, 78, 104, 8)
    for n, count in ((378, 17), (381, 10), (384, 7), (387, 2)):
        still(n, draw_row, count, 61, 81, 6)
    still(355, draw_shoe, 100, 140)
    still(375, draw_shoe, 78, 109)
    still(371, draw_back, 78, 104)
    still(372, draw_rotated_back, 104, 78)
    still(391, draw_back, 61, 81)
    still(392, draw_rotated_back, 81, 61)

    # hole-card task stamps
    for i, cap in enumerate(["2倍", "4倍", "4倍", "8倍", "8倍"]):
        still(810 + i, draw_stamp, cap)
    for i, cap in enumerate(["4倍", "4倍", "6倍", "8倍", "2倍"]):
        still(815 + i, draw_stamp, cap)

    # quick-phrase buttons at two scales, in the states their buttons load them: the table
    # starts them with 516/517, hovers with 518/519 and presses with 410/411
    for base_full, base_small, state in ((516, 520, "normal"), (518, 522, "hover"), (410, 412, "pressed")):
        still(base_full, draw_button, 52, 21, "短语1", "purple", state)
        still(base_full + 1, draw_button, 52, 21, "短语2", "purple", state)
        still(base_small, draw_button, 44, 17, "短语1", "purple", state)
        still(base_small + 1, draw_button, 43, 18, "短语2", "purple", state)

    still(201, draw_chat_icon, 25, 22)
    still(202, draw_down_strip, 25, 11)
    still(203, draw_chat_icon, 19, 17)
    still(204, draw_down_strip, 19, 9)
    still(600, draw_button, 60, 29, "仓库", "gold", "normal")
    still(601, draw_button, 60, 29, "仓库", "gold", "hover")
    still(876, draw_bar, 312, 40, 110, 240)  # at 488, 511 on the reduced table; a full hand ends at 596
    still(877, draw_button, 65, 30, "选择", "teal", "normal")
    for i, cap in enumerate(["下一页", "取消", "上一页"]):
        still(890 + 2 * i, draw_button, 73, 27, cap, "slate", "normal")
        still(891 + 2 * i, draw_button, 73, 27, cap, "slate", "hover")

    still(801, draw_scroll, 300, 75, 1.0, (196, 196, 200))
    still(802, draw_pigeon_banner, 300, 75, 0)
    still(803, draw_pigeon_banner, 300, 75, 1)

    # animations: frames, delays in ms, loop (0 endless, None once)
    anim(196, frames_heads, (False,), [400, 400], 0)
    anim(197, frames_heads, (True,), [400, 400], 0)
    anim(198, frames_clock, (), [500] * 8, 0, colors=32)
    for n, female, pleased, count in ((527, True, True, 18), (528, False, True, 20),
                                      (529, True, False, 24), (530, False, False, 28)):
        anim(n, frames_face, (female, pleased, count), [100] * count, 0)
    anim(800, frames_scroll, (), [150] * 15, 0, colors=48)
    anim(840, frames_explosion, (500, 461, 24, 1.0), [60] * 24, None)
    anim(841, frames_rocket, (), [50] * 34, None)
    anim(896, frames_soft_bomb, (), [80] * 7, None)
    for n, (w, h), ground, flat in ((852, (66, 67), GREEN_FELT, False), (853, (78, 67), GREEN_FELT, False),
                                    (854, (66, 67), BLUE_FELT, False), (855, (78, 67), BLUE_FELT, False),
                                    (856, (62, 53), GREEN_FELT, False), (857, (62, 53), GREEN_FELT, False),
                                    (858, (62, 53), BLUE_FELT, False), (859, (62, 53), BLUE_FELT, False),
                                    (880, (62, 53), GREEN_FELT, True), (881, (78, 67), GREEN_FELT, True)):
        anim(n, frames_lamp, (w, h, ground, flat), [100] * 12, 0, colors=64)
    return pics


def layouts():
    """name -> (drawing call, transparent, colours). Names are the ones the program asks for."""
    L = {}

    def add(name, fn, *a, transparent=False, colors=64, **kw):
        L[name] = (lambda: fn(*a, **kw), transparent, colors)

    def panel_img(w, h, *a, **kw):
        return panel(w, h, *a, **kw).result()

    for name, (w, h), felt, flat in (("table_green", (1024, 768), GREEN_FELT, False),
                                     ("table_blue", (1024, 768), BLUE_FELT, False),
                                     ("table_green_small", (800, 600), GREEN_FELT, False),
                                     ("table_blue_small", (800, 600), BLUE_FELT, False),
                                     ("table_16bit", (1024, 768), GREEN_FELT, True),
                                     ("table_16bit_small", (800, 600), GREEN_FELT, True)):
        add(name, table_background, w, h, felt, flat, colors=32)
    add("skin", skin_picture)
    for kind in ("min", "close"):
        for state in ("normal", "hover", "pressed"):
            add(f"title_{kind}_{state}", title_button, kind, state, transparent=True)
    add("illegal_play", panel_img, 178, 63, None, lines=["出牌不符合规则！"], close_box=True,
        fill=(255, 236, 220))
    add("select", select_panel, 277, 199)
    add("select_small", select_panel, 216, 155)
    add("reconnect", panel_img, 278, 200, "断线重连", fill=(236, 242, 250), frame=(60, 90, 150))
    # The close buttons Image1(0) of the boards: 6360, 0, 735 x 255 and 7320, 0, 615 x 255 twips.
    add("score_board", board_panel, 464, 430, "战绩板", (424, 0, 49, 17))
    add("hero_board", board_panel, 527, 384, "英雄榜", (488, 0, 41, 17))
    # The exit dialog shows its picture as the window's background: the window's own size.
    add("exit_idle", panel_img, 292, 162, "退出", lines=["您确定要退出游戏吗？"])
    add("exit_in_hand", panel_img, 292, 162, "退出",
        lines=["游戏正在进行中，", "逃跑将由系统托管，", "您真的要退出吗？"])
    add("exit_shuffle", panel_img, 292, 162, "退出",
        lines=["游戏即将开始，", "退出可能由系统托管座位，", "您确定要退出吗？"])
    add("other_exit", panel_img, 295, 163, None, fill=(60, 70, 90), frame=(60, 90, 150))
    add("other_exit_ok", draw_button, 94, 28, "确定", "teal", "normal", transparent=True)
    add("other_exit_cancel", draw_button, 94, 28, "取消", "slate", "normal", transparent=True)
    add("information", panel_img, 220, 331, "玩家信息", fill=(40, 52, 70), frame=(60, 90, 150))
    add("dialect", dialect_panel, 156, 332)
    add("dialect_hint", dialect_hint, 115, 26)
    add("settings", settings_panel, 207, 314)
    add("chat_history", panel_img, 323, 172, "聊天记录", fill=(248, 248, 248), frame=(70, 100, 150),
        title_h=12, close_box=True)
    add("chat_history_small", panel_img, 251, 136, "聊天记录", fill=(248, 248, 248), frame=(70, 100, 150),
        title_h=10, close_box=True)
    add("phrases", panel_img, 323, 172, "快捷短语", fill=(255, 255, 192), frame=(126, 88, 176),
        title_h=12, close_box=True)
    add("phrases_small", panel_img, 249, 141, "快捷短语", fill=(255, 255, 192), frame=(126, 88, 176),
        title_h=10, close_box=True)
    add("speak_box_0", speak_box, 174, 92, "lower-left", transparent=True)
    add("speak_box_1", speak_box, 208, 104, "upper-left", transparent=True)
    add("speak_box_2", speak_box, 208, 104, "upper-left", transparent=True)
    add("video_frame", video_frame, 126, 105, transparent=True)
    add("video_cover", placeholder, 208, 85, "", (40, 60, 90))
    add("video_cover_small", placeholder, 163, 66, "", (40, 60, 90))
    add("video_bar_local", placeholder, 87, 17, "", (50, 50, 60))
    add("video_bar_remote", placeholder, 145, 17, "", (50, 50, 60))
    add("video_open", open_video_icon, 16, 14, transparent=True)
    for kind in ("close", "bigger", "smaller"):
        add(f"video_win_{kind}", small_wood_button, kind, transparent=True)
    add("deck", draw_shoe, 100, 140, transparent=True)
    add("card_move", draw_back, 80, 108, transparent=True)
    add("location_bar", draw_bar, 312, 40, 140, transparent=True)  # at 626, 653; a full hand ends at 763
    add("multiple", corner_box, 80, 40, "倍数", (200, 60, 50), transparent=True)
    add("base_score", corner_box, 80, 40, "底分", (44, 98, 196), transparent=True)
    add("wealth", corner_box, 80, 40, "财富", (210, 160, 40), transparent=True)
    add("wild_rank", wild_rank_panel, 97, 145)
    add("wild_frame", wild_frame, 80, 108, transparent=True)
    add("ad_panel", placeholder, 300, 75, "欢迎来到Pelmark", (150, 60, 40))
    add("bird", bird_panel, 75, 74)
    add("ready_mark", draw_ok_mark, (60, 170, 80), transparent=True)
    add("avatar_empty", empty_avatar)
    return L


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "resources"), help="the resources folder")
    ap.add_argument("--only", type=int, nargs="*", help="draw only these numbers")
    ap.add_argument("--props-out", default=os.path.join(ROOT, "tools", "props_plugin", "pictures"),
                    help="the stand-in props plug-in's picture folder")
    ap.add_argument("--props-only", action="store_true", help="draw only the props plug-in's pictures")
    args = ap.parse_args()
    ensure_dir(args.props_out)
    for name, (draw, transparent, colors) in sorted(props_pictures().items()):
        save_still(os.path.join(args.props_out, name + ".gif"), draw(), transparent, colors)
    if args.props_only:
        return
    pic_dir = os.path.join(args.out, "pictures")
    lay_dir = os.path.join(args.out, "layouts")
    ensure_dir(pic_dir)
    ensure_dir(lay_dir)

    pics = numbered()
    wanted = set(args.only) if args.only else None
    if wanted is None:  # a full run leaves no stale files behind
        for d in (pic_dir, lay_dir):
            for f in os.listdir(d):
                if f.endswith(".gif"):
                    os.remove(os.path.join(d, f))
    for n in sorted(pics):
        if wanted is not None and n not in wanted:
            continue
        entry = pics[n]
        path = os.path.join(pic_dir, f"{n:03d}.gif")
        if entry[0] == "still":
            _, fn, a, transparent, colors = entry
            save_still(path, fn(*a), transparent, colors)
        else:
            _, fn, a, delays, loop, colors = entry
            save_animation(path, fn(*a), delays, loop, True, colors)
    if wanted is None:
        for name, (draw, transparent, colors) in sorted(layouts().items()):
            save_still(os.path.join(lay_dir, name + ".gif"), draw(), transparent, colors)
    total = sum(os.path.getsize(os.path.join(d, f)) for d in (pic_dir, lay_dir) for f in os.listdir(d))
    print(f"{len(pics)} numbered pictures, {len(layouts())} window pictures, {total // 1024} KiB")


if __name__ == "__main__":
    main()
