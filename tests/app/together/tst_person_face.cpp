// A person's face and the badge of the two of you: the initial, the face it is drawn in and where it
// sits, the measures that follow from the size, the face as drawn (picture clipped to the circle, the dot's colour, no dot), the eased dot,
// and the badge over a real app model and image store.

#include "app/together/PersonFace.h"
#include "app/together/TogetherBadge.h"

#include "app/model/AppModel.h"
#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "fakes/app/ShellModel.h"
#include "widgets/support/BoardImageStore.h"

#include <QPainter>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

int distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestPersonFace : public QObject {
    Q_OBJECT
private slots:
    void initial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        const QString heart = PersonFace::heart;
        QTest::newRow("a name") << "Bo" << "b";
        QTest::newRow("leading spaces") << "   Ada" << "a";
        QTest::newRow("tabs are trimmed") << "\tAda\t" << "a";
        QTest::newRow("a line break is not trimmed") << "\nAda" << "\n";
        QTest::newRow("a capital accented letter") << QStringLiteral("\u00C9lise") << QStringLiteral("\u00E9");
        QTest::newRow("a combining accent stays") << QStringLiteral("E\u0301mile") << QStringLiteral("e\u0301");
        QTest::newRow("you") << "you" << heart;
        QTest::newRow("your person") << "your person" << heart;
        QTest::newRow("you, padded") << " you " << heart;
        QTest::newRow("You is a name") << "You" << "y";
        QTest::newRow("empty") << "" << heart;
        QTest::newRow("only blanks") << " \t " << heart;
    }
    void initial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(PersonFace::initial(name), initial);
    }

    // A letter the display face lacks is drawn from one that has it, centred in the circle by its
    // own outline and lifted by 0.02 of the size; a letter it has keeps the display face.
    void letterFace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("byOutline");
        const QString display = DS::display(32).family();
        const QString body = DS::body(32, DS::Weight::bold).family();
        QTest::newRow("a plain letter") << "Bo" << display << false;
        QTest::newRow("an accented capital") << QStringLiteral("\u00C9lise") << body << true;
        QTest::newRow("a combining accent") << QStringLiteral("E\u0301mile") << body << true;
        QTest::newRow("the heart") << "your person" << display << true;
    }
    void letterFace()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(bool, byOutline);
        const qreal size = 58;
        const QString letter = PersonFace::initial(name);
        QCOMPARE(PersonFace::letterFont(letter, size).family(), family);
        QCOMPARE(PersonFace::displayFaceHas(letter, size), !byOutline);
        if (!byOutline)
            return;
        // Drawn four times over: the letter's ink is the thread colour, the disc's its soft tint.
        const int scale = 4;
        QImage image(QSize(80, 80) * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(scale, scale);
        const QRectF circle(11, 11, size, size);
        PersonFace{name, std::nullopt, false, size, false}.paint(p, circle);
        p.end();
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (distance(image.pixelColor(x, y), DS::thread) < 40)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        const QPointF middle = QRectF(ink).center() / scale;
        const QPointF wanted = circle.center() - QPointF(0, PersonFace::letterLift(size));
        QVERIFY2(qAbs(middle.y() - wanted.y()) <= 1 && qAbs(middle.x() - wanted.x()) <= 1,
                 qPrintable(QStringLiteral("ink centred at %1,%2; wanted %3,%4")
                                .arg(middle.x()).arg(middle.y()).arg(wanted.x()).arg(wanted.y())));
    }

    void measures_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("ring");
        QTest::addColumn<qreal>("dot");
        QTest::addColumn<qreal>("dotRing");
        QTest::newRow("20: both rings at their floors") << 20.0 << 1.5 << 6.0 << 1.2;
        QTest::newRow("28") << 28.0 << 1.68 << 8.4 << 1.4;
        QTest::newRow("54") << 54.0 << 3.24 << 16.2 << 2.7;
        QTest::newRow("58") << 58.0 << 3.48 << 17.4 << 2.9;
    }
    void measures()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, ring);
        QFETCH(qreal, dot);
        QFETCH(qreal, dotRing);
        QVERIFY(qFuzzyCompare(PersonFace::ringWidth(size), ring));
        QVERIFY(qFuzzyCompare(PersonFace::dotDiameter(size), dot));
        QVERIFY(qFuzzyCompare(PersonFace::dotRingWidth(size), dotRing));
        QVERIFY(qFuzzyCompare(PersonFace::letterSize(size), size * 0.56));
        // The dot sits in the bottom-trailing corner, then moved out by 4 % of the face each way.
        const QRectF circle(10, 10, size, size);
        const QRectF d = PersonFace::dotRect(circle);
        QVERIFY(qFuzzyCompare(d.width(), dot));
        QVERIFY(qFuzzyCompare(d.right(), circle.right() + size * 0.04));
        QVERIFY(qFuzzyCompare(d.bottom(), circle.bottom() + size * 0.04));
    }

    void accessibleName()
    {
        QCOMPARE(PersonFace::accessibleName(QStringLiteral("Bo"), true), QStringLiteral("Bo, here"));
        QCOMPARE(PersonFace::accessibleName(QStringLiteral("Bo"), false), QStringLiteral("Bo"));
        PersonFaceView view(PersonFace{QStringLiteral("Bo"), std::nullopt, false, 28, true});
        QCOMPARE(view.accessibleName(), QStringLiteral("Bo"));
        view.setFace(PersonFace{QStringLiteral("Bo"), std::nullopt, true, 28, true});
        QCOMPARE(view.accessibleName(), QStringLiteral("Bo, here"));
    }

    // Drawn: the picture fills the circle and stops at it; the tint without one; the dot's colour.
    void drawing_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("showsPresence");
        QTest::addColumn<bool>("here");
        QTest::addColumn<qreal>("size");
        QTest::newRow("here, 28") << false << true << true << 28.0;
        QTest::newRow("away, 28") << false << true << false << 28.0;
        QTest::newRow("no dot") << false << false << true << 28.0;
        QTest::newRow("a wide picture, 58") << true << true << false << 58.0;
        QTest::newRow("a picture, 20") << true << false << false << 20.0;
    }
    void drawing()
    {
        QFETCH(bool, picture);
        QFETCH(bool, showsPresence);
        QFETCH(bool, here);
        QFETCH(qreal, size);
        // Wider than tall: filling the circle cuts its sides away.
        const QImage blue = solid(QSize(30, 10), QColor(0, 0, 255));
        const PersonFace face{QStringLiteral("Bo"), picture ? std::optional(blue) : std::nullopt, here, size,
                              showsPresence};
        const QRectF circle(10, 10, size, size);
        const QImage image = paintedImage(QSize(int(size) + 20, int(size) + 20), [&](QPainter &p) { face.paint(p, circle); }, 2);
        const QColor inside = colorAt(image, circle.center() + QPointF(-size * 0.35, 0));
        QVERIFY2(distance(inside, picture ? QColor(0, 0, 255) : DS::threadSoft) <= 3, qPrintable(inside.name()));
        // The top-leading corner of the square is outside the circle: neither picture nor tint.
        const QColor corner = colorAt(image, circle.topLeft() + QPointF(1, 1));
        QVERIFY2(corner.blue() < 100 || corner.alpha() < 60, qPrintable(corner.name(QColor::HexArgb)));
        // The ring, white at 0.9, just inside the edge at the top: over blue it is a pale blue.
        const QColor ring = colorAt(image, QPointF(circle.center().x(), circle.top() + PersonFace::ringWidth(size) / 4));
        QVERIFY2(ring.red() > 220 && ring.green() > 220 && ring.blue() > 220, qPrintable(ring.name()));
        const QColor dot = colorAt(image, PersonFace::dotRect(circle).center());
        if (showsPresence)
            QVERIFY2(distance(dot, here ? PersonFace::hereDot : PersonFace::awayDot) <= 2, qPrintable(dot.name()));
        else
            QVERIFY2(distance(dot, PersonFace::hereDot) > 40 && distance(dot, PersonFace::awayDot) > 40,
                     qPrintable(dot.name()));
    }

    // A camera's picture is several times the face's pixels. Scaled down smoothly, a picture of fine
    // black and white lines becomes an even grey inside the circle; sampled straight into it, the
    // lines alias into light and dark bands.
    void aLargePictureIsScaledSmoothly_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("20 at 2x") << 20.0 << 2.0;
        QTest::newRow("28 at 2x") << 28.0 << 2.0;
        QTest::newRow("28 at 1x") << 28.0 << 1.0;
        QTest::newRow("40 at 1x") << 40.0 << 1.0;
    }
    void aLargePictureIsScaledSmoothly()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, dpr);
        QImage lines(QSize(120, 160), QImage::Format_ARGB32);
        for (int y = 0; y < lines.height(); ++y)
            for (int x = 0; x < lines.width(); ++x)
                lines.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const PersonFace face{QStringLiteral("Bo"), lines, false, size, false};
        const QRectF circle(10, 10, size, size);
        const QImage image =
            paintedImage(QSize(int(size) + 20, int(size) + 20), [&](QPainter &p) { face.paint(p, circle); }, dpr);
        // Well inside the ring, every pixel.
        int darkest = 255, lightest = 0;
        const QRect inner = QRectF(circle.center() - QPointF(size * 0.3, size * 0.3), QSizeF(size * 0.6, size * 0.6)).toRect();
        for (int y = int(inner.top() * dpr); y < int(inner.bottom() * dpr); ++y) {
            for (int x = int(inner.left() * dpr); x < int(inner.right() * dpr); ++x) {
                const int grey = qGray(pixelAt(image, x, y).rgb());
                darkest = std::min(darkest, grey);
                lightest = std::max(lightest, grey);
            }
        }
        QVERIFY2(lightest - darkest <= 24, qPrintable(QStringLiteral("greys from %1 to %2").arg(darkest).arg(lightest)));
        QVERIFY2(darkest > 90 && lightest < 165, qPrintable(QStringLiteral("greys from %1 to %2").arg(darkest).arg(lightest)));
    }

    // Coming or going eases the dot; the first look is shown as it is.
    void hereEases()
    {
        PersonFaceView view(PersonFace{QStringLiteral("Bo"), std::nullopt, false, 28, true});
        QCOMPARE(view.hereness().value(), 0.0);
        QVERIFY(!view.hereness().isMoving());
        view.setFace(PersonFace{QStringLiteral("Bo"), std::nullopt, true, 28, true});
        QVERIFY(view.hereness().isMoving());
        QCOMPARE(view.hereness().target(), 1.0);
        // Halfway, the dot is between taupe and green.
        const QColor between = PersonFace::dotColor(0.5);
        QVERIFY(distance(between, PersonFace::hereDot) > 10 && distance(between, PersonFace::awayDot) > 10);
        QCOMPARE(PersonFace::dotColor(1), PersonFace::hereDot);
        QCOMPARE(PersonFace::dotColor(0), PersonFace::awayDot);
    }

    // The badge's two faces in each state of the pair.
    void badge_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("online");
        QTest::addColumn<PartnerID>("me");
        QTest::newRow("not yet paired, a face stored for the partner") << false << false << PartnerID::a;
        QTest::newRow("paired and here") << true << true << PartnerID::a;
        QTest::newRow("paired and away") << true << false << PartnerID::a;
        QTest::newRow("this computer is b") << true << true << PartnerID::b;
    }
    void badge()
    {
        QFETCH(bool, paired);
        QFETCH(bool, online);
        QFETCH(PartnerID, me);
        const PartnerID partner = other(me);
        ShellModel s;
        BoardImageStore images;
        const QImage mine = solid(QSize(8, 8), Qt::red);
        const QImage theirs = solid(QSize(8, 8), Qt::blue);
        images.setFace(mine, me);
        images.setFace(theirs, partner);
        s.pair(me);
        std::vector<PartnerID> pairedSlots{me};
        if (paired)
            pairedSlots.push_back(partner);
        std::vector<PartnerID> onlineSlots{me};
        if (online)
            onlineSlots.push_back(partner);
        s.welcome({}, onlineSlots, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")), pairedSlots);

        TogetherBadge badge(*s.m, &images, 28);
        const TogetherBadge::Look &look = badge.look();
        QCOMPARE(look.mine.name, me == PartnerID::a ? QStringLiteral("Ada") : QStringLiteral("Bo"));
        QVERIFY(look.mine.image);
        QCOMPARE(look.mine.image->cacheKey(), mine.cacheKey());
        QVERIFY(!look.mine.showsPresence);
        QCOMPARE(look.mine.size, 28.0);
        QCOMPARE(look.partner.name, me == PartnerID::a ? QStringLiteral("Bo") : QStringLiteral("Ada"));
        QCOMPARE(look.partner.image.has_value(), paired);
        QCOMPARE(look.partner.showsPresence, paired);
        QCOMPARE(look.partner.isHere, online);
        QCOMPARE(look.partnerOpacity, paired ? 1.0 : 0.55);
        QCOMPARE(badge.accessibleName(), online ? look.partner.name + QStringLiteral(", here") : look.partner.name);

        // Drawn: the partner's face overlaps mine by 28 % and lies above it.
        const auto [left, right] = TogetherBadge::circles(QRectF(QPointF(), badge.sizeHint()), 28);
        QVERIFY(qFuzzyCompare(right.left() - left.left(), 28 * 0.72));
        const QImage image = paintedImage(badge.sizeHint(), [&](QPainter &p) {
            TogetherBadge::paint(p, QRectF(QPointF(), badge.sizeHint()), look);
        }, 2);
        const QColor overlap = colorAt(image, QPointF((right.left() + left.right()) / 2 + 2, left.center().y()));
        if (paired)
            QVERIFY2(distance(overlap, Qt::blue) <= 3, qPrintable(overlap.name()));
        else // the partner's tint, dimmed over my red picture
            QVERIFY2(overlap.red() > 200 && overlap.blue() > 100, qPrintable(overlap.name()));
    }

    void noTokenIsA()
    {
        ShellModel s;
        TogetherBadge badge(*s.m, nullptr, 54);
        QVERIFY(s.m->mySlot() == PartnerID::a);
        QCOMPARE(badge.look().mine.name, s.m->presence().name(PartnerID::a));
        QVERIFY(!badge.look().mine.image);
        // The faces' box is 54 × 1.72 by 54; the badge asks for it and 7 round it for the rings,
        // the shadows and the partner's dot.
        QCOMPARE(TogetherBadge::contentSize(54), QSizeF(54 * 1.72, 54));
        QCOMPARE(badge.sizeHint(), QSize(107, 68));
    }

    // A face that arrives in the store later is drawn without any other change.
    void aLateFaceRepaints()
    {
        ShellModel s;
        BoardImageStore images;
        s.pair();
        s.welcome({}, {PartnerID::a, PartnerID::b});
        TogetherBadge badge(*s.m, &images, 28);
        QVERIFY(!badge.look().partner.image);
        images.setFace(solid(QSize(4, 4), Qt::blue), PartnerID::b);
        QVERIFY(badge.look().partner.image);
        images.setFace(solid(QSize(4, 4), Qt::green), PartnerID::a);
        QVERIFY(badge.look().mine.image);
    }
};

QTEST_MAIN(TestPersonFace)
#include "tst_person_face.moc"
