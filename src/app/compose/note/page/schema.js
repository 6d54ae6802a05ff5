// The note's document: paragraphs of text with five marks, the names the rest of Plinket reads.
import { Schema } from "prosemirror-model";

// Only a "#" and 3 or 6 hex digits ever reaches a style attribute: a document from the other
// computer must not be able to write CSS of its own.
export function safeColor(value) {
  return typeof value === "string" && /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(value) ? value : null;
}

// Pasted HTML carries colours as the browser computed them ("rgb(…)"); keep them as hex.
export function readColor(value) {
  const text = String(value || "").trim();
  if (safeColor(text)) return text.toLowerCase();
  const rgb = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(text);
  if (!rgb || (rgb[4] !== undefined && Number(rgb[4]) === 0)) return null;
  const parts = rgb.slice(1, 4).map(Number);
  if (parts.some((p) => p > 255)) return null;
  return "#" + parts.map((p) => p.toString(16).padStart(2, "0")).join("");
}

const hasDecoration = (line) => (value) =>
  String(value).split(/\s+/).includes(line) ? null : false;

export const schema = new Schema({
  nodes: {
    doc: { content: "paragraph+" },
    paragraph: {
      content: "text*",
      whitespace: "pre",
      parseDOM: [{ tag: "p" }, { tag: "div" }],
      toDOM: () => ["p", 0],
    },
    text: {},
  },
  marks: {
    bold: {
      parseDOM: [
        { tag: "strong" },
        { tag: "b", getAttrs: (node) => node.style.fontWeight !== "normal" && null },
        { style: "font-weight", getAttrs: (value) => /^(bold(er)?|[6-9]\d\d)$/.test(value) && null },
      ],
      toDOM: () => ["strong", 0],
    },
    italic: {
      parseDOM: [{ tag: "i" }, { tag: "em" }, { style: "font-style=italic" }],
      toDOM: () => ["em", 0],
    },
    underline: {
      parseDOM: [{ tag: "u" }, { style: "text-decoration", getAttrs: hasDecoration("underline") },
                 { style: "text-decoration-line", getAttrs: hasDecoration("underline") }],
      toDOM: () => ["u", 0],
    },
    strike: {
      parseDOM: [{ tag: "s" }, { tag: "del" }, { tag: "strike" },
                 { style: "text-decoration", getAttrs: hasDecoration("line-through") },
                 { style: "text-decoration-line", getAttrs: hasDecoration("line-through") }],
      toDOM: () => ["s", 0],
    },
    textColor: {
      attrs: { color: {} },
      parseDOM: [{
        style: "color",
        getAttrs: (value) => {
          const color = readColor(value);
          return color ? { color } : false;
        },
      }],
      toDOM: (mark) => {
        const color = safeColor(mark.attrs.color);
        return color ? ["span", { style: "color: " + color }, 0] : ["span", 0];
      },
    },
  },
});
