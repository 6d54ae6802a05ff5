/*
 * Checks a photo print's size, date stamp, picture, caption strip and caption editing. Most tests
 * put one print into a live scene and view, then either paint it into an image and read pixels
 * back, or send mouse, key and hover input and compare the callbacks it made. The picture comes
 * from an image store that starts out empty, so a print shows its placeholder unless a test
 * supplies an image. Strip position and tilt derive from the item id, which is why the ids are
 * fixed.
 */
#include "widgets/items/PhotoPrint.h"

#include "core/board/BoardSpec.h"
#include "widgets/items/BoardSeed.h"

#include "widgets/board/BoardEventLog.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QGraphicsSceneHoverEvent>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QUuid itemId = QUuid::fromString(QStringLiteral("{0badc0de-0000-4000-8000-00000000a001}"));
const QUuid mediaId = QUuid::fromString(QStringLiteral("{0badc0de-0000-4000-8000-00000000b002}"));

// Holds one print with its scene, view and image store. The scene owns the print once it is added,
// so nothing here deletes it.
struct PrintStage {
    Stage stage;
    BoardImageStore store;
    QStringList heard;
    PhotoPrint *print;

    // The payload is taken by value: the constructor overwrites its media id, and a caller may go
    // on changing its own copy to build a second stage.
    explicit PrintStage(PhotoPayload photo, bool editable = true, const QUuid &id = itemId)
    {
        photo.mediaId = mediaId;
        print = new PhotoPrint(photo, id, editable);
        BoardEnvironment env;
        env.boardImages = &store;
        // A fixed zone and locale keep the painted date independent of the machine running the
        // test.
        env.timeZone = QTimeZone::utc();
        env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        print->setEnvironment(env);
        print->setOnBeginCaption([this] { heard << "begin"; });
        print->setOnCommitCaption([this](const QString &text) { heard << "commit " + text; });
        stage.scene.addItem(print);
        print->setPos(400, 300);
        stage.view.activateWindow();
        active = QTest::qWaitForWindowActive(&stage.view);
    }
    // Whether the window became active in time. It is recorded rather than checked in the
    // constructor, since only the focus test depends on it.
    bool active = false;
    // Delivers the hover event straight to the print, so the result doesn't depend on where the
    // real pointer is.
    void hover(bool in)
    {
        QGraphicsSceneHoverEvent event(in ? QEvent::GraphicsSceneHoverEnter : QEvent::GraphicsSceneHoverLeave);
        stage.scene.sendEvent(print, &event);
        print->setPos(print->pos()); // no-op: keeps the item as it is
    }
    // The strip is tilted about its centre, so the centre is the one point that stripRect() gives
    // correctly without applying the tilt.
    QPoint onStrip() const { return stage.at(print->mapToScene(print->stripRect().center())); }
    // Paints the print directly, without the view, at two device pixels per point. No repaint has
    // to be awaited after a change.
    QImage picture()
    {
        const QRectF bounds = print->boundingRect();
        QImage image = blankImage(bounds.size().toSize(), 2, Qt::white);
        QPainter p(&image);
        // The bounds can start at negative coordinates; shifting by their corner puts all of them
        // inside the image. inPicture() applies the same shift to probe points.
        p.translate(-bounds.topLeft());
        print->paint(&p, nullptr, nullptr);
        return image;
    }
    QPointF inPicture(QPointF printPoint) const { return printPoint - print->boundingRect().topLeft(); }
};

QImage solid(QColor colour, QSize size = {40, 50})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

class TestPhotoPrint : public QObject {
    Q_OBJECT
private slots:
    // The setting is application-wide, so it is made once before the first test.
    void initTestCase() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(40); }

    void size_data()
    {
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QSizeF>("size");
        // -1 stands for a payload without an aspect: size() sets the field only for values above
        // zero. The other rows show the limits, 0.5 and 2.
        QTest::newRow("absent") << -1.0 << QSizeF(290, 362);
        QTest::newRow("3 as 2") << 3.0 << BoardSpec::printSize(2.0);
        QTest::newRow("0.2 as 0.5") << 0.2 << BoardSpec::printSize(0.5);
    }
    void size()
    {
        QFETCH(double, aspect);
        QFETCH(QSizeF, size);
        PhotoPayload photo;
        if (aspect > 0)
            photo.aspect = aspect;
        PhotoPrint print(photo, itemId, false);
        QCOMPARE(print.size(), size);
    }

    void stamp()
    {
        // The stamp is an apostrophe, a two-digit year, then month and day without leading zeros.
        const QDateTime july(QDate(2024, 7, 3), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(PhotoPrint::stamp(Date(july.toSecsSinceEpoch()), QTimeZone::utc(),
                                   QLocale(QLocale::English, QLocale::UnitedStates)),
                 QStringLiteral("'24 7 3"));
        // The local date: late on the 3rd in UTC is the 4th in Tokyo.
        const QDateTime late(QDate(2024, 7, 3), QTime(22, 0), QTimeZone::utc());
        // 22:00 UTC plus nine hours is 07:00 on the 4th.
        QCOMPARE(PhotoPrint::stamp(Date(late.toSecsSinceEpoch()), QTimeZone("Asia/Tokyo"), QLocale::c()),
                 QStringLiteral("'24 7 4"));
    }

    // The grey tile until the store holds the picture; the load is asked once on appearing.
    void pictureFromTheStore()
    {
        PhotoPayload photo;
        int asks = 0;
        PrintStage s(photo, false);
        // The loader only counts and never calls back, so the store stays empty until setMedia()
        // below.
        s.store.setMediaLoader([&](const QUuid &, std::function<void(MediaLoadResult)>) { ++asks; });
        // The print is already in the scene when the loader is installed, so the environment is
        // set again to make it ask.
        s.print->setEnvironment([&] {
            BoardEnvironment env;
            env.boardImages = &s.store;
            return env;
        }());
        QCOMPARE(asks, 1);
        const QPointF middle = s.inPicture(QPointF(145, 100));
        const QColor grey = colorAt(s.picture(), middle);
        // 0xD4 is 212, so red must lie between 203 and 221; less blue than red makes the grey a
        // warm one.
        QVERIFY2(std::abs(grey.red() - 0xD4) < 10 && grey.blue() < grey.red(), qPrintable(grey.name()));
        s.store.setMedia(solid(QColor(20, 90, 200)), mediaId);
        const QColor blue = colorAt(s.picture(), middle);
        QVERIFY2(blue.blue() > 180 && blue.red() < 60, qPrintable(blue.name()));
    }

    void stampOnlyWithADate()
    {
        PhotoPayload photo;
        // Built before the date is set, so this print stays undated.
        PrintStage plain(photo, false);
        photo.takenAt = Date(QDateTime(QDate(2024, 7, 3), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());
        PrintStage dated(photo, false);
        const QSizeF size = dated.print->size();
        // The stamp's surroundings at the bottom right. On a 290 by 362 print this runs from (210,
        // 327) to (280, 353).
        const QRect corner = QRectF(dated.inPicture(QPointF(size.width() - 80, size.height() - 35)), QSizeF(70, 26))
                                 .toRect();
        // QImage::copy() counts device pixels, hence the factor of two.
        const QImage a = plain.picture().copy(QRect(corner.topLeft() * 2, corner.size() * 2));
        const QImage b = dated.picture().copy(QRect(corner.topLeft() * 2, corner.size() * 2));
        int orange = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const QColor c = pixelAt(b, x, y);
                orange += c.red() > 220 && c.green() > 110 && c.green() < 190 && c.blue() < 120;
            }
        QVERIFY2(orange > 20, qPrintable(QString::number(orange)));
        QCOMPARE(maxDifference(a, a), 0);
        QVERIFY(maxDifference(a, b) > 60);
    }

    // A long caption's strip never hides the date stamp, whatever its seeds and the print's shape:
    // the stamp shows as much of its orange as on a print without a caption.
    void stampStaysClearOfALongStrip_data()
    {
        QTest::addColumn<QUuid>("id");
        QTest::addColumn<double>("aspect");
        // The ids vary the strip's tilt and offset; the aspects include both limits, 0.5 and 2.
        QTest::newRow("portrait") << itemId << 0.8;
        QTest::newRow("portrait, other seeds") << QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-000000000000}")) << 0.8;
        QTest::newRow("narrow") << QUuid::fromString(QStringLiteral("{5eed0001-0000-4000-8000-0000000000c3}")) << 0.5;
        QTest::newRow("square") << QUuid::fromString(QStringLiteral("{5eed0002-0000-4000-8000-0000000000d4}")) << 1.0;
        QTest::newRow("wide") << QUuid::fromString(QStringLiteral("{5eed0003-0000-4000-8000-0000000000e5}")) << 2.0;
    }
    void stampStaysClearOfALongStrip()
    {
        QFETCH(QUuid, id);
        QFETCH(double, aspect);
        PhotoPayload photo;
        photo.aspect = aspect;
        photo.takenAt = Date(QDateTime(QDate(2027, 1, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());
        // Counts stamp-coloured pixels over the whole picture. The placeholder's red, about 212,
        // stays below the 220 threshold, and white fails on blue, so neither adds to the count.
        const auto orange = [](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = pixelAt(image, x, y);
                    count += c.red() > 220 && c.green() > 110 && c.green() < 190 && c.blue() < 120;
                }
            return count;
        };
        PrintStage bare(photo, false, id);
        photo.caption = QStringLiteral("the lake at dusk, after the long walk round from the village");
        PrintStage captioned(photo, false, id);
        const int without = orange(bare.picture());
        const int with = orange(captioned.picture());
        // Without this, a print that drew no stamp at all would pass the next check with 0 of 0.
        QVERIFY(without > 40);
        // Three percent may be lost to edge pixels: of 200 orange pixels, at least 194 must
        // remain.
        QVERIFY2(with >= without * 0.97, qPrintable(QStringLiteral("%1 of %2").arg(with).arg(without)));
        // Measured too: the stamp lies on the print and off the tilted strip.
        const PhotoPrint &print = *captioned.print;
        const QRectF stamp = print.stampRect();
        QVERIFY(QRectF(QPointF(0, 0), print.size()).contains(stamp));
        const QRectF strip = print.stripRect();
        QTransform turn;
        // Moves the centre to the origin, turns, and moves it back. A polygon is mapped, not a
        // rectangle, because the upright box around the tilted strip would be larger and could
        // touch the stamp when the strip doesn't.
        turn.translate(strip.center().x(), strip.center().y());
        turn.rotate(print.stripTilt());
        turn.translate(-strip.center().x(), -strip.center().y());
        QPainterPath tape;
        tape.addPolygon(turn.map(QPolygonF(strip)));
        QVERIFY(!tape.intersects(stamp));
    }

    void tapeStates_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("hover");
        // The state travels as an int, which needs no metatype registration for the enum.
        QTest::addColumn<int>("state");
        using T = PhotoPrint::TapeState;
        QTest::newRow("caption") << "at the lake" << false << false << int(T::caption);
        QTest::newRow("spaces count") << "   " << false << false << int(T::caption);
        QTest::newRow("empty, hovered, editable") << "" << true << true << int(T::hint);
        QTest::newRow("empty, not hovered") << "" << true << false << int(T::none);
        QTest::newRow("empty, hovered, not editable") << "" << false << true << int(T::none);
    }
    void tapeStates()
    {
        QFETCH(QString, caption);
        QFETCH(bool, editable);
        QFETCH(bool, hover);
        QFETCH(int, state);
        PhotoPayload photo;
        photo.caption = caption;
        PrintStage s(photo, editable);
        if (hover)
            s.hover(true);
        QCOMPARE(int(s.print->tapeState()), state);
    }

    // Where the tape lies is the item's own: tilt, offset and width from its seeds and the print.
    void stripGeometry()
    {
        PhotoPayload photo;
        photo.caption = QString(200, QLatin1Char('w'));
        PrintStage s(photo, false);
        const QRectF strip = s.print->stripRect();
        // For the default 290-point print this is 226.2.
        QCOMPARE(strip.width(), s.print->size().width() * 0.78); // a long caption is cut at 78 %
        QVERIFY(s.print->stripText().endsWith(QChar(0x2026)));
        QCOMPARE(strip.left(), 16 + 24 * BoardSeed::unit(itemId, 69));
        QCOMPARE(strip.bottom(), s.print->size().height() + 13);
        // Maps the seed value to a tilt either way: 0 gives -3.5 degrees, 0.5 gives none, 1 gives
        // 3.5.
        QCOMPARE(s.print->stripTilt(), (2 * BoardSeed::unit(itemId, 68) - 1) * 3.5);
        photo.caption = QStringLiteral("hi");
        // The print holds its own copy of the payload, so the shorter caption has to be handed
        // over; strip and text must then be worked out afresh.
        s.print->setPhoto(photo);
        QVERIFY(s.print->stripRect().width() < 100);
        QCOMPARE(s.print->stripText(), QStringLiteral("hi"));
    }

    void hintClickOpensAnEmptyFieldWithFocus()
    {
        PrintStage s(PhotoPayload{}, true);
        // An uncaptioned print has no tape until it is hovered, so this must come before the strip
        // is located and clicked.
        s.hover(true);
        const QPoint at = s.onStrip();
        s.stage.press(at);
        s.stage.release(at);
        QCOMPARE(s.heard, QStringList{"begin"});
        QVERIFY(s.print->isEditing());
        QCOMPARE(s.print->field()->text(), QString());
        QCOMPARE(s.print->field()->placeholderText(), QStringLiteral("say something"));
        QVERIFY(s.stage.scene.focusItem() != nullptr);
    }

    void commits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("heard");
        // The two spaces are right: one belongs to the recorder's "commit " prefix, the other to
        // the untrimmed text.
        QTest::newRow("Return commits once") << "return" << QStringList{"begin", "commit  new words "};
        QTest::newRow("focus lost commits once") << "focus" << QStringList{"begin", "commit  new words "};
        QTest::newRow("the owner closing commits nothing") << "owner" << QStringList{"begin"};
    }
    void commits()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, heard);
        PhotoPayload photo;
        photo.caption = QStringLiteral("old");
        PrintStage s(photo, true);
        const QPoint at = s.onStrip();
        s.stage.doubleClick(at);
        QVERIFY(s.print->isEditing());
        QCOMPARE(s.print->field()->text(), QStringLiteral("old"));
        s.print->field()->setText(QStringLiteral(" new words ")); // passed on untrimmed
        if (how == "return") {
            QTest::keyClick(s.print->field(), Qt::Key_Return);
            // Losing focus also commits, so this would add a second entry if Return had not
            // already ended the editing.
            s.stage.scene.setFocusItem(nullptr); // the focus leaves afterwards
        } else if (how == "focus") {
            // Focus needs an active window; failing here tells that apart from a missing commit.
            QVERIFY(s.active);
            QVERIFY(s.print->field()->hasFocus());
            s.stage.scene.setFocusItem(nullptr);
        } else {
            // Acts as the owner: it confirms the editing the print began, then closes it. The
            // changed text must be dropped unheard.
            s.print->setEditingCaption(true);
            s.print->setEditingCaption(false);
        }
        QCOMPARE(s.heard, heard);
        QVERIFY(!s.print->isEditing());
    }

    void ownerOpeningResetsTheDraft()
    {
        PhotoPayload photo;
        photo.caption = QStringLiteral("kept");
        PrintStage s(photo, true);
        s.print->setEditingCaption(true);
        QVERIFY(s.print->isEditing());
        QCOMPARE(s.print->field()->text(), QStringLiteral("kept"));
        s.print->field()->setText(QStringLiteral("dropped"));
        s.print->setEditingCaption(false);
        s.print->setEditingCaption(true);
        // Reopening reads the payload's caption again, not the text left in the field. Opening by
        // the owner isn't reported as a begin either.
        QCOMPARE(s.print->field()->text(), QStringLiteral("kept"));
        QVERIFY(s.heard.isEmpty());
    }

    void notEditableNeverReacts()
    {
        PhotoPayload photo;
        photo.caption = QStringLiteral("<b>plain</b>");
        PrintStage s(photo, false);
        // Tries both gestures that open the field on an editable print: the double click for a
        // caption and the single click for the hint.
        s.stage.doubleClick(s.onStrip());
        s.stage.press(s.onStrip());
        s.stage.release(s.onStrip());
        // The print answers a click at once or not at all; whatever the clicks posted is handled.
        QCoreApplication::processEvents();
        QVERIFY(s.heard.isEmpty());
        QVERIFY(!s.print->isEditing());
        // Markup stays text.
        QCOMPARE(s.print->stripText(), QStringLiteral("<b>plain</b>"));
    }
};

QTEST_MAIN(TestPhotoPrint)
#include "tst_photoprint.moc"
