#pragma once

// A page's way back to the app: one object on a web channel in the page's main world, and the
// channel's client script with a bootstrap of the caller's, run as the document is created.

#include <QString>

class QObject;
class QWebEnginePage;

namespace plinket {

// The channel is the page's child; `object` is not taken.
void installPageChannel(QWebEnginePage &page, const QString &objectName, QObject *object, const QString &scriptName,
                        const QString &bootstrap);

} // namespace plinket
