#pragma once

// A board editor over a real app model (paired, welcomed with a small board unless told
// otherwise), whose seams record what reaches them: the print-or-sticker choice, the photo picker
// and the reading of pasted or dropped pictures (held until the test answers it). Every note
// session the editor opens is recorded too.

#include "app/editor/BoardEditor.h"
#include "app/editor/TrayHands.h"
#include "app/model/EditorModel.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"
#include "support/BoardSamples.h"

#include <QMimeData>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plinket::test {

struct EditorHarness {
    // The small board: a note, a photo, a countdown, a sticker, the location card, and ink on the
    // photo and on the glass.
    static QUuid noteId() { return uuidNumber(11); }
    static QUuid photoId() { return uuidNumber(12); }
    static QUuid countdownId() { return uuidNumber(13); }
    static QUuid stickerId() { return uuidNumber(14); }
    static QUuid locationId() { return uuidNumber(15); }
    static QUuid inkOnPhotoId() { return uuidNumber(16); }
    static QUuid inkOnGlassId() { return uuidNumber(17); }

    static Board smallBoard()
    {
        const std::vector<Payload> kinds = samplePayloadsOfEveryKind();
        auto at = [](BoardItem item, QPointF centre) {
            item.center = centre;
            return item;
        };
        return ShellModel::boardWith({
            at(sampleItem(kinds[0], noteId(), 1), {300, 300}),
            at(sampleItem(kinds[1], photoId(), 2), {700, 400}),
            at(sampleItem(kinds[2], countdownId(), 3), {800, 500}),
            at(sampleItem(kinds[8], stickerId(), 4), {1200, 300}),
            at(sampleItem(kinds[4], locationId(), 5), {1300, 800}),
            at(sampleItem(sampleInk(photoId()), inkOnPhotoId(), 6), {700, 420}),
            at(sampleItem(sampleInk(), inkOnGlassId(), 7), {200, 800}),
        });
    }

    ShellModel s;
    FakeViewClock clock{Date(harnessEpoch)};
    TrayHands hands;
    std::unique_ptr<BoardEditor> editor;

    // What reached the seams.
    struct Chosen {
        QByteArray bytes;
        QPointF at;
    };
    std::vector<Chosen> chosen;
    // The sessions opened, in order.
    std::vector<QUuid> openedNotes;
    std::vector<NoteEditSession> opened;
    int reads = 0;
    // The reading in progress, answered by the test.
    std::function<void(std::optional<QByteArray>)> pendingRead;
    // The photo picker's answer; none: the picker stays open until the test answers.
    std::function<void(std::optional<QByteArray>)> pendingPick;

    explicit EditorHarness(bool paired = true, const Board &board = smallBoard())
    {
        if (paired) {
            s.pair();
            s.welcome(board);
        }
        editor = std::make_unique<BoardEditor>(*s.m, hands, seams());
        editor->setClock(&clock);
        // A change to a session is an opening (also one replacing another); an ending leaves none.
        QObject::connect(editor.get(), &BoardEditor::editingChanged, editor.get(), [this] {
            if (const std::optional<NoteEditSession> &session = editor->editing()) {
                openedNotes.push_back(session->id);
                opened.push_back(*session);
            }
        });
    }

    BoardEditor::Seams seams()
    {
        BoardEditor::Seams seams;
        seams.choose = [this](const QByteArray &bytes, QPointF at) { chosen.push_back({bytes, at}); };
        seams.readPicture = [this](const QMimeData &, std::function<void(std::optional<QByteArray>)> read) {
            ++reads;
            pendingRead = std::move(read);
        };
        seams.pickPhoto = [this](std::function<void(std::optional<QByteArray>)> picked) { pendingPick = std::move(picked); };
        return seams;
    }

    AppModel &model() { return *s.m; }
    EditorModel &draft() { return *s.m->editor(); }
    Board projected() const { return editor->projected(); }
    const BoardItem *item(const QUuid &id) const
    {
        m_projected = editor->projected();
        return m_projected.item(id);
    }

    static std::unique_ptr<QMimeData> pngData()
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG fake", 9));
        return data;
    }

private:
    mutable Board m_projected;
};

} // namespace plinket::test
