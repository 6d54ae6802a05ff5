// Bringing the partner over, on a real app model whose room is a scripted server: the share
// label, the copied message and its two seconds, the spinner rows, the code card and its mints,
// the lifetime its hint states, the code's format, the mail link (or the copy, and a line that
// says so, when nothing opens mail), and one ask for the invite link per panel.

#include "app/together/BringThemOver.h"
#include "app/together/Transitions.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "design/ImageProbe.h"

#include "app/model/AppModel.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/HeldHttpServer.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/support/GlassButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString inviteId = QStringLiteral("ada~abcdefabcdefabcd");

struct Fixture {
    ScriptedHttpServer room;
    ShellModel s;
    FakeViewClock clock;
    int mints = 0;
    QString mintedCode = QStringLiteral("123456");
    double expiresAt = 4000000000000;
    std::unique_ptr<BringThemOver> panel;

    Fixture()
    {
        room.setHandler([this](const HttpRequest &request) {
            if (request.target.endsWith("/codes")) {
                ++mints;
                const QByteArray body = QStringLiteral(R"({"code":"%1","expiresAt":%2,"slot":"b"})")
                                            .arg(mintedCode, QString::number(qint64(expiresAt)))
                                            .toUtf8();
                return HttpResponse{200, body, {{"content-type", "application/json"}}, false};
            }
            return HttpResponse{500, "{}", {{"content-type", "application/json"}}, false};
        });
        s.h.settings->setValue("serverURL", room.url().toString());
    }
    AppModel &m() { return *s.m; }
    void withLink()
    {
        m().setBoardLink(BoardLink{ShellModel::couple, inviteId, QStringLiteral("https://plinket.example/for/ada?i=") + inviteId});
    }
    void build(bool compact = false) { panel = std::make_unique<BringThemOver>(m(), clock, compact); }
    void waitForMints(int count)
    {
        QTRY_COMPARE_WITH_TIMEOUT(mints, count, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m().isMintingCode(), 5000);
    }
};

} // namespace

class TestBringThemOver : public QObject {
    Q_OBJECT
private slots:
    void label_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("name"); // the partner's name from the room
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("label");
        QTest::newRow("not paired") << false << "Bo" << false << "send them our link";
        QTest::newRow("paired") << true << "Bo" << false << "send Bo our link";
        QTest::newRow("paired without a name") << true << "" << true << "send your person our link";
    }
    void label()
    {
        QFETCH(bool, paired);
        QFETCH(QString, name);
        QFETCH(bool, compact);
        QFETCH(QString, label);
        Fixture f;
        f.s.pair();
        std::vector<PartnerID> pairedSlots{PartnerID::a};
        if (paired)
            pairedSlots.push_back(PartnerID::b);
        f.s.welcome({}, {PartnerID::a}, SlotNames(QStringLiteral("Ada"), name), pairedSlots);
        f.withLink();
        f.build(compact);
        QCOMPARE(f.panel->shareButton()->text(), label);
        QCOMPARE(f.panel->shareButton()->weight(), compact ? GlassButton::Weight::quiet : GlassButton::Weight::primary);
        const auto size = compact ? GlassButton::ControlSize::regular : GlassButton::ControlSize::large;
        QCOMPARE(f.panel->shareButton()->controlSize(), size);
        QCOMPARE(f.panel->copyButton()->controlSize(), size);
        QCOMPARE(f.panel->copyButton()->weight(), GlassButton::Weight::quiet);
        QVERIFY(f.panel->copyButton()->text().isEmpty());
        QCOMPARE(f.panel->copyButton()->toolTip(), QStringLiteral("copy the link"));
        QCOMPARE(f.panel->copyButton()->accessibleName(), QStringLiteral("copy the link"));
        QVERIFY(!f.panel->shareButton()->icon().isNull());
    }

    // The whole message goes on the clipboard; the check turns back two seconds after the first press.
    void copyAndRevert()
    {
        Fixture f;
        f.s.pair();
        f.withLink();
        f.build();
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        f.panel->copyButton()->click();
        const QString message = f.m().shareMessage(f.m().liveShareCode());
        QVERIFY(message.contains(inviteId));
        QCOMPARE(QGuiApplication::clipboard()->text(), message);
        QVERIFY(f.panel->isCopied());
        const qint64 copyIcon = f.panel->copyButton()->icon().cacheKey();
        f.clock.advance(1.5);
        f.panel->copyButton()->click();
        QVERIFY(f.panel->isCopied());
        f.clock.advance(0.49);
        QVERIFY(f.panel->isCopied());
        f.clock.advance(0.02);
        QVERIFY(!f.panel->isCopied());
        QVERIFY(f.panel->copyButton()->icon().cacheKey() != copyIcon);
    }

    void spinnerWithoutALink_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("height");
        QTest::newRow("full") << false << 46;
        QTest::newRow("compact") << true << 38;
    }
    void spinnerWithoutALink()
    {
        QFETCH(bool, compact);
        QFETCH(int, height);
        Fixture f;
        f.build(compact);
        f.panel->show();
        QVERIFY(f.panel->linkSpinnerRow()->isVisible());
        QCOMPARE(f.panel->linkSpinnerRow()->height(), height);
        QVERIFY(!f.panel->copyButton()->isVisible());
        QVERIFY(!f.panel->shareButton()->isVisible());
        // The link arriving replaces the spinner.
        f.withLink();
        QVERIFY(!f.panel->linkSpinnerRow()->isVisible());
        QVERIFY(f.panel->copyButton()->isVisible());
    }

    // Opening mints only without a live code; "new code" always mints and waits while one runs.
    void mints()
    {
        Fixture f;
        f.s.pair();
        f.withLink();
        f.build();
        f.panel->show();
        QVERIFY(f.panel->opener()->isVisible());
        QVERIFY(!f.panel->card()->isVisible());
        f.panel->opener()->click();
        QVERIFY(f.panel->showsCode());
        QVERIFY(!f.panel->opener()->isVisible());
        QVERIFY(f.panel->card()->isVisible());
        // Minting: the card's spinner, "new code" not there to press.
        QVERIFY(f.m().isMintingCode());
        QVERIFY(f.panel->cardSpinnerRow()->isVisible());
        QCOMPARE(f.panel->cardSpinnerRow()->height(), 54);
        f.waitForMints(1);
        QCOMPARE(f.panel->codeLabel()->text(), QStringLiteral("123 456"));
        QVERIFY(f.panel->codeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(f.panel->newCodeButton()->isEnabled());
        f.mintedCode = QStringLiteral("654321");
        f.panel->newCodeButton()->click();
        QVERIFY(!f.panel->newCodeButton()->isEnabled());
        f.waitForMints(2);
        QVERIFY(f.panel->newCodeButton()->isEnabled());
        QCOMPARE(f.panel->codeLabel()->text(), QStringLiteral("654 321"));

        // A new panel over the live code: opening it mints nothing.
        BringThemOver second(f.m(), f.clock, false);
        second.show();
        second.opener()->click();
        QCOMPARE(second.codeLabel()->text(), QStringLiteral("654 321"));
        QVERIFY(!f.m().isMintingCode());
        QTest::qWait(50);
        QCOMPARE(f.mints, 2);
    }

    // The card slides in from above as it fades in; a new code counts up over the old one. Each
    // motion lives only while it runs.
    void cardAndCodeMotions()
    {
        Fixture f;
        f.s.pair();
        f.withLink();
        f.build();
        f.panel->show();
        f.panel->opener()->click();
        auto *arrival = qobject_cast<Transition *>(f.panel->card()->graphicsEffect());
        QVERIFY(arrival);
        QCOMPARE(arrival->progress().animation().duration(), DS::Glass::appear.durationMs());
        f.waitForMints(1);
        arrival->progress().animation().setCurrentTime(arrival->progress().animation().duration());
        QTRY_COMPARE(f.panel->card()->graphicsEffect(), nullptr);
        QVERIFY(!f.panel->codeLabel()->graphicsEffect());

        f.mintedCode = QStringLiteral("654321");
        f.panel->newCodeButton()->click();
        f.waitForMints(2);
        auto *roll = qobject_cast<Transition *>(f.panel->codeLabel()->graphicsEffect());
        QVERIFY(roll);
        QVariantAnimation &spring = roll->progress().animation();
        spring.setCurrentTime(spring.duration());
        QTRY_COMPARE(f.panel->codeLabel()->graphicsEffect(), nullptr);
        QCOMPARE(f.panel->codeLabel()->text(), QStringLiteral("654 321"));
    }

    // Whoever settles a screen's motions (a test, the gallery) finds the card's arrival among the
    // panel's children: set where it ends, the card shows at rest with its spinner, not faded out.
    void aSettledCardShowsItsSpinner()
    {
        HeldHttpServer held;
        held.setHolding(true);
        Fixture f;
        f.s.h.settings->setValue("serverURL", held.url().toString());
        f.s.pair();
        f.withLink();
        f.build(true);
        f.panel->resize(420, 220);
        f.panel->show();
        f.panel->openCode();
        QVERIFY(f.m().isMintingCode());
        QVERIFY(f.panel->cardSpinnerRow()->isVisible());
        for (AnimatedValue *value : f.panel->findChildren<AnimatedValue *>())
            value->setValue(value->target());
        auto *arrival = qobject_cast<Transition *>(f.panel->card()->graphicsEffect());
        QVERIFY(!arrival || arrival->progress().value() == 1.0);
        QImage image(f.panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(0xF4, 0xEE, 0xE6));
        f.panel->render(&image);
        // The card's white ground round the spinner, and the spinner's thread-coloured spokes.
        const QRect row(f.panel->cardSpinnerRow()->mapTo(f.panel.get(), QPoint(0, 0)), f.panel->cardSpinnerRow()->size());
        QVERIFY2(colorAt(image, QPointF(row.left() + 4, row.center().y())).lightness() > 0xF4 - 2,
                 qPrintable(colorAt(image, QPointF(row.left() + 4, row.center().y())).name()));
        int spokes = 0;
        for (qreal y = row.center().y() - 8; y <= row.center().y() + 8; y += 0.5)
            for (qreal x = row.center().x() - 8; x <= row.center().x() + 8; x += 0.5)
                spokes += colorAt(image, {x, y}).saturation() > 60;
        QVERIFY2(spokes > 10, qPrintable(QString::number(spokes)));
        held.drain();
    }

    void transitionSides_data()
    {
        QTest::addColumn<double>("p");
        QTest::newRow("start") << 0.0;
        QTest::newRow("quarter") << 0.25;
        QTest::newRow("rest") << 1.0;
    }
    void transitionSides()
    {
        QFETCH(double, p);
        const Transition::Side in = Transition::arriving(p, QPointF(0, -80));
        QCOMPARE(in.opacity, p);
        QCOMPARE(in.offset, QPointF(0, -80 * (1 - p)));
        const Transition::Side out = Transition::leaving(p, 20), up = Transition::replacing(p, 20);
        QCOMPARE(out.opacity + up.opacity, 1.0);
        QCOMPARE(out.offset.y(), -20 * p);
        QCOMPARE(up.offset.y(), 20 * (1 - p));
    }

    // The hint says how long the room lets the code live, as the room's expiry gives it.
    void codeLifetime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("lifetime");
        QTest::newRow("today's room: ten minutes") << 600.0 << "10 minutes";
        QTest::newRow("a day only when it is one") << 86400.0 << "a day";
        QTest::newRow("two days") << 172800.0 << "2 days";
        QTest::newRow("whole hours") << 7200.0 << "2 hours";
        QTest::newRow("an hour") << 3600.0 << "an hour";
        QTest::newRow("an hour and a half, in minutes") << 5400.0 << "90 minutes";
        QTest::newRow("the answer's way takes nothing off") << 599.6 << "10 minutes";
        QTest::newRow("under a minute still says a minute") << 40.0 << "a minute";
    }
    void codeLifetime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, lifetime);
        Fixture f;
        f.s.pair();
        f.withLink();
        f.expiresAt = (f.s.h.now().seconds + seconds) * 1000;
        f.build();
        f.panel->show();
        f.panel->opener()->click();
        f.waitForMints(1);
        const QString hint = QStringLiteral("they type it into their app \u00B7 good for ") + lifetime;
        const auto shownHint = [](const BringThemOver &panel) {
            QStringList shown;
            for (const QLabel *label : panel.card()->findChildren<QLabel *>())
                if (label->isVisible() && label->text().startsWith(QStringLiteral("they type it into their app")))
                    shown << label->text();
            return shown;
        };
        QCOMPARE(shownHint(*f.panel), QStringList{hint});
        // A panel made later over the same code says the same, not what is left of it.
        f.s.h.advance(seconds / 2);
        BringThemOver later(f.m(), f.clock, false);
        later.show();
        later.opener()->click();
        QCOMPARE(f.mints, 1);
        QCOMPARE(shownHint(later), QStringList{hint});
    }

    // The panel asks for the invite link once however often it is shown before the answer; an
    // answer that comes after the panel has gone is not kept (the next panel asks again).
    void oneLinkAskPerPanel_data()
    {
        QTest::addColumn<bool>("panelGoes");
        QTest::newRow("shown again before the answer") << false;
        QTest::newRow("gone before the answer") << true;
    }
    void oneLinkAskPerPanel()
    {
        QFETCH(bool, panelGoes);
        HeldHttpServer room;
        room.setHolding(true);
        ShellModel s;
        s.h.settings->setValue("serverURL", room.url().toString());
        s.pair();
        FakeViewClock clock;
        const auto linkAsks = [&room] {
            int n = 0;
            for (const QByteArray &line : room.requestLines())
                n += line.startsWith("POST ") && line.contains("/links ") ? 1 : 0;
            return n;
        };
        auto panel = std::make_unique<BringThemOver>(*s.m, clock, false);
        panel->show();
        QTRY_COMPARE_WITH_TIMEOUT(linkAsks(), 1, 5000);
        panel->hide();
        panel->show();
        QTest::qWait(100);
        QCOMPARE(linkAsks(), 1);
        if (panelGoes) {
            panel.reset();
            QTest::qWait(50);
        }
        const QByteArray id = inviteId.toUtf8();
        room.answerAll(200, "{\"link\":{\"id\":\"" + id + "\",\"url\":\"https://plinket.example/for/ada?i=" + id
                                + "\",\"expiresAt\":4000000000000}}");
        if (panelGoes) {
            QTest::qWait(200);
            QVERIFY(!s.m->boardLink());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(s.m->boardLink().has_value(), 5000);
            QCOMPARE(s.m->boardLink()->inviteId, inviteId);
            QVERIFY(panel->copyButton()->isVisible());
        }
        room.drain();
    }

    // A code past its expiry goes when the card is next drawn: nothing is being made, so the card
    // offers "new code" rather than a spinner that nothing would end. The same when a mint fails.
    void anExpiredCodeOnTheNextDrawing()
    {
        Fixture f;
        f.s.pair();
        f.withLink();
        f.expiresAt = (f.s.h.now().seconds + 60) * 1000;
        f.build();
        f.panel->show();
        f.panel->opener()->click();
        f.waitForMints(1);
        QCOMPARE(f.panel->codeLabel()->text(), QStringLiteral("123 456"));
        f.s.h.advance(61);
        QVERIFY(!f.m().liveShareCode());
        f.panel->card()->repaint();
        QTRY_VERIFY(!f.panel->codeLabel()->isVisible());
        QVERIFY(!f.panel->cardSpinnerRow()->isVisible());
        QVERIFY(f.panel->newCodeButton()->isVisible());
        QVERIFY(f.panel->newCodeButton()->isEnabled());

        // A mint that fails leaves "new code" too.
        f.room.setHandler([](const HttpRequest &) { return HttpResponse{500, "{}", {{"content-type", "application/json"}}, false}; });
        f.panel->newCodeButton()->click();
        QVERIFY(f.panel->cardSpinnerRow()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!f.m().isMintingCode(), 5000);
        QVERIFY(!f.panel->cardSpinnerRow()->isVisible());
        QVERIFY(f.panel->newCodeButton()->isVisible());
    }

    void codeFormat_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("six") << "123456" << "123 456";
        QTest::newRow("five") << "12345" << "12345";
        QTest::newRow("seven") << "1234567" << "1234567";
        QTest::newRow("six of another script") << "\u0661\u0662\u0663\u0664\u0665\u0666" << "\u0661\u0662\u0663 \u0664\u0665\u0666";
    }
    void codeFormat()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QCOMPARE(BringThemOver::formatCode(code), shown);
    }

    // "send" hands the mail link to the opener. When nothing here opens mail the message is copied
    // as Copy copies it, with the check, and a line under the buttons says so; when the mail opens,
    // the clipboard and the row stay as they were.
    void mail_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("opened"); // what the opener answers
        QTest::newRow("no mail program") << false << false;
        QTest::newRow("no mail program, compact") << true << false;
        QTest::newRow("the mail opens") << false << true;
        QTest::newRow("the mail opens, compact") << true << true;
    }
    void mail()
    {
        QFETCH(bool, compact);
        QFETCH(bool, opened);
        Fixture f;
        f.s.pair();
        f.withLink();
        f.build(compact);
        // As wide as the board page's column, or the onboarding's.
        const int width = compact ? 396 : 480;
        f.panel->resize(width, 200);
        f.panel->show();
        QList<QUrl> asked;
        f.panel->setOpener([&asked, opened](const QUrl &url, std::function<void(bool)> answer) {
            asked.append(url);
            answer(opened);
        });
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        const qint64 copyIcon = f.panel->copyButton()->icon().cacheKey();
        f.panel->shareButton()->click();

        QCOMPARE(asked.size(), 1);
        const QString message = f.m().shareMessage(std::nullopt);
        const QUrl url = asked.constFirst();
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("plinket"));
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), message);

        QCOMPARE(QGuiApplication::clipboard()->text(), opened ? QStringLiteral("old") : message);
        QCOMPARE(f.panel->isCopied(), !opened);
        QCOMPARE(f.panel->copyButton()->icon().cacheKey() != copyIcon, !opened);
        QLabel *line = f.panel->noMailLine();
        QCOMPARE(line->isVisibleTo(f.panel.get()), !opened);
        QCOMPARE(line->text(), QStringLiteral("no mail app here \u2014 copied it, paste it anywhere"));

        // Laid out where it shows, at the height the panel then asks for: under the buttons and
        // above the code opener, its whole text inside the panel on one line.
        QCoreApplication::processEvents();
        f.panel->resize(width, std::max(f.panel->heightForWidth(width), f.panel->sizeHint().height()));
        QCoreApplication::processEvents();
        QImage image(f.panel->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xF4, 0xEE, 0xE6));
        f.panel->render(&image);
        const QRect lineRect(line->mapTo(f.panel.get(), QPoint()), line->size());
        const QRect opener(f.panel->opener()->mapTo(f.panel.get(), QPoint()), f.panel->opener()->size());
        const QRect buttons(f.panel->shareButton()->mapTo(f.panel.get(), QPoint()), f.panel->shareButton()->size());
        // The thread's ink between the buttons and the opener: the line's words, and nothing else.
        int threadInk = 0;
        for (int y = buttons.bottom() + 1; y < opener.top(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                threadInk += qAbs(c.red() - DS::thread.red()) + qAbs(c.green() - DS::thread.green()) + qAbs(c.blue() - DS::thread.blue()) < 60
                                 ? 1 : 0;
            }
        if (opened) {
            QCOMPARE(threadInk, 0);
            return;
        }
        QVERIFY(threadInk > 40);
        QVERIFY(f.panel->rect().contains(lineRect));
        QVERIFY(lineRect.top() >= buttons.bottom());
        QVERIFY(lineRect.bottom() < opener.top());
        const QFontMetrics metrics(line->font());
        QVERIFY2(metrics.horizontalAdvance(line->text()) <= lineRect.width(), qPrintable(QString::number(lineRect.width())));
        QVERIFY(lineRect.height() >= metrics.height());
        QVERIFY(lineRect.height() < 2 * metrics.lineSpacing());
    }

    // An answer that comes after the panel has gone changes nothing and touches nothing.
    void mailAnsweredAfterThePanelWent()
    {
        Fixture f;
        f.s.pair();
        f.withLink();
        f.build();
        std::function<void(bool)> later;
        f.panel->setOpener([&later](const QUrl &, std::function<void(bool)> answer) { later = std::move(answer); });
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        f.panel->shareButton()->click();
        QVERIFY(later);
        f.panel.reset();
        later(false);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("old"));
    }

    // Every character that would cut the query is escaped in the body.
    void mailEscapes()
    {
        const QString message = QStringLiteral("a+b & c=d\nnext #x ?y");
        const QByteArray encoded = BringThemOver::mailURL(message).toEncoded();
        const QByteArray body = encoded.mid(encoded.indexOf("body=") + 5);
        for (const char c : {'+', '&', '=', '\n', '#', '?', ' '})
            QVERIFY2(!body.contains(c), encoded.constData());
        QCOMPARE(QUrlQuery(BringThemOver::mailURL(message)).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 message);
    }
};

QTEST_MAIN(TestBringThemOver)
#include "tst_bring_them_over.moc"
