// Checks that every part of the page arrived and is in use, lists the
// results on the page and marks the body with data-result="passed" or
// "failed" (the server's browser test reads it). Lists as well what the
// browser received for each file and what that decoded to, which the test
// compares with the files and their precompressed siblings.
'use strict';

const results = [];

function check(name, ok, detail) {
  results.push({ name, ok: Boolean(ok), detail: detail || '' });
}

async function imageLoads(src) {
  const img = new Image();
  img.src = src;
  try {
    await img.decode();
    return img.naturalWidth;
  } catch (e) {
    return 0;
  }
}

async function run() {
  const background = getComputedStyle(document.body).backgroundColor;
  check('style sheet applied', background === 'rgb(245, 241, 230)', background);

  for (const img of document.images) {
    try {
      await img.decode();
    } catch (e) {
      // reported below
    }
    const path = new URL(img.src).pathname;
    check('image ' + path, img.complete && img.naturalWidth > 0, img.naturalWidth + ' px wide');
  }
  const iconWidth = await imageLoads('/favicon.ico');
  check('icon /favicon.ico', iconWidth === 32, iconWidth + ' px wide');

  // The pixel font advances 0.7 em a letter: 420 px for six letters at
  // 100 px, which no fallback font gives.
  const faces = await document.fonts.load('100px "Vorlen Pixel"', 'vorlen');
  const canvas = document.createElement('canvas').getContext('2d');
  canvas.font = '100px "Vorlen Pixel", monospace';
  const width = canvas.measureText('vorlen').width;
  check('font /fonts/pixel.woff2',
        faces.length > 0 && faces.every((f) => f.status === 'loaded') &&
          Math.abs(width - 420) < 1,
        faces.length + ' face, text ' + Math.round(width) + ' px wide');

  const json = await fetch('/data/site.json');
  const info = json.ok ? await json.json() : {};
  check('JSON /data/site.json', json.headers.get('content-type') === 'application/json' &&
        info.name === 'vorlen example site', json.headers.get('content-type'));
  document.getElementById('about').textContent =
    info.name + ': ' + info.files + ' files, served by ' + info.served_by;

  const notes = await fetch('/data/notes.txt');
  const text = await notes.text();
  check('text /data/notes.txt', notes.headers.get('content-type') === 'text/plain; charset=utf-8' &&
        text.startsWith('Grüße'), notes.headers.get('content-type'));
  document.getElementById('notes').textContent = text;

  const entries = performance.getEntriesByType('navigation')
    .concat(performance.getEntriesByType('resource'));
  const failed = entries.filter((e) => e.responseStatus !== 200 && e.responseStatus !== 304);
  check('every request answered', entries.length >= 8 && failed.length === 0,
        entries.length + ' requests' + failed.map((e) => ', ' + e.name + ' ' + e.responseStatus).join(''));

  document.getElementById('transfer').textContent = entries
    .map((e) => new URL(e.name).pathname + ' ' + e.encodedBodySize + ' ' + e.decodedBodySize)
    .join('\n');

  const list = document.getElementById('checks');
  for (const r of results) {
    const item = document.createElement('li');
    item.className = r.ok ? 'ok' : 'bad';
    item.textContent = r.name + (r.detail ? ' (' + r.detail + ')' : '');
    list.appendChild(item);
  }
  const bad = results.filter((r) => !r.ok).length;
  const status = document.getElementById('status');
  status.textContent = bad ? bad + ' of ' + results.length + ' checks failed'
                           : 'all ' + results.length + ' checks passed';
  status.className = bad ? 'failed' : 'passed';
  document.body.dataset.result = bad ? 'failed' : 'passed';
}

run().catch((e) => {
  document.getElementById('status').textContent = 'the checks stopped: ' + e;
  document.body.dataset.result = 'failed';
});
