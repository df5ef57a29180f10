# Resources, pictures and the Linux file layer: the BMP oracle tests make
# their pictures with ImageMagick and ffmpeg.
PACKAGES.tests += imagemagick ffmpeg
