// Touch as the game's pointer and buttons. One finger: a tap is a click
// where it lands; a finger that moves drags with the left button held (a
// slider's knob follows it); a finger held still holds the button down.
// Two fingers tapped together, or the back control in the corner, are the
// right button (Escape: skips the intro, drops a held item); the captions
// control beside it turns the captions on or off. Touch has no
// hover, so the pointer leaves the picture when the finger lifts.
"use strict";

const MolvoTouch = {
  // The host's touch actions (web_touch in web_host.cpp).
  MOVE: 0, PRESS: 1, RELEASE: 2, BACK: 3, LEAVE: 4, CAPTIONS: 5,
  PRESS_DELAY_MS: 90,   // a second finger within this time makes it a two-finger tap
  LEAVE_DELAY_MS: 150,  // the pointer stays this long after a release, for the frames that act on it
  SLOP: 10,             // CSS pixels a finger may wander and still tap
  gesture: null,

  start() {
    const options = { passive: false, capture: true };
    const view = document.getElementById("view");
    view.addEventListener("touchstart", (event) => this.down(event), options);
    view.addEventListener("touchmove", (event) => this.move(event), options);
    view.addEventListener("touchend", (event) => this.up(event), options);
    view.addEventListener("touchcancel", (event) => this.up(event), options);
    document.getElementById("back").addEventListener("click", () => this.send(this.BACK, 0, 0));
    document.getElementById("captions").addEventListener("click", () => this.send(this.CAPTIONS, 0, 0));
  },

  send(action, x, y) {
    if (Molvo.running()) Module._web_touch(action, x, y);
  },

  down(event) {
    event.preventDefault();
    const touch = event.changedTouches[0];
    if (this.gesture) {
      // Another finger: a two-finger tap, unless the first already pressed.
      if (!this.gesture.pressed) this.gesture.fingers = 2;
      clearTimeout(this.gesture.timer);
      return;
    }
    clearTimeout(this.leaving);
    const gesture = { x: touch.clientX, y: touch.clientY, id: touch.identifier, fingers: 1, pressed: false };
    this.gesture = gesture;
    this.send(this.MOVE, gesture.x, gesture.y);
    gesture.timer = setTimeout(() => this.press(gesture), this.PRESS_DELAY_MS);
  },

  press(gesture) {
    if (gesture.pressed || gesture.fingers > 1) return;
    gesture.pressed = true;
    this.send(this.PRESS, gesture.x, gesture.y);
  },

  finger(event) {
    for (const touch of event.changedTouches) if (touch.identifier === this.gesture.id) return touch;
    return null;
  },

  move(event) {
    event.preventDefault();
    const gesture = this.gesture;
    const touch = gesture && gesture.fingers === 1 ? this.finger(event) : null;
    if (!touch) return;
    if (!gesture.pressed && Math.hypot(touch.clientX - gesture.x, touch.clientY - gesture.y) > this.SLOP) {
      clearTimeout(gesture.timer);
      this.press(gesture);
    }
    if (gesture.pressed) this.send(this.MOVE, touch.clientX, touch.clientY);
  },

  up(event) {
    event.preventDefault();
    const gesture = this.gesture;
    if (!gesture || event.touches.length > 0) return;
    const touch = this.finger(event) || { clientX: gesture.x, clientY: gesture.y };
    this.gesture = null;
    clearTimeout(gesture.timer);
    if (gesture.fingers > 1) {
      this.send(this.BACK, 0, 0);
    } else {
      this.press(gesture);
      this.send(this.RELEASE, touch.clientX, touch.clientY);
    }
    this.leaving = setTimeout(() => this.send(this.LEAVE, 0, 0), this.LEAVE_DELAY_MS);
  },
};
