/*
 * Runs the window picture functions of WindowShaders, WindowFrame and ShaderLibrary on the CPU
 * with made-up inputs and checks the resulting QImages. The helpers in the unnamed namespace build
 * layouts, light, uniform lists and synthetic photos, pack them by position into a ShaderCall and
 * return the rendered picture, which the test slots then sample pixel by pixel or compare byte for
 * byte. Positions in the argument and uniform lists are the contract with the renderers, so a
 * change of order there has to be followed here. Nothing is kept between tests: each slot builds
 * its own inputs. The last group of hashes pins whole pictures, and so also pins the fixed inputs
 * that the helpers supply.
 */
#include "widgets/background/PaneComposite.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowLayout.h"
#include "design/DesignTokens.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/Skylight.h"
#include "widgets/support/WidgetsBundle.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QPainterPath>
#include <QTimeZone>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QThreadPool>

#include <mutex>
#include <set>

using namespace plinket;

// Lets a Style travel through a QTest data column and back out through QFETCH. The macro
// specialises a Qt template, so it has to stand outside every namespace and name the type in full.
Q_DECLARE_METATYPE(plinket::DS::Window::Style)

namespace {

// Narrows a size to the pair of floats that goes first in the argument lists. It carries the size
// in points; the display scale travels separately in ShaderCall::scale.
ShaderFloat2 float2(QSizeF s) { return {float(s.width()), float(s.height())}; }

// One fixed light for all frame and curtain pictures, so that two renderings can differ only
// through what a test varies. The pinned hashes of frames and curtains depend on these numbers
// too.
WindowLight dayLight()
{
    const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
    return WindowLight(day, day, 0.2);
}

// Renders a frame without going through the shader library. The layout supplies size, uniforms and
// finish together, so they can't disagree; the uniforms pass through rounded() before they are
// drawn.
QImage frame(const WindowLayout &layout, qreal scale = 1)
{
    return WindowFrame::render(layout.size, WindowFrame::rounded(layout.frameUniforms(dayLight())), layout.style.finish,
                               scale);
}

std::vector<QColor> linen() { return {QColor(0xF4EEE4), QColor(0xDCD1C2), QColor(0xFFDDB8)}; }

// Renders one curtain. The picture is only as large as `reach`, while the first argument is still
// the whole screen, so `uniforms` must have been made with the left edge of that same reach.
QImage curtain(const std::vector<float> &uniforms, QSizeF screen, QRectF reach)
{
    ShaderCall call;
    call.size = reach.size();
    call.arguments = {float2(screen), uniforms, linen()};
    return WindowShaders::windowCurtain(call);
}

// Renders the view at the call's default scale. With the default colour and depth there is no
// photo, since an empty depth reads as sky, and only sky and moon are drawn. Tests that need
// another scale fill a ShaderCall themselves.
QImage cityWindow(QSizeF size, const std::vector<float> &u, QImage colour = CompositeCanvas::emptyCity(),
                  QImage depth = CompositeCanvas::emptyDepth())
{
    ShaderCall call;
    call.size = size;
    call.arguments = {float2(size), colour, depth, CompositeCanvas::moon(), u,
                      std::vector<QColor>(DS::Window::skyPalette.begin(), DS::Window::skyPalette.end())};
    return WindowShaders::cityWindow(call);
}

// Baseline uniforms for a view with the sun at the given altitude in degrees. Entries not set here
// are zero, and tests overwrite single slots by index afterwards. The list is 28 long, so indices
// up to 27 can be assigned directly, while anything beyond has to be appended.
std::vector<float> sky(double sunAltitude)
{
    std::vector<float> u(28, 0.0f);
    u[0] = float(sunAltitude);
    u[2] = -30; // moon below the horizon
    // A moon altitude in u[2] equal to this value lands in the middle of the picture's height;
    // moonShowsItsPhase relies on that when it sets u[2] to 27.
    u[6] = 27;
    u[7] = 56;
    u[8] = 1500.0f / 1700.0f;
    u[21] = u[22] = 1;
    u[23] = 4;
    u[25] = u[26] = 1;
    u[27] = 0.55f;
    return u;
}

// A picture of one colour. The fill covers every pixel, which matters because a new QImage starts
// with undefined contents.
QImage flat(QSize pixels, QColor colour)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Exact equality with no tolerance. Size and format are part of it, so two pictures that look
// alike but are stored differently count as different.
bool sameBytes(const QImage &a, const QImage &b)
{
    return a.size() == b.size() && a.format() == b.format() && a == b;
}

// An opaque picture with detail everywhere; with `fade`, alpha falls from left to right.
QImage pattern(QSize pixels, bool fade = false)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            // The masks wrap each channel into 0 to 255 at different rates, so neighbouring pixels
            // differ and a shifted sample shows. With `fade` at width 120, column 0 has alpha 255
            // and column 60 has 255 - 127 = 128.
            const QColor c((x * 5) & 255, (y * 3) & 255, (x * y) & 255, fade ? 255 - x * 255 / pixels.width() : 255);
            // setPixel stores the value as given in this format, so the colour has to be
            // premultiplied first; otherwise faded pixels could hold channels larger than their
            // alpha.
            image.setPixel(x, y, qPremultiply(c.rgba()));
        }
    return image;
}

// A photo's depth: sky above `horizon` (a fraction of the height), then near to far from the bottom up.
QImage depthPicture(QSize pixels, double horizon)
{
    QImage depth(pixels, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        // With 30 rows and a horizon of 0.4, rows 0 to 11 are sky. Row 12 then gets 100 + 40 * 18
        // = 820 and the bottom row 100 + 40 = 140.
        const bool sky = y < horizon * pixels.height();
        // The sum is cut to 16 bits, so a ground depth stays right only while it is below 65536.
        // That holds for pictures up to 1635 rows high.
        const auto metres = std::uint16_t(sky ? WindowShaders::skyDepth : 100 + 40 * (pixels.height() - y));
        for (int x = 0; x < pixels.width(); ++x)
            depth.setPixel(x, y, WindowShaders::encodeDepth(metres));
    }
    return depth;
}

// Copies the palette into the vector type that a ShaderCall argument takes.
std::vector<QColor> skyColours() { return {DS::Window::skyPalette.begin(), DS::Window::skyPalette.end()}; }

// Each effect with fixed inputs, over the branches its pixel maths takes.
QImage renderPinned(const QString &name)
{
    // Picks the inputs by the row names of picturesKeepTheirBytes_data, which must match exactly,
    // except that curtain names are searched for "right" and "moving". Any change to a size,
    // pattern or number below changes the hash of that picture, even when the renderer is
    // untouched.
    const QSizeF small(120, 90);
    const QImage photo = pattern(QSize(80, 60));
    const QImage depth = depthPicture(QSize(40, 30), 0.4);
    ShaderCall call;
    call.size = small;
    if (name == QLatin1String("frame, paint")) {
        return frame(WindowLayout(QSizeF(240, 160), BoardPresence::empty(), DS::Window::Style::cream()));
    } else if (name == QLatin1String("frame, wood, 2x")) {
        // At scale 2 the 160 by 120 layout becomes the 320 by 240 pixels that the pinned row
        // expects.
        return frame(WindowLayout(QSizeF(160, 120), BoardPresence::empty(), DS::Window::Style::oak()), 2);
    } else if (name.startsWith(QLatin1String("curtain"))) {
        const QSizeF screen(300, 200);
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const int side = name.contains(QLatin1String("right")) ? 1 : 0;
        // A curtain's picture covers its half of the screen plus 48 layout units beyond the
        // middle. For this screen that is 150 plus about 14, hence the pinned width of 164.
        const qreal reachWidth = screen.width() / 2 + 48 * layout.unit;
        const QRectF reach(side == 0 ? 0 : screen.width() / 2 - 48 * layout.unit, 0, reachWidth, screen.height());
        // The right curtain's picture starts at about x = 136 on the screen, not at 0. The
        // uniforms take that left edge so that folds and edges land where they belong on the
        // screen.
        std::vector<float> u = layout.curtainUniforms(side, dayLight(), reach.left());
        if (name.contains(QLatin1String("moving"))) {
            // Slot 5 is the phase of the motion and slot 6 switches motion on. Both are needed,
            // since the phase has no effect while slot 6 is zero.
            u[5] = 3.2f;
            u[6] = 1;
        }
        return curtain(u, screen, reach);
    } else if (name == QLatin1String("cityPaint")) {
        // Photo (80 by 60), depth (40 by 30) and output (120 by 90) all differ in resolution, so
        // the result also depends on how each input is sampled.
        call.arguments = {float2(small), photo, depth, 3.0f, 0.7f};
        return WindowShaders::cityPaint(call);
    } else if (name == QLatin1String("cityWindow, cloudy day")) {
        std::vector<float> u = sky(40);
        u[9] = 0.6f;
        u[12] = 0.3f;
        u[13] = 0.2f;
        u[17] = 1.1f;
        u[18] = 20;
        u[19] = 3000;
        u[20] = 13.5f;
        return cityWindow(small, u, photo, depth);
    } else if (name == QLatin1String("cityWindow, clear night, 2x")) {
        std::vector<float> u = sky(-30);
        u[2] = 12; // the moon up, ahead
        u[3] = 4;
        u[4] = 0.3f;
        u[6] = 8;
        u[20] = 7.25f;
        u[26] = 0.8f;
        const float lights[] = {-10, 14, 0.5f, 0.1f, 5, 20, 1.5f, 0.5f, 12, 10, -0.5f, 1.2f};
        // These twelve values follow the 28 fixed slots, so the first one is at index 28, and
        // u[24] is set to 3 to go with them. Appending before the fixed part is complete would
        // shift the indices.
        u.insert(u.end(), std::begin(lights), std::end(lights));
        u[24] = 3;
        call.scale = 2;
        // The call is filled here because the cityWindow helper can't set a scale. The size stays
        // in points, so 120 by 90 at scale 2 gives 240 by 180 pixels.
        call.arguments = {float2(small), photo, depth, CompositeCanvas::moon(), u, skyColours()};
        return WindowShaders::cityWindow(call);
    } else if (name == QLatin1String("windowLens, 2x")) {
        call.size = QSizeF(60, 45);
        call.scale = 2;
        // A layer is given in pixels, not points: 60 by 45 at scale 2 needs 120 by 90. The falling
        // alpha also takes the lens through translucent pixels.
        call.layer = pattern(QSize(120, 90), true);
        call.arguments = {ShaderFloat2{60, 45}, 0.06f, 0.55f, 0.35f, 0.4f, 0.3f};
        return WindowShaders::windowLens(call);
    } else if (name == QLatin1String("windowGlass, still")) {
        call.layer = pattern(QSize(120, 90));
        // Arguments 2 and 3 are the falling weather and are zero here, which makes the pane still;
        // the next case sets them to 1 and 0.6.
        call.arguments = {float2(small), 30.0f, 0.0f, 0.0f, 0.4f, 0.6f, 0.2f, 31.0f, 0.3f, 1.0f, 0.4f};
        return WindowShaders::windowGlass(call);
    } else if (name == QLatin1String("windowGlass, rain and snow")) {
        call.layer = pattern(QSize(120, 90));
        call.arguments = {float2(small), 12.5f, 1.0f, 0.6f, 0.0f, 0.3f, 0.4f, 17.0f, 0.2f, 0.0f, 0.5f};
        return WindowShaders::windowGlass(call);
    }
    // An unknown name gives a null picture. The caller compares the size before it hashes, so a
    // misspelt row fails there.
    return {};
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. QCOMPARE and QVERIFY leave the current function on failure, so they belong in
// the slots themselves; inside a lambda they would end only the lambda and the test would go on.
class TestWindowShaders : public QObject {
    Q_OBJECT
private slots:
    // A fresh picture is a whole writable picture of its size, shared by its copies, whose memory
    // goes back to the system with the last of them; a picture of many megabytes starts on a large
    // page, where the system may give it as such.
    void freshPictureGivesItsMemoryBack_data()
    {
        QTest::addColumn<QSize>("pixels");
        // 2400 * 1500 * 4 is 14,400,000 bytes, the only row above the 4 MiB limit for the large
        // page check below. The other two rows cover blocks far smaller than that.
        QTest::newRow("a pane at 2x") << QSize(2400, 1500);
        QTest::newRow("one pixel") << QSize(1, 1);
        QTest::newRow("an odd width") << QSize(333, 77);
    }
    void freshPictureGivesItsMemoryBack()
    {
        QFETCH(QSize, pixels);
        // Tells whether an address belongs to the process at this moment by looking through the
        // kernel's list of mappings. If the list can't be opened the answer is false, so the
        // QVERIFY inside the block fails instead of the test passing unproved.
        const auto mapped = [](const void *at) {
            QFile maps(QStringLiteral("/proc/self/maps"));
            if (!maps.open(QIODevice::ReadOnly))
                return false;
            const auto address = reinterpret_cast<quintptr>(at);
            for (const QByteArray &line : maps.readAll().split('\n')) {
                const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
                // A line begins with "start-end" in hexadecimal, and the end is the first address
                // outside the range. The empty piece after the last newline yields no pair and is
                // skipped.
                if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= address
                    && address < range[1].toULongLong(nullptr, 16))
                    return true;
            }
            return false;
        };
        // Kept outside the block so that the address outlives the pictures. After the block it is
        // only looked up as a number, never read through.
        const uchar *memory = nullptr;
        {
            QImage picture = WindowShaders::freshPicture(pixels);
            QCOMPARE(picture.size(), pixels);
            QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);
            // Rows follow each other without padding: a width of 333 must give exactly 1332 bytes
            // a row.
            QCOMPARE(picture.bytesPerLine(), qsizetype(pixels.width()) * 4);
            // constBits() reads the address without detaching; bits() could make a private copy
            // and hand back a different address.
            memory = picture.constBits();
            // From 4 MiB upward the start must be a multiple of 2 MiB. Smaller pictures have no
            // such rule, so they aren't checked.
            if (pixels.width() * pixels.height() * 4 >= (4 << 20))
                QCOMPARE(reinterpret_cast<quintptr>(memory) % (quintptr(2) << 20), quintptr(0));
            picture.fill(qRgb(10, 200, 30));
            const QImage copy = picture;
            // Drops the first owner while the copy lives on. The unchanged address then shows that
            // the fill wrote in place and the copy shares the memory, and the last pixel shows
            // that the block is writable to its end.
            picture = QImage();
            QCOMPARE(copy.constBits(), memory);
            QCOMPARE(copy.pixel(pixels.width() - 1, pixels.height() - 1), qRgb(10, 200, 30));
            QVERIFY(mapped(memory));
        }
        // With both owners gone the address must have left the process. An ordinary heap block of
        // a few bytes would usually stay mapped after being freed, so the one-pixel row is the
        // strict one.
        QVERIFY(!mapped(memory));
        // A size with no area gives a null picture rather than an empty mapping.
        QVERIFY(WindowShaders::freshPicture(QSize(0, 10)).isNull());
    }

    void libraryHoldsTheSixFunctions()
    {
        for (const QString &name : {"windowFrame", "windowCurtain", "cityPaint", "cityWindow", "windowLens", "windowGlass"}) {
            QVERIFY2(ShaderLibrary::builtIn().contains(name), qPrintable(name));
            // The widgets resources' list names them too, so a built program has them.
            const auto bundle = ShaderLibrary::fromListFile(WidgetsBundle::path() + QStringLiteral("/default.shaders"));
            // Checked before the dereference below, since a list file that can't be loaded would
            // leave nothing to ask.
            QVERIFY(bundle);
            QVERIFY2(bundle->contains(name), qPrintable(name));
        }
        // A name the library doesn't hold gives an empty result, not an empty picture, so callers
        // can tell the two apart.
        QVERIFY(!ShaderLibrary::builtIn().render(QStringLiteral("paperTooth"), ShaderCall{}));
        QVERIFY(!ShaderLibrary::builtIn().render(QStringLiteral("nothing"), ShaderCall{}));
    }

    void callReadsMissingOrMistypedArgumentsAsEmpty()
    {
        ShaderCall call;
        // Points times scale, rounded to the nearest pixel: 10.4 * 2 = 20.8 becomes 21, and 3 * 2
        // becomes 6.
        call.size = QSizeF(10.4, 3);
        call.scale = 2;
        // Argument 0 is a number and argument 1 a list, so below each is read once as its own type
        // and once as the wrong one. Index 7 lies past the end.
        call.arguments = {1.5f, std::vector<float>{1, 2}};
        QCOMPARE(call.pixelSize(), QSize(21, 6));
        QCOMPARE(call.number(0), 1.5f);
        QCOMPARE(call.number(1), 0.0f);
        QCOMPARE(call.floats(1).size(), size_t(2));
        QVERIFY(call.floats(0).empty());
        QVERIFY(call.image(7).isNull());
        QVERIFY(call.colors(0).empty());
        // A nonsense size makes an empty picture, never a huge or negative one.
        call.size = QSizeF(-5, qInf());
        // Converting infinity to an int is undefined in C++, so it has to be caught before the
        // conversion; here both the negative and the infinite side come out as 0.
        QCOMPARE(call.pixelSize(), QSize(0, 0));
    }

    void depthEncoding_data()
    {
        QTest::addColumn<int>("metres");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::newRow("zero") << 0 << 0 << 0;
        QTest::newRow("low byte only") << 255 << 0 << 255;
        QTest::newRow("high byte starts") << 256 << 1 << 0;
        // 4660 is 18 * 256 + 52, so red holds 18 (0x12) and green holds 52 (0x34).
        QTest::newRow("both bytes") << 4660 << 0x12 << 0x34;
        QTest::newRow("sky") << 65535 << 255 << 255;
    }
    void depthEncoding()
    {
        QFETCH(int, metres);
        QFETCH(int, red);
        QFETCH(int, green);
        // The high byte goes to red and the low byte to green, with blue at 0 and alpha at 255.
        // The opaque alpha matters: premultiplying a translucent pixel would alter the two bytes,
        // while an opaque one passes through unchanged.
        const QRgb p = WindowShaders::encodeDepth(std::uint16_t(metres));
        QCOMPARE(qRed(p), red);
        QCOMPARE(qGreen(p), green);
        QCOMPARE(qBlue(p), 0);
        QCOMPARE(qAlpha(p), 255);
        QCOMPARE(int(WindowShaders::decodeDepth(p)), metres);
    }

    // The cityWindow helper and the sky tests lean on this: without a photo, every pixel has to
    // count as sky.
    void emptyDepthReadsAsSky()
    {
        QCOMPARE(WindowShaders::decodeDepth(CompositeCanvas::emptyDepth().pixel(0, 0)), WindowShaders::skyDepth);
    }

    void rowsAreEachDoneOnce()
    {
        // From the main thread and from a pool thread (where the pool may have no helper free).
        for (bool fromPool : {false, true}) {
            std::mutex mutex;
            // A multiset keeps repeats. If one row were done twice and another left out, its size
            // would still be 1000 but the count of distinct rows would be 999, which is why both
            // are compared.
            std::multiset<int> seen;
            const auto run = [&] {
                WindowShaders::forRows(1000, [&](int first, int end) {
                    // The bands may arrive on several threads at once, and the container isn't
                    // safe for that. `end` is one past the last row of the band.
                    std::lock_guard lock(mutex);
                    for (int y = first; y < end; ++y)
                        seen.insert(y);
                });
            };
            if (fromPool) {
                QThreadPool pool;
                // `run` itself takes up the pool's single thread, so forRows has to finish even
                // when called from a worker with no free neighbour. waitForDone comes before the
                // counts are read.
                pool.setMaxThreadCount(1);
                pool.start(run);
                pool.waitForDone();
            } else {
                run();
            }
            QCOMPARE(int(seen.size()), 1000);
            QCOMPARE(int(std::set<int>(seen.begin(), seen.end()).size()), 1000);
        }
    }

    void frameIsClearInsideTheGlass_data()
    {
        QTest::addColumn<DS::Window::Style>("style");
        QTest::addColumn<QSizeF>("size");
        // The rows come from the list of styles, so a style added there is tested without a change
        // here. The extra row tries a small window.
        for (const DS::Window::Style &style : DS::Window::Style::all())
            QTest::newRow(qPrintable(style.id)) << style << QSizeF(640, 400);
        QTest::newRow("sage, small") << DS::Window::Style::sage() << QSizeF(300, 240);
    }
    void frameIsClearInsideTheGlass()
    {
        QFETCH(DS::Window::Style, style);
        QFETCH(QSizeF, size);
        const WindowLayout layout(size, BoardPresence::empty(), style);
        const QImage image = frame(layout);
        QCOMPARE(image.size(), size.toSize());
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        // Says whether a point lies on a glazing bar, with one point of margin so that partly
        // covered edge pixels aren't sampled. Rows are shared by both sides, while columns belong
        // to one side each.
        const auto onBar = [&](int side, double x, double y) {
            for (qreal r : layout.rows)
                if (std::abs(y - r) < layout.bar / 2 + 1)
                    return true;
            for (qreal c : layout.columns[size_t(side)])
                if (std::abs(x - c) < layout.bar / 2 + 1)
                    return true;
            return false;
        };
        int clear = 0;
        for (int side = 0; side < 2; ++side) {
            const QRectF g = layout.glass[size_t(side)];
            // Fractions 0.02 to 0.98 in steps of 0.06 give 17 positions each way, so 289 in each
            // glass before those on bars are dropped.
            for (double fx = 0.02; fx < 1; fx += 0.06)
                for (double fy = 0.02; fy < 1; fy += 0.06) {
                    // Layout points serve directly as pixel positions because the frame is
                    // rendered at scale 1.
                    const double x = g.left() + fx * g.width(), y = g.top() + fy * g.height();
                    if (onBar(side, x, y))
                        continue;
                    QCOMPARE(qAlpha(image.pixel(int(x), int(y))), 0);
                    ++clear;
                }
            // The sash beside the glass and the casing are opaque.
            const QRectF s = layout.sashes[size_t(side)];
            // Samples halfway between the left edge of the sash and the left edge of its glass, at
            // mid-height.
            QCOMPARE(qAlpha(image.pixel(int((s.left() + g.left()) / 2), int(s.center().y()))), 255);
        }
        // Guards the loop above: if `onBar` dropped nearly every sample, the transparency check
        // would pass without having looked at anything.
        QVERIFY(clear > 100);
        QCOMPARE(qAlpha(image.pixel(2, 2)), 255);
        QCOMPARE(qAlpha(image.pixel(image.width() - 3, image.height() - 3)), 255);
    }

    void frameRepeatsItsBytesAndFollowsItsFinish()
    {
        const WindowLayout cream(QSizeF(500, 320), BoardPresence::empty(), DS::Window::Style::cream());
        // Two separate renderings of the same layout must agree in every byte, which any
        // dependence on thread order or uninitialised memory would break.
        const QImage a = frame(cream, 2);
        const QImage b = frame(cream, 2);
        QCOMPARE(a.size(), QSize(1000, 640));
        QVERIFY(sameBytes(a, b));
        const WindowLayout oak(QSizeF(500, 320), BoardPresence::empty(), DS::Window::Style::oak());
        QVERIFY(!sameBytes(a, frame(oak, 2)));
    }

    void curtainMovesOnlyWithTheMotionFlag()
    {
        const QSizeF screen(800, 500);
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const QRectF reach(0, 0, 400 + 48 * layout.unit, 500);
        std::vector<float> u = layout.curtainUniforms(0, dayLight(), reach.left());
        // Each call works on its own copy of `u`, so phase and motion flag don't leak from one
        // rendering into the next.
        const auto at = [&](float phase, float moving) {
            std::vector<float> v = u;
            v[5] = phase;
            v[6] = moving;
            return curtain(v, screen, reach);
        };
        // With the flag at 0, even a phase that is far off changes nothing. With it at 1, a step
        // of 0.25 is enough to change the picture.
        QVERIFY(sameBytes(at(3.2f, 0), at(417.9f, 0)));
        QVERIFY(!sameBytes(at(3.2f, 1), at(3.45f, 1)));
        // Still or moving, the size is the reach's.
        QCOMPARE(at(3.2f, 1).size(), reach.size().toSize());
    }

    void curtainIsTransparentOutsideItsLinen_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("left") << 0;
        QTest::newRow("right") << 1;
    }
    void curtainIsTransparentOutsideItsLinen()
    {
        QFETCH(int, side);
        const QSizeF screen(800, 500);
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const qreal W = screen.width(), reachWidth = W / 2 + 48 * layout.unit;
        const QRectF reach(side == 0 ? 0 : W / 2 - 48 * layout.unit, 0, reachWidth, 500);
        const std::vector<float> u = layout.curtainUniforms(side, dayLight(), reach.left());
        const QImage image = curtain(u, screen, reach);
        // Takes screen coordinates and moves x into the picture, which begins at reach.left(). For
        // the left curtain that shift is 0.
        const auto alphaAt = [&](qreal x, qreal y) { return qAlpha(image.pixel(int(x - reach.left()), int(y))); };
        // The linen is expected to end 6 layout units below the sash; the samples near the hem
        // stay 10 points above this line and 2 points below it.
        const qreal hem = layout.sashes[size_t(side)].bottom() + 6 * layout.unit;
        const qreal outerSide = side == 0 ? 20 : W - 20;
        const qreal farSide = side == 0 ? reach.right() - 2 : reach.left() + 2;
        QCOMPARE(alphaAt(outerSide, 100), 255);
        // Just above the hem each curtain, left or right, must reach the middle of the screen, so
        // a drawn pair leaves no gap there.
        QCOMPARE(alphaAt(W / 2, hem - 10), 255);
        // Past the middle by more than its overlap, and under the hem: nothing.
        QCOMPARE(alphaAt(farSide, 100), 0);
        // When the hem falls at or past the bottom of the 500 point screen there is no row left
        // below it, and the sample would lie outside the picture.
        if (hem + 3 < 500)
            QCOMPARE(alphaAt(outerSide, hem + 2), 0);
    }

    void cityWindowDrawsTheSkyAloneByDayAndNight()
    {
        const QSizeF size(120, 160);
        const QImage noon = cityWindow(size, sky(55));
        const QImage midnight = cityWindow(size, sky(-40));
        QCOMPARE(noon.size(), QSize(120, 160));
        QVERIFY(!sameBytes(noon, midnight));
        // The day sky is the brighter one.
        QVERIFY(qGray(noon.pixel(60, 40)) > qGray(midnight.pixel(60, 40)) + 40);
        QCOMPARE(qAlpha(noon.pixel(60, 40)), 255);
    }

    void cloudsAreSoftAndRepeatable_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<float>("cropY");
        // This row and the next both give 480 by 500 pixels, once from points at 1x and once from
        // half as many points at 2x. The third has odd sizes and a crop below 1.
        QTest::newRow("pane at 1x") << QSizeF(480, 500) << qreal(1) << 1.0f;
        QTest::newRow("pane at 2x") << QSizeF(240, 250) << qreal(2) << 1.0f;
        QTest::newRow("cropped, odd size") << QSizeF(333, 417) << qreal(1) << 0.6618f;
    }

    void cloudsAreSoftAndRepeatable()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, scale);
        QFETCH(float, cropY);
        std::vector<float> u = sky(40);
        u[9] = 0.6f; // low cloud
        u[20] = 13.5f;
        u[26] = cropY;
        // The default of 0 stands for the row's own scale; a positive value replaces it for the
        // comparison at the end.
        const auto render = [&](qreal at = 0) {
            ShaderCall call;
            call.size = size;
            call.scale = at > 0 ? at : scale;
            call.arguments = {float2(size), CompositeCanvas::emptyCity(), CompositeCanvas::emptyDepth(),
                              CompositeCanvas::moon(), u,
                              std::vector<QColor>(DS::Window::skyPalette.begin(), DS::Window::skyPalette.end())};
            return WindowShaders::cityWindow(call);
        };
        const QImage a = render();
        QCOMPARE(a.size(), (size * scale).toSize());
        QVERIFY(sameBytes(a, render()));
        // Clouds show (the sky is far from one colour along a row), yet no neighbouring pixels
        // jump: a seam or a misplaced sample in the cloud field would.
        int spread = 0, jump = 0;
        for (int y = 0; y < a.height(); ++y) {
            int lo = 255, hi = 0;
            for (int x = 0; x < a.width(); ++x) {
                // Each pixel is compared with its left and upper neighbours only, which covers
                // every adjoining pair once. The range from `lo` to `hi` is taken within one row,
                // so a change of the sky from top to bottom doesn't count as cloud.
                const int g = qGray(a.pixel(x, y));
                lo = std::min(lo, g);
                hi = std::max(hi, g);
                if (x > 0)
                    jump = std::max(jump, std::abs(g - qGray(a.pixel(x - 1, y))));
                if (y > 0)
                    jump = std::max(jump, std::abs(g - qGray(a.pixel(x, y - 1))));
            }
            spread = std::max(spread, hi - lo);
        }
        // At least one row must vary by more than 30 grey levels, while no single step may exceed
        // 12. Together they ask for clouds that are visible and smooth.
        QVERIFY2(spread > 30, qPrintable(QString::number(spread)));
        QVERIFY2(jump <= 12, qPrintable(QString::number(jump)));
        // The same clouds at another display scale: the field follows points, not pixels.
        const QImage other = render(scale == 1 ? 2 : 1).scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double off = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                off += std::abs(qGray(a.pixel(x, y)) - qGray(other.pixel(x, y)));
        // Turns the sum into the mean difference for each pixel. Resizing blurs slightly, so the
        // limit below is an average and not an exact match.
        off /= double(a.width()) * a.height();
        QVERIFY2(off < 1.5, qPrintable(QString::number(off)));
    }

    void cityWindowShowsThePhotoWhereItsDepthSaysSomethingIsThere()
    {
        const QSizeF size(100, 100);
        // The lower half of the photo is near and red; the upper half is sky.
        QImage colour = flat(QSize(50, 50), QColor(220, 30, 30));
        QImage depth = flat(QSize(50, 50), Qt::black);
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 50; ++x)
                depth.setPixel(x, y, WindowShaders::encodeDepth(WindowShaders::skyDepth));
        for (int y = 25; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                depth.setPixel(x, y, WindowShaders::encodeDepth(200));
        // The local picture hides the helper of the same name, hence the leading colons in the
        // calls.
        const QImage sky = cityWindow(size, ::sky(50));
        const QImage photo = cityWindow(size, ::sky(50), colour, depth);
        QCOMPARE(photo.pixel(50, 20), sky.pixel(50, 20));
        const QRgb ground = photo.pixel(50, 80);
        QVERIFY(ground != sky.pixel(50, 80));
        // The view may light and tint the photo, so the test asks for a clear lead of red over
        // green and not for the photo's exact colour.
        QVERIFY(qRed(ground) > qGreen(ground) + 60);
    }

    // After dark the photo's own windows light up, each whole or not at all, and nothing else does:
    // not the wall between them, not the tree beside them, not the sky.
    void windowsLightUpWholeAndNothingElse_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<double>("sun");
        QTest::addColumn<bool>("night");
        QTest::newRow("deep night, 1x") << qreal(1) << -30.0 << true;
        QTest::newRow("deep night, 2x") << qreal(2) << -30.0 << true;
        QTest::newRow("afternoon") << qreal(1) << 30.0 << false;
    }
    void windowsLightUpWholeAndNothingElse()
    {
        QFETCH(qreal, scale);
        QFETCH(double, sun);
        QFETCH(bool, night);
        // Sky over the top fifth; below, a facade with 8 × 5 windows and, right of it, a leafy tree.
        const QSize pixels(300, 200);
        QImage colour(pixels, QImage::Format_ARGB32_Premultiplied);
        QImage depth(pixels, QImage::Format_ARGB32);
        std::vector<QRect> windows;
        // 40 windows of 12 by 14. The last column ends at x = 187 and the last row at y = 175, so
        // each window lies wholly within the facade, which is left of 200 and below 40.
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 8; ++column)
                windows.emplace_back(8 + 24 * column, 50 + 28 * row, 12, 14);
        const auto inWindow = [&](int x, int y) {
            return std::any_of(windows.begin(), windows.end(), [&](const QRect &w) { return w.contains(x, y); });
        };
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                // Runs from 0 to 96 in steps of 6, so the tree's green varies between 110 and 206.
                // Its speckles are there to tempt whatever looks for windows.
                const int leaf = ((x * 7 + y * 13) % 17) * 6;
                const QColor c = y < 40 ? QColor(150, 190, 230)
                                 : x >= 200 ? QColor(40 + leaf / 3, 110 + leaf, 40 + leaf / 4)
                                 : inWindow(x, y) ? QColor(40, 44, 52) : QColor(150, 122, 100);
                colour.setPixel(x, y, c.rgba());
                // Windows and wall share the depth 150, so depth can't tell them apart; only the
                // colour picture can.
                depth.setPixel(x, y, WindowShaders::encodeDepth(y < 40 ? WindowShaders::skyDepth : x >= 200 ? 90 : 150));
            }
        }
        std::vector<float> u = sky(sun);
        u[6] = -6;
        ShaderCall call;
        // Dividing by the scale keeps the output at 300 by 200 pixels: at 2x the call asks for 150
        // by 100 points.
        call.size = QSizeF(pixels / scale);
        call.scale = scale;
        call.arguments = {float2(call.size), colour, depth, CompositeCanvas::moon(), u, skyColours()};
        const QImage image = WindowShaders::cityWindow(call);
        QCOMPARE(image.size(), pixels);
        // A lit window is far lighter than anything the night leaves of the photo; by day a window
        // stays as dark as the photo has it, under the facade around it.
        const auto lit = [&](int x, int y) { return qGray(image.pixel(x, y)) > (night ? 110 : 80); };
        int litWindows = 0;
        for (const QRect &w : windows) {
            int count = 0;
            for (int y = w.top(); y <= w.bottom(); ++y)
                for (int x = w.left(); x <= w.right(); ++x)
                    count += lit(x, y) ? 1 : 0;
            const int area = w.width() * w.height();
            // Each window has 12 * 14 = 168 pixels, and only 0 or 168 of them may be lit; a partly
            // lit window fails with its position in the message.
            QVERIFY2(count == 0 || count == area,
                     qPrintable(QStringLiteral("%1 of the %2 pixels of the window at %3, %4 lit")
                                    .arg(count).arg(area).arg(w.x()).arg(w.y())));
            litWindows += count == area ? 1 : 0;
        }
        QVERIFY(night || litWindows == 0);
        // Runs over facade and tree, from the first row under the sky, and only for the night
        // rows, as by day the bright wall itself would pass the threshold.
        for (int y = 40; y < pixels.height() && night; ++y)
            for (int x = 0; x < pixels.width(); ++x)
                if (!inWindow(x, y))
                    QVERIFY2(!lit(x, y), qPrintable(QStringLiteral("lit at %1, %2, off every window").arg(x).arg(y)));
        // Of 40 windows at least 4 and at most 24 must be lit, so neither a dark house nor one lit
        // throughout passes.
        QVERIFY2(!night || (litWindows >= 4 && litWindows <= 24), qPrintable(QStringLiteral("%1 windows lit").arg(litWindows)));
    }

    void effectsKeepTheSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("cityPaint") << "cityPaint";
        QTest::newRow("windowLens") << "windowLens";
        QTest::newRow("windowGlass") << "windowGlass";
    }
    void effectsKeepTheSize()
    {
        QFETCH(QString, name);
        const QImage source = flat(QSize(90, 70), QColor(90, 140, 200));
        ShaderCall call;
        call.size = QSizeF(45, 35);
        call.scale = 2;
        if (name == QLatin1String("cityPaint")) {
            // cityPaint is called at scale 1 with 90 by 70 points, the others at scale 2 with 45
            // by 35, so one expected size of 90 by 70 pixels fits all three.
            call.scale = 1;
            call.size = QSizeF(90, 70);
            // The flat green of 200 with no red reads as a depth of 200, so the whole source
            // counts as near and none of it as sky.
            call.arguments = {ShaderFloat2{90, 70}, source, flat(QSize(90, 70), QColor(0, 200, 0)), 2.0f, 0.55f};
        } else if (name == QLatin1String("windowLens")) {
            call.layer = source;
            call.arguments = {ShaderFloat2{45, 35}, 0.06f, 0.55f, 0.35f, 0.4f, 0.3f};
        } else {
            call.layer = source;
            call.arguments = {ShaderFloat2{45, 35}, 12.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.3f, 17.0f, 0.05f, 1.0f, 0.5f};
        }
        // Goes through the library by name rather than calling the function directly, so the
        // lookup and the reading of arguments are tested along with the effect.
        const std::optional<QImage> out = ShaderLibrary::builtIn().render(name, call);
        QVERIFY(out);
        QCOMPARE(out->size(), QSize(90, 70));
        QCOMPARE(out->format(), QImage::Format_ARGB32_Premultiplied);
    }

    void glassMovesWithTimeAndLeavesClearGlassAlone()
    {
        QImage layer(200, 200, QImage::Format_ARGB32_Premultiplied);
        // Red holds x and green holds y, and neither wraps below 256, so every pixel is unique and
        // even a shift by one pixel would change the bytes.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                layer.setPixel(x, y, qRgb(x, y, 128));
        const auto glass = [&](float time, float rain, float heart) {
            ShaderCall call;
            call.size = QSizeF(200, 200);
            call.layer = layer;
            // Only time, rain and heart vary. The remaining amounts that aren't zero must leave no
            // trace while rain and heart are zero, as the last two checks demand.
            call.arguments = {ShaderFloat2{200, 200}, time, rain, 0.0f, 0.0f, 0.0f, 0.2f, 31.0f, 1.0f, heart, 0.5f};
            return WindowShaders::windowGlass(call);
        };
        QVERIFY(!sameBytes(glass(10, 1, 0), glass(10.5f, 1, 0)));
        QVERIFY(sameBytes(glass(10, 1, 0), glass(10, 1, 0)));
        // No weather and no heart: the layer as it was, whatever the time.
        QVERIFY(sameBytes(glass(10, 0, 0), layer));
        QVERIFY(sameBytes(glass(200, 0, 0), layer));
    }

    // A still pane's glass is the picture its painter form draws onto nothing, byte for byte, at
    // sizes whose points and pixels do not divide evenly too.
    void stillGlassIsWhatItsPainterDraws_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<float>("mist");
        QTest::addColumn<float>("heart");
        QTest::newRow("clear, 1x") << QSize(200, 150) << qreal(1) << 0.0f << 0.0f;
        QTest::newRow("heart, 2x") << QSize(211, 157) << qreal(2) << 0.0f << 1.0f;
        // 173 / 1.37 is about 126.28 points, so the size in points isn't whole and has to round
        // back to exactly 173 pixels.
        QTest::newRow("mist and heart, uneven scale") << QSize(173, 97) << qreal(1.37) << 0.6f << 1.0f;
    }
    void stillGlassIsWhatItsPainterDraws()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, scale);
        QFETCH(float, mist);
        QFETCH(float, heart);
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                layer.setPixel(x, y, qRgb((x * 5) & 255, (y * 3) & 255, (x * y) & 255));
        ShaderCall call;
        call.size = QSizeF(pixels) / scale;
        call.scale = scale;
        call.layer = layer;
        call.arguments = {float2(call.size), 30.0f, 0.0f, 0.0f, 0.0f, mist, 0.2f, 31.0f, 0.3f, heart, 0.4f};
        QImage painted(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and the painter blends onto what is there, so it
        // needs a transparent ground to match windowGlass.
        painted.fill(Qt::transparent);
        {
            QPainter p(&painted);
            // The painter has no scaling set, so the target is given in pixels, while the call
            // still carries its size in points and its scale. The block ends the painter before
            // the picture is compared.
            WindowShaders::paintGlass(p, QRectF(QPointF(0, 0), QSizeF(pixels)), call);
        }
        const QImage still = WindowShaders::windowGlass(call);
        QVERIFY(sameBytes(still, painted));
        // Works in both directions: clear glass must return the layer untouched, and any mist or
        // heart must change it. Without this, two forms that both drew nothing would agree.
        QCOMPARE(sameBytes(still, layer), mist == 0 && heart == 0);
    }

    // The moon's lit fraction from the sky's own positions, at the phases of January 2024 over
    // Dallas: it follows the ephemeris' own illumination, and the bright limb faces the sun.
    void moonFaceAtKnownPhases_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        const auto utc = [](int d, int h, int m) { return QDateTime(QDate(2024, 1, d), QTime(h, m), QTimeZone::utc()); };
        QTest::newRow("new, 11 Jan 11:57") << utc(11, 11, 57) << 0.0 << 0.02;
        QTest::newRow("first quarter, 18 Jan 03:53") << utc(18, 3, 53) << 0.44 << 0.56;
        QTest::newRow("full, 25 Jan 17:54") << utc(25, 17, 54) << 0.98 << 1.0;
        QTest::newRow("last quarter, 4 Jan 03:30") << utc(4, 3, 30) << 0.44 << 0.56;
        QTest::newRow("waxing crescent, 14 Jan 00:00") << utc(14, 0, 0) << 0.05 << 0.25;
    }
    void moonFaceAtKnownPhases()
    {
        QFETCH(QDateTime, at);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        // Sun and moon are taken for the same moment and place; the phase follows from their
        // relative positions, so mixing two times would falsify it.
        const Date when(double(at.toSecsSinceEpoch()));
        const Skylight::Position sun = Skylight::sun(32.78, -96.80, when);
        const Skylight::Moon moon = Skylight::moon(32.78, -96.80, when);
        const WindowShaders::MoonFace face =
            WindowShaders::moonFace(sun.altitude, sun.azimuth, moon.position.altitude, moon.position.azimuth, moon.distanceKm);
        QVERIFY2(face.illumination >= minimum && face.illumination <= maximum, qPrintable(QString::number(face.illumination)));
        // A second check against the ephemeris' own figure, since the range in the row alone is up
        // to 0.2 wide.
        QVERIFY2(std::abs(face.illumination - moon.illumination) < 0.02,
                 qPrintable(QStringLiteral("%1 against %2").arg(face.illumination).arg(moon.illumination)));
        // The lit part covers that share of the disc.
        const QPainterPath lit = WindowShaders::moonLit(100, face);
        int inside = 0, total = 0;
        // Steps over the disc of radius 100 in cells of 2 by 2 and tests the middle of each, which
        // gives roughly 7850 samples. The share inside the path must match the lit fraction within
        // 0.03.
        for (int y = -100; y < 100; y += 2)
            for (int x = -100; x < 100; x += 2)
                if (x * x + y * y < 100 * 100) {
                    ++total;
                    inside += lit.contains(QPointF(x + 1, y + 1)) ? 1 : 0;
                }
        QVERIFY2(std::abs(double(inside) / total - face.illumination) < 0.03,
                 qPrintable(QStringLiteral("%1 of the disc lit").arg(double(inside) / total)));
    }

    // On the picture the moon shows its phase: with the sun down to one side the half toward it is
    // lit and the other half is the night sky; with the sun opposite the disc is full.
    void moonShowsItsPhase_data()
    {
        QTest::addColumn<float>("sunAltitude");
        QTest::addColumn<float>("sunAzimuth");
        QTest::addColumn<int>("litSide"); // +1 right, −1 left, 0 both
        QTest::newRow("sun down to the right") << -30.0f << 90.0f << 1;
        QTest::newRow("sun down to the left") << -30.0f << -90.0f << -1;
        QTest::newRow("sun opposite: full") << -27.0f << 180.0f << 0;
    }
    void moonShowsItsPhase()
    {
        QFETCH(float, sunAltitude);
        QFETCH(float, sunAzimuth);
        QFETCH(int, litSide);
        const QSizeF size(240, 180);
        std::vector<float> u = sky(sunAltitude);
        u[1] = sunAzimuth;
        // Equal to the view's own 27 in u[6], which together with 0 in u[3] centres the moon at
        // pixel (120, 90).
        u[2] = 27; // the moon straight ahead, in the picture's middle
        u[3] = 0;
        u[5] = 384400;
        const QImage image = cityWindow(size, u);
        // The moon's radius in pixels: 180 * 2.4 / 56 is about 7.7. The samples at 0.6 r lie some
        // 5 pixels from the centre, inside the disc, and those at 1.4 r some 11 pixels, just
        // outside it.
        const qreal r = size.height() * 2.4 / 56;
        const auto brightness = [&](qreal dx) { return image.pixelColor(QPointF(120 + dx, 90).toPoint()).lightness(); };
        // The dark side shows the sky as it is just beside the disc, in the moon's glow.
        const int left = brightness(-0.6 * r), right = brightness(0.6 * r);
        const int skyLeft = brightness(-1.4 * r), skyRight = brightness(1.4 * r);
        const QString seen = QStringLiteral("left %1 (sky %2), right %3 (sky %4)").arg(left).arg(skyLeft).arg(right).arg(skyRight);
        // A full moon has litSide 0 and goes through both lit checks. A half moon goes through one
        // lit check and, further down, the dark check for its other side.
        if (litSide >= 0)
            QVERIFY2(right > skyRight + 40, qPrintable(seen));
        if (litSide <= 0)
            QVERIFY2(left > skyLeft + 40, qPrintable(seen));
        // The dark half may differ from the sky beside it by less than 12, so it must look like
        // sky and not like a black disc.
        if (litSide > 0)
            QVERIFY2(std::abs(left - skyLeft) < 12, qPrintable(seen));
        if (litSide < 0)
            QVERIFY2(std::abs(right - skyRight) < 12, qPrintable(seen));
    }

    // Every effect's picture, byte for byte, as it was when the pixel maths was last moved: a change
    // to these hashes is a change to what every window shows.
    void picturesKeepTheirBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QByteArray>("md5");
        QTest::newRow("frame, paint") << "frame, paint" << QSize(240, 160) << QByteArray("99b461b6e4a8901e6fc1647a10b96baf");
        QTest::newRow("frame, wood, 2x") << "frame, wood, 2x" << QSize(320, 240) << QByteArray("f48529dacbbdc5c49fac1318b59dec0e");
        QTest::newRow("curtain, left, still") << "curtain, left, still" << QSize(164, 200) << QByteArray("495b4e1045641c8fa03b66a98e3d55b0");
        QTest::newRow("curtain, right, moving") << "curtain, right, moving" << QSize(164, 200) << QByteArray("33c1d69563d0359fa0ad70fc261c5100");
        QTest::newRow("cityPaint") << "cityPaint" << QSize(120, 90) << QByteArray("75b3af1c1d826cae66d6ee48376645ff");
        QTest::newRow("cityWindow, cloudy day") << "cityWindow, cloudy day" << QSize(120, 90) << QByteArray("8f6d210ed099cda7d18195719845d947");
        QTest::newRow("cityWindow, clear night, 2x") << "cityWindow, clear night, 2x" << QSize(240, 180) << QByteArray("35688e2c96573c6a48f3cb16c9d6762c");
        QTest::newRow("windowLens, 2x") << "windowLens, 2x" << QSize(120, 90) << QByteArray("cb99cde6988d9e53eb33b822fa681101");
        QTest::newRow("windowGlass, still") << "windowGlass, still" << QSize(120, 90) << QByteArray("43246f42e9fd2773db4e0cf6ebe44a42");
        QTest::newRow("windowGlass, rain and snow") << "windowGlass, rain and snow" << QSize(120, 90) << QByteArray("d1a3dade5cd7424c91d08fdd8a66bd71");
    }
    void picturesKeepTheirBytes()
    {
        QFETCH(QString, name);
        QFETCH(QSize, pixels);
        QFETCH(QByteArray, md5);
        const QImage image = renderPinned(name);
        // Size and format come first because they give a readable message, where a hash would only
        // say that something differs.
        QCOMPARE(image.size(), pixels);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        // Copies the raw memory, row after row, so the hash covers every channel. The format
        // stores each pixel as a native 32-bit number, so the expected values hold for one byte
        // order.
        const QByteArray bits(reinterpret_cast<const char *>(image.constBits()), qsizetype(image.sizeInBytes()));
        // MD5 serves only as a short fingerprint here. toHex() writes lower case letters, so the
        // expected strings have to be in lower case as well.
        QCOMPARE(QCryptographicHash::hash(bits, QCryptographicHash::Md5).toHex(), md5);
    }

    void lensLooksAtTheLayer()
    {
        QImage layer = flat(QSize(80, 80), QColor(120, 120, 120));
        ShaderCall call;
        call.size = QSizeF(80, 80);
        call.layer = layer;
        // The layer is an even grey and argument 2, the warmth, is at its full 1.0, so any lead of
        // red over blue must come from the lens.
        call.arguments = {ShaderFloat2{80, 80}, 0.0f, 1.0f, 0.0f, 0.0f, 0.3f};
        const QImage warm = WindowShaders::windowLens(call);
        // Warmth pushes red up and blue down.
        QVERIFY(qRed(warm.pixel(40, 40)) > qBlue(warm.pixel(40, 40)));
        QCOMPARE(qAlpha(warm.pixel(40, 40)), 255);
    }
};

// Supplies main(), which creates the application object and runs the slots. The moc file has to be
// included after it or at least after the class, because a class with Q_OBJECT defined in a source
// file needs its generated code in the same file.
QTEST_MAIN(TestWindowShaders)
#include "tst_windowshaders.moc"
