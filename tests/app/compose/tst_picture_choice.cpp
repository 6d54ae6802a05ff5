// The print-or-sticker choice: what each option offers as the print preview and the cut-out come
// in (and when they cannot be made), the previews' sizes, the hover rule, the ways out, and the
// preview keys, which never outlive the choice, not even when its work finishes after it.

#include "app/compose/pictures/PictureChoice.h"

#include "core/board/BoardSpec.h"
#include "design/Glass.h"
#include "fakes/app/FakeStickerCutter.h"
#include "fakes/app/PictureFixtures.h"
#include "support/BoardSamples.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardImageStore.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {

using Option = PictureChoice::Option;
using Kind = PictureChoice::Cut::Kind;

QByteArray solid(QSize size, QColor colour, const char *format = "png")
{
    return encoded(twoHalves(size, colour, colour), format);
}

Sticker stickerOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(colour);
    return Sticker{image, encoded(image, "png")};
}

// Every thread of the shared pool kept busy, so work queued meanwhile waits for the hold's end.
// Nothing may paint during a hold: the raster engine splits large fills over the same pool.
class HeldPool
{
public:
    HeldPool()
    {
        QThreadPool &pool = *QThreadPool::globalInstance();
        m_threads = pool.maxThreadCount();
        for (int i = 0; i < m_threads; ++i) {
            pool.start([this] {
                m_busy.release();
                m_go.acquire();
                m_ended.release();
            });
        }
        m_busy.acquire(m_threads);
    }
    ~HeldPool()
    {
        m_go.release(m_threads);
        m_ended.acquire(m_threads);
    }

private:
    int m_threads = 0;
    QSemaphore m_busy, m_go, m_ended;
};

// A choice over a fake cutter and a store of its own, shown off screen, its answers recorded.
struct Fixture {
    std::shared_ptr<FakeStickerCutter> cutter = std::make_shared<FakeStickerCutter>();
    BoardImageStore images;
    PendingPicture picture;
    std::vector<QString> answers;
    std::vector<Sticker> stickers;
    QPointer<PictureChoice> choice;

    explicit Fixture(QByteArray bytes = solid({64, 48}, Qt::red))
    {
        picture = PendingPicture{uuidNumber(700), std::move(bytes), QPointF(400, 300)};
        PictureChoice::Callbacks callbacks;
        callbacks.onPrint = [this] { answers.push_back(QStringLiteral("print")); };
        callbacks.onSticker = [this](const Sticker &sticker) {
            answers.push_back(QStringLiteral("sticker"));
            stickers.push_back(sticker);
        };
        callbacks.onCancel = [this] { answers.push_back(QStringLiteral("cancel")); };
        {
            // A small picture's preview could otherwise be made while the choice is built, and
            // resume it there and then, on a loaded machine. Once built, it waits for an event loop.
            const HeldPool held;
            choice = new PictureChoice(picture, std::move(callbacks), cutter, &images);
        }
        choice->setAttribute(Qt::WA_DontShowOnScreen);
        choice->resize(1100, 760);
        choice->show();
    }
    ~Fixture()
    {
        delete choice.data();
        // Every cut ends, so nothing waits on it after the test.
        cutter->failAll();
        QTest::qWait(20);
    }
    // The print step is over once the cut has been asked for.
    bool waitForCut() { return QTest::qWaitFor([this] { return cutter->calls() > 0; }, 10000); }
    bool release(const Sticker &sticker)
    {
        cutter->release(0, sticker);
        return QTest::qWaitFor([this] { return choice->isPrepared(); }, 5000);
    }
    bool fail(StickerCutter::Failure::Kind kind)
    {
        cutter->fail(0, kind);
        return QTest::qWaitFor([this] { return choice->isPrepared(); }, 5000);
    }
    QImage painted() const
    {
        QImage image(choice->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        PictureChoice::paint(painter, choice->look());
        return image;
    }
};

// A pointer move as the window system delivers it.
void moveTo(QWidget &widget, QPointF p)
{
    QMouseEvent move(QEvent::MouseMove, p, widget.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

bool reddish(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

bool bluish(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
}

// The half extents of the run of pixels passing `test` through `centre`, along x and along y.
QSizeF halfRun(const QImage &image, QPoint centre, bool (*test)(QRgb))
{
    auto run = [&](QPoint step) {
        int n = 0;
        QPoint p = centre;
        while (image.rect().contains(p + step) && test(image.pixel(p + step))) {
            p += step;
            ++n;
        }
        return n;
    };
    return {qreal(std::min(run({1, 0}), run({-1, 0}))), qreal(std::min(run({0, 1}), run({0, -1})))};
}

} // namespace

class TestPictureChoice : public QObject {
    Q_OBJECT

private slots:
    void statesOfThePreparation_data();
    void statesOfThePreparation();
    void previewKeysAreFreshAndGoWithTheChoice();
    void printPreviewSizes_data();
    void printPreviewSizes();
    void stickerPreviewSizes_data();
    void stickerPreviewSizes();
    void layoutOfTheCard();
    void hoverRule();
    void hotLooks();
    void theGlassFrostsWhatLiesUnder();
    void answers_data();
    void answers();
    void lateWorkStoresNothing_data();
    void lateWorkStoresNothing();
};

void TestPictureChoice::statesOfThePreparation_data()
{
    QTest::addColumn<QString>("bytes"); // "photo", "large" (slow to prepare) or "words"
    QTest::addColumn<QString>("step");  // how far the test takes it
    QTest::addColumn<bool>("printEnabled");
    QTest::addColumn<bool>("stickerEnabled");
    QTest::addColumn<Kind>("cut");
    QTest::addColumn<QString>("detail");

    QTest::newRow("just shown") << "large" << "shown" << false << false << Kind::cutting
                                << PictureChoice::stickerCuttingDetail();
    QTest::newRow("preview made") << "large" << "preview" << true << false << Kind::cutting
                                  << PictureChoice::stickerCuttingDetail();
    QTest::newRow("cut done") << "photo" << "cut" << true << true << Kind::ready << PictureChoice::stickerReadyDetail();
    QTest::newRow("cut failed: no subject") << "photo" << "noSubject" << true << false << Kind::nothing
                                            << PictureChoice::stickerNothingDetail();
    QTest::newRow("cut failed: unreadable") << "photo" << "unreadable" << true << false << Kind::nothing
                                            << PictureChoice::stickerNothingDetail();
    QTest::newRow("no preview can be made: the cut still runs") << "words" << "noSubject" << false << false << Kind::nothing
                                                                << PictureChoice::stickerNothingDetail();
}

void TestPictureChoice::statesOfThePreparation()
{
    QFETCH(QString, bytes);
    QFETCH(QString, step);
    QFETCH(bool, printEnabled);
    QFETCH(bool, stickerEnabled);
    QFETCH(Kind, cut);
    QFETCH(QString, detail);

    const QSize size = bytes == u"large" ? QSize(3200, 2400) : QSize(64, 48);
    Fixture f(bytes == u"words" ? QByteArray("PNG? no, only words") : solid(size, Qt::red, "jpeg"));
    // The cut starts only once the print's step is over.
    std::optional<bool> previewAtCut;
    f.cutter->onCut = [&f, &previewAtCut] { previewAtCut = f.choice && f.choice->printAspect().has_value(); };
    if (bytes == u"large")
        QCOMPARE(f.cutter->calls(), std::size_t(0));
    if (step != u"shown") {
        QVERIFY(f.waitForCut());
        // The picture's own bytes, not the preview's JPEG.
        QCOMPARE(f.cutter->jobs()[0]->bytes, f.picture.data);
        if (bytes == u"large")
            QCOMPARE(previewAtCut, std::optional<bool>(true));
    }
    const Sticker sticker = stickerOf({50, 40}, Qt::blue);
    if (step == u"cut")
        QVERIFY(f.release(sticker));
    else if (step == u"noSubject")
        QVERIFY(f.fail(StickerCutter::Failure::noSubject));
    else if (step == u"unreadable")
        QVERIFY(f.fail(StickerCutter::Failure::unreadable));

    PictureChoice &c = *f.choice;
    QCOMPARE(c.isOptionEnabled(Option::print), printEnabled);
    QCOMPARE(c.isOptionEnabled(Option::sticker), stickerEnabled);
    QCOMPARE(c.cut().kind, cut);
    QCOMPARE(c.detail(Option::sticker), detail);
    QCOMPARE(c.detail(Option::print), PictureChoice::printDetail());
    QCOMPARE(c.printAspect().has_value(), printEnabled);
    if (printEnabled)
        QCOMPARE(*c.printAspect(), 4.0 / 3.0);
    // What the store holds under the keys follows what was made.
    QCOMPARE(f.images.imageForMedia(c.printPreviewKey()).has_value(), printEnabled);
    QCOMPARE(f.images.imageForMedia(c.stickerPreviewKey()).has_value(), stickerEnabled);
    if (stickerEnabled)
        QCOMPARE(c.cut().sticker->png, sticker.png);

    // What a frame shows.
    const PictureChoice::Look look = c.look();
    QCOMPARE(look.options[0].spinner, !printEnabled);
    QCOMPARE(look.options[0].preview.isNull(), !printEnabled);
    QCOMPARE(look.options[1].cutting, cut == Kind::cutting);
    QCOMPARE(look.options[1].nothing, cut == Kind::nothing);
    QCOMPARE(look.options[1].preview.isNull(), cut != Kind::ready);
    QCOMPARE(look.options[1].detail, detail);
    // A spinner that is shown turns; at rest nothing repaints.
    if (step == u"shown")
        return;
    const int stepBefore = c.look().spinnerStep;
    if (cut == Kind::cutting || !printEnabled) {
        QTRY_VERIFY(c.look().spinnerStep != stepBefore);
    } else {
        QTest::qWait(200);
        QCOMPARE(c.look().spinnerStep, stepBefore);
    }
}

void TestPictureChoice::previewKeysAreFreshAndGoWithTheChoice()
{
    auto f = std::make_unique<Fixture>();
    const QUuid print = f->choice->printPreviewKey();
    const QUuid sticker = f->choice->stickerPreviewKey();
    QVERIFY(!print.isNull() && !sticker.isNull());
    QVERIFY(print != sticker);
    QVERIFY(print != f->picture.id && sticker != f->picture.id);
    // Another choice of the same picture has keys of its own.
    Fixture other;
    QVERIFY(other.choice->printPreviewKey() != print && other.choice->stickerPreviewKey() != sticker);

    QVERIFY(f->waitForCut());
    QVERIFY(f->release(stickerOf({30, 30}, Qt::blue)));
    QVERIFY(f->images.imageForMedia(print) && f->images.imageForMedia(sticker));
    // Forgotten when the choice goes, the print first.
    std::vector<QUuid> forgotten;
    QObject::connect(&f->images, &BoardImageStore::mediaChanged, &f->images,
                     [&forgotten](const QUuid &id) { forgotten.push_back(id); });
    f->choice->dismiss();
    QCOMPARE(forgotten, (std::vector<QUuid>{print, sticker}));
    QVERIFY(!f->images.imageForMedia(print) && !f->images.imageForMedia(sticker));
    // It fades out and goes by itself.
    QTRY_VERIFY(!f->choice);
    QCOMPARE(forgotten.size(), std::size_t(2));
}

void TestPictureChoice::printPreviewSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSizeF>("shown");
    QTest::newRow("square") << QSize(300, 300) << QSizeF(194, 194);
    QTest::newRow("twice as wide") << QSize(400, 200) << QSizeF(194, 97);
    QTest::newRow("wider still: the print keeps 2:1") << QSize(600, 200) << QSizeF(194, 97);
    QTest::newRow("twice as high") << QSize(200, 400) << QSizeF(97, 194);
    // The board's sizes are whole points: 290 × 362.
    QTest::newRow("the default print's 4:5") << QSize(400, 500) << QSizeF(155.41, 194);
}

void TestPictureChoice::printPreviewSizes()
{
    QFETCH(QSize, picture);
    QFETCH(QSizeF, shown);
    Fixture f(solid(picture, Qt::red));
    QVERIFY(f.waitForCut());
    QCOMPARE(*f.choice->printAspect(), double(picture.width()) / picture.height());
    const QSizeF computed = PictureChoice::shownSize(BoardSpec::printSize(*f.choice->printAspect()));
    QVERIFY2(std::abs(computed.width() - shown.width()) < 0.01 && std::abs(computed.height() - shown.height()) < 0.01,
             qPrintable(QStringLiteral("%1 × %2").arg(computed.width()).arg(computed.height())));
    // As drawn: the red of the print spans the shown size about the frame's centre (the tape lies
    // across the top middle, so the height is measured beside it).
    f.choice->finishMotion();
    const QImage image = f.painted();
    const QPoint centre = f.choice->currentLayout().previews[0].center().toPoint();
    const QSizeF across = halfRun(image, centre, reddish);
    QVERIFY2(std::abs(across.width() - shown.width() / 2) <= 2.5, qPrintable(QString::number(across.width())));
    const QPoint beside = centre + QPoint(int(shown.width() / 2) - 4, 0);
    const QSizeF down = halfRun(image, beside, reddish);
    QVERIFY2(std::abs(down.height() - shown.height() / 2) <= 2.5, qPrintable(QString::number(down.height())));
}

void TestPictureChoice::stickerPreviewSizes_data()
{
    QTest::addColumn<QSize>("sticker");
    QTest::addColumn<QSizeF>("frame"); // the sticker's board size shown at 194 on its longer side
    QTest::addColumn<QSizeF>("drawn"); // the picture fitted into it
    QTest::newRow("square") << QSize(120, 120) << QSizeF(194, 194) << QSizeF(194, 194);
    QTest::newRow("2:1") << QSize(200, 100) << QSizeF(194, 97) << QSizeF(194, 97);
    // The board's sizes are whole points: 324 × 130 at 5:2.
    QTest::newRow("5:2 differs from 2:1") << QSize(250, 100) << QSizeF(194, 77.84) << QSizeF(194, 77.6);
    QTest::newRow("3:1 keeps 5:2's frame") << QSize(300, 100) << QSizeF(194, 77.84) << QSizeF(194, 64.67);
    QTest::newRow("tall") << QSize(100, 250) << QSizeF(77.84, 194) << QSizeF(77.6, 194);
}

void TestPictureChoice::stickerPreviewSizes()
{
    QFETCH(QSize, sticker);
    QFETCH(QSizeF, frame);
    QFETCH(QSizeF, drawn);
    Fixture f;
    QVERIFY(f.waitForCut());
    const Sticker cut = stickerOf(sticker, Qt::blue);
    QVERIFY(f.release(cut));
    const QSizeF computed = PictureChoice::shownSize(BoardSpec::stickerSize(cut.aspect()));
    QVERIFY2(std::abs(computed.width() - frame.width()) < 0.01 && std::abs(computed.height() - frame.height()) < 0.01,
             qPrintable(QStringLiteral("%1 × %2").arg(computed.width()).arg(computed.height())));
    f.choice->finishMotion();
    const QImage image = f.painted();
    const QPoint centre = f.choice->currentLayout().previews[1].center().toPoint();
    const QSizeF half = halfRun(image, centre, bluish);
    QVERIFY2(std::abs(half.width() - drawn.width() / 2) <= 2.5, qPrintable(QString::number(half.width())));
    QVERIFY2(std::abs(half.height() - drawn.height() / 2) <= 2.5, qPrintable(QString::number(half.height())));
}

void TestPictureChoice::layoutOfTheCard()
{
    const QSizeF window(1100, 760);
    const QSizeF button(90, 30);
    const PictureChoice::Layout l = PictureChoice::layout(window, button);
    QCOMPARE(l.card.center(), QPointF(550, 380));
    QCOMPARE(l.title.top(), l.card.top() + 28);
    QCOMPARE(l.options[0].top(), l.title.bottom() + 22);
    // Top-aligned side by side, 26 apart, the print first.
    QCOMPARE(l.options[0].top(), l.options[1].top());
    QCOMPARE(l.options[1].left(), l.options[0].right() + 26);
    QCOMPARE(l.options[0].size(), l.options[1].size());
    QCOMPARE(l.button.top(), l.options[0].bottom() + 22);
    QCOMPARE(l.card.bottom(), l.button.bottom() + 28);
    QCOMPARE(l.button.center().x(), l.card.center().x());
    QVERIFY(std::min(l.options[0].left(), l.title.left()) >= l.card.left() + 34 - 1e-9);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(l.previews[i].size(), QSizeF(210, 210));
        QCOMPARE(l.previews[i].top(), l.options[i].top() + 12);
        QCOMPARE(l.labels[i].top(), l.previews[i].bottom() + 12);
        QCOMPARE(l.details[i].top(), l.labels[i].bottom() + 2);
        QCOMPARE(l.options[i].bottom(), l.details[i].bottom() + 12);
    }

    // The dimming reaches every corner of the window: ink at 0.1 over white.
    Fixture f;
    f.choice->finishMotion();
    const QImage image = f.painted();
    const QColor expected = QColor::fromRgbF(float(0.9 + 0.1 * DS::Glass::ink.redF()), float(0.9 + 0.1 * DS::Glass::ink.greenF()),
                                             float(0.9 + 0.1 * DS::Glass::ink.blueF()));
    for (QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)}) {
        const QColor got = image.pixelColor(corner);
        QVERIFY2(std::abs(got.red() - expected.red()) <= 1 && std::abs(got.blue() - expected.blue()) <= 1,
                 qPrintable(got.name()));
    }
}

void TestPictureChoice::hoverRule()
{
    Fixture f;
    PictureChoice &c = *f.choice;
    // Entering a disabled card names it, without making it hot.
    c.pointerEntered(Option::print);
    QCOMPARE(c.hovered(), Option::print);
    QVERIFY(!c.isHot(Option::print));
    QCOMPARE(c.hotValue(Option::print).target(), 0.0);
    // Enabled under the pointer: hot at once.
    QVERIFY(f.waitForCut());
    QVERIFY(c.isHot(Option::print));
    QCOMPARE(c.hotValue(Option::print).target(), 1.0);
    // Straight onto the other card: its enter comes before the first's leave, which must not clear it.
    c.pointerEntered(Option::sticker);
    c.pointerLeft(Option::print);
    QCOMPARE(c.hovered(), Option::sticker);
    QVERIFY(!c.isHot(Option::print));
    QVERIFY(!c.isHot(Option::sticker)); // still cutting
    QVERIFY(f.release(stickerOf({40, 40}, Qt::blue)));
    QVERIFY(c.isHot(Option::sticker));
    c.pointerLeft(Option::sticker);
    QCOMPARE(c.hovered(), std::nullopt);

    // The pointer itself, in the other order: the leave and then the enter.
    c.finishMotion();
    const PictureChoice::Layout l = c.currentLayout();
    moveTo(c, l.previews[0].center());
    QCOMPARE(c.hovered(), Option::print);
    moveTo(c, l.previews[1].center());
    QCOMPARE(c.hovered(), Option::sticker);
    // Between the cards: nothing.
    moveTo(c, QPointF((l.options[0].right() + l.options[1].left()) / 2, l.options[0].center().y()));
    QCOMPARE(c.hovered(), std::nullopt);
    // Out of the window from a card.
    moveTo(c, l.previews[0].center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&c, &leave);
    QCOMPARE(c.hovered(), std::nullopt);
}

void TestPictureChoice::hotLooks()
{
    Fixture f;
    QVERIFY(f.waitForCut());
    PictureChoice &c = *f.choice;
    c.finishMotion();
    const PictureChoice::Layout l = c.currentLayout();
    // A corner of the card, inside its rounding and outside the preview.
    const QPoint corner = (l.options[0].topLeft() + QPointF(14, 14)).toPoint();
    const QImage cold = f.painted();
    c.pointerEntered(Option::print);
    c.finishMotion();
    QCOMPARE(c.look().options[0].hot, 1.0);
    const QImage hot = f.painted();
    QVERIFY2(qGray(hot.pixel(corner)) < qGray(cold.pixel(corner)),
             qPrintable(QStringLiteral("%1 against %2").arg(qGray(hot.pixel(corner))).arg(qGray(cold.pixel(corner)))));
    // The preview grows by 4 %.
    const QPoint centre = l.previews[0].center().toPoint();
    const qreal before = halfRun(cold, centre, reddish).width();
    const qreal after = halfRun(hot, centre, reddish).width();
    QVERIFY2(std::abs(after - before * 1.04) <= 2.5, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
    // A disabled card shows no change under the pointer.
    c.pointerEntered(Option::sticker);
    c.finishMotion();
    QCOMPARE(c.look().options[1].hot, 0.0);
    const QPoint stickerCorner = (l.options[1].topLeft() + QPointF(14, 14)).toPoint();
    QCOMPARE(f.painted().pixel(stickerCorner), cold.pixel(stickerCorner));
}

// Over stripes of ink and paper the card's glass, given a picture of them, shows them blurred
// away, where its veil alone would let them through.
void TestPictureChoice::theGlassFrostsWhatLiesUnder()
{
    Fixture f;
    QVERIFY(f.waitForCut());
    PictureChoice &c = *f.choice;
    c.finishMotion();
    QImage under(c.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&under);
        for (int x = 0; x < under.width(); x += 12) {
            painter.fillRect(QRect(x, 0, 6, under.height()), DS::ink);
            painter.fillRect(QRect(x + 6, 0, 6, under.height()), Qt::white);
        }
    }
    // The grey levels across the card's glass beside the print's option, where nothing else is drawn.
    const PictureChoice::Layout l = c.currentLayout();
    const auto spread = [&](const PictureChoice::Look &look) {
        QImage image = under;
        QPainter painter(&image);
        PictureChoice::paint(painter, look);
        painter.end();
        const int y = int(l.options[0].center().y());
        int lightest = 0, darkest = 255;
        for (int x = int(l.card.left()) + 8; x < int(l.options[0].left()) - 2; ++x) {
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
        return lightest - darkest;
    };
    QVERIFY(spread(c.look()) > 12);
    // As the layer takes it: a quarter of a pixel a point.
    QImage small = under.scaled(under.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small.setDevicePixelRatio(0.25);
    c.setBackdrop(small, QRectF(c.rect()));
    QCOMPARE(c.backdrop().rect, QRectF(c.rect()));
    const int frosted = spread(c.look());
    QVERIFY2(frosted <= 4, qPrintable(QString::number(frosted)));
}

void TestPictureChoice::answers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ready"); // both options prepared first
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("not now") << "button" << false << QStringList{"cancel"};
    QTest::newRow("Escape") << "escape" << false << QStringList{"cancel"};
    QTest::newRow("a click on the dimming") << "backdrop" << false << QStringList{"cancel"};
    QTest::newRow("a click on the card's glass does nothing") << "glass" << true << QStringList{};
    QTest::newRow("the print before its preview: nothing") << "print" << false << QStringList{};
    QTest::newRow("the sticker while cutting: nothing") << "sticker" << false << QStringList{};
    QTest::newRow("the print") << "print" << true << QStringList{"print"};
    QTest::newRow("the print, on its card's corner") << "printCorner" << true << QStringList{"print"};
    QTest::newRow("the sticker") << "sticker" << true << QStringList{"sticker"};
    QTest::newRow("pressed on one card, released on the other") << "across" << true << QStringList{};
    QTest::newRow("nothing once dismissed") << "dismissed" << true << QStringList{};
}

void TestPictureChoice::answers()
{
    QFETCH(QString, how);
    QFETCH(bool, ready);
    QFETCH(QStringList, expected);
    Fixture f;
    const Sticker cut = stickerOf({60, 40}, Qt::blue);
    if (ready) {
        QVERIFY(f.waitForCut());
        QVERIFY(f.release(cut));
    } else {
        QVERIFY(!f.choice->printAspect());
    }
    PictureChoice &c = *f.choice;
    c.finishMotion();
    QVERIFY(c.button()->isVisible());
    const PictureChoice::Layout l = c.currentLayout();
    if (how == u"button") {
        QTest::mouseClick(c.button(), Qt::LeftButton, {}, c.button()->rect().center());
    } else if (how == u"escape") {
        QTest::keyClick(&c, Qt::Key_Escape);
    } else if (how == u"backdrop") {
        QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(5, 5));
    } else if (how == u"glass") {
        QTest::mouseClick(&c, Qt::LeftButton, {}, (l.card.topLeft() + QPointF(40, 10)).toPoint());
    } else if (how == u"print") {
        QTest::mouseClick(&c, Qt::LeftButton, {}, l.previews[0].center().toPoint());
    } else if (how == u"printCorner") {
        QTest::mouseClick(&c, Qt::LeftButton, {}, (l.options[0].bottomRight() - QPointF(8, 8)).toPoint());
    } else if (how == u"sticker") {
        QTest::mouseClick(&c, Qt::LeftButton, {}, l.details[1].center().toPoint());
    } else if (how == u"across") {
        QTest::mousePress(&c, Qt::LeftButton, {}, l.previews[0].center().toPoint());
        QTest::mouseRelease(&c, Qt::LeftButton, {}, l.previews[1].center().toPoint());
    } else if (how == u"dismissed") {
        c.dismiss();
        c.take(Option::print);
        c.take(Option::sticker);
        c.cancel();
    }
    QCOMPARE(QStringList(f.answers.begin(), f.answers.end()), expected);
    if (expected == QStringList{"sticker"}) {
        // The cut-out the preview shows, PNG and all: no second cut.
        QCOMPARE(f.stickers.size(), std::size_t(1));
        QCOMPARE(f.stickers[0].png, cut.png);
        QCOMPARE(f.stickers[0].image, cut.image);
        QCOMPARE(f.cutter->calls(), std::size_t(1));
    }
}

void TestPictureChoice::lateWorkStoresNothing_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("destroyed"); // else dismissed
    QTest::newRow("dismissed while the print preview is made") << "preview" << false;
    QTest::newRow("dismissed while cutting") << "cutting" << false;
    QTest::newRow("destroyed while the print preview is made") << "preview" << true;
    QTest::newRow("destroyed while cutting") << "cutting" << true;
}

void TestPictureChoice::lateWorkStoresNothing()
{
    QFETCH(QString, when);
    QFETCH(bool, destroyed);
    // A large picture, so its preview takes a moment off the GUI thread.
    Fixture f(solid({3000, 2000}, Qt::red, "jpeg"));
    const QUuid print = f.choice->printPreviewKey();
    const QUuid sticker = f.choice->stickerPreviewKey();
    if (when == u"cutting")
        QVERIFY(f.waitForCut());
    else
        QVERIFY(!f.choice->printAspect());
    if (destroyed)
        delete f.choice.data();
    else
        f.choice->dismiss();
    QVERIFY(!f.images.imageForMedia(print) && !f.images.imageForMedia(sticker));
    // The work finishes after: nothing under either key, and a preview that finished late starts
    // no cut.
    if (when == u"cutting")
        f.cutter->release(0, stickerOf({40, 40}, Qt::blue));
    QTest::qWait(when == u"preview" ? 1500 : 100);
    QVERIFY(!f.images.imageForMedia(print));
    QVERIFY(!f.images.imageForMedia(sticker));
    if (when == u"preview")
        QCOMPARE(f.cutter->calls(), std::size_t(0));
    QVERIFY(f.answers.empty());
}

QTEST_MAIN(TestPictureChoice)
#include "tst_picture_choice.moc"
