// bench-needs: plinket_app
// Notes written one after another, as a person writes them: on an X server of its own (Xvfb with
// openbox, the xcb platform), the board window of a paired computer with a board of 20 items
// (notes, prints, stickers, a countdown, ink), nobody placed (both curtains breathing), the note's
// page loaded ahead as the program loads it. Two ways of writing, each for the given rounds:
//   a person who waits for the page: the tray's note clicked, then, once the composer shows over
//   the note, a few letters and Ctrl+Return; the figure is the time from the composer showing to
//   its page holding the note and taking keys (nothing sent to it before them still ahead)
//   a person who types at once: the tray's note clicked, a few letters and Ctrl+Return typed at
//   once; the figure is the time from the click to the tray taking clicks again
// After each round the note is taken back off the draft (the board stays at 20 items).
// Printed for the scale 1 (this process) and 2 (a second run of this program with
// QT_SCALE_FACTOR=2 on a larger screen):
//   note_open_median_ms_<s>x, note_open_p95_ms_<s>x, note_open_first_ms_<s>x (the first round,
//   a few seconds after the window came up); note_ready_median_ms_<s>x, note_ready_p95_ms_<s>x
//   (from the click to the page holding the note, wherever it is then: -1 when no page was made
//   before the composer showed); note_round_median_ms_<s>x, note_round_p95_ms_<s>x
// Arguments: rounds per way and scale (default 20); "--scale 2" runs the second scale alone.

#include "BenchDisplay.h"
#include "BenchPairedModel.h"

#include "app/compose/note/NoteComposerWebView.h"
#include "app/compose/note/NoteEditingOverlay.h"
#include "app/compose/tray/TrayHandle.h"
#include "app/compose/tray/WidgetTray.h"
#include "app/editor/BoardEditor.h"
#include "app/editor/BoardEditorView.h"
#include "app/model/EditorModel.h"
#include "app/shell/BoardWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>

using namespace plinket;
using namespace plinket::bench;

namespace {

// Twenty items of a lived-in board: ten notes, four prints, three stickers, a countdown, two inks.
Board twentyItems()
{
    Board board = livedInBoard(7);
    std::vector<BoardItem> kept;
    for (std::size_t i = 0; i < board.items.size(); i += 2)
        kept.push_back(board.items[i]);
    board.items = std::move(kept);
    return board;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The nearest rank.
    const auto rank = std::size_t(std::max(1.0, std::ceil(p * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

// The note's text as it is staged now.
QString noteText(BoardEditor &editor, const QUuid &id)
{
    const Board board = editor.projected();
    const BoardItem *item = board.item(id);
    const NotePayload *note = item ? item->payload.note() : nullptr;
    return note ? note->pm.plainText() : QString();
}

int runScale(int scale, int rounds)
{
    PairedBenchModel paired;
    AppModel &model = *paired.model;
    paired.welcomeWith(twentyItems());

    // As the program's window does, it loads the note's page ahead.
    BenchBoardWindow shown(model, [](BoardWindow &window) { window.setPreparesComposer(true); });
    if (!shown.up)
        return 1;
    BoardWindow &window = *shown.window;
    BoardEditorView *view = window.editor();
    if (!view) {
        std::printf("the window shows no board editor\n");
        return 1;
    }
    BoardEditor &editor = view->editor();
    WidgetTray *tray = view->widgetTray();
    // A person looks at the board a moment before writing.
    runFor(3);

    const auto trayTakesClicks = [&] { return tray->takesInput() && !view->noteOverlay(); };
    // Clicks the tray's note; the overlay of the note it opened, or none.
    const auto openNote = [&]() -> NoteEditingOverlay * {
        if (!waitUntil(trayTakesClicks, 10))
            return nullptr;
        TrayHandle *handle = tray->handle(WidgetIcon::note);
        QTest::mouseClick(handle, Qt::LeftButton, {}, handle->rect().center());
        if (!waitUntil([&] { return editor.editing().has_value() && view->noteOverlay(); }, 5))
            return nullptr;
        return view->noteOverlay();
    };
    const auto putUp = [&](const QString &words) {
        QTest::keyClicks(QApplication::focusWidget(), words);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    };
    int lost = 0;
    const auto check = [&](const QUuid &id, const QString &words) {
        if (noteText(editor, id) != words)
            ++lost;
        model.editor()->takeDraft();
        runFor(0.3);
    };

    std::vector<double> opens;
    std::vector<double> readies;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer opened;
        opened.start();
        NoteEditingOverlay *overlay = openNote();
        if (!overlay) {
            std::printf("a click on the tray's note opened none in round %d\n", round);
            return 1;
        }
        const QUuid id = editor.editing()->id;
        // The page's view is made as the note opens, out of sight until the composer shows.
        qint64 pageReadyAt = -1;
        if (auto *page = overlay->findChild<NoteComposerWebView *>()) {
            if (page->isReadyForKeys())
                pageReadyAt = opened.elapsed();
            QObject::connect(page, &NoteComposerWebView::readyForKeys, overlay,
                             [&] { pageReadyAt = opened.elapsed(); });
        }
        QElapsedTimer clock;
        qint64 readyAt = -1;
        QObject::connect(overlay, &NoteEditingOverlay::composerShown, overlay, [&, overlay] {
            clock.start();
            if (overlay->composer()->isReadyForKeys())
                readyAt = 0;
            QObject::connect(overlay->composer(), &NoteComposerWebView::readyForKeys, overlay,
                             [&] { readyAt = clock.elapsed(); });
        });
        if (!waitUntil([&] { return readyAt >= 0; }, 20)) {
            std::printf("round %d: the page never took keys\n", round);
            return 1;
        }
        opens.push_back(double(readyAt));
        readies.push_back(double(pageReadyAt));
        const QString words = QStringLiteral("w%1").arg(round);
        putUp(words);
        if (!waitUntil(trayTakesClicks, 20)) {
            std::printf("the note of round %d never closed\n", round);
            return 1;
        }
        check(id, words);
    }

    std::vector<double> roundTimes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        if (!openNote()) {
            std::printf("a click on the tray's note opened none in round %d\n", round);
            return 1;
        }
        const QUuid id = editor.editing()->id;
        const QString words = QStringLiteral("r%1").arg(round);
        putUp(words);
        if (!waitUntil(trayTakesClicks, 20)) {
            std::printf("the note of round %d never closed\n", round);
            return 1;
        }
        roundTimes.push_back(double(clock.elapsed()));
        check(id, words);
    }

    const QString suffix = QStringLiteral("_%1x").arg(scale);
    const auto name = [&suffix](const char *stem) { return (QLatin1String(stem) + suffix).toLatin1(); };
    figure(name("note_open_median_ms").constData(), percentile(opens, 0.5), "ms");
    figure(name("note_open_p95_ms").constData(), percentile(opens, 0.95), "ms");
    figure(name("note_open_first_ms").constData(), opens.front(), "ms");
    figure(name("note_ready_median_ms").constData(), percentile(readies, 0.5), "ms");
    figure(name("note_ready_p95_ms").constData(), percentile(readies, 0.95), "ms");
    figure(name("note_round_median_ms").constData(), percentile(roundTimes, 0.5), "ms");
    figure(name("note_round_p95_ms").constData(), percentile(roundTimes, 0.95), "ms");
    if (lost)
        std::printf("notes whose text was not what was typed: %d of %d\n", lost, 2 * rounds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int rounds = 20;
    int scale = 0; // both, the second in a process of its own
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--scale" && i + 1 < argc)
            scale = QByteArray(argv[++i]).toInt() == 2 ? 2 : 1;
        else
            rounds = std::max(2, QByteArray(argv[i]).toInt());
    }
    const int here = scale == 0 ? 1 : scale;
    int result = 0;
    {
        test::ManagedDisplay display;
        if (!startBenchDisplay(display, here))
            return 1;
        QApplication app(argc, argv);
        result = runScale(here, rounds);
    }
    if (scale != 0 || result != 0)
        return result;
    // The second scale in a process of its own: the scale factor is read once, at start.
    const QByteArray command = QByteArray(argv[0]) + ' ' + QByteArray::number(rounds) + " --scale 2";
    const int status = std::system(command.constData());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
