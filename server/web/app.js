// The learner's page of the course server. It shows the course's screen on
// a canvas, exactly as the server's stream display renders it, and sends the
// PC keys typed on it.
'use strict';

const scanCodes = {
  ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
  PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
};
const plainKeys = { Backspace: 8, Enter: 13, Tab: 9, Escape: 27 };
const touchKeys = {
  f1: [0, 59], left: [0, 75], up: [0, 72], down: [0, 80], right: [0, 77],
  space: [32], enter: [13], bs: [8], esc: [27],
};
const cursorBlinkMs = 267;

// The PC key for a browser key event, as bytes, or null for a key the
// course does not take (the browser keeps those).
function pcKey(event, fromUnicode) {
  if (event.altKey || event.metaKey) return null;
  const f = /^F([1-9]|10)$/.exec(event.key);
  if (f) return [0, 58 + Number(f[1])];
  if (event.key in scanCodes) return [0, scanCodes[event.key]];
  if (event.key in plainKeys) return [plainKeys[event.key]];
  if (event.ctrlKey) {
    const letter = event.key.length === 1 ? event.key.toLowerCase() : '';
    if (letter >= 'a' && letter <= 'z') return [letter.charCodeAt(0) - 96];
    return null;
  }
  const chars = [...event.key];
  if (chars.length !== 1) return null;
  const code = fromUnicode.get(chars[0].codePointAt(0));
  return code === undefined || code === 0 ? null : [code];
}

class Screen {
  constructor(canvas, cursorCanvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.cursorCanvas = cursorCanvas;
    this.cursorContext = cursorCanvas.getContext('2d');
    this.image = null;
    this.cursor = { visible: false };
    setInterval(() => this.drawCursor(), cursorBlinkMs / 4);
  }

  frame(view) {
    let at = 1;
    const width = view.getUint16(at, true); at += 2;
    const height = view.getUint16(at, true); at += 2;
    const tileWidth = view.getUint8(at++);
    const tileHeight = view.getUint8(at++);
    at++;  // full
    const colourCount = view.getUint8(at++);
    const colours = [];
    for (let i = 0; i < colourCount; i++, at += 3)
      colours.push([view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2)]);
    // A new size clears both canvases: the cursor is drawn again on its own.
    // Otherwise the cursor's canvas is left alone, so that the task that puts
    // the changed tiles does nothing else before the next paint.
    const resized = !this.image || this.image.width !== width || this.image.height !== height;
    if (resized) {
      for (const c of [this.canvas, this.cursorCanvas]) { c.width = width; c.height = height; }
      this.image = this.context.createImageData(width, height);
    }
    const data = this.image.data;
    const columns = width / tileWidth;
    const tiles = view.getUint16(at, true); at += 2;
    let left = width, top = height, right = 0, bottom = 0;
    for (let t = 0; t < tiles; t++) {
      const index = view.getUint16(at, true); at += 2;
      const x0 = (index % columns) * tileWidth;
      const y0 = Math.floor(index / columns) * tileHeight;
      for (let y = y0; y < y0 + tileHeight; y++) {
        for (let x = x0; x < x0 + tileWidth; x++) {
          const c = colours[view.getUint8(at++)];
          const p = (y * width + x) * 4;
          data[p] = c[0]; data[p + 1] = c[1]; data[p + 2] = c[2]; data[p + 3] = 255;
        }
      }
      left = Math.min(left, x0); top = Math.min(top, y0);
      right = Math.max(right, x0 + tileWidth); bottom = Math.max(bottom, y0 + tileHeight);
    }
    if (tiles > 0) this.context.putImageData(this.image, 0, 0, left, top, right - left, bottom - top);
    if (resized) this.drawCursor(true);
  }

  setCursor(view) {
    this.cursor = {
      visible: view.getUint8(1) === 1, row: view.getUint8(2), column: view.getUint8(3),
      columns: view.getUint8(4), start: view.getUint8(5), stop: view.getUint8(6),
      colour: `rgb(${view.getUint8(7)},${view.getUint8(8)},${view.getUint8(9)})`,
    };
    this.drawCursor(true);
  }

  // The text cursor blinks as the window's does: shown in the first half of
  // each period, over the scan lines the program chose (8 a cell).
  drawCursor(force) {
    const phase = Math.floor(performance.now() / cursorBlinkMs) % 2;
    if (!force && phase === this.cursorPhase) return;
    this.cursorPhase = phase;
    const c = this.cursorContext;
    c.clearRect(0, 0, this.cursorCanvas.width, this.cursorCanvas.height);
    const k = this.cursor;
    if (!k.visible || phase !== 0 || !k.columns) return;
    const cellWidth = this.cursorCanvas.width / k.columns;
    const cellHeight = this.cursorCanvas.height / 25;
    const unit = cellHeight / 8;
    const x = (k.column - 1) * cellWidth;
    const y = (k.row - 1) * cellHeight;
    c.fillStyle = k.colour;
    const lines = (from, to) => c.fillRect(x, y + from * unit, cellWidth, (to - from + 1) * unit);
    if (k.start <= k.stop) lines(k.start, k.stop);
    else { lines(k.start, 7); lines(0, k.stop); }
  }
}

class Speaker {
  constructor(muteBox) {
    this.muteBox = muteBox;
    this.audio = null;
    this.until = 0;
  }

  play(view) {
    if (this.muteBox.checked) return;
    if (!this.audio) this.audio = new AudioContext();
    const audio = this.audio;
    let time = Math.max(audio.currentTime, this.until);
    const count = view.getUint16(1, true);
    for (let i = 0, at = 3; i < count; i++, at += 12) {
      const frequency = view.getFloat32(at, true);
      const seconds = view.getFloat32(at + 4, true);
      const gap = view.getFloat32(at + 8, true);
      if (frequency > 0 && seconds > 0) {
        const tone = audio.createOscillator();
        const level = audio.createGain();
        tone.type = 'square';
        tone.frequency.value = frequency;
        level.gain.value = 0.08;
        tone.connect(level).connect(audio.destination);
        tone.start(time);
        tone.stop(time + seconds);
      }
      time += seconds + gap;
    }
    this.until = time;
  }
}

async function learnerPage() {
  const fromUnicode = new Map();
  const table = await (await fetch('/cp437.json')).json();
  table.forEach((u, code) => { if (!fromUnicode.has(u)) fromUnicode.set(u, code); });
  const info = await (await fetch('/api/courses')).json();
  document.getElementById('who').textContent = `Signed in as ${info.learner}`;
  if (info.trainer) document.getElementById('trainer').hidden = false;
  const list = document.getElementById('course-list');
  for (const course of info.courses) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    const p = course.progress;
    button.textContent = course.title + (p ? (p.finished ? ' (finished)' : ' (go on)') : '');
    button.addEventListener('click', () => play(course.name, fromUnicode));
    item.append(button);
    list.append(item);
  }
  const wanted = new URLSearchParams(location.search).get('course');
  if (wanted && info.courses.some((c) => c.name === wanted)) play(wanted, fromUnicode);
}

// The screen's text for those who read it rather than see it: the whole
// screen in the text view, the lines that changed in a live region that a
// screen reader announces, and the line the cursor is on as the label of the
// field the learner types in.
class ScreenText {
  constructor() {
    this.view = document.getElementById('screen-text');
    this.news = document.getElementById('screen-news');
    this.label = document.getElementById('typing-label');
    this.lines = [];
    this.cursor = null;
  }

  text(bytes) {
    const lines = new TextDecoder().decode(bytes).split('\n').slice(0, 25).map((l) => l.trimEnd());
    const changed = lines.filter((line, i) => line !== (this.lines[i] ?? '') && line.trim() !== '');
    this.lines = lines;
    this.view.textContent = lines.join('\n').replace(/\n+$/, '');
    if (changed.length) this.news.textContent = changed.map((l) => l.trim()).join('\n');
    this.labelField();
  }

  setCursor(cursor) {
    this.cursor = cursor;
    this.labelField();
  }

  // "Type here: Your first name" while a program waits in a field.
  labelField() {
    const k = this.cursor;
    const line = k && k.visible && k.row >= 1 ? (this.lines[k.row - 1] ?? '') : '';
    // What the line says before the cursor, without what was typed into the
    // field so far (set apart from the question by a run of blanks).
    const before = [...line].slice(0, Math.max(0, (k?.column ?? 1) - 1)).join('').trim();
    const parts = before.split(/\s{2,}/);
    const asks = parts.length > 1 ? parts.slice(0, -1).join(' ') : before;
    this.label.textContent = asks ? `Type here: ${asks}` : 'Type here';
  }
}

function play(course, fromUnicode) {
  document.getElementById('courses').hidden = true;
  document.getElementById('player').hidden = false;
  const status = document.getElementById('status');
  const box = document.getElementById('screen-box');
  const typing = document.getElementById('typing');
  const screen = new Screen(document.getElementById('screen'), document.getElementById('cursor'));
  const screenText = new ScreenText();
  const speaker = new Speaker(document.getElementById('mute'));
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  let socket = null;
  const send = (bytes) => {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    speaker.audio?.resume();
    socket.send(new Uint8Array(bytes));
  };
  window.courseScreen = screen;  // for tests: the canvas the page draws
  // A lost connection (a server that stopped, a network that dropped) is
  // opened again by itself, a little later each time; the course goes on
  // where it was last saved, on whichever server takes it.
  let retries = 0;
  let retryTimer = null;
  const again = (why) => {
    if (status.dataset.ended || retryTimer) return;
    const seconds = Math.min(10, 0.5 * 2 ** retries);
    retries += 1;
    status.textContent = `${why} Connecting again in ${seconds < 1 ? seconds : Math.round(seconds)} s.`;
    retryTimer = setTimeout(() => { retryTimer = null; connect(); }, seconds * 1000);
  };
  const connect = () => {
    const opened = new WebSocket(`${scheme}://${location.host}/play?course=${encodeURIComponent(course)}`);
    socket = opened;
    opened.binaryType = 'arraybuffer';
    // Once open again, the line stays until the course's screen is back.
    opened.addEventListener('open', () => {
      if (retries === 0) status.textContent = '';
      else status.textContent = 'Connected again: the course comes back at its last saved place.';
      typing.focus();
    });
    opened.addEventListener('message', (event) => {
      const view = new DataView(event.data);
      const kind = String.fromCharCode(view.getUint8(0));
      if (kind === 'F') {
        if (retries > 0) status.textContent = '';
        retries = 0;
        screen.frame(view);
      }
      else if (kind === 'C') { screen.setCursor(view); screenText.setCursor(screen.cursor); }
      else if (kind === 'T') screenText.text(new Uint8Array(event.data, 1));
      else if (kind === 'N') speaker.play(view);
      else if (kind === 'E') {
        const text = new TextDecoder().decode(new Uint8Array(event.data, 2));
        // Refused for now (the server is busy, or the course is still
        // another server's): tried again; the end of the course is the end.
        if (view.getUint8(1) === 1) { opened.close(); again(`${text[0].toUpperCase()}${text.slice(1)}.`); }
        else ended(course, text);
      }
    });
    opened.addEventListener('close', (event) => {
      if (status.dataset.ended || socket !== opened) return;
      // Another page of the learner took the course, or the page sent what
      // no page sends: nothing to open again.
      if (event.code === 1001 || event.code === 1008) {
        status.textContent = event.reason || 'The connection closed: reload the page to go on.';
        return;
      }
      again('The connection to the course was lost.');
    });
  };
  connect();
  // Every character of the field goes to the course as its key, and the
  // field is emptied: a phone's keyboard types into it as into any field.
  const sendTyped = () => {
    for (const c of typing.value) {
      const code = c === '\n' ? 13 : fromUnicode.get(c.codePointAt(0));
      if (code !== undefined && code !== 0) send([code]);
    }
    typing.value = '';
  };
  typing.addEventListener('keydown', (event) => {
    // A phone's keyboard composes: its characters come as input events.
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    const key = pcKey(event, fromUnicode);
    if (!key) return;
    event.preventDefault();
    send(key);
  });
  typing.addEventListener('beforeinput', (event) => {
    const keys = { insertLineBreak: [13], insertParagraph: [13], deleteContentBackward: [8] };
    if (!(event.inputType in keys) || !event.cancelable) return;
    event.preventDefault();
    send(keys[event.inputType]);
  });
  typing.addEventListener('input', (event) => { if (!event.isComposing) sendTyped(); });
  typing.addEventListener('compositionend', sendTyped);
  box.addEventListener('click', () => typing.focus());
  for (const button of document.querySelectorAll('#touch-keys button')) {
    button.addEventListener('click', () => { send(touchKeys[button.dataset.key]); typing.focus(); });
  }
  const textView = document.getElementById('text-view');
  const showText = () => document.body.classList.toggle('text-view', textView.checked);
  textView.addEventListener('change', () => {
    showText();
    try { localStorage.setItem('course-text-view', textView.checked ? '1' : ''); } catch { /* private mode */ }
  });
  try { textView.checked = localStorage.getItem('course-text-view') === '1'; } catch { /* private mode */ }
  showText();
}

async function ended(course, text) {
  const status = document.getElementById('status');
  status.dataset.ended = '1';
  status.textContent = text === 'ended' ? 'The course has ended.' : text;
  const info = await (await fetch('/api/courses')).json();
  const mine = info.courses.find((c) => c.name === course);
  if (mine?.progress?.report) {
    const link = document.getElementById('report-link');
    link.href = `/report?course=${encodeURIComponent(course)}`;
    document.getElementById('report').hidden = false;
  }
}

if (document.body.classList.contains('learner')) learnerPage();
