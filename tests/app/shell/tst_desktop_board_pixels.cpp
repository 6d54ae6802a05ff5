// What a desktop window shows on screen after items leave its board or shrink on it: the same
// pixels as a window that drew the new board afresh. The windows' backing stores are read back
// through the screen, so what a repaint left behind (or drew differently) shows.

#include "app/services/LocalBoard.h"
#include "app/shell/DesktopBoardRoot.h"

#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/BoardImageStore.h"

#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QThread>

using namespace plinket;
using namespace plinket::test;

namespace {

// A root the size of a small screen, shown as its own window.
struct ShownRoot {
    ShownRoot(const DesktopBoardInputs &inputs, QSize size)
    {
        root.setGeometry(QRect(QPoint(0, 0), size));
        root.setInputs(inputs);
        root.show();
    }
    DesktopBoardRoot root;
};

// What the window's backing store holds now.
QImage onScreen(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ by more than `tolerance` in any channel; `where` gets the rectangle round them.
int differing(const QImage &a, const QImage &b, int tolerance = 2, QRect *where = nullptr)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    QRect around;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(pa[x]) - qRed(pb[x])) > tolerance || std::abs(qGreen(pa[x]) - qGreen(pb[x])) > tolerance
                || std::abs(qBlue(pa[x]) - qBlue(pb[x])) > tolerance) {
                ++count;
                around |= QRect(x, y, 1, 1);
            }
        }
    }
    if (where)
        *where = around;
    return count;
}

} // namespace

class TestDesktopBoardPixels : public QObject {
    Q_OBJECT

    FakeViewClock m_clock;
    BoardImageStore m_images;
    CityViewStore m_cityViews;

    DesktopBoardInputs inputs(const Board &board, const BoardPresence &presence)
    {
        DesktopBoardInputs in;
        in.board = board;
        in.presence = presence;
        in.mode = BoardMode::desktop;
        in.callbacks = BoardCallbacks::inert();
        in.coupleId = DesktopBoardRoot::unpairedCoupleId;
        in.environment.ambientEnabled = false;
        in.environment.reduceMotion = true;
        in.environment.clock = &m_clock;
        in.environment.boardImages = &m_images;
        in.environment.cityViews = &m_cityViews;
        in.environment.timeZone = QTimeZone::utc();
        in.environment.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        return in;
    }

    // Paused music under both records: the song labels are as wide as their titles.
    BoardPresence playing() const
    {
        BoardPresence presence = BoardPresence::empty();
        for (const PartnerID p : {PartnerID::a, PartnerID::b}) {
            NowPlaying song;
            song.sampledAt = m_clock.now();
            song.title = QStringLiteral("a rather long song title for a small tag");
            song.artist = QStringLiteral("the band with the longest name");
            presence.nowPlaying[p] = song;
        }
        return presence;
    }

private slots:
    void whatLeavesLeavesNoPixels_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QSize>("screen");
        for (const QSize screen : {QSize(1200, 750), QSize(1366, 768)}) {
            const QByteArray size = ", " + QByteArray::number(screen.width()) + "x" + QByteArray::number(screen.height());
            QTest::newRow(("the music stops" + size).constData()) << "music stops" << screen;
            QTest::newRow(("the music stops, then the items leave" + size).constData()) << "music stops, items leave" << screen;
            QTest::newRow(("the items leave" + size).constData()) << "items leave" << screen;
        }
    }
    // What a person saw after pairing wiped the starter board: the song labels shrank as the
    // presence changed, then the records left.
    void whatLeavesLeavesNoPixels()
    {
        QFETCH(QString, change);
        QFETCH(QSize, screen);
        const Board starter = LocalBoard::starter(m_clock.now());
        Board board = starter;
        BoardPresence presence = playing();

        ShownRoot changed(inputs(board, presence), screen);
        QVERIFY(QTest::qWaitForWindowExposed(&changed.root));
        QTest::qWait(200);
        const QImage before = onScreen(changed.root);
        if (change.contains(QLatin1String("music stops"))) {
            presence = BoardPresence::empty();
            changed.root.setInputs(inputs(board, presence));
            QTest::qWait(200);
        }
        if (change.contains(QLatin1String("items leave"))) {
            // The countdown stays.
            board.items.erase(board.items.begin(), board.items.end() - 1);
            changed.root.setInputs(inputs(board, presence));
            // A busy machine: the vanishing's frames come far apart, each a large step.
            for (int frame = 0; frame < 4; ++frame) {
                QTest::qWait(20);
                QThread::msleep(70);
            }
        }
        // Past any vanishing, and the repaints it asks for.
        QTest::qWait(800);

        ShownRoot fresh(inputs(board, presence), screen);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.root));
        QTest::qWait(200);
        const QImage expected = onScreen(fresh.root);
        const QImage shown = onScreen(changed.root);
        QVERIFY(!expected.isNull());
        // The check sees a change at all: the labels or the records were on screen.
        QVERIFY(differing(before, expected) > 500);
        QRect where;
        const int left = differing(shown, expected, 2, &where);
        if (left > 0)
            qWarning() << "left behind within" << where;
        if (left > 0) {
            shown.save(QDir::temp().filePath(QStringLiteral("desktop-after-change.png")));
            expected.save(QDir::temp().filePath(QStringLiteral("desktop-fresh.png")));
            const QRect crop = where.adjusted(-10, -30, 10, 30).intersected(shown.rect());
            QImage both(crop.width(), crop.height() * 2 + 4, QImage::Format_RGB32);
            both.fill(Qt::red);
            QPainter p(&both);
            p.drawImage(0, 0, shown.copy(crop));
            p.drawImage(0, crop.height() + 4, expected.copy(crop));
            p.end();
            both.scaled(both.size() * 2).save(QDir::temp().filePath(QStringLiteral("desktop-crop.png")));
        }
        QVERIFY2(left == 0, qPrintable(QStringLiteral("%1 pixels left behind (pictures in %2)").arg(left).arg(QDir::tempPath())));
    }

    // The same, through the model: pairing wipes the starter board.
    void pairingWipesTheStarterBoardCleanly()
    {
        ShellModel s;
        s.m->start();
        s.h.settle();
        QVERIFY(!s.m->board().items.empty());
        BoardEnvironment base = inputs({}, {}).environment;
        base.ambientEnabled = true;
        base.reduceMotion = false;
        const DesktopBoardRoot::Context context{&m_images, &m_cityViews, [base] { return base; }, {}};
        BoardFeed feed(s.m, context);
        const DesktopRootRecipe recipe = DesktopBoardRoot::builder(&feed)(ScreenInfo{});
        std::unique_ptr<QWidget> changed(recipe.make());
        changed->setGeometry(0, 0, 1366, 768);
        recipe.apply(changed.get());
        changed->show();
        QVERIFY(QTest::qWaitForWindowExposed(changed.get()));
        QTest::qWait(200);
        const QImage before = onScreen(*changed);

        s.pair();
        s.welcome(ShellModel::boardWith({}), {PartnerID::a, PartnerID::b});
        s.h.settle();
        for (int frame = 0; frame < 4; ++frame) {
            QTest::qWait(20);
            QThread::msleep(70);
        }
        QTRY_VERIFY(s.m->board().items.empty());
        QTest::qWait(1000);

        std::unique_ptr<QWidget> fresh(recipe.make());
        fresh->setGeometry(0, 0, 1366, 768);
        recipe.apply(fresh.get());
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
        QTest::qWait(200);
        const QImage expected = onScreen(*fresh);
        const QImage shown = onScreen(*changed);
        QVERIFY(differing(before, expected) > 500);
        QRect where;
        const int left = differing(shown, expected, 2, &where);
        if (left > 0)
            qWarning() << "left behind within" << where;
        if (left > 0) {
            shown.save(QDir::temp().filePath(QStringLiteral("desktop-after-pairing.png")));
            expected.save(QDir::temp().filePath(QStringLiteral("desktop-fresh-paired.png")));
        }
        QVERIFY2(left == 0, qPrintable(QStringLiteral("%1 pixels left behind (pictures in %2)").arg(left).arg(QDir::tempPath())));
    }
};

QTEST_MAIN(TestDesktopBoardPixels)
#include "tst_desktop_board_pixels.moc"
