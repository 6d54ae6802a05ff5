#pragma once

// The text of every script the app sends into the note composer page. Each call on the page's
// object is guarded by it, so a page that has not defined it (yet) ignores the call.

#include "core/board/RichText.h"

#include <QString>

#include <optional>

namespace plinket::ComposerScripts {

// "window.noteComposer && window.noteComposer." + call.
QString call(const QString &call);

// A JSON string literal, "/" written as "\/"; the empty literal when the text cannot be encoded.
QString quoted(const QString &text);

// A script string literal in double quotes that escapes only line feed, carriage return, the
// double quote, the backslash, U+2028 and U+2029; every other character is copied as it is.
QString jsStringLiteral(const QString &text);

// The shortest decimal that reads back as the same double, with ".0" for whole numbers.
QString number(double value);

// The document as compact JSON, or "null" for none and for one that cannot be encoded.
QString documentArgument(const std::optional<PMNode> &document);

// Sets the note's font, sizes and ink on the page for the writing scale.
QString typographyScript(double scale);
// Installs the note's font face (`fontFaceCSS`) unless the page has it: the whole font, some
// megabytes of text, so it goes once to each page, as the page has loaded, not with every note.
QString faceScript(const QString &fontFaceCSS);
// The same with the app's own note face.
QString faceScript();

} // namespace plinket::ComposerScripts
