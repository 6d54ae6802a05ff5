#pragma once

// The editor window's top layer: the print-or-sticker choice while a picture waits in the model,
// nothing (hidden, and no hold on the pointer) otherwise. A new waiting picture gets a choice of its own;
// a choice whose picture is no longer waiting fades out. The choice's answers go to the editor.
// The choice's glass frosts a picture of the layers beneath, taken as it comes and again, at most
// every `backdropInterval`, when the board or the window's size changes under it.
//
// Main thread.

#include "app/compose/pictures/PictureChoice.h"
#include "app/editor/OccupiedLayer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace plinket {

class AppModel;
class BoardEditor;
class BoardImageStore;
class StickerCutter;

class PictureLayer : public OccupiedLayer {
    Q_OBJECT
public:
    static constexpr int backdropInterval = 100; // ms
    // Device pixels a point of the picture the glass frosts: its blur leaves nothing more would add.
    static constexpr qreal backdropRatio = 0.25;

    // The model and the editor outlive the layer; `images` holds the previews (none: each choice
    // keeps its own).
    PictureLayer(AppModel &model, BoardEditor &editor, BoardImageStore *images, QWidget *parent = nullptr);
    ~PictureLayer() override;

    // What cuts the stickers; the default cutter is made when a choice first needs one.
    void setCutter(std::shared_ptr<StickerCutter> cutter);
    // The choice of the waiting picture; none while nothing waits (one fading out is not it).
    PictureChoice *choice() const { return m_choice.data(); }

signals:
    // A choice came or went.
    void choiceChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void takeBackdrop();

    AppModel &m_model;
    BoardEditor &m_editor;
    QPointer<BoardImageStore> m_images;
    std::shared_ptr<StickerCutter> m_cutter;
    QPointer<PictureChoice> m_choice;
    QTimer m_backdropThrottle;
};

} // namespace plinket
