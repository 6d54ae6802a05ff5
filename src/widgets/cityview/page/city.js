// The city page: photographs one city view from the map imagery service's photorealistic 3D tiles.
//
// The program loads this page in a web engine page with no view, waits until `city` is defined and
// calls `city.capture(req)` through its bridge (see CityRenderer). The request carries the maps key;
// the key never appears in this file or in anything the page logs on purpose. The tile root comes
// from "config.json", which the program writes from its settings.
//
// Everything the page runs is in this bundle (three, the tiles renderer and the Draco decoder);
// the only network traffic is to the tile root's server.

import {
  AmbientLight,
  DirectionalLight,
  DoubleSide,
  PerspectiveCamera,
  Raycaster,
  Scene,
  ShaderMaterial,
  Vector3,
  WebGLRenderTarget,
  WebGLRenderer,
} from 'three';
import { DRACOLoader } from 'three/examples/jsm/loaders/DRACOLoader.js';
import { CAMERA_FRAME, TilesRenderer } from '3d-tiles-renderer/three';
import { GoogleCloudAuthPlugin } from '3d-tiles-renderer/core/plugins';
import { GLTFExtensionsPlugin } from '3d-tiles-renderer/three/plugins';
import dracoWrapper from 'three/examples/jsm/libs/draco/gltf/draco_wasm_wrapper.js' with { type: 'text' };
import dracoWasm from 'three/examples/jsm/libs/draco/gltf/draco_decoder.wasm';

const DEGREES = Math.PI / 180;
// The whole capture; the program gives up on the page after 120 s.
const TIME_LIMIT_MS = 90000;
// Each of the two looks straight down that find the ground.
const SURVEY_LIMIT_MS = 20000;
// How many quiet frames in a row count as "nothing more to load".
const QUIET_FRAMES = 3;
// Depth pictures hold metres in 16 bits (red high byte, green low byte); this value means sky.
const SKY_DEPTH = 65535;

// ---- The Draco decoder, from the bundle instead of the network.

class BundledDracoLoader extends DRACOLoader {
  _loadLibrary(url, responseType) {
    if (responseType === 'arraybuffer') {
      return Promise.resolve(dracoWasm.slice().buffer);
    }
    return Promise.resolve(dracoWrapper);
  }
}

// ---- The settings the program hands the page.

let configPromise = null;

// fetch() cannot read this page's own scheme; XMLHttpRequest can.
function readConfig() {
  if (!configPromise) {
    configPromise = new Promise((resolve) => {
      const request = new XMLHttpRequest();
      request.open('GET', 'config.json');
      request.onload = () => {
        try {
          const parsed = JSON.parse(request.responseText);
          resolve(parsed && typeof parsed === 'object' ? parsed : {});
        } catch (error) {
          resolve({});
        }
      };
      request.onerror = () => resolve({});
      request.send();
    });
  }
  return configPromise;
}

// ---- Refusals by the imagery service.

// The tiles renderer reports a refused key only as a failed load whose text may lack the status;
// the last 401 or 403 any request met tells it apart from other failures.
// An answer to a request that an earlier capture made (a dropped tileset's late fetch) does not
// count against the capture running now.
let refusedStatus = null;
let captureNumber = 0;
const pageFetch = window.fetch.bind(window);
window.fetch = async (input, init) => {
  const askedIn = captureNumber;
  const response = await pageFetch(input, init);
  if ((response.status === 401 || response.status === 403) && askedIn === captureNumber) {
    refusedStatus = response.status;
  }
  return response;
};

// ---- Drawing.

let graphics = null;

function makeGraphics() {
  if (graphics) {
    return graphics;
  }
  const canvas = document.createElement('canvas');
  const attributes = { alpha: true, antialias: false, depth: true, preserveDrawingBuffer: true };
  const context = canvas.getContext('webgl2', attributes);
  if (!context) {
    throw new Error('no WebGL here');
  }
  const renderer = new WebGLRenderer({ canvas, context, logarithmicDepthBuffer: true });
  renderer.setPixelRatio(1);

  const scene = new Scene();
  // Lit materials of other tilesets need light; the service's own tiles are unlit.
  scene.add(new AmbientLight(0xffffff, 1.2));
  const sun = new DirectionalLight(0xffffff, 1.5);
  sun.position.set(1, 1, 1);
  scene.add(sun);

  // Distance from the camera in whole metres, 16 bits over red and green.
  const depthMaterial = new ShaderMaterial({
    side: DoubleSide,
    vertexShader: /* glsl */ `
      #include <common>
      #include <logdepthbuf_pars_vertex>
      varying vec3 vViewPosition;
      void main() {
        vec4 viewPosition = modelViewMatrix * vec4(position, 1.0);
        vViewPosition = viewPosition.xyz;
        gl_Position = projectionMatrix * viewPosition;
        #include <logdepthbuf_vertex>
      }`,
    fragmentShader: /* glsl */ `
      #include <common>
      #include <logdepthbuf_pars_fragment>
      varying vec3 vViewPosition;
      void main() {
        #include <logdepthbuf_fragment>
        // Per fragment: a distance interpolated between far corners would be wrong.
        float metres = clamp(floor(length(vViewPosition) + 0.5), 0.0, ${SKY_DEPTH - 1}.0);
        float high = floor(metres / 256.0);
        float low = metres - high * 256.0;
        gl_FragColor = vec4(high / 255.0, low / 255.0, 0.0, 1.0);
      }`,
  });

  const dracoLoader = new BundledDracoLoader();
  graphics = { canvas, renderer, scene, depthMaterial, dracoLoader, camera: new PerspectiveCamera() };
  return graphics;
}

// ---- The tiles, kept while the key and the root stay the same.

let tiles = null;
let tilesKey = null;
let tilesRoot = null;
let loadErrors = [];

function dropTiles() {
  if (tiles) {
    graphics.scene.remove(tiles.group);
    tiles.dispose();
  }
  tiles = null;
  tilesKey = null;
  tilesRoot = null;
}

function tilesFor(key, root) {
  if (tiles && tilesKey === key && tilesRoot === root) {
    return tiles;
  }
  dropTiles();
  // Without a root of its own the auth plugin takes the service's.
  tiles = new TilesRenderer(root || null);
  tiles.registerPlugin(new GoogleCloudAuthPlugin({ apiToken: key, autoRefreshToken: true }));
  tiles.registerPlugin(new GLTFExtensionsPlugin({ dracoLoader: graphics.dracoLoader, autoDispose: false }));
  const made = tiles;
  tiles.addEventListener('load-error', (event) => {
    if (tiles === made) {
      loadErrors.push(event);
    }
  });
  tilesKey = key;
  tilesRoot = root;
  graphics.scene.add(tiles.group);
  return tiles;
}

// ---- Waiting for tiles.

function nextFrame() {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (!done) {
        done = true;
        resolve();
      }
    };
    requestAnimationFrame(go);
    // A page the engine counts as hidden gets no animation frames.
    setTimeout(go, 50);
  });
}

function refusal() {
  return new Error(`the imagery service refused the key (HTTP ${refusedStatus})`);
}

// Throws when the tile root failed (a refused key names its status) or when the service refused
// the key for any tile.
function checkFailures() {
  if (refusedStatus !== null) {
    throw refusal();
  }
  const rootFailure = loadErrors.find((event) => !event.tile);
  if (rootFailure) {
    const text = rootFailure.error && rootFailure.error.message ? rootFailure.error.message : String(rootFailure.error);
    throw new Error(`the tiles did not load: ${text}`);
  }
}

function isBusy(tileset) {
  const { stats } = tileset;
  return (
    !tileset.root ||
    stats.queued + stats.downloading + stats.parsing > 0 ||
    tileset.downloadQueue.running ||
    tileset.parseQueue.running ||
    tileset.processNodeQueue.running
  );
}

// Updates the tiles for the camera until nothing is left to load for the error target (true) or
// the deadline passes (false).
async function settle(tileset, camera, width, height, deadline) {
  tileset.setCamera(camera);
  tileset.setResolution(camera, width, height);
  let quiet = 0;
  for (;;) {
    camera.updateMatrixWorld(true);
    tileset.update();
    checkFailures();
    quiet = isBusy(tileset) ? 0 : quiet + 1;
    if (quiet >= QUIET_FRAMES) {
      return true;
    }
    if (performance.now() >= deadline) {
      return false;
    }
    await nextFrame();
  }
}

// ---- The camera.

function aim(camera, lat, lon, height, heading, pitch) {
  tiles.ellipsoid.getObjectFrame(lat, lon, height, heading * DEGREES, pitch * DEGREES, 0, camera.matrix, CAMERA_FRAME);
  camera.matrix.decompose(camera.position, camera.quaternion, camera.scale);
  camera.updateMatrixWorld(true);
}

function lens(camera, fov, aspect) {
  camera.fov = fov;
  camera.aspect = aspect;
  camera.near = 1;
  camera.far = 200000;
  camera.updateProjectionMatrix();
}

// Height above the ellipsoid of the first surface straight below (lat, lon) seen from `from`
// metres up, or null when the ray meets nothing.
function groundBelow(lat, lon, from) {
  const { ellipsoid } = tiles;
  const origin = ellipsoid.getCartographicToPosition(lat, lon, from, new Vector3());
  const down = ellipsoid.getCartographicToNormal(lat, lon, new Vector3()).negate();
  graphics.scene.updateMatrixWorld(true);
  const raycaster = new Raycaster(origin, down, 0, from + 12000);
  raycaster.firstHitOnly = true;
  const hits = raycaster.intersectObject(tiles.group, true);
  return hits.length ? from - hits[0].distance : null;
}

// Looks straight down from `height` metres and gives the ground found there.
async function survey(lat, lon, height, fallback, deadline) {
  const { camera } = graphics;
  lens(camera, 60, 1);
  aim(camera, lat, lon, height, 0, -90);
  await settle(tiles, camera, 512, 512, Math.min(deadline, performance.now() + SURVEY_LIMIT_MS));
  const ground = groundBelow(lat, lon, height + 1000);
  return ground === null ? fallback : ground;
}

// ---- Pictures.

function pngOf(canvas) {
  return canvas.toDataURL('image/png');
}

// The rendered picture reduced to the photograph's size.
function reduced(source, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(source, 0, 0, source.width, source.height, 0, 0, width, height);
  return canvas;
}

function renderColor(width, height, supersample) {
  const { renderer, scene, camera, canvas } = graphics;
  const factor = Number.isFinite(supersample) && supersample > 1 ? supersample : 1;
  renderer.setRenderTarget(null);
  renderer.setSize(Math.round(width * factor), Math.round(height * factor), false);
  renderer.setClearColor(0x000000, 0);
  scene.overrideMaterial = null;
  renderer.render(scene, camera);
  return pngOf(reduced(canvas, width, height));
}

function renderDepth(width, height) {
  const { renderer, scene, camera, depthMaterial } = graphics;
  const target = new WebGLRenderTarget(width, height, { depthBuffer: true });
  try {
    scene.overrideMaterial = depthMaterial;
    renderer.setRenderTarget(target);
    // Red and green full: the sky's depth.
    renderer.setClearColor(0xffff00, 1);
    renderer.clear();
    renderer.render(scene, camera);
    const pixels = new Uint8Array(width * height * 4);
    renderer.readRenderTargetPixels(target, 0, 0, width, height, pixels);

    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    // GL rows run bottom up.
    const row = width * 4;
    for (let y = 0; y < height; y++) {
      image.data.set(pixels.subarray((height - 1 - y) * row, (height - y) * row), y * row);
    }
    context.putImageData(image, 0, 0);
    return pngOf(canvas);
  } finally {
    scene.overrideMaterial = null;
    renderer.setRenderTarget(null);
    target.dispose();
  }
}

// The attribution lines as the tiles renderer gives them, one entry per line.
function credits() {
  const lines = [];
  for (const attribution of tiles.getAttributions()) {
    if (attribution.type !== 'string') {
      continue;
    }
    for (const part of String(attribution.value).split(';')) {
      const line = part.trim();
      if (line && !lines.includes(line)) {
        lines.push(line);
      }
    }
  }
  return lines;
}

// ---- The capture.

function whole(value, name) {
  const number = Math.round(Number(value));
  if (!Number.isFinite(number) || number < 1 || number > 8192) {
    throw new Error(`no picture of ${name} ${value}`);
  }
  return number;
}

function number(value, name) {
  const result = Number(value);
  if (!Number.isFinite(result)) {
    throw new Error(`no number for ${name}`);
  }
  return result;
}

async function photograph(req) {
  const started = performance.now();
  const deadline = started + TIME_LIMIT_MS;
  const width = whole(req.width, 'width');
  const height = whole(req.heightPx, 'height');
  const lat = number(req.lat, 'lat') * DEGREES;
  const lon = number(req.lon, 'lon') * DEGREES;
  const heading = number(req.heading, 'heading');
  const above = number(req.height, 'height');
  const pitch = number(req.pitch, 'pitch');
  const fov = number(req.fov, 'fov');
  const supersample = number(req.supersample, 'supersample');
  const sse = number(req.sse, 'sse');
  if (typeof req.key !== 'string' || req.key === '') {
    throw new Error('no key');
  }
  if (width * supersample > 16384 || height * supersample > 16384) {
    throw new Error('the picture is too large');
  }

  makeGraphics();
  const config = await readConfig();
  const root = typeof config.tilesURL === 'string' && config.tilesURL !== '' ? config.tilesURL : null;
  captureNumber += 1;
  refusedStatus = null;
  loadErrors = [];
  const tileset = tilesFor(req.key, root);
  tileset.errorTarget = sse;

  try {
    // Find the ground: a coarse look from high up, then a close one from just above it.
    const rough = await survey(lat, lon, 9000, 0, deadline);
    const ground = await survey(lat, lon, rough + Math.max(above, 100) + 300, rough, deadline);

    const { camera } = graphics;
    lens(camera, fov, width / height);
    aim(camera, lat, lon, ground + above, heading, pitch);
    const settled = await settle(tileset, camera, width, height, deadline);
    const complete = settled && loadErrors.length === 0 && tileset.stats.failed === 0;

    return {
      color: renderColor(width, height, supersample),
      depth: renderDepth(width, height),
      credits: credits(),
      complete,
    };
  } catch (error) {
    // A failed root (or a refused key) is not retried by the same tiles: start afresh next time.
    dropTiles();
    throw error;
  }
}

// One capture at a time, in the order asked.
let queue = Promise.resolve();

window.city = {
  capture(req) {
    const run = queue.then(() => photograph(req || {}));
    queue = run.catch(() => {});
    return run;
  },
};
