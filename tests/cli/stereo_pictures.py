"""Stereo files made by Pillow for the orvanel-cli tests, and Pillow's own decoding of them.

Usage: stereo_pictures.py FOLDER. Writes into FOLDER:
  pair.mpo          two pictures (left eye first), and mpo_left.tga, mpo_right.tga: the frames as
                    Pillow decodes them
  one.mpo           a file of one picture; empty.mpo an empty file; cut.mpo pair.mpo cut short
  both.jps          a side-by-side JPEG of (right | left), and jps_left.tga, jps_right.tga: its
                    halves as Pillow decodes them
  both.png          a picture of two views, and its halves as half_<layout>_left.tga / _right.tga
                    for sbsl, sbsr, abl, abr
"""
import os
import sys

from PIL import Image


def eye(width, height, seed):
    picture = Image.new("RGB", (width, height))
    picture.putdata([((x * 5 + seed) % 256, (y * 7 + seed * 3) % 256, (x * y + seed) % 256)
                     for y in range(height) for x in range(width)])
    return picture


def main(folder):
    left, right = eye(64, 48, 10), eye(64, 48, 90)
    path = os.path.join(folder, "pair.mpo")
    left.save(path, "MPO", save_all=True, append_images=[right], quality=95)
    with Image.open(path) as mpo:
        for frame, name in ((0, "mpo_left.tga"), (1, "mpo_right.tga")):
            mpo.seek(frame)
            mpo.convert("RGB").save(os.path.join(folder, name))
    left.save(os.path.join(folder, "one.mpo"), "MPO", save_all=True, quality=95)
    open(os.path.join(folder, "empty.mpo"), "wb").close()
    with open(os.path.join(folder, "pair.mpo"), "rb") as whole:
        data = whole.read()
    with open(os.path.join(folder, "cut.mpo"), "wb") as cut:
        cut.write(data[:-200])

    both = Image.new("RGB", (128, 48))
    both.paste(right, (0, 0))
    both.paste(left, (64, 0))
    path = os.path.join(folder, "both.jps")
    both.save(path, "JPEG", quality=95)
    with Image.open(path) as jps:
        jps.crop((64, 0, 128, 48)).save(os.path.join(folder, "jps_left.tga"))
        jps.crop((0, 0, 64, 48)).save(os.path.join(folder, "jps_right.tga"))

    picture = eye(80, 60, 40)
    picture.save(os.path.join(folder, "both.png"))
    halves = {
        "sbsl": ((0, 0, 40, 60), (40, 0, 80, 60)),
        "sbsr": ((40, 0, 80, 60), (0, 0, 40, 60)),
        "abl": ((0, 0, 80, 30), (0, 30, 80, 60)),
        "abr": ((0, 30, 80, 60), (0, 0, 80, 30)),
    }
    for layout, (l, r) in halves.items():
        picture.crop(l).save(os.path.join(folder, "half_%s_left.tga" % layout))
        picture.crop(r).save(os.path.join(folder, "half_%s_right.tga" % layout))


if __name__ == "__main__":
    main(sys.argv[1])
