// The composer page's schema against the note documents the app stores: every document it accepts
// goes through Node.fromJSON and back unchanged (apart from the empty "content" and "marks" lists
// the editor leaves out), and what it cannot hold is refused rather than dropped.
import { test } from "node:test";
import assert from "node:assert/strict";
import { DOMSerializer, Node } from "prosemirror-model";
import { schema, safeColor, readColor } from "../../../src/app/compose/note/page/schema.js";

function normalised(json) {
  if (Array.isArray(json)) return json.map(normalised);
  if (json === null || typeof json !== "object") return json;
  const out = {};
  for (const [key, value] of Object.entries(json)) {
    if ((key === "content" || key === "marks") && Array.isArray(value) && value.length === 0) continue;
    out[key] = normalised(value);
  }
  return out;
}

const text = (t, marks) => (marks === undefined ? { type: "text", text: t } : { type: "text", text: t, marks });
const paragraph = (...content) => ({ type: "paragraph", content });
const doc = (...content) => ({ type: "doc", content });

const accepted = {
  "the empty document": doc(paragraph()),
  "a paragraph without content": doc({ type: "paragraph" }),
  "a quick note's text with a line feed": doc(paragraph(text("milk\neggs"))),
  "text with an empty marks list": doc(paragraph(text("plain", []))),
  "every mark, one colour": doc(paragraph(
    text("all", [{ type: "bold" }, { type: "italic" }, { type: "underline" }, { type: "strike" },
                 { type: "textColor", attrs: { color: "#b3261e" } }]))),
  "runs and paragraphs": doc(
    paragraph(text("one "), text("two", [{ type: "bold" }])),
    paragraph(),
    paragraph(text("three", [{ type: "textColor", attrs: { color: "#2f2a26" } }]))),
  "a colour the page would not paint stays in the document":
    doc(paragraph(text("x", [{ type: "textColor", attrs: { color: "red;background:url(x)" } }]))),
};

for (const [name, json] of Object.entries(accepted)) {
  test(`round trip: ${name}`, () => {
    const node = Node.fromJSON(schema, json);
    node.check();
    assert.deepEqual(normalised(node.toJSON()), normalised(json));
  });
}

const refused = {
  "an unknown node type": doc({ type: "heading", content: [text("x")] }),
  "an unknown mark type": doc(paragraph(text("x", [{ type: "link", attrs: { href: "x" } }]))),
  "text straight under the document": doc(text("x")),
  "a document without paragraphs": doc(),
};

for (const [name, json] of Object.entries(refused)) {
  test(`refused: ${name}`, () => {
    assert.throws(() => Node.fromJSON(schema, json).check());
  });
}

test("only hex colours reach a style", () => {
  const cases = [["#abc", "#abc"], ["#A0B1C2", "#A0B1C2"], ["#abcd", null], ["red", null],
                 ["#fff;background:url(x)", null], [7, null], [null, null]];
  for (const [value, expected] of cases) assert.equal(safeColor(value), expected, String(value));
  const toDOM = DOMSerializer.marksFromSchema(schema).textColor;
  const span = toDOM(schema.marks.textColor.create({ color: "red;background:url(x)" }), true);
  assert.deepEqual(span, ["span", 0]);
});

test("pasted colours are read as hex", () => {
  const cases = [["rgb(179, 38, 30)", "#b3261e"], ["#B3261E", "#b3261e"], ["rgba(0, 0, 0, 0)", null],
                 ["rgb(300, 0, 0)", null], ["blue", null], ["url(x)", null]];
  for (const [value, expected] of cases) assert.equal(readColor(value), expected, value);
});
