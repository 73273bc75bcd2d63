#!/usr/bin/python3
"""Writes the raster fixtures of the formats tests into a folder, with PIL, numpy and
ImageMagick, and beside each fixture NAME.expect: the pixels PIL decodes from it.

An .expect file is little-endian int32 width, height, planes, then float32 samples
plane by plane, rows from the top.  Fixtures read through a bitmap are expected as
three planes (PIL's RGB conversion); those read as samples as PIL's numbers.

Usage: make_fixtures.py FOLDER            write every fixture
       make_fixtures.py --decode IN OUT   write OUT as the .expect of IN
"""
import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image


def write_expect(path, planes):
    planes = np.asarray(planes, dtype='<f4')
    if planes.ndim == 2:
        planes = planes[np.newaxis]
    count, height, width = planes.shape
    with open(path, 'wb') as out:
        out.write(struct.pack('<iii', width, height, count))
        out.write(planes.tobytes())


def decode(path):
    """The pixels PIL decodes: numbers for 16-bit and float files, RGB otherwise."""
    image = Image.open(path)
    image.seek(0)
    if image.mode in ('I;16', 'I;16S', 'I', 'F'):
        return np.asarray(image).astype('f4')
    return np.asarray(image.convert('RGB')).astype('f4').transpose(2, 0, 1)


def pattern(width, height, levels=256):
    """Rows and columns that all differ, so that an order or offset fault shows."""
    y, x = np.mgrid[0:height, 0:width]
    return ((x * 7 + y * 13 + (x * y) % 5) % levels).astype('u1')


def colour(width, height):
    y, x = np.mgrid[0:height, 0:width]
    return np.stack([(x * 9) % 256, (y * 11) % 256, (x * y * 3 + 40) % 256], axis=-1).astype('u1')


def palette_image(width, height, colours):
    image = Image.fromarray(pattern(width, height, colours)).convert('P')
    image.putpalette([(i * 37) % 256 for i in range(colours * 3)] + [0] * (768 - colours * 3))
    return image


def magick(folder, source, target, *options, prefix=''):
    subprocess.run(['convert', os.path.join(folder, source), *options, prefix + os.path.join(folder, target)],
                   check=True)


def gif_to_local_map(data):
    """Moves a GIF's global colour map into its first image descriptor."""
    packed = data[10]
    if not packed & 0x80:
        raise ValueError('GIF has no global map')
    size = 3 * (2 << (packed & 7))
    table = data[13:13 + size]
    body = bytearray(data[:10] + bytes([packed & 0x70]) + data[11:13] + data[13 + size:])
    position = 13
    while body[position] == 0x21:  # skip extensions
        position += 2
        while body[position]:
            position += body[position] + 1
        position += 1
    if body[position] != 0x2C:
        raise ValueError('no image descriptor')
    body[position + 9] = (body[position + 9] & 0x40) | 0x80 | (packed & 7)
    return bytes(body[:position + 10]) + table + bytes(body[position + 10:])


def gif_is_interlaced(data):
    packed = data[10]
    position = 13 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0)
    while data[position] == 0x21:
        position += 2
        while data[position]:
            position += data[position] + 1
        position += 1
    return bool(data[position + 9] & 0x40)


def bmp_rle4(indices, palette):
    """An RLE4 BMP of 4-bit indices: encoded runs, literal runs and a short row.  (PIL
    reads the jump escape differently from the format, so jumps are tested apart.)"""
    height, width = indices.shape
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = indices[y]
        if y == 1:  # a short row: the rest of it stays at index 0
            literal = row[:6]
            rows += bytes([0, 6]) + bytes([(literal[i] << 4) | literal[i + 1] for i in range(0, 6, 2)])
            rows += bytes([0])  # pad to an even count
            rows += bytes([0, 0])
            continue
        # An odd encoded run, then a literal run of even length: PIL reads odd-length
        # RLE4 literal runs one pixel short, so they would make it no oracle.
        run = width // 2 - (1 - width // 2 % 2)
        rows += bytes([run, (row[0] << 4) | row[1]])
        literal = row[run:]
        count = len(literal)
        packed = [(literal[i] << 4) | (literal[i + 1] if i + 1 < count else 0) for i in range(0, count, 2)]
        rows += bytes([0, count]) + bytes(packed) + (b'\0' if len(packed) % 2 else b'')
        rows += bytes([0, 0])
    rows += bytes([0, 1])
    colours = len(palette) // 3
    table = b''.join(bytes([palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0]) for i in range(colours))
    offset = 14 + 40 + len(table)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 2, len(rows), 2835, 2835, colours, 0)
    return b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + info + table + bytes(rows)


def bmp_top_down(data):
    """The same picture stored top row first (negative height)."""
    offset, = struct.unpack_from('<I', data, 10)
    width, height = struct.unpack_from('<ii', data, 18)
    bits, = struct.unpack_from('<H', data, 28)
    stride = (width * bits + 31) // 32 * 4
    rows = [data[offset + i * stride: offset + (i + 1) * stride] for i in range(height)]
    header = bytearray(data[:offset])
    struct.pack_into('<i', header, 22, -height)
    return bytes(header) + b''.join(reversed(rows))


def make_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    grey = Image.fromarray(pattern(37, 23))
    rgb = Image.fromarray(colour(37, 23))
    grey.save(path('source_grey.png'))
    rgb.save(path('source_rgb.png'))
    palette_image(37, 23, 16).save(path('source_16.png'))

    # JPEG
    grey.save(path('grey.jpg'), quality=90)
    rgb.save(path('rgb.jpg'), quality=90)
    rgb.save(path('progressive.jpg'), quality=90, progressive=True)

    # GIF
    palette_image(37, 23, 256).save(path('global.gif'))
    with open(path('global.gif'), 'rb') as source:
        data = source.read()
    with open(path('local.gif'), 'wb') as out:
        out.write(gif_to_local_map(data))
    magick(folder, 'global.gif', 'interlaced.gif', '-interlace', 'GIF')
    with open(path('interlaced.gif'), 'rb') as source:
        if not gif_is_interlaced(source.read()):
            raise SystemExit('ImageMagick wrote no interlaced GIF')
    palette_image(37, 23, 64).save(path('extensions.gif'), comment=b'Quillet test', transparency=3, duration=40)

    # TIFF
    Image.fromarray(pattern(37, 23) > 100).save(path('bilevel.tif'))
    Image.fromarray(np.array([[1, 0, 1, 1, 0, 0, 0, 0, 1], [0, 1, 0, 0, 1, 1, 1, 1, 0]], bool)).save(
        path('bilevel_known.tif'))
    magick(folder, 'source_grey.png', 'grey4.tif', '-depth', '4', '-compress', 'none')
    palette_image(37, 23, 200).save(path('palette8.tif'))
    grey.save(path('grey8.tif'))
    magick(folder, 'source_grey.png', 'grey8_white.tif', '-define', 'quantum:polarity=min-is-white',
           '-compress', 'none')
    rgb.save(path('rgb.tif'))
    magick(folder, 'source_rgb.png', 'tiled.tif', '-define', 'tiff:tile-geometry=16x16', '-compress', 'lzw')
    rgb.save(path('lzw.tif'), compression='tiff_lzw')
    grey.save(path('deflate.tif'), compression='tiff_adobe_deflate')
    samples16 = (pattern(37, 23).astype('u4') * 257 + np.arange(37)).astype('<u2')
    Image.fromarray(samples16).save(path('unsigned16.tif'))
    signed16 = (samples16.astype('i4') - 32768).astype('<i2')
    Image.frombytes('I;16', (37, 23), signed16.view('<u2').tobytes()).save(path('signed16.tif'),
                                                                            tiffinfo={339: 2})
    floats = (pattern(37, 23).astype('f4') - 100.0) / 7.0
    Image.fromarray(floats).save(path('float32.tif'))

    # BMP
    Image.fromarray(pattern(37, 23) > 100).save(path('bits1.bmp'))
    magick(folder, 'source_16.png', 'bits4.bmp', '-colors', '16', '-depth', '4', '-type', 'Palette',
           '-compress', 'none', prefix='BMP3:')
    palette_image(37, 23, 200).save(path('bits8.bmp'))
    rgb.save(path('bits24.bmp'))
    rgba = Image.fromarray(np.dstack([colour(37, 23), np.full((23, 37), 255, 'u1')]))
    rgba.save(path('bits32.bmp'))
    magick(folder, 'source_rgb.png', 'bitfields32.bmp', '-alpha', 'on', '-define', 'bmp:format=bmp4')
    magick(folder, 'source_grey.png', 'rle8.bmp', '-type', 'Palette', '-compress', 'RLE',
           prefix='BMP3:')
    palette16 = [(i * 53) % 256 for i in range(48)]
    with open(path('rle4.bmp'), 'wb') as out:
        out.write(bmp_rle4(pattern(37, 23, 16), palette16))
    with open(path('bits24.bmp'), 'rb') as source:
        data = source.read()
    with open(path('top_down.bmp'), 'wb') as out:
        out.write(bmp_top_down(data))

    for name in sorted(os.listdir(folder)):
        if name.startswith('source_') or name.endswith('.expect'):
            continue
        write_expect(path(name) + '.expect', decode(path(name)))


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == '--decode':
        write_expect(sys.argv[3], decode(sys.argv[2]))
    elif len(sys.argv) == 2:
        make_fixtures(sys.argv[1])
    else:
        raise SystemExit(__doc__)
