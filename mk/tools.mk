# molvo-tool: converters for the import commands and the tool's tests
# (ffmpeg and ffprobe for any picture, sound or video; sox for MS ADPCM;
# ImageMagick for the tests' pictures).
APT_PACKAGES += ffmpeg sox libsox-fmt-all imagemagick
