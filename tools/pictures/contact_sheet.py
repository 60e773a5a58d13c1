#!/usr/bin/python3
"""Lays every picture out on one PNG with its number, for a look at the set at a glance.

Numbered pictures first (an animation shows its middle frame and its frame
count), then the window pictures by name. Writes docs/pictures.png unless
--out names another file.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from art import font  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CELL_W, CELL_H, LABEL_H = 124, 124, 16
COLUMNS = 16


def checker(w, h):
    img = Image.new("RGB", (w, h), (214, 214, 214))
    d = ImageDraw.Draw(img)
    for y in range(0, h, 8):
        for x in range(0, w, 8):
            if (x // 8 + y // 8) % 2:
                d.rectangle([x, y, x + 7, y + 7], fill=(240, 240, 240))
    return img


def thumbnail(path):
    """The picture (middle frame of an animation) fitted into a cell, and its caption data."""
    with Image.open(path) as im:
        frames = getattr(im, "n_frames", 1)
        im.seek(frames // 2)
        frame = im.convert("RGBA")
        size = im.size
    frame.thumbnail((CELL_W - 6, CELL_H - LABEL_H - 6), Image.LANCZOS)
    return frame, size, frames


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--resources", default=os.path.join(ROOT, "resources"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "pictures.png"))
    args = ap.parse_args()

    items = []
    pic_dir = os.path.join(args.resources, "pictures")
    for name in sorted(os.listdir(pic_dir), key=lambda n: int(n.split(".")[0])):
        if name.endswith(".gif"):
            items.append((str(int(name.split(".")[0])), os.path.join(pic_dir, name)))
    lay_dir = os.path.join(args.resources, "layouts")
    for name in sorted(os.listdir(lay_dir)):
        if name.endswith(".gif"):
            items.append((name[:-4], os.path.join(lay_dir, name)))

    rows = (len(items) + COLUMNS - 1) // COLUMNS
    sheet = Image.new("RGB", (COLUMNS * CELL_W, rows * CELL_H + 30), (250, 250, 250))
    d = ImageDraw.Draw(sheet)
    d.text((8, 6), f"pelmark pictures: {len(items)} (number or window picture name, size, frames)",
           font=font(16), fill=(20, 20, 20))
    back = checker(CELL_W - 6, CELL_H - LABEL_H - 6)
    small = font(10)
    for i, (label, path) in enumerate(items):
        x = (i % COLUMNS) * CELL_W
        y = 30 + (i // COLUMNS) * CELL_H
        thumb, (w, h), frames = thumbnail(path)
        cell = back.copy()
        cell.paste(thumb, ((cell.width - thumb.width) // 2, (cell.height - thumb.height) // 2), thumb)
        sheet.paste(cell, (x + 3, y + 3))
        d.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], outline=(180, 180, 180))
        caption = f"{label} {w}x{h}" + (f" x{frames}" if frames > 1 else "")
        d.text((x + 4, y + CELL_H - LABEL_H + 1), caption, font=small, fill=(20, 20, 20))
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    sheet.quantize(colors=256, method=Image.Quantize.MEDIANCUT).save(args.out, optimize=True)
    print(f"{args.out}: {len(items)} pictures")


if __name__ == "__main__":
    main()
