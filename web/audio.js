// Web Audio at the mixer's rate. Browsers start sound only after a tap, a
// click or a key, so the AudioContext is made at the first of them. An
// AudioWorklet (audio-worklet.js) plays what the page's thread mixes and
// asks for more as it runs low; where there is no worklet a script
// processor pulls the mixer instead. Both pull the mixer on the page's
// thread, where the game runs.
"use strict";

const MolvoAudio = {
  CHUNK: 1024,        // samples mixed for the worklet at a time
  LOW: 3072,          // the worklet asks for a chunk whenever fewer samples wait
  SCRIPT_BUFFER: 2048,
  GESTURES: ["pointerdown", "keydown", "touchend"],
  rate: 0,
  context: null,
  node: null,
  kind: null,         // "worklet" or "script-processor" once sound runs
  pulled: 0,          // samples pulled since the start
  loud: 0,            // of them, samples away from silence
  peak: 0,
  lastPull: 0,

  open(rate) {
    this.rate = rate;
    this.onGesture = () => this.start();
    for (const type of this.GESTURES) document.addEventListener(type, this.onGesture, true);
    return 1;
  },

  // Inside the gesture's handler: the context is made and resumed there.
  start() {
    if (!this.context) {
      try {
        this.context = new AudioContext({ sampleRate: this.rate });
      } catch (error) {
        this.stopListening();
        return;
      }
      this.connect().catch(() => this.close());
    }
    this.context.resume().then(() => {
      if (this.context && this.context.state === "running") this.stopListening();
    }).catch(() => {});
  },

  stopListening() {
    for (const type of this.GESTURES) document.removeEventListener(type, this.onGesture, true);
  },

  async connect() {
    const context = this.context;
    if (context.audioWorklet && self.AudioWorkletNode) {
      try {
        await context.audioWorklet.addModule("audio-worklet.js");
        this.node = new AudioWorkletNode(context, "molvo-mixer", { numberOfInputs: 0, outputChannelCount: [1],
                                                                    processorOptions: { low: this.LOW } });
        this.node.port.onmessage = (event) => this.sendChunks(event.data);
        this.kind = "worklet";
        this.sendChunks(3);
      } catch (error) {
        this.node = null;
      }
    }
    if (!this.node) {
      this.node = context.createScriptProcessor(this.SCRIPT_BUFFER, 0, 1);
      this.node.onaudioprocess = (event) => this.fill(event.outputBuffer.getChannelData(0));
      this.kind = "script-processor";
    }
    if (this.context === context) this.node.connect(context.destination);
  },

  sendChunks(count) {
    for (let i = 0; i < count; i++) {
      const chunk = new Float32Array(this.CHUNK);
      this.fill(chunk);
      this.node.port.postMessage(chunk, [chunk.buffer]);
    }
  },

  fill(out) {
    const pointer = Module._web_audio_fill(out.length);
    const samples = new Int16Array(Module.HEAP16.buffer, pointer, out.length);
    for (let i = 0; i < out.length; i++) {
      const sample = samples[i];
      out[i] = sample / 32768;
      const size = Math.abs(sample);
      if (size > 256) this.loud++;
      if (size > this.peak) this.peak = size;
    }
    this.pulled += out.length;
    this.lastPull = performance.now();
  },

  // Web Audio consumes the mixer: it pulled within the last half second.
  pulling() {
    return this.context && this.context.state === "running" && this.pulled > 0 &&
      performance.now() - this.lastPull < 500 ? 1 : 0;
  },

  // Samples mixed and not yet heard: those waiting for the worklet (a
  // chunk more than it asks for at most) or a buffer of the script
  // processor behind the one that plays, and the context's own delay.
  latency() {
    if (!this.context) return 0;
    const queued = this.kind === "worklet" ? this.LOW + this.CHUNK : 2 * this.SCRIPT_BUFFER;
    const delay = (this.context.baseLatency || 0) + (this.context.outputLatency || 0);
    return Math.round(queued + delay * this.rate);
  },

  close() {
    this.stopListening();
    if (this.context) this.context.close().catch(() => {});
    this.context = null;
    this.node = null;
  },
};
