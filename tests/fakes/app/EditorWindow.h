#pragma once

// The editor's whole content over an EditorHarness's model: a board editor view, not shown on a
// screen, whose board takes its inputs from a feed of its own.

#include "app/editor/BoardEditorView.h"
#include "app/model/BoardFeed.h"
#include "fakes/app/EditorHarness.h"
#include "widgets/support/AnimatedValue.h"


namespace plinket::test {

struct EditorWindow {
    EditorHarness e;
    BoardFeed feed{e.s.m, BoardSurfaceContext{}};
    BoardEditorView view;

    explicit EditorWindow(QSize size = {980, 640}) : view(*e.s.m, feed, e.seams())
    {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(size);
        view.show();
    }
    // Ends every running motion of the dimming.
    void settle()
    {
        for (AnimatedValue *value : {&view.saturation(), &view.controlsOpacity()})
            value->setValue(value->target());
    }
};

} // namespace plinket::test
