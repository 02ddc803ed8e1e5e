#!/usr/bin/env bash
# Writes the image-decoding fixtures under tests/shell/platform/linux/images/ with ImageMagick (and
# libheif's encoder for HEIC), and beside each one ImageMagick's own decoding of it as an 8-bit RGBA PNG
# (<name>.<ext>.png; for HEIC libheif's own heif-convert), the reference the decoding tests compare with. The files are committed; run this
# only to make them anew. Needs Debian's imagemagick and libheif-examples.
set -euo pipefail
cd "$(dirname "$0")/../tests/shell/platform/linux/images"
IM=/usr/bin/convert   # Debian's ImageMagick 6, not any stand-in earlier on the PATH
rm -f ./*.jpg ./*.tif ./*.gif ./*.bmp ./*.webp ./*.heic ./*.png

# Sources: ImageMagick's built-in rose photograph and a drawn picture with graded transparency.
$IM rose: -resize 64x42\! src-rose.ppm
$IM -size 48x32 gradient:'#ff0000-#0000ff' \( -size 48x32 gradient:'#ffffffff-#00000000' -rotate 90 -resize 48x32\! \) \
    -alpha off -compose CopyOpacity -composite -fill '#20c040c0' -draw 'circle 24,16 24,4' src-alpha.png

# JPEG: baseline 4:2:0, progressive, greyscale, CMYK (Adobe), and an EXIF orientation of 6 (rotate 90).
$IM src-rose.ppm -quality 90 baseline.jpg
$IM src-rose.ppm -quality 85 -interlace Plane progressive.jpg
$IM src-rose.ppm -colorspace Gray -quality 90 grey.jpg
$IM src-rose.ppm -colorspace CMYK -quality 95 cmyk.jpg
# The orientation goes into a minimal EXIF block right after the start marker: "Exif", a little-endian
# TIFF header and one directory entry, Orientation (0x0112) = 6.
{ printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00'
  printf '\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
  tail -c +3 baseline.jpg; } > oriented.jpg

# TIFF: LZW RGB, unassociated alpha (deflate), 16 bits a channel, two pages (the first is the image),
# a palette image and a bilevel one (CCITT group 4).
$IM src-rose.ppm -compress LZW rgb-lzw.tif
$IM src-alpha.png -depth 8 -define tiff:alpha=unassociated -compress Zip alpha.tif
$IM src-rose.ppm -depth 16 -compress None deep16.tif
$IM src-rose.ppm \( src-rose.ppm -negate \) -compress LZW pages.tif
$IM src-rose.ppm -colors 16 -type Palette palette.tif
$IM src-rose.ppm -threshold 50% -type Bilevel -compress Group4 bilevel.tif

# GIF: a two-frame animation (the first frame is the image), transparency, interlacing.
$IM src-rose.ppm \( src-rose.ppm -negate \) -delay 20 -loop 0 anim.gif
$IM src-alpha.png -channel A -threshold 50% +channel transparent.gif
$IM src-rose.ppm -interlace GIF interlaced.gif

# BMP: 24 bits (V5 header), 8 and 4 bits through a colour table (V3), run-length 8 bits, 1 bit, 32 bits
# with an alpha mask, and the old OS/2 core header.
$IM src-rose.ppm BMP3:rgb24.bmp
$IM src-rose.ppm -colors 200 -type Palette -compress None BMP3:palette8.bmp
$IM src-rose.ppm -colors 12 -type Palette -compress None BMP3:palette4.bmp
$IM src-rose.ppm -colors 200 -type Palette -compress RLE BMP3:rle8.bmp
$IM src-rose.ppm -threshold 50% -type Bilevel -compress None BMP3:mono.bmp
$IM src-alpha.png BMP:alpha32.bmp
$IM src-rose.ppm -colors 50 -type Palette BMP2:os2core.bmp

# WebP: lossless with alpha, lossy, and a two-frame animation.
$IM src-alpha.png -define webp:lossless=true lossless.webp
$IM src-rose.ppm -quality 80 lossy.webp
$IM src-rose.ppm \( src-rose.ppm -negate \) -delay 20 -loop 0 -define webp:lossless=true anim.webp

# HEIC through libheif's encoder.
$IM src-rose.ppm src-rose.png
heif-enc -q 90 -o photo.heic src-rose.png >/dev/null

for f in *.jpg *.tif *.gif *.bmp *.webp; do
  $IM "${f}[0]" -depth 8 PNG32:"${f}.png"
done
# ImageMagick 6.9.11 reads HEIC with a damaged alpha in its first rows; libheif's own converter is the
# reference there.
heif-convert photo.heic photo-decoded.png >/dev/null
$IM photo-decoded.png -depth 8 PNG32:photo.heic.png
rm -f photo-decoded.png
rm -f src-rose.ppm src-rose.png
mv src-alpha.png source-alpha.png
