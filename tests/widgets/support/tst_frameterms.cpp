/*
 * Checks that the frame's picture can be kept as terms and lit anew without drawing it again. A
 * layout and a light make a call; the terms are made from the whole call, but relit from its
 * uniforms alone. A relight gives a picture in pieces, which is joined into one image and compared
 * with the full render of the same call. Relighting in place takes two more steps: the light is
 * worked out from the uniforms first, and the picture must have the same pieces as the terms.
 */
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowLayout.h"
#include "widgets/support/shaders/FrameTerms.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QRegion>
#include <QTest>

using namespace plinket;
using namespace plinket::WindowShaders;
using Finish = DS::Window::Finish;

namespace {

enum class Hour { noon, dusk, night };

// The lamp rises from 0 through 0.55 to 1 as the daylight of both room lights falls to 0. The two
// room lights differ at every hour, so mixing them up would change the picture.
WindowLight lightAt(Hour hour)
{
    switch (hour) {
    case Hour::noon:
        return WindowLight(RoomLight{{1.0f, 0.97f, 0.92f}, 1.0f}, RoomLight{{0.98f, 0.97f, 0.95f}, 1.0f}, 0);
    case Hour::dusk:
        return WindowLight(RoomLight{{0.95f, 0.62f, 0.45f}, 0.41f}, RoomLight{{0.78f, 0.55f, 0.6f}, 0.27f}, 0.55);
    // Night leaves the switch for the return below, which also gives the function a value on every
    // path.
    case Hour::night:
        break;
    }
    return WindowLight(RoomLight{{0.2f, 0.22f, 0.35f}, 0}, RoomLight{{0.18f, 0.2f, 0.33f}, 0}, 1);
}

const DS::Window::Style &styleOf(Finish finish)
{
    return finish == Finish::oak ? DS::Window::Style::oak() : DS::Window::Style::cream();
}

// The call WindowFrame makes for this layout and light.
ShaderCall callFor(const WindowLayout &layout, const WindowLight &light, qreal scale)
{
    // The colours are copied into the call's own vector, so the call does not depend on this local
    // array.
    const std::array<QColor, 5> palette = DS::Window::palette(layout.style.finish);
    ShaderCall call;
    call.size = layout.size;
    call.scale = scale;
    // The uniforms stand at position 1, which is where the tests read them back with `floats(1)`.
    // They are rounded here, so the terms and the full render both start from the same rounded
    // values.
    call.arguments = {ShaderFloat2{float(layout.size.width()), float(layout.size.height())},
                      WindowFrame::rounded(layout.frameUniforms(light)),
                      std::vector<QColor>(palette.begin(), palette.end())};
    return call;
}

struct Difference {
    int max = 0;
    double mean = 0;
    int alphaChanged = 0; // pixels whose coverage differs
};

// Compares the stored bytes, colours still multiplied by alpha, and so needs 32-bit pictures. The
// mean is taken over all four channels: in a 10 × 10 picture, 12 channels off by one give 12 / 400
// = 0.03.
Difference differenceOf(const QImage &a, const QImage &b)
{
    Difference d;
    // Pictures of different sizes get the worst figures, so that every check on them fails and no
    // row is read out of bounds.
    if (a.size() != b.size())
        return {255, 255, a.width() * a.height()};
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int channels[4] = {std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                     std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))};
            for (int c : channels) {
                d.max = std::max(d.max, c);
                sum += c;
            }
            // Adds one for each pixel whose alpha differs, however large the difference.
            d.alphaChanged += channels[3] != 0;
        }
    }
    d.mean = double(sum) / (4.0 * a.width() * a.height());
    return d;
}

} // namespace

Q_DECLARE_METATYPE(Hour)
Q_DECLARE_METATYPE(Finish)

class TestFrameTerms : public QObject {
    Q_OBJECT

private slots:
    // Terms kept under one light and relit under another give the full render of the other within
    // a channel step anywhere, with the same coverage, and a step off in under 3 % of the channels
    // (the panes' own tolerance).
    void relightMatchesTheFullRender_data()
    {
        QTest::addColumn<Hour>("keptAt");
        QTest::addColumn<Hour>("litAt");
        QTest::addColumn<Finish>("finish");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("scale");
        const std::pair<const char *, Finish> finishes[] = {{"cream", Finish::cream}, {"oak", Finish::oak}};
        // Each hour is kept once and lit once, and never lit by itself, so every row needs a real
        // change of light.
        const std::tuple<const char *, Hour, Hour> hours[] = {
            {"noon", Hour::night, Hour::noon}, {"dusk", Hour::noon, Hour::dusk}, {"night", Hour::dusk, Hour::night}};
        for (const auto &[finishName, finish] : finishes)
            for (const auto &[hourName, kept, lit] : hours) {
                QTest::addRow("%s at %s, 1x", finishName, hourName) << kept << lit << finish << QSizeF(600, 380) << 1.0;
                // The picture is smaller in points but larger in pixels: 720 × 460 against 600 ×
                // 380 at 1x.
                QTest::addRow("%s at %s, 2x", finishName, hourName) << kept << lit << finish << QSizeF(360, 230) << 2.0;
            }
    }
    void relightMatchesTheFullRender()
    {
        QFETCH(Hour, keptAt);
        QFETCH(Hour, litAt);
        QFETCH(Finish, finish);
        QFETCH(QSizeF, size);
        QFETCH(qreal, scale);
        const WindowLayout layout(size, BoardPresence::empty(), styleOf(finish));
        // No terms come back for a call that cannot be used, hence the check before they are read.
        const std::shared_ptr<const FrameTerms> terms = FrameTerms::make(callFor(layout, lightAt(keptAt), scale));
        QVERIFY(terms);
        const ShaderCall call = callFor(layout, lightAt(litAt), scale);
        // Only the uniforms are handed over; size, scale and palette are those the terms were made
        // with.
        const FramePicture relit = terms->relight(call.floats(1));
        QVERIFY(!relit.isNull());
        const QImage whole = windowFrame(call);
        QCOMPARE(relit.pixels, whole.size());
        const Difference d = differenceOf(relit.toImage(), whole);
        // Light may shift a colour by a rounding step, but it must leave the frame's coverage
        // exactly as it was.
        QCOMPARE(d.alphaChanged, 0);
        QVERIFY2(d.max <= 1, qPrintable(QStringLiteral("max %1").arg(d.max)));
        // As no channel is more than one step off, a mean of 0.03 means that 3 % of the channels
        // differ.
        QVERIFY2(d.mean <= 0.03, qPrintable(QStringLiteral("mean %1").arg(d.mean)));
        // The light did move the frame: kept and relit pictures are not the same.
        QVERIFY(differenceOf(terms->relight(callFor(layout, lightAt(keptAt), scale).floats(1)).toImage(), whole).max > 8);
    }

    // A relight in place, in steps of rows over a part of the picture, writes that part as a
    // whole relight would and nothing else, in the picture's own memory, and tells where it moved
    // bytes.
    void relightInPlaceWritesOnlyItsWork_data()
    {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<int>("step");
        QTest::newRow("everything at once") << QRect(0, 0, 800, 520) << 520;
        // 520 is no multiple of 7, so the last step asks for rows 518 to 525, past the picture's
        // end.
        QTest::newRow("everything in steps") << QRect(0, 0, 800, 520) << 7;
        QTest::newRow("a part across pieces") << QRect(30, 40, 500, 300) << 16;
        QTest::newRow("a strip of the top rail") << QRect(0, 10, 800, 3) << 16;
    }
    void relightInPlaceWritesOnlyItsWork()
    {
        QFETCH(QRect, work);
        QFETCH(int, step);
        // At scale 2 this gives the 800 × 520 pixels that the rows' rectangles and the 520 further
        // down are based on.
        const WindowLayout layout(QSizeF(400, 260), BoardPresence::empty(), DS::Window::Style::oak());
        const auto terms = FrameTerms::make(callFor(layout, lightAt(Hour::noon), 2));
        QVERIFY(terms);
        const std::vector<float> dusk = callFor(layout, lightAt(Hour::dusk), 2).floats(1);
        const QImage atDusk = terms->relight(dusk).toImage();
        FramePicture picture = terms->relight(callFor(layout, lightAt(Hour::noon), 2).floats(1));
        // Taken before any work is done, since the picture itself is overwritten below.
        const QImage atNoon = picture.toImage();
        QVERIFY(terms->shapes(picture));
        std::vector<const uchar *> memory;
        // The address is read through `constBits`, which does not detach the image. A piece that
        // was copied or replaced during the work would show another address at the end.
        for (const FramePicture::Piece &p : picture.pieces)
            memory.push_back(p.image.constBits());

        // The light is worked out once and serves all the steps, as it does not depend on the
        // rows.
        const FrameTerms::Light light = terms->lightOf(dusk);
        QRegion changed;
        // The steps follow each other without a gap, each starting at the row where the one before
        // ended.
        for (int row = 0; row < picture.pixels.height(); row += step)
            for (const QRect &r : terms->relightInPlace(light, picture, QRegion(work), row, row + step)) {
                QVERIFY(work.contains(r));
                changed += r;
            }
        const QImage result = picture.toImage();
        for (int y = 0; y < result.height(); ++y)
            for (int x = 0; x < result.width(); ++x) {
                // Inside the work the picture must be dusk's to the byte, outside it still noon's.
                const QRgb expected = work.contains(x, y) ? atDusk.pixel(x, y) : atNoon.pixel(x, y);
                if (result.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
                // Every pixel that moved is reported (within the work, checked above).
                if (atNoon.pixel(x, y) != result.pixel(x, y))
                    QVERIFY(changed.contains(QPoint(x, y)));
            }
        // If noon and dusk looked alike within the work, the loop above would prove nothing.
        QVERIFY(!changed.isEmpty());
        for (size_t i = 0; i < memory.size(); ++i)
            QCOMPARE(picture.pieces[i].image.constBits(), memory[i]);

        // The same light again moves nothing.
        QVERIFY(terms->relightInPlace(light, picture, QRegion(work), 0, picture.pixels.height()).empty());
        // A light that does not fit, or a picture of another shape, is refused.
        std::vector<float> wider = callFor(layout, lightAt(Hour::dusk), 2).floats(1);
        // This value belongs to the frame's shape, not its light, so `lightOf` returns no factors,
        // and relighting with that empty light moves nothing.
        wider[3] += 4;
        QVERIFY(terms->lightOf(wider).factors.empty());
        QVERIFY(terms->relightInPlace(terms->lightOf(wider), picture, QRegion(work), 0, 520).empty());
        QImage square(8, 8, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::white);
        // An opaque 8 × 8 square has other pieces than the frame, so the terms must not write into
        // it even with a light that fits.
        FramePicture other = FramePicture::of(square);
        QVERIFY(!terms->shapes(other));
        QVERIFY(terms->relightInPlace(light, other, QRegion(work), 0, 520).empty());
    }

    void onlyTheLightFits_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("fits");
        QTest::newRow("lamp") << 28 << true;
        QTest::newRow("left light's red") << 29 << true;
        QTest::newRow("right daylight") << 36 << true;
        QTest::newRow("warmth") << 39 << true;
        // The light's uniforms are not one unbroken run: 36 and 39 belong to it, while 37 and 38
        // between them shape the frame.
        QTest::newRow("strength") << 41 << true;
        QTest::newRow("unit") << 0 << false;
        QTest::newRow("left glass") << 1 << false;
        QTest::newRow("sash gap") << 27 << false;
        QTest::newRow("grain scale") << 37 << false;
        QTest::newRow("material") << 38 << false;
        QTest::newRow("fastener") << 42 << false;
    }
    void onlyTheLightFits()
    {
        QFETCH(int, index);
        QFETCH(bool, fits);
        const WindowLayout layout(QSizeF(300, 200), BoardPresence::empty(), DS::Window::Style::cream());
        const ShaderCall call = callFor(layout, lightAt(Hour::dusk), 1);
        const auto terms = FrameTerms::make(call);
        QVERIFY(terms);
        std::vector<float> u = call.floats(1);
        // One value is changed at a time, so the answer depends on that index alone.
        u[size_t(index)] += 0.25f;
        QCOMPARE(terms->fits(u), fits);
        // `relight` must agree with `fits`: uniforms that do not fit give a null picture, not a
        // wrong one.
        QCOMPARE(terms->relight(u).isNull(), !fits);
        // A list one value short is refused as well, even in the rows where the changed value
        // itself fits.
        u.pop_back();
        QVERIFY(!terms->fits(u));
    }

    // A picture kept as pieces is the picture, and holds only what is not clear.
    void picturesSplitIntoWhatIsNotClear()
    {
        const WindowLayout layout(QSizeF(800, 500), BoardPresence::empty(), DS::Window::Style::cream());
        const QImage whole = windowFrame(callFor(layout, lightAt(Hour::noon), 2));
        const FramePicture picture = FramePicture::of(whole);
        QCOMPARE(picture.toImage(), whole);
        // The glass is most of a window: the pieces hold well under half the whole picture.
        QVERIFY2(picture.bytes() * 2 < size_t(whole.sizeInBytes()),
                 qPrintable(QStringLiteral("%1 of %2 bytes").arg(picture.bytes()).arg(whole.sizeInBytes())));
        // The terms keep the same pieces.
        const auto terms = FrameTerms::make(callFor(layout, lightAt(Hour::noon), 2));
        const FramePicture relit = terms->relight(callFor(layout, lightAt(Hour::noon), 2).floats(1));
        QCOMPARE(relit.pieces.size(), picture.pieces.size());
        // The pieces are compared by index, so their order must agree too, not just the area they
        // cover.
        for (size_t i = 0; i < relit.pieces.size(); ++i)
            QCOMPARE(relit.pieces[i].rect, picture.pieces[i].rect);

        // A small picture with a clear hole of 6 × 5: the pieces keep what is not clear and the
        // clear pixels beside it, never the 4 × 3 inside.
        QImage small(12, 9, QImage::Format_ARGB32_Premultiplied);
        small.fill(qRgba(10, 20, 30, 255));
        // Clears columns 3 to 8 and rows 2 to 6. Without its outermost ring, this hole leaves the
        // 4 × 3 block that starts at 4, 3.
        for (int y = 2; y < 7; ++y)
            for (int x = 3; x < 9; ++x)
                small.setPixel(x, y, 0);
        const FramePicture pieces = FramePicture::of(small);
        QCOMPARE(pieces.toImage(), small);
        QRegion covered;
        int area = 0;
        for (const FramePicture::Piece &p : pieces.pieces) {
            // Checked before the piece is added, because overlapping pieces would count twice in
            // `area`.
            QVERIFY(!covered.intersects(p.rect));
            covered += p.rect;
            area += p.rect.width() * p.rect.height();
        }
        // 108 pixels less the 12 inside make 96: the 78 opaque ones and the ring of 18 clear ones
        // around the hole.
        QCOMPARE(area, 12 * 9 - 4 * 3);
        QVERIFY(!covered.intersects(QRect(4, 3, 4, 3)));
        QVERIFY(FramePicture::of(QImage()).isNull());
    }

    void noPictureNoTerms()
    {
        ShaderCall call;
        call.size = QSizeF(100, 100);
        call.arguments = {ShaderFloat2{100, 100}, std::vector<float>(10, 0.0f), std::vector<QColor>()};
        QVERIFY(!FrameTerms::make(call));
        // 43 values reach index 42, the highest one tried above, so the list is no longer too
        // short. The default size set next is not a valid one and leaves nothing to draw.
        call.arguments[1] = std::vector<float>(43, 0.0f);
        call.size = QSizeF();
        QVERIFY(!FrameTerms::make(call));
    }
};

QTEST_GUILESS_MAIN(TestFrameTerms)
#include "tst_frameterms.moc"
