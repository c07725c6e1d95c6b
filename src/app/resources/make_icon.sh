#!/usr/bin/env bash
# Draws the editor's 512x512 icon (8-bit RGB PNG) with ImageMagick: a pitch seen from above
# with a ball at the centre spot and a pencil that stands for editing.
set -euo pipefail
out="${1:-$(dirname "$0")/golvara-editor.png}"
convert -size 512x512 xc:'#14284a' \
  -fill '#2e9e52' -stroke '#1f7a3c' -strokewidth 6 -draw 'roundrectangle 40,40 472,472 44,44' \
  -fill '#36b05e' -stroke none \
  -draw 'rectangle 46,100 466,160' -draw 'rectangle 46,220 466,280' -draw 'rectangle 46,340 466,400' \
  -fill none -stroke white -strokewidth 8 \
  -draw 'roundrectangle 64,64 448,448 20,20' \
  -draw 'line 64,256 448,256' \
  -draw 'circle 256,256 256,326' \
  -draw 'rectangle 176,64 336,118' -draw 'rectangle 176,394 336,448' \
  -fill white -stroke '#1b1b1b' -strokewidth 4 -draw 'circle 256,256 256,302' \
  -fill '#1b1b1b' -stroke none \
  -draw 'polygon 256,236 275,250 268,272 244,272 237,250' \
  -draw 'polygon 256,210 266,216 246,216' \
  -stroke '#1b1b1b' -strokewidth 3 \
  -draw 'line 256,236 256,212' -draw 'line 275,250 298,243' -draw 'line 237,250 214,243' \
  -draw 'line 268,272 282,292' -draw 'line 244,272 230,292' \
  -stroke none -fill '#f2b632' -draw 'polygon 330,430 450,310 482,342 362,462' \
  -fill '#d9952a' -draw 'polygon 450,310 466,294 498,326 482,342' \
  -fill '#f4d9a8' -draw 'polygon 330,430 362,462 312,480' \
  -fill '#1b1b1b' -draw 'polygon 312,480 322,450 342,470' \
  -alpha off -type TrueColor -depth 8 -define png:color-type=2 "PNG24:$out"
