#pragma once

// The picture of the image store that a print or a sticker shows, with the environment the view
// was handed: it watches that environment's store, calls the view back when its picture comes or
// changes, and asks the store for it. Main thread.

#include "widgets/support/BoardEnvironment.h"

#include <QImage>
#include <QMetaObject>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace plinket {

class MediaPicture {
public:
    // `owner` holds the watch; `media` names the picture shown now; `changed` redraws the view.
    MediaPicture(QObject *owner, std::function<QUuid()> media, std::function<void()> changed);

    // The board hands every view its environment at each build: the same one changes nothing.
    // Another is watched and `changed` called, and the picture is asked for when `inScene`.
    void setEnvironment(const BoardEnvironment &environment, bool inScene);
    const BoardEnvironment &environment() const { return m_environment; }
    // Asks the store for the picture; it answers through its change signal.
    void load() const;
    // The picture, when the store holds it.
    std::optional<QImage> image() const;

private:
    QObject *m_owner;
    std::function<QUuid()> m_media;
    std::function<void()> m_changed;
    BoardEnvironment m_environment;
    QMetaObject::Connection m_watch;
    bool m_hasEnvironment = false;
};

} // namespace plinket
