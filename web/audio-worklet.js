// The sound's last step, on the audio thread: plays the chunks the page
// mixes and asks for one more whenever fewer than low samples are queued
// (the page's MolvoAudio.LOW). Silence while none has come.
class MolvoMixer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.low = options.processorOptions.low;
    this.chunks = [];
    this.at = 0;        // position in the first chunk
    this.queued = 0;    // samples not yet played
    this.asked = 0;     // chunks asked for and not yet come
    this.port.onmessage = (event) => {
      this.chunks.push(event.data);
      this.queued += event.data.length;
      if (this.asked > 0) this.asked--;
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let done = 0;
    while (done < out.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const piece = Math.min(out.length - done, chunk.length - this.at);
      out.set(chunk.subarray(this.at, this.at + piece), done);
      done += piece;
      this.at += piece;
      this.queued -= piece;
      if (this.at === chunk.length) {
        this.chunks.shift();
        this.at = 0;
      }
    }
    out.fill(0, done);
    if (this.queued < this.low && this.asked === 0) {
      this.asked = 1;
      this.port.postMessage(1);
    }
    return true;
  }
}

registerProcessor("molvo-mixer", MolvoMixer);
