"""Pictures made and read by Pillow for the JPEG, PNG and WebP tests.

  pictures.py make KIND WIDTH HEIGHT SEED PATH ...  writes test pictures of those kinds
  pictures.py decode PATH RAW ...                   writes Pillow's decodings: "W H\\n" + RGB
                                                  (PATH#N: the N-th picture of the file)
  pictures.py sampling PATH                      prints a JPEG's chroma subsampling (0 = 4:4:4)
  pictures.py mode PATH                          prints the format and mode Pillow sees

Exits with 77 when Pillow is missing, so the tests can skip.
"""
import io
import struct
import sys
import zlib

try:
    from PIL import Image, ImageOps
    from PIL import JpegImagePlugin
except ImportError:
    sys.exit(77)


def pattern(width, height, seed):
    """A picture with edges, gradients and every channel at work."""
    if width * height > 1000000:
        # Large pictures: a small one enlarged, made in a moment.
        return pattern(width // 40, height // 40, seed).resize((width, height), Image.BICUBIC)
    im = Image.new("RGB", (width, height))
    data = []
    for y in range(height):
        for x in range(width):
            data.append(((x * 7 + seed * 31) % 256, (y * 5 + x * 3 + seed) % 256,
                         ((x // 4 + y // 3) * 40 + seed * 17) % 256))
    im.putdata(data)
    return im


def make(kind, width, height, seed, path):
    im = pattern(width, height, seed)
    if kind == "jpeg444":
        im.save(path, "JPEG", quality=95, subsampling=0)
    elif kind == "jpeg420":
        im.save(path, "JPEG", quality=90, subsampling=2)
    elif kind == "jpegprogressive":
        im.save(path, "JPEG", quality=90, progressive=True)
    elif kind == "jpeggrey":
        im.convert("L").save(path, "JPEG", quality=90)
    elif kind == "jpegcmyk":
        im.convert("CMYK").save(path, "JPEG", quality=90)
    elif kind.startswith("jpegorientation"):
        exif = Image.Exif()
        exif[0x0112] = int(kind[len("jpegorientation"):])
        im.save(path, "JPEG", quality=95, subsampling=0, exif=exif.tobytes())
    elif kind == "pngrgb":
        im.save(path, "PNG")
    elif kind == "pngrgba":
        rgba = im.convert("RGBA")
        rgba.putalpha(Image.linear_gradient("L").resize(im.size))
        rgba.save(path, "PNG")
    elif kind == "pnggrey":
        im.convert("L").save(path, "PNG")
    elif kind == "pnggreyalpha":
        la = im.convert("LA")
        la.putalpha(128)
        la.save(path, "PNG")
    elif kind == "pngpalette":
        im.convert("P", palette=Image.ADAPTIVE, colors=200).save(path, "PNG")
    elif kind == "pngpalettetransparent":
        im.convert("P", palette=Image.ADAPTIVE, colors=64).save(path, "PNG", transparency=5)
    elif kind == "pngbilevel":
        im.convert("1").save(path, "PNG")
    elif kind == "pnggrey16":
        im.convert("L").point(lambda v: v * 257, "I").convert("I;16").save(path, "PNG")
    elif kind == "pnginterlaced":
        im.save(path, "PNG", interlace=1)
    elif kind == "webplossless":
        im.save(path, "WEBP", lossless=True)
    elif kind == "webplossy":
        im.save(path, "WEBP", quality=80)
    elif kind == "webpalpha":
        rgba = im.convert("RGBA")
        rgba.putalpha(200)
        rgba.save(path, "WEBP", lossless=True, exact=True)
    elif kind == "webpanimated":
        second = pattern(width, height, seed + 1)
        im.save(path, "WEBP", save_all=True, append_images=[second], duration=100,
                lossless=True)
    elif kind == "tga":
        im.save(path, "TGA")
    elif kind == "tgarle":
        im.save(path, "TGA", compression="tga_rle")
    elif kind == "tgapalette":
        im.convert("P", palette=Image.ADAPTIVE, colors=100).save(path, "TGA")
    elif kind == "bmp":
        im.save(path, "BMP")
    elif kind == "bmppalette":
        im.convert("P", palette=Image.ADAPTIVE, colors=100).save(path, "BMP")
    elif kind == "bmpbilevel":
        im.convert("1").save(path, "BMP")
    elif kind == "gif":
        im.convert("P", palette=Image.ADAPTIVE, colors=200).save(path, "GIF")
    elif kind == "gifinterlaced":
        im.convert("P", palette=Image.ADAPTIVE, colors=64).save(path, "GIF", interlace=True)
    elif kind == "pcx":
        im.save(path, "PCX")
    elif kind == "pcxpalette":
        im.convert("P", palette=Image.ADAPTIVE, colors=200).save(path, "PCX")
    elif kind == "mpo":
        # Two pictures, the second of the next seed, in one multi-picture file.
        second = pattern(width, height, seed + 1)
        im.save(path, "MPO", save_all=True, append_images=[second], quality=95, subsampling=0)
    elif kind in HOSTILE:
        with open(path, "wb") as f:
            f.write(HOSTILE[kind]())
    else:
        sys.exit("unknown kind " + kind)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def hostile_png():
    """A valid PNG header claiming 60000 x 60000 pixels, then a little data."""
    ihdr = struct.pack(">IIBBBBB", 60000, 60000, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\0" * 1000)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def hostile_jpeg():
    """A small JPEG whose frame header says 60000 x 60000."""
    b = io.BytesIO()
    pattern(16, 16, 1).save(b, "JPEG", quality=80)
    data = bytearray(b.getvalue())
    sof = data.find(b"\xff\xc0")
    struct.pack_into(">HH", data, sof + 5, 60000, 60000)
    return bytes(data)


def hostile_webp():
    """An extended WebP header whose canvas is 60000 x 60000."""
    b = io.BytesIO()
    pattern(16, 16, 1).save(b, "WEBP", lossless=True)
    simple = b.getvalue()
    vp8x = b"VP8X" + struct.pack("<I", 10) + bytes([0, 0, 0, 0]) + \
        (60000 - 1).to_bytes(3, "little") + (60000 - 1).to_bytes(3, "little")
    body = b"WEBP" + vp8x + simple[12:]
    return b"RIFF" + struct.pack("<I", len(body)) + body


def bad_crc_png():
    """A PNG whose pixel data chunk has a wrong checksum."""
    b = io.BytesIO()
    pattern(16, 16, 1).save(b, "PNG")
    data = bytearray(b.getvalue())
    idat = data.find(b"IDAT")
    length = struct.unpack(">I", data[idat - 4:idat])[0]
    data[idat + 4 + length] ^= 0xFF
    return bytes(data)


def corrupt_jpeg():
    """A JPEG whose entropy-coded data is overwritten by markers it cannot hold."""
    b = io.BytesIO()
    pattern(64, 64, 1).save(b, "JPEG", quality=90)
    data = bytearray(b.getvalue())
    sos = data.find(b"\xff\xda")
    for i in range(sos + 20, len(data) - 40, 7):
        data[i] = 0xFF
        data[i + 1] = 0xC4
    return bytes(data)


def corrupt_webp():
    """A lossless WebP whose bit stream is scrambled after its header."""
    b = io.BytesIO()
    pattern(64, 64, 1).save(b, "WEBP", lossless=True)
    data = bytearray(b.getvalue())
    for i in range(30, len(data), 3):
        data[i] ^= 0x5A
    return bytes(data)


HOSTILE = {
    "pnghostile": hostile_png,
    "jpeghostile": hostile_jpeg,
    "webphostile": hostile_webp,
    "pngbadcrc": bad_crc_png,
    "jpegcorrupt": corrupt_jpeg,
    "webpcorrupt": corrupt_webp,
}


def decode(path, raw):
    # PATH#N: the N-th picture of a multi-picture file.
    frame = 0
    if "#" in path:
        path, frame = path.rsplit("#", 1)
        frame = int(frame)
    im = Image.open(path)
    im.seek(frame)
    im = ImageOps.exif_transpose(im)
    if im.mode in ("I;16", "I;16B", "I"):
        # 16-bit grey: the high byte of each sample.
        im = im.point(lambda v: v / 256, "I").convert("L")
    im = im.convert("RGB")
    with open(raw, "wb") as f:
        f.write(b"%d %d\n" % im.size)
        f.write(im.tobytes())


def main():
    command = sys.argv[1]
    # One run for many pictures: starting Python costs more than most pictures.
    if command == "make":
        a = sys.argv[2:]
        for i in range(0, len(a), 5):
            make(a[i], int(a[i + 1]), int(a[i + 2]), int(a[i + 3]), a[i + 4])
    elif command == "decode":
        a = sys.argv[2:]
        for i in range(0, len(a), 2):
            decode(a[i], a[i + 1])
    elif command == "sampling":
        print(JpegImagePlugin.get_sampling(Image.open(sys.argv[2])))
    elif command == "mode":
        im = Image.open(sys.argv[2])
        print(im.format, im.mode)
    else:
        sys.exit("unknown command " + command)


main()
