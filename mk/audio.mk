# The sound mixer: ffmpeg and sox make and decode the MS ADPCM files of the
# oracle tests; libavcodec is the peer of the mixer benchmark.
PACKAGES.tests += ffmpeg sox libsox-fmt-all
PACKAGES.bench += ffmpeg sox libsox-fmt-all libavcodec-dev libavformat-dev libavutil-dev
