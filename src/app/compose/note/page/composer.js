// The note composer page: a ProseMirror editor on the note's paper that talks to the app through
// the "noteBridge" channel object (see NoteComposerWebView). Every message to the app is an object
// with a "type"; the app calls the methods of window.noteComposer.
import { Node } from "prosemirror-model";
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { keymap } from "prosemirror-keymap";
import { history, undo, redo } from "prosemirror-history";
import { baseKeymap, toggleMark } from "prosemirror-commands";
import { schema, safeColor } from "./schema.js";

const flags = ["bold", "italic", "underline", "strike"];

// Posts wait in the bootstrap's queue until the channel is up; without the app they go nowhere.
function post(message) {
  const bridge = window.plinketNoteBridge;
  if (bridge) bridge.post(message);
}

const keys = keymap({
  "Mod-Enter": () => { post({ type: "commit" }); return true; },
  "Escape": () => { post({ type: "cancel" }); return true; },
  "Mod-z": undo,
  "Mod-Shift-z": redo,
  "Mod-y": redo,
  "Mod-b": toggleMark(schema.marks.bold),
  "Mod-i": toggleMark(schema.marks.italic),
  "Mod-u": toggleMark(schema.marks.underline),
});

function freshState(doc) {
  return EditorState.create({ schema, doc, plugins: [history(), keys, keymap(baseKeymap)] });
}

// A mark is on for a range only when every character of it carries the mark.
function marksAt(state) {
  const { empty, from, to, $from } = state.selection;
  const result = { bold: false, italic: false, underline: false, strike: false, color: null };
  if (empty) {
    const marks = state.storedMarks || $from.marks();
    for (const mark of marks) {
      if (flags.includes(mark.type.name)) result[mark.type.name] = true;
      if (mark.type === schema.marks.textColor) result.color = mark.attrs.color;
    }
    return result;
  }
  const every = Object.fromEntries(flags.map((name) => [name, true]));
  let colors = new Set();
  let sawText = false;
  state.doc.nodesBetween(from, to, (node) => {
    if (!node.isText) return true;
    sawText = true;
    for (const name of flags)
      if (!schema.marks[name].isInSet(node.marks)) every[name] = false;
    const color = schema.marks.textColor.isInSet(node.marks);
    colors.add(color ? color.attrs.color : null);
    return false;
  });
  if (!sawText) return result;
  for (const name of flags) result[name] = every[name];
  if (colors.size === 1) result.color = [...colors][0];
  return result;
}

let broken = false;
const surface = document.getElementById("surface");
const view = new EditorView(surface, {
  state: freshState(schema.topNodeType.createAndFill()),
  editable: () => !broken,
  attributes: { class: "note-editor", spellcheck: "false" },
  dispatchTransaction(tr) {
    const before = view.state;
    const state = before.apply(tr);
    view.updateState(state);
    if (broken) return;
    if (tr.docChanged) post({ type: "docChanged", pm: state.doc.toJSON() });
    if (tr.docChanged || !before.selection.eq(state.selection) || before.storedMarks !== state.storedMarks)
      post({ type: "selectionChanged", marks: marksAt(state) });
  },
});
surface.classList.add("note-surface");

// The page is kept between notes: each showing opens with setChrome(false), from which its keys are
// counted so that the app can have the note put up after the keys it has typed into the page.
let keysSeen = 0;
let putUpAt = null;
let putUpLate = null;
function putUpSoon() {
  putUpAt = null;
  clearTimeout(putUpLate);
  // After the key's own work (its text goes in on the events that follow it).
  setTimeout(() => post({ type: "commit" }), 0);
}
window.addEventListener("keydown", () => {
  keysSeen += 1;
  if (putUpAt !== null && keysSeen >= putUpAt) putUpSoon();
}, true);

function applyColor(color) {
  const { state } = view;
  const type = schema.marks.textColor;
  const { empty, from, to } = state.selection;
  let tr = state.tr;
  if (empty) {
    tr = tr.removeStoredMark(type);
    if (color) tr = tr.addStoredMark(type.create({ color }));
  } else {
    tr = tr.removeMark(from, to, type);
    if (color) tr = tr.addMark(from, to, type.create({ color }));
  }
  view.dispatch(tr);
}

window.noteComposer = {
  setPaper(hex) {
    const color = safeColor(hex);
    surface.style.background = color || "transparent";
  },
  // Replaces the whole state (and the history) and posts no "docChanged": opening a note must not
  // stage it. A document this schema cannot hold leaves the editor read-only.
  setDoc(json) {
    let doc;
    try {
      doc = json == null ? schema.topNodeType.createAndFill() : Node.fromJSON(schema, json);
      doc.check();
    } catch (error) {
      broken = true;
      view.updateState(freshState(schema.topNodeType.createAndFill()));
      return;
    }
    broken = false;
    view.updateState(freshState(doc));
    post({ type: "selectionChanged", marks: marksAt(view.state) });
  },
  // The page has no chrome of its own to hide; the call opens a showing: keys count from here and
  // the surface fades in again.
  setChrome() {
    keysSeen = 0;
    putUpAt = null;
    clearTimeout(putUpLate);
    surface.style.animation = "none";
    void surface.offsetWidth;
    surface.style.animation = "";
  },
  // Posts "commit" once the page has had `count` keys of this showing; keys sent before the call
  // come within moments, so a count never reached is not waited for long.
  putUpAfter(count) {
    if (keysSeen >= count) {
      putUpSoon();
      return;
    }
    putUpAt = count;
    clearTimeout(putUpLate);
    putUpLate = setTimeout(putUpSoon, 1000);
  },
  focus() { view.focus(); },
  command(name) {
    if (broken || !flags.includes(name)) return;
    toggleMark(schema.marks[name])(view.state, view.dispatch);
  },
  setTextColor(hex) {
    if (broken || (hex != null && !safeColor(hex))) return;
    applyColor(hex == null ? null : hex);
  },
};
