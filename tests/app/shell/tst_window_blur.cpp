// The blur behind the board page: its picture is taken small, once per opening, and blurred out to
// the screen's ratio; blurred by 12 points it matches a blur of the full picture; it fades in over
// the content at the start and covers it (opaque) from there on.

#include "app/shell/WindowBlur.h"
#include "design/GlassBlur.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace plinket;

namespace {

// Sharp detail of every kind a window shows: text from small to large, hairlines, a fine
// checkerboard, sharp-edged blocks of colour and an antialiased curve.
class Detail final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF4, 0xEC, 0xE2));
        for (int i = 0; i < 8; ++i) {
            QFont font = p.font();
            font.setPixelSize(9 + 3 * i);
            p.setFont(font);
            p.setPen(QColor(0x3A, 0x30, 0x2A));
            p.drawText(QPointF(20, 40 + 34 * i), QStringLiteral("the board, as it was left — 0123456789"));
        }
        p.setPen(QPen(Qt::black, 0));
        for (int x = 420; x < 600; x += 3)
            p.drawLine(QPointF(x, 20), QPointF(x, 200));
        for (int y = 220; y < 380; y += 2)
            for (int x = 420; x < 600; x += 2)
                if ((x / 2 + y / 2) % 2)
                    p.fillRect(QRectF(x, y, 1, 1), Qt::black);
        p.fillRect(QRectF(20, 320, 120, 60), QColor(0xD9, 0x44, 0x5E));
        p.fillRect(QRectF(150, 320, 7, 60), QColor(0x4F, 0x8F, 0xDB));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x5F, 0xAA, 0x74), 2.5));
        p.drawEllipse(QRectF(200, 300, 180, 90));
    }
};

struct Comparison {
    int largest = 0;
    double mean = 0;
};

Comparison compare(const QImage &a, const QImage &b)
{
    Comparison c;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                c.largest = std::max(c.largest, std::abs(d));
                sum += std::abs(d);
            }
        }
    c.mean = sum / (4.0 * a.width() * a.height());
    return c;
}

} // namespace

class TestWindowBlur : public QObject {
    Q_OBJECT
private slots:
    void theSmallPictureBlursLikeTheFullOne_data();
    void theSmallPictureBlursLikeTheFullOne();
    void thePictureLeavesHiddenLayersOut();
    void onePicturePerOpening();
    void fadesInThenCovers();
};

void TestWindowBlur::theSmallPictureBlursLikeTheFullOne_data()
{
    QTest::addColumn<qreal>("screen");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<int>("largest"); // of a channel, of 255
    QTest::addColumn<double>("mean");
    // At the page's 12 points the small picture's missing detail is blurred away: no channel of
    // any pixel more than 6 of 255 from the full picture's blur, and under 1 on average. (A
    // hairline drawn at the small ratio is a pixel wide there, twice its weight: that is the most.)
    QTest::newRow("2x screen, radius 12") << 2.0 << 12.0 << 6 << 1.0;
    QTest::newRow("1x screen, radius 12") << 1.0 << 12.0 << 6 << 1.0;
    // Halfway in, at 4 points, a little more shows.
    QTest::newRow("2x screen, radius 4") << 2.0 << 4.0 << 24 << 2.5;
}

void TestWindowBlur::theSmallPictureBlursLikeTheFullOne()
{
    QFETCH(qreal, screen);
    QFETCH(qreal, radius);
    QFETCH(int, largest);
    QFETCH(double, mean);
    Detail detail;
    detail.resize(620, 420);
    const QImage full = WindowBlur::picture({&detail}, detail.size(), screen);
    const QImage small = WindowBlur::picture({&detail}, detail.size(), WindowBlur::pictureRatio);
    QCOMPARE(small.size(), QSize(155, 105));
    const QImage wanted = DS::blurred(full, radius);
    const QImage got = DS::blurred(small, radius, screen);
    QCOMPARE(got.size(), wanted.size());
    QCOMPARE(got.devicePixelRatio(), screen);
    // The blur's own see-through edges are alike in both; the middle is where the detail is.
    const int inset = int(3 * radius * screen);
    const QRect middle = got.rect().adjusted(inset, inset, -inset, -inset);
    const Comparison c = compare(got.copy(middle), wanted.copy(middle));
    QVERIFY2(c.largest <= largest && c.mean < mean,
             qPrintable(QStringLiteral("largest %1, mean %2").arg(c.largest).arg(c.mean)));
    // Whole, edges included, still close.
    QVERIFY(compare(got, wanted).largest <= largest + 4);
}

void TestWindowBlur::thePictureLeavesHiddenLayersOut()
{
    QWidget host;
    host.resize(200, 100);
    auto *under = new QWidget(&host);
    under->setGeometry(0, 0, 200, 100);
    under->setAutoFillBackground(true);
    under->setPalette(QPalette(Qt::red));
    auto *over = new QWidget(&host);
    over->setGeometry(100, 0, 100, 100);
    over->setAutoFillBackground(true);
    over->setPalette(QPalette(Qt::blue));
    auto *hidden = new QWidget(&host);
    hidden->setGeometry(0, 0, 50, 50);
    hidden->setAutoFillBackground(true);
    hidden->setPalette(QPalette(Qt::green));
    hidden->hide();

    const QImage half = WindowBlur::picture({under, over, hidden}, host.size(), 0.5);
    QCOMPARE(half.size(), QSize(100, 50));
    QCOMPARE(half.devicePixelRatio(), 0.5);
    QCOMPARE(half.pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(half.pixelColor(25, 40), QColor(Qt::red));
    QCOMPARE(half.pixelColor(75, 25), QColor(Qt::blue));
    const QImage twice = WindowBlur::picture({under, over}, host.size(), 2);
    QCOMPARE(twice.size(), QSize(400, 200));
    QCOMPARE(twice.pixelColor(390, 190), QColor(Qt::blue));
}

void TestWindowBlur::onePicturePerOpening()
{
    QWidget host;
    host.resize(300, 200);
    int taken = 0;
    WindowBlur blur(
        [&](qreal ratio) {
            ++taken;
            QImage picture((QSizeF(host.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(QColor(0x80, 0x60, 0x40));
            return picture;
        },
        &host);
    blur.setGeometry(host.rect());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy pictures(&blur, &WindowBlur::pictureTaken);

    blur.setBlurred(true);
    QCOMPARE(taken, 1);
    QCOMPARE(pictures.count(), 1);
    QCOMPARE(blur.source().devicePixelRatio(), WindowBlur::pictureRatio);
    // Every frame of the motion blurs the same picture again.
    for (qreal r : {0.5, 1.5, 3.0, 7.0, 11.0, 12.0}) {
        blur.radius().setValue(r);
        QCOMPARE(blur.shown().size(), host.size() * host.devicePixelRatio());
    }
    QCOMPARE(taken, 1);

    // The content changes many times: taken again once, within the refresh interval.
    for (int i = 0; i < 5; ++i)
        blur.refresh();
    QCOMPARE(taken, 1);
    QTRY_COMPARE_WITH_TIMEOUT(taken, 2, 5 * WindowBlur::refreshInterval);
    QTest::qWait(2 * WindowBlur::refreshInterval);
    QCOMPARE(taken, 2);
    QCOMPARE(pictures.count(), 2);

    // Closing and opening again before the blur is gone keeps the picture.
    blur.setBlurred(false);
    blur.setBlurred(true);
    QCOMPARE(taken, 2);
    // Once gone, the next opening takes a new one.
    blur.setBlurred(false);
    QTRY_VERIFY(!blur.isVisible());
    QVERIFY(blur.source().isNull());
    blur.setBlurred(true);
    QCOMPARE(taken, 3);
}

void TestWindowBlur::fadesInThenCovers()
{
    QWidget host;
    host.resize(300, 200);
    WindowBlur blur(
        [&](qreal ratio) {
            QImage picture((QSizeF(host.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::darkGreen);
            return picture;
        },
        &host);
    blur.setGeometry(host.rect());
    host.show();
    blur.setBlurred(true);
    blur.radius().animation().stop();

    struct Step {
        qreal radius;
        qreal coverage;
    };
    for (const Step step : {Step{0, 0}, Step{1, 0.5}, Step{WindowBlur::fadeRadius, 1}, Step{12, 1}}) {
        blur.radius().setValue(step.radius);
        QCOMPARE(blur.coverage(), step.coverage);
        // Only a blur that covers everything lets the content beneath go unpainted.
        QCOMPARE(blur.testAttribute(Qt::WA_OpaquePaintEvent), step.coverage >= 1);
    }
    // Covering, it shows the blurred picture over the window's colour, the middle unchanged.
    QImage shown(host.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::white);
    blur.render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    QCOMPARE(shown.pixelColor(150, 100), QColor(Qt::darkGreen));
    // Half in, half of it over the sharp content (white here).
    blur.radius().setValue(1);
    shown.fill(Qt::white);
    blur.render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor half = shown.pixelColor(150, 100);
    QVERIFY2(std::abs(half.green() - (255 + QColor(Qt::darkGreen).green()) / 2) <= 3, qPrintable(half.name()));
}

QTEST_MAIN(TestWindowBlur)
#include "tst_window_blur.moc"
