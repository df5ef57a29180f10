# molvo-tool: converters for the import commands and the tool's tests
# (ffmpeg and ffprobe for any picture, sound or video; sox for MS ADPCM;
# ImageMagick, which the demo and authors draw pictures with).
APT_PACKAGES += ffmpeg sox libsox-fmt-all imagemagick
