/*
 * Checks what the curtain over a window pane says, which button it offers, where its parts sit and
 * how they are painted. The static functions that choose text, button and layout are called
 * directly, and a view given the same inputs through setInputs() has to agree with them. The
 * painting tests draw into images and read the pixels back, without a scene. Texts are also broken
 * into lines again at their laid-out widths, to judge how they read.
 */
#include "widgets/background/WindowCurtainWords.h"

#include "design/DesignText.h"
#include "support/WrappedLines.h"

#include <QGraphicsScene>
#include <functional>
#include <QPainter>
#include <QTest>

using namespace plinket;
using namespace plinket::test;
using Case = WindowCaption::State::Case;
using Button = WindowCurtainWords::Button;

// Lets the enum travel through QtTest's data tables, which hold their values as QVariant. The
// macro has to stand at global scope, hence the full name and the place before the anonymous
// namespace.
Q_DECLARE_METATYPE(plinket::WindowCaption::State::Case)

namespace {

// The callbacks and settingsUnavailable keep their defaults here; a test that needs them sets them
// on the returned value.
WindowCurtainWordsInputs inputs(Case kind, bool mine, bool editable, qreal unit = 1)
{
    WindowCurtainWordsInputs in;
    in.state = WindowCaption::State::of(kind);
    in.name = QStringLiteral("Sam");
    in.possessive = QStringLiteral("Sam's");
    in.isMine = mine;
    in.isEditable = editable;
    in.unit = unit;
    return in;
}

} // namespace

class TestCurtainWords : public QObject {
    Q_OBJECT
private slots:
    void words_data()
    {
        QTest::addColumn<Case>("kind");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("words");
        QTest::newRow("here says nothing") << Case::here << false << "Sam" << "";
        QTest::newRow("quiet says nothing") << Case::quiet << false << "Sam" << "";
        QTest::newRow("own side closed") << Case::closed << true << "Sam" << "your side of the window";
        // This text is built from the possessive, which words() below passes as "Sam's" for each
        // row; the waiting texts are built from the name instead.
        QTest::newRow("other side closed") << Case::closed << false << "Sam" << "Sam's side";
        QTest::newRow("asking") << Case::asking << true << "Sam" << "opening…";
        QTest::newRow("denied") << Case::denied << true << "Sam" << "the system is saying no";
        QTest::newRow("waiting") << Case::waiting << false << "Sam" << "waiting for Sam\nto open theirs";
        QTest::newRow("waiting, unnamed") << Case::waiting << false << "your person"
                                          << "waiting for your person\nto open theirs";
        // Markup in a name has to come out as typed, not be read as formatting.
        QTest::newRow("a name is plain text") << Case::waiting << false << "<b>Sam</b>"
                                              << "waiting for <b>Sam</b>\nto open theirs";
        QTest::newRow("not connected") << Case::notConnected << false << "Sam" << "nobody's here yet";
    }
    void words()
    {
        QFETCH(Case, kind);
        QFETCH(bool, mine);
        QFETCH(QString, name);
        QFETCH(QString, words);
        QCOMPARE(WindowCurtainWords::words(WindowCaption::State::of(kind), mine, name, QStringLiteral("Sam's")), words);
    }

    void button_data()
    {
        QTest::addColumn<Case>("kind");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<Button>("button");
        // A button needs three things together: the own side, an editable curtain, and a state the
        // user can act on. Closed gives connect and denied gives openSettings; the rows below take
        // one condition away at a time.
        QTest::newRow("own, closed, editor") << Case::closed << true << true << Button::connect;
        QTest::newRow("own, closed, desktop") << Case::closed << true << false << Button::none;
        QTest::newRow("other, closed, editor") << Case::closed << false << true << Button::none;
        QTest::newRow("own, denied, editor") << Case::denied << true << true << Button::openSettings;
        QTest::newRow("own, denied, desktop") << Case::denied << true << false << Button::none;
        QTest::newRow("own, asking, editor") << Case::asking << true << true << Button::none;
        QTest::newRow("waiting") << Case::waiting << false << true << Button::none;
    }
    void button()
    {
        QFETCH(Case, kind);
        QFETCH(bool, mine);
        QFETCH(bool, editable);
        QFETCH(Button, button);
        QCOMPARE(WindowCurtainWords::button(WindowCaption::State::of(kind), mine, editable), button);
        // The view must follow the same rule as the static function: no item at all for none,
        // otherwise an item with the matching label.
        WindowCurtainWords view;
        view.setInputs(inputs(kind, mine, editable), QSizeF(500, 600));
        QCOMPARE(view.buttonItem() != nullptr, button != Button::none);
        if (view.buttonItem())
            QCOMPARE(view.buttonItem()->label(), button == Button::connect ? WindowCurtainWords::connectLabel()
                                                                           : WindowCurtainWords::settingsLabel());
    }

    void buttonsCallTheirActions()
    {
        int connects = 0, privacy = 0;
        WindowCurtainWords view;
        WindowCurtainWordsInputs in = inputs(Case::closed, true, true);
        in.onConnect = [&] { ++connects; };
        in.onOpenPrivacy = [&] { ++privacy; };
        view.setInputs(in, QSizeF(500, 600));
        // Runs the button's action directly, so no scene or mouse event is needed.
        view.buttonItem()->trigger();
        QCOMPARE(connects, 1);
        QCOMPARE(privacy, 0);
        // Both callbacks stay set and only the state changes, so the counts show that the state
        // alone decides which one runs. The item is fetched anew because the button changes its
        // kind with the new inputs.
        in.state = WindowCaption::State::of(Case::denied);
        view.setInputs(in, QSizeF(500, 600));
        view.buttonItem()->trigger();
        QCOMPARE(connects, 1);
        QCOMPARE(privacy, 1);
    }

    void onlyTheOpenButtonSwells()
    {
        WindowCurtainWords view;
        view.setInputs(inputs(Case::closed, true, true), QSizeF(500, 600));
        CurtainButton *open = view.buttonItem();
        open->setHovering(true);
        // The target changes at once, while the value gets there over 150 ms; setting the
        // animation's time to its end replaces the wait.
        QCOMPARE(open->scale().target(), 1.04);
        QCOMPARE(open->scale().animation().duration(), 150);
        open->scale().animation().setCurrentTime(150);
        QCOMPARE(open->scale().value(), 1.04);
        open->setHovering(false);
        QCOMPARE(open->scale().target(), 1.0);

        view.setInputs(inputs(Case::denied, true, true), QSizeF(500, 600));
        // Fetched again after setInputs(), as the earlier pointer belongs to the connect button.
        CurtainButton *settings = view.buttonItem();
        settings->setHovering(true);
        QCOMPARE(settings->scale().target(), 1.0);
        // The target alone would not show an animation that runs from 1.0 to 1.0, so movement is
        // ruled out too.
        QVERIFY(!settings->scale().isMoving());
    }

    // The regular button stands off a cream curtain as other glass buttons do: its glass casts the
    // soft shadow below its edge, inside the item's bounds.
    void theSettingsButtonStandsOffCream()
    {
        const QColor cream(0xF2, 0xEA, 0xDF);
        CurtainButton button(CurtainButton::Kind::regular, WindowCurtainWords::settingsLabel(), 1.0, {});
        const QRectF bounds = button.boundingRect();
        const QRectF capsule = button.capsule();
        // A scene repaints only what lies inside the bounding rectangle, so the shadow needs this
        // margin of 8 around the capsule or it would be cut off or leave traces.
        QVERIFY(bounds.contains(capsule.adjusted(-8, -8, 8, 8)));
        const qreal scale = 2;
        QImage image((bounds.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(cream);
        {
            QPainter p(&image);
            // Puts the top left of the bounds, which need not be at the item's origin, on the
            // image's first pixel. The inner block ends the painter before the pixels are read.
            p.translate(-bounds.topLeft());
            button.paint(&p, nullptr, nullptr);
        }
        // Turns a point in item coordinates into an image pixel by undoing the shift and doubling:
        // 3 units below the capsule is 6 pixels below its edge.
        const auto at = [&](QPointF point) { return image.pixelColor(((point - bounds.topLeft()) * scale).toPoint()); };
        const QColor below = at(QPointF(capsule.center().x(), capsule.bottom() + 3));
        // The cream has a lightness of about 232 of 255, so the point below the capsule must come
        // out at about 226 or darker.
        QVERIFY2(cream.lightness() - below.lightness() >= 6,
                 qPrintable(QStringLiteral("below the capsule %1, the cream %2").arg(below.lightness()).arg(cream.lightness())));
    }

    void theStackSitsInTheMiddleAndScalesWithTheUnit_data()
    {
        QTest::addColumn<Case>("kind");
        QTest::newRow("words, button and note") << Case::closed;
        QTest::newRow("words and settings button") << Case::denied;
        QTest::newRow("words alone") << Case::asking;
    }
    void theStackSitsInTheMiddleAndScalesWithTheUnit()
    {
        QFETCH(Case, kind);
        // The pane's middle is at (800, 400), which the checks below use as plain numbers.
        const QSizeF pane(1600, 800);
        const auto one = WindowCurtainWords::layout(inputs(kind, true, true, 1), pane);
        const auto two = WindowCurtainWords::layout(inputs(kind, true, true, 2), pane);
        QVERIFY(!one.words.isEmpty());
        QCOMPARE(one.words.center().x(), 800.0);
        // Text height need not grow exactly in step with the font size, hence the loose bound; the
        // gaps between the parts are compared exactly.
        QVERIFY(std::abs(two.words.height() / one.words.height() - 2) < 0.15);
        // The stack is centred as a whole, with 14u between its parts.
        const QRectF stack = one.words | one.button | one.note;
        // Uniting with a null rectangle leaves a QRectF unchanged, so a missing button or note
        // does not pull the stack towards the origin.
        QVERIFY(std::abs(stack.center().y() - 400) < 0.5);
        if (!one.button.isEmpty()) {
            QCOMPARE(one.button.top() - one.words.bottom(), 14.0);
            QCOMPARE(two.button.top() - two.words.bottom(), 28.0);
            QCOMPARE(one.button.center().x(), 800.0);
        }
        // Of these three states only closed carries a note; denied gets one only when
        // settingsUnavailable is set, which the next test covers.
        QCOMPARE(one.note.isEmpty(), kind != Case::closed);
    }

    void aSettingsButtonThatOpenedNothingSaysWhatToDo()
    {
        WindowCurtainWordsInputs in = inputs(Case::denied, true, true, 1);
        const QSizeF pane(800, 600);
        // The starting point: without the flag there is no note, so the one found below comes from
        // settingsUnavailable.
        QVERIFY(WindowCurtainWords::layout(in, pane).note.isEmpty());
        in.settingsUnavailable = true;
        const auto l = WindowCurtainWords::layout(in, pane);
        QVERIFY(!l.button.isEmpty());
        QVERIFY(!l.note.isEmpty());
        QCOMPARE(l.note.top() - l.button.bottom(), 14.0);
        // The note keeps 32 units free on both sides, so in this pane of 800 it has to lie between
        // 32 and 768, give or take half a unit.
        QVERIFY(l.note.left() >= 32 - 0.5 && l.note.right() <= 800 - 32 + 0.5);
        // The note is drawn: ink where it sits, none where the unlit pane was.
        WindowCurtainWords view;
        view.setInputs(in, pane);
        QImage image(pane.toSize(), QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground, a pixel with any alpha has been drawn on, whatever the text
        // colour is.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paint(&painter, nullptr, nullptr);
        painter.end();
        int inked = 0;
        // toAlignedRect() grows to whole pixels, and the intersection keeps pixel() inside the
        // image. QRect's bottom() and right() are the last row and column that belong to it, hence
        // the <= in the loops.
        const QRect note = l.note.toAlignedRect() & image.rect();
        for (int y = note.top(); y <= note.bottom(); ++y)
            for (int x = note.left(); x <= note.right(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(inked > 50);
        // Not on another side, nor without the button.
        in.isMine = false;
        // Another side has no settings button, so there is nothing for the note to explain even
        // though the flag is still set.
        QVERIFY(WindowCurtainWords::layout(in, pane).note.isEmpty());
    }

    // The words are copied from a picture drawn once: on the linen they look as drawn straight
    // onto it, at any pixel ratio and offset, and they follow new inputs.
    void theWordsCopiedLookAsDrawn_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("1x") << 1.0 << QPointF(0, 0);
        // The offset is in logical units: at 2x, (0.3, 0.7) is (0.6, 1.4) pixels, so the copy
        // can't land on the pixel grid by chance. In the last row 0.25 becomes 0.375 of a pixel.
        QTest::newRow("2x, between pixels") << 2.0 << QPointF(0.3, 0.7);
        QTest::newRow("1.5x") << 1.5 << QPointF(0.25, 0);
    }
    void theWordsCopiedLookAsDrawn()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPointF, offset);
        const QSizeF pane(640, 480);
        WindowCurtainWordsInputs in = inputs(Case::denied, true, true, 1.3);
        in.settingsUnavailable = true;
        WindowCurtainWords view;
        view.setInputs(in, pane);
        // Gives both ways of drawing the same ground, ratio and offset, so a difference can come
        // only from the copying.
        const auto onLinen = [&](const std::function<void(QPainter &)> &draw) {
            QImage image((pane * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(QColor(0xe8, 0xe0, 0xd4));
            QPainter painter(&image);
            painter.translate(offset);
            draw(painter);
            return image;
        };
        const auto compare = [&](const QImage &copied, const QImage &drawn) {
            int most = 0, inked = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = copied.pixel(x, y), b = drawn.pixel(x, y);
                    most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b))});
                    // A pixel that no longer has the linen's colour counts as ink. Without this
                    // count two empty pictures would pass as equal.
                    inked += b != qRgb(0xe8, 0xe0, 0xd4);
                }
            // One step of 255 in a channel leaves room for rounding when a kept picture is blended
            // onto the linen.
            QVERIFY2(most <= 1, qPrintable(QStringLiteral("largest channel difference %1").arg(most)));
            QVERIFY(inked > 500);
        };
        const auto paintView = [&](QPainter &p) { view.paint(&p, nullptr, nullptr); };
        // The reference calls the static painter directly and so passes by any picture the view
        // keeps.
        const QImage drawn = onLinen([&](QPainter &p) { WindowCurtainWords::paintWords(p, in, pane); });
        compare(onLinen(paintView), drawn);
        compare(onLinen(paintView), drawn); // the picture kept
        // New words draw anew.
        in.name = QStringLiteral("Robin");
        in.possessive = QStringLiteral("Robin's");
        in.state = WindowCaption::State::of(Case::closed);
        in.isMine = false;
        view.setInputs(in, pane);
        const QImage renamed = onLinen([&](QPainter &p) { WindowCurtainWords::paintWords(p, in, pane); });
        // Makes sure the two sets of words really look different; otherwise a view still showing
        // the old picture would pass the last comparison.
        QVERIFY(renamed != drawn);
        compare(onLinen(paintView), renamed);
    }

    // The words and the notes wrap without leaving a last word alone or starting a line with a
    // dash, in the panes the editor and the gallery show them in.
    void theLinesReadWell_data()
    {
        QTest::addColumn<Case>("kind");
        QTest::addColumn<QSizeF>("pane");
        QTest::addColumn<qreal>("unit");
        // The unit scales the type, so pane and unit together decide where lines break: 560 at
        // 0.75 leaves more room for words than 600 at 1.0.
        QTest::newRow("no settings app, gallery pane") << Case::denied << QSizeF(560, 620) << 0.75;
        QTest::newRow("no settings app, editor pane") << Case::denied << QSizeF(600, 700) << 1.0;
        QTest::newRow("no settings app, narrow pane") << Case::denied << QSizeF(420, 600) << 1.0;
        QTest::newRow("no settings app, one word too narrow") << Case::denied << QSizeF(517, 600) << 1.0;
        QTest::newRow("closed, narrow pane") << Case::closed << QSizeF(360, 600) << 1.0;
        QTest::newRow("waiting, narrow pane") << Case::waiting << QSizeF(300, 600) << 1.0;
    }
    void theLinesReadWell()
    {
        QFETCH(Case, kind);
        QFETCH(QSizeF, pane);
        QFETCH(qreal, unit);
        // Waiting is shown for the other side, the remaining states for the own one.
        WindowCurtainWordsInputs in = inputs(kind, kind != Case::waiting, true, unit);
        // Without the flag a denied curtain has no note, and the rows about the missing settings
        // app would check the words alone.
        in.settingsUnavailable = kind == Case::denied;
        const auto l = WindowCurtainWords::layout(in, pane);
        const QString words = WindowCurtainWords::words(in.state, in.isMine, in.name, in.possessive);
        QStringList faults;
        // Breaks the text again with the same style and at the width the layout chose, to get at
        // the single lines.
        const QStringList wordLines = DS::layoutText(words, WindowCurtainWords::wordsStyle(unit), l.words.width()).lines;
        // wrapFault() gives an empty string for good lines. The empty ones are removed at the end,
        // so a failure reports the faults of words and note together. A text on one line is never
        // blamed for a lone word.
        faults << wrapFault(wordLines);
        if (!l.note.isEmpty()) {
            const QString note =
                kind == Case::denied ? WindowCurtainWords::settingsNote() : WindowCurtainWords::connectNote();
            const QStringList noteLines = DS::layoutText(note, WindowCurtainWords::noteStyle(unit), l.note.width()).lines;
            faults << wrapFault(noteLines);
        }
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
    }

    void wordsWrapWithinThePadding()
    {
        // With 32 units of padding on each side, a pane of 200 leaves 136 for the words, from 32
        // to 168.
        const auto l = WindowCurtainWords::layout(inputs(Case::closed, false, true, 1), QSizeF(200, 400));
        QVERIFY(l.words.left() >= 32 - 0.5);
        QVERIFY(l.words.right() <= 200 - 32 + 0.5);
    }
};

// The test class is declared in this .cpp, so its moc output has to be included here, after the
// class, for its slots to be found.
QTEST_MAIN(TestCurtainWords)
#include "tst_curtainwords.moc"
