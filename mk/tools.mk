# molvo-tool: converters for the import commands and the tool's tests
# (ffmpeg and ffprobe for any picture, sound or video; sox for MS ADPCM;
# ImageMagick, which the demo and authors draw pictures with).
PACKAGES.tests += ffmpeg sox libsox-fmt-all imagemagick
