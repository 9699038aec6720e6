// The page of capture-view: asks the view for each new frame as display pixels already reduced
// to the room the picture has, draws them on the canvas, and shows what came with them.
"use strict";

const token = document.querySelector('meta[name="view-token"]').content;
const mode = document.querySelector('meta[name="view-mode"]').content;
const viewport = document.getElementById("viewport");
const canvas = document.getElementById("image");
const rangeChoice = document.getElementById("range");
const mosaicChoice = document.getElementById("mosaic");
const endButton = document.getElementById("end");
const statusLine = document.getElementById("status");
const FOCUS_WINDOW_MS = 60000;
const SHOWN_WINDOW_MS = 2000;

// What the page shows now; the tests read it too.
const view = { info: null, shownCount: 0, shownAt: [], focus: [], ended: false, redraw: false };
window.view = view;

function zoom() {
  return document.querySelector('input[name="zoom"]:checked').value;
}

// The largest picture the page has room for, in device pixels: at 1:1 the file's own size.
function wantedSize() {
  if (zoom() === "one" && view.info && view.info.width) {
    return { width: view.info.width, height: view.info.height };
  }
  const ratio = window.devicePixelRatio || 1;
  return {
    width: Math.max(1, Math.floor(viewport.clientWidth * ratio)),
    height: Math.max(1, Math.floor(viewport.clientHeight * ratio)),
  };
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

function setStatus(text) {
  statusLine.textContent = text;
}

// Expands the view's grey or RGB bytes into the canvas's RGBA.
function drawPixels(display, pixels) {
  canvas.width = display.width;
  canvas.height = display.height;
  const context = canvas.getContext("2d");
  const image = context.createImageData(display.width, display.height);
  const rgba = image.data;
  const count = display.width * display.height;
  if (display.channels === 1) {
    for (let pixel = 0, out = 0; pixel < count; ++pixel, out += 4) {
      const grey = pixels[pixel];
      rgba[out] = grey;
      rgba[out + 1] = grey;
      rgba[out + 2] = grey;
      rgba[out + 3] = 255;
    }
  } else {
    for (let pixel = 0, source = 0, out = 0; pixel < count; ++pixel, source += 3, out += 4) {
      rgba[out] = pixels[source];
      rgba[out + 1] = pixels[source + 1];
      rgba[out + 2] = pixels[source + 2];
      rgba[out + 3] = 255;
    }
  }
  context.putImageData(image, 0, 0);
}

// The canvas's size on the page: the whole file fitted into the viewport, or one CSS pixel a
// file pixel.
function placeCanvas(info) {
  viewport.classList.toggle("one", zoom() === "one");
  let scale = 1;
  if (zoom() === "fit") {
    scale = Math.min(viewport.clientWidth / info.width, viewport.clientHeight / info.height);
  }
  canvas.style.width = info.width * scale + "px";
  canvas.style.height = info.height * scale + "px";
}

function descriptionValue(info, key) {
  const pair = info.description.find((entry) => entry[0] === key);
  return pair ? pair[1] : "";
}

function showMetadata(info) {
  const rows = [
    ["frame id", descriptionValue(info, "frame_id")],
    ["time (UTC)", descriptionValue(info, "timestamp_utc") || descriptionValue(info, "host_time")],
    ["camera", descriptionValue(info, "camera")],
    ["format", descriptionValue(info, "pixel_format")],
    ["size", info.width + " x " + info.height],
    ["exposure", descriptionValue(info, "exposure_us") && descriptionValue(info, "exposure_us") + " µs"],
    ["gain", descriptionValue(info, "gain")],
    ["file", info.file + ", " + info.bits + "-bit " + (info.samples === 3 ? "RGB" : info.mosaic ? "mosaic " + info.mosaic : "grey")],
  ];
  const shown = new Set(["frame_id", "timestamp_utc", "host_time", "camera", "pixel_format", "width", "height", "exposure_us", "gain"]);
  for (const [key, value] of info.description) {
    if (!shown.has(key)) rows.push([key, value]);
  }
  const table = document.getElementById("metadata");
  table.replaceChildren();
  for (const [key, value] of rows) {
    if (value === "") continue;
    const row = table.insertRow();
    row.insertCell().textContent = key;
    row.insertCell().textContent = value;
  }
}

// Bars on a logarithmic scale, so that a few dark or bright pixels still show.
function showHistogram(info) {
  const plot = document.getElementById("histogram");
  const context = plot.getContext("2d");
  context.clearRect(0, 0, plot.width, plot.height);
  const top = Math.log1p(Math.max(...info.histogram));
  context.fillStyle = "#9ab";
  info.histogram.forEach((count, bin) => {
    const height = top > 0 ? (Math.log1p(count) / top) * plot.height : 0;
    context.fillRect(bin, plot.height - height, 1, height);
  });
  const saturated = document.getElementById("saturated");
  const pixels = info.width * info.height;
  saturated.dataset.count = info.saturated;
  saturated.textContent =
    info.saturated + " saturated pixels (" + ((100 * info.saturated) / pixels).toFixed(3) + " %) at " + info.max;
  saturated.style.color = info.saturated > 0 ? "#f66" : "";
}

function showFocus(info, now) {
  view.focus.push([now, info.focus]);
  while (now - view.focus[0][0] > FOCUS_WINDOW_MS) view.focus.shift();
  const plot = document.getElementById("focus");
  const context = plot.getContext("2d");
  context.clearRect(0, 0, plot.width, plot.height);
  const highest = Math.max(...view.focus.map((point) => point[1])) || 1;
  context.strokeStyle = "#6c6";
  context.beginPath();
  view.focus.forEach(([time, value], index) => {
    const x = plot.width - ((now - time) / FOCUS_WINDOW_MS) * plot.width;
    const y = plot.height - (value / highest) * (plot.height - 4);
    if (index === 0) context.moveTo(x, y);
    else context.lineTo(x, y);
  });
  context.stroke();
  document.getElementById("focus-value").textContent =
    "gradient energy " + info.focus.toPrecision(4) + " (highest in the minute " + highest.toPrecision(4) + ")";
}

function showRate(info, now) {
  view.shownAt.push(now);
  while (now - view.shownAt[0] > SHOWN_WINDOW_MS) view.shownAt.shift();
  const shown = (view.shownAt.length * 1000) / SHOWN_WINDOW_MS;
  document.getElementById("rate").textContent =
    "shown " + shown.toFixed(1) + " fps · " + (mode === "drive" ? "captured " : "saved ") + info.fps.toFixed(1) + " fps";
}

function show(info, pixels) {
  const now = performance.now();
  mosaicChoice.disabled = !info.mosaic;
  drawPixels(info.display, pixels);
  placeCanvas(info);
  showMetadata(info);
  showHistogram(info);
  if (!view.redraw) {
    view.shownCount += 1;
    showFocus(info, now);
    showRate(info, now);
  }
  view.info = info;
}

async function run() {
  let sequence = 0;
  for (;;) {
    const size = wantedSize();
    const after = view.redraw ? Math.max(0, sequence - 1) : sequence;
    const query = new URLSearchParams({
      after, width: size.width, height: size.height, range: rangeChoice.value, mosaic: mosaicChoice.value,
    });
    let response;
    try {
      response = await fetch("/frame?" + query);
    } catch (error) {
      if (!view.ended) setStatus("capture-view has ended: the page cannot reach it");
      endButton.disabled = true;
      return;
    }
    if (!response.ok) {
      setStatus(await response.text());
      await sleep(1000);
      continue;
    }
    const buffer = await response.arrayBuffer();
    const length = new DataView(buffer).getUint32(0, true);
    const info = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, length)));
    if (info.sequence > 0 && (info.sequence > sequence || view.redraw)) {
      show(info, new Uint8Array(buffer, 4 + length));
      sequence = info.sequence;
      view.redraw = false;
    }
    setStatus(info.status);
    if (info.ended) {
      view.ended = true;
      endButton.disabled = true;
      return;
    }
    await nextPaint();
  }
}

// The value under the cursor, in the file's units, asked for one request at a time.
let cursorBusy = false;
canvas.addEventListener("mousemove", async (event) => {
  const info = view.info;
  if (!info || cursorBusy) return;
  const x = Math.floor((event.offsetX / canvas.clientWidth) * info.width);
  const y = Math.floor((event.offsetY / canvas.clientHeight) * info.height);
  cursorBusy = true;
  try {
    const answer = await (await fetch("/value?x=" + x + "&y=" + y)).json();
    if (answer.sequence > 0) {
      const colour = answer.colour ? " (" + answer.colour + ")" : "";
      document.getElementById("cursor").textContent =
        "x " + answer.x + ", y " + answer.y + ": " + answer.values.join(" ") + colour + " of " + info.max;
    }
  } catch (error) {
    // The view has ended; the status line says so.
  }
  cursorBusy = false;
});

// Panning at 1:1 by dragging.
let drag = null;
viewport.addEventListener("mousedown", (event) => {
  if (zoom() === "one") drag = { x: event.clientX, y: event.clientY };
});
window.addEventListener("mouseup", () => { drag = null; });
window.addEventListener("mousemove", (event) => {
  if (!drag) return;
  viewport.scrollLeft -= event.clientX - drag.x;
  viewport.scrollTop -= event.clientY - drag.y;
  drag = { x: event.clientX, y: event.clientY };
});

for (const control of document.querySelectorAll('input[name="zoom"], select')) {
  control.addEventListener("change", () => { view.redraw = true; });
}
window.addEventListener("resize", () => { view.redraw = true; });

if (mode === "drive") {
  endButton.addEventListener("click", async () => {
    endButton.disabled = true;
    setStatus("Sending End...");
    const response = await fetch("/end", {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ token }),
    });
    const text = await response.text();
    if (!view.ended) setStatus(text);
    view.ended = response.ok;
  });
} else {
  endButton.hidden = true;
}

run();
