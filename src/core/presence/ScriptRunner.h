#pragma once

// The seam through which the music watcher asks a player what it is doing: it hands over one of
// the fixed player scripts (MusicScripts) and gets the answer back as a ScriptValue.

#include "core/presence/ScriptValue.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace plinket {

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;

    // Runs the script text once and gives its result. A player that is stopped answers a
    // one-item list, any other state the seven-item list that MusicScripts describes.
    // Failures are thrown only as PlinketCoreError::scriptFailed(message); "Could not compile
    // the script" is used only when the script itself cannot be taken up. Called on the GUI
    // thread; an implementation never blocks it.
    virtual QCoro::Task<ScriptValue> run(QString source) = 0;
};

} // namespace plinket
