// Touch as the game's pointer and buttons. One finger: a tap is a click
// where it lands; a finger that moves drags with the left button held (a
// slider's knob follows it); a finger held still holds the button down,
// and held still for long it shows the hotspots until it lifts. Two
// fingers tapped together, or the back control in the corner, are the
// right button (Escape: skips the intro, drops a held item); the captions
// control beside it turns the captions on or off. Touch has no hover, so
// the pointer leaves the picture when the finger lifts. On a small screen
// larger targets beside the picture stand for the bar's buttons and those
// of the options screen.
"use strict";

const MolvoTouch = {
  // The host's touch actions (web_touch in web_host.cpp).
  MOVE: 0, PRESS: 1, RELEASE: 2, BACK: 3, LEAVE: 4, CAPTIONS: 5, HOTSPOTS_SHOWN: 6, HOTSPOTS_HIDDEN: 7,
  PRESS_DELAY_MS: 90,   // a second finger within this time makes it a two-finger tap
  LONG_PRESS_MS: 500,   // a finger held still this long shows the hotspots
  TARGETS_POLL_MS: 250, // how often the targets beside the picture follow the game's screen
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
    this.startTargets();
  },

  // The targets beside the picture: each presses the game's button it
  // names (data-button), those of the screen the game shows (data-screen).
  startTargets() {
    const targets = document.getElementById("targets");
    const russian = MolvoPage.language() === 0;
    for (const target of targets.querySelectorAll("button")) {
      if (target.dataset.ru) target.textContent = russian ? target.dataset.ru : target.dataset.en;
      target.addEventListener("click", () => {
        if (Molvo.running()) Module._web_press_button(Number(target.dataset.button));
      });
    }
    setInterval(() => {
      if (getComputedStyle(targets).display === "none" || !Molvo.running()) return;
      targets.dataset.screen = String(Molvo.state().screen_state);
    }, this.TARGETS_POLL_MS);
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
      clearTimeout(this.gesture.longTimer);
      return;
    }
    clearTimeout(this.leaving);
    const gesture = { x: touch.clientX, y: touch.clientY, id: touch.identifier, fingers: 1, pressed: false,
                      hotspots: false };
    this.gesture = gesture;
    this.send(this.MOVE, gesture.x, gesture.y);
    gesture.timer = setTimeout(() => this.press(gesture), this.PRESS_DELAY_MS);
    gesture.longTimer = setTimeout(() => {
      gesture.hotspots = true;
      this.send(this.HOTSPOTS_SHOWN, 0, 0);
    }, this.LONG_PRESS_MS);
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
    if (Math.hypot(touch.clientX - gesture.x, touch.clientY - gesture.y) > this.SLOP) {
      clearTimeout(gesture.longTimer);  // a finger that moved is no long press
      if (!gesture.pressed) {
        clearTimeout(gesture.timer);
        this.press(gesture);
      }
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
    clearTimeout(gesture.longTimer);
    if (gesture.hotspots) this.send(this.HOTSPOTS_HIDDEN, 0, 0);
    if (gesture.fingers > 1) {
      this.send(this.BACK, 0, 0);
    } else {
      this.press(gesture);
      this.send(this.RELEASE, touch.clientX, touch.clientY);
    }
    this.leaving = setTimeout(() => this.send(this.LEAVE, 0, 0), this.LEAVE_DELAY_MS);
  },
};
