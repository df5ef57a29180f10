# Video: the Cinepak oracle test encodes and decodes clips with ffmpeg at
# test time; the Cinepak benchmark links libavcodec as its peer.
APT_PACKAGES += ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
