// Converts d3-celestial's star list (GeoJSON points: longitude = right ascension in -180…180,
// latitude = declination; properties mag and bv, bv as text) into the widgets' star catalogue
// {"stars": [[ra, dec, mag, bv], …]} with ra in 0…360, keeping the stars of magnitude 5.5 or
// brighter that have a colour index. Usage: node make-stars.js <stars.6.json> <stars.json>
'use strict';
const fs = require('fs');

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node make-stars.js <stars.6.json> <stars.json>');
  process.exit(2);
}
const source = JSON.parse(fs.readFileSync(input, 'utf8'));
const rows = [];
for (const feature of source.features) {
  const [lon, dec] = feature.geometry.coordinates;
  const mag = Number(feature.properties.mag);
  const bvText = feature.properties.bv;
  const bv = typeof bvText === 'string' && bvText.trim() !== '' ? Number(bvText) : NaN;
  if (!(mag <= 5.5) || !Number.isFinite(bv) || !Number.isFinite(lon) || !Number.isFinite(dec))
    continue;
  rows.push([lon < 0 ? lon + 360 : lon, dec, mag, bv]);
}
if (rows.length < 1000) {
  console.error(`make-stars: only ${rows.length} stars in ${input}`);
  process.exit(1);
}
const text = '{"stars":[\n' + rows.map((r) => JSON.stringify(r)).join(',\n') + '\n]}\n';
fs.writeFileSync(output + '.tmp', text);
fs.renameSync(output + '.tmp', output);
