#pragma once

// Buttons, actions and menus read their text for a mnemonic: "&" marks the next character as an
// Alt shortcut and is not shown, "&&" shows one "&". Text from outside (a person's name, a status
// line) must be escaped before it goes there, or its "&" vanishes and gives the control a stray
// shortcut.

#include <QString>

namespace plinket::MnemonicText {

// `text` as a control must be given it to show it as it is: every "&" doubled.
QString escaped(const QString &text);

// What a control shows for its mnemonic text: "&&" as "&", a lone "&" left out.
QString shown(const QString &text);

} // namespace plinket::MnemonicText
