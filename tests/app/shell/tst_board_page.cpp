// The board page over a real app model: both people's statuses and looks, the notice and its two
// endings, the share block by whether the partner is paired, the join row for each phase with and
// without its button pressed, the chooser's late pick, what closes the page (backdrop, Escape,
// close button) and what does not (the card, Escape taken by code boxes or a question), the card
// that scrolls in a short window and never grows past 760, my name on every keystroke, the
// desktop switch, statuses on one line in even columns, my dot settling with my status, the share
// row's shadows uncut, and the questions in the app's look; clicks that leave the page where it
// was, and Tab going round the page's own controls, each showing its ring.

#include "BoardPageFixture.h"

#include "app/compose/tray/WindowChoice.h"
#include "app/together/BringThemOver.h"
#include "app/together/ChoosePerson.h"
#include "app/together/CodeBoxes.h"
#include "app/together/JoinPanel.h"
#include "app/together/PermissionRows.h"
#include "app/together/PersonFace.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/Glass.h"
#include "design/ImageProbe.h"
#include "support/WrappedLines.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/FocusRing.h"
#include "widgets/support/GlassButton.h"
#include "widgets/support/Spinner.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <stdexcept>

using namespace plinket;
using namespace plinket::test;

namespace {

qreal opacityOf(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void finish(AnimatedValue &value)
{
    if (value.isMoving())
        value.animation().setCurrentTime(value.animation().duration());
}

const PairingClient::People bothPeople{{{PartnerID::a, QStringLiteral("Ada")}, {PartnerID::b, QStringLiteral("Bo")}},
                                       PartnerID::b};

// How far along the room is with this computer.
enum class Room { notYet, connected, dropped, refused };

// What the room does once the page is open: drops the line or refuses this computer.
void after(PageFixture &f, Room room)
{
    if (room == Room::dropped) {
        f.s.h.room()->fail(std::runtime_error("the line went quiet"));
        f.s.h.settle();
    } else if (room == Room::refused) {
        f.s.reject();
    }
}

} // namespace

Q_DECLARE_METATYPE(Room)
Q_DECLARE_METATYPE(plinket::BoardPageConfirmation)

class TestBoardPage : public QObject {
    Q_OBJECT
private slots:
    void statuses_data()
    {
        QTest::addColumn<Room>("room");
        QTest::addColumn<bool>("partnerPaired");
        QTest::addColumn<bool>("partnerOnline");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        const QString here = QStringLiteral("this computer");
        const QString reconnecting = QStringLiteral("this computer \u00B7 reconnecting");
        const QString refused = QStringLiteral("this computer \u00B7 not on the board");
        QTest::newRow("connected, partner here") << Room::connected << true << true << here << "here now";
        QTest::newRow("connected, partner away") << Room::connected << true << false << here << "away";
        QTest::newRow("partner online but not paired") << Room::connected << false << true << here << "not here yet";
        QTest::newRow("partner neither") << Room::connected << false << false << here << "not here yet";
        // Before the room's word the remembered pair stands: the partner paired and not online.
        QTest::newRow("not connected yet") << Room::notYet << true << false << reconnecting << "away";
        QTest::newRow("connection dropped") << Room::dropped << true << true << reconnecting << "here now";
        // The refusal ends the connection; nobody shows as online.
        QTest::newRow("refused") << Room::refused << true << true << refused << "away";
    }
    void statuses()
    {
        QFETCH(Room, room);
        QFETCH(bool, partnerPaired);
        QFETCH(bool, partnerOnline);
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        PageFixture f;
        if (room == Room::notYet) {
            f.s.pair();
        } else {
            std::vector<PartnerID> online{PartnerID::a}, paired{PartnerID::a};
            if (partnerOnline)
                online.push_back(PartnerID::b);
            if (partnerPaired)
                paired.push_back(PartnerID::b);
            f.connected(online, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")), paired);
        }
        f.open();
        after(f, room);
        QCOMPARE(f.column().myStatusLabel()->text(), mine);
        QCOMPARE(f.column().partnerStatusLabel()->text(), theirs);
        // My dot tells what my line tells: green for "this computer" alone. A refusal leaves the
        // connection's state as it was, so the line up still gives a taupe dot.
        const bool connected = f.m().connection() == SyncClient::ConnectionState::connected();
        QCOMPARE(connected, room == Room::connected || room == Room::refused);
        QCOMPARE(f.column().myFace()->face().isHere, mine == QStringLiteral("this computer"));
        QVERIFY(f.column().myFace()->face().showsPresence);
    }

    // Every status sits on one line in its person's column, and the two columns are alike and
    // centred under the card.
    void statusesFitTheirColumns_data()
    {
        QTest::addColumn<Room>("room");
        QTest::newRow("connected") << Room::connected;
        QTest::newRow("connection dropped") << Room::dropped;
        QTest::newRow("refused") << Room::refused;
    }
    void statusesFitTheirColumns()
    {
        QFETCH(Room, room);
        PageFixture f;
        f.connected();
        f.open();
        after(f, room);
        QCoreApplication::processEvents();
        for (QLabel *status : {f.column().myStatusLabel(), f.column().partnerStatusLabel()}) {
            const int wide = status->fontMetrics().horizontalAdvance(status->text());
            QVERIFY2(wide <= status->contentsRect().width(),
                     qPrintable(QStringLiteral("%1: %2 > %3").arg(status->text()).arg(wide).arg(status->contentsRect().width())));
        }
        QWidget *mine = f.column().myStatusLabel()->parentWidget();
        QWidget *theirs = f.column().partnerStatusLabel()->parentWidget();
        QCOMPARE(mine->width(), theirs->width());
        QCOMPARE(mine->height(), theirs->height());
        const int middle = (mine->mapTo(&f.column(), QPoint(0, 0)).x() + theirs->mapTo(&f.column(), QPoint(theirs->width(), 0)).x()) / 2;
        QVERIFY(qAbs(middle - f.column().width() / 2) <= 1);
    }

    // My dot and my status line tell the same once the page's motions have settled: a dropped
    // connection turns the dot taupe as the line says "reconnecting".
    void myDotFollowsMyStatus()
    {
        PageFixture f;
        f.connected();
        f.open();
        QCOMPARE(f.column().myFace()->hereness().value(), 1.0);
        after(f, Room::dropped);
        QCOMPARE(f.column().myStatusLabel()->text(), QStringLiteral("this computer \u00B7 reconnecting"));
        // Whoever settles the page's motions (a test, the gallery) finds the dot's among them.
        for (AnimatedValue *value : f.page->findChildren<AnimatedValue *>())
            finish(*value);
        QCOMPARE(f.column().myFace()->hereness().value(), 0.0);
    }

    // The share row's glass buttons cast their shadows whole: no straight edge where the row ends
    // above and below them.
    void shareRowShadowsAreWhole_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::newRow("paired, compact") << true;
        QTest::newRow("not paired, full") << false;
    }
    void shareRowShadowsAreWhole()
    {
        QFETCH(bool, paired);
        PageFixture f;
        f.withLink();
        std::vector<PartnerID> both{PartnerID::a, PartnerID::b}, me{PartnerID::a};
        f.connected(paired ? both : me, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")), paired ? both : me);
        f.open();
        GlassButton *share = f.column().share()->shareButton();
        QVERIFY(share->isVisible());
        QImage image(f.page->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(0xC8, 0xBE, 0xB2));
        f.page->render(&image);
        const QRectF capsule(share->mapTo(f.page.get(), QPoint(0, 0)), share->size());
        const int step = largestStepDown(image, capsule.left() - 6, capsule.top() - 14, capsule.bottom() + 14);
        QVERIFY2(step <= 4, qPrintable(QString::number(step)));
        const QColor near = colorAt(image, {capsule.center().x(), capsule.bottom() + 4});
        const QColor far = colorAt(image, {capsule.center().x(), capsule.bottom() + 10});
        QVERIFY2(near.lightness() < far.lightness(), qPrintable(near.name() + " " + far.name()));
    }

    // The questions are put in the app's own look: its faces for the words, the cream of its glass
    // for the ground, no room kept for an icon there is not, and no lone word on a last line.
    void questionsLookLikeTheApp_data()
    {
        QTest::addColumn<BoardPageConfirmation>("confirmation");
        QTest::addColumn<QString>("partner");
        QTest::newRow("leave") << BoardPageConfirmation::leave << "Bo";
        QTest::newRow("leave, a name as markup") << BoardPageConfirmation::leave << "<b>&x";
        QTest::newRow("release") << BoardPageConfirmation::release << "Bo";
        QTest::newRow("new link") << BoardPageConfirmation::newLink << "Bo";
    }
    void questionsLookLikeTheApp()
    {
        QFETCH(BoardPageConfirmation, confirmation);
        QFETCH(QString, partner);
        PageFixture f;
        f.connected({PartnerID::a, PartnerID::b}, SlotNames(QStringLiteral("Ada"), partner));
        f.open();
        f.page->ask(confirmation);
        QMessageBox *box = f.page->confirmationBox();
        QVERIFY(box);
        box->adjustSize();
        QCoreApplication::processEvents();
        auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(title && message);
        QCOMPARE(title->font().family(), DS::display(20).family());
        QCOMPARE(message->font().family(), DS::body(12.5).family());
        const QColor ground = box->palette().color(QPalette::Window);
        QVERIFY2(ground.lightness() > 225 && ground.red() > ground.blue() + 6, qPrintable(ground.name()));
        // The words start where the box's margin ends, title and message alike.
        const int margin = box->layout()->contentsMargins().left();
        QCOMPARE(title->geometry().left(), margin);
        QCOMPARE(message->geometry().left(), margin);
        for (QAbstractButton *button : box->buttons())
            QCOMPARE(button->font().family(), DS::display(16).family());
        // The message's last line keeps its last word company, at whatever width the box is.
        const QString fault = wrapFault(wrappedLines(message));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        box->reject();
    }

    // An unpaired partner is drawn faded, without picture or dot, and named "your person" even
    // when the room knows a name; paired, the name, the picture and the dot come back.
    void partnerLooks_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("paired, named") << true << "Bo" << "Bo";
        QTest::newRow("paired, no name") << true << "" << "your person";
        QTest::newRow("unpaired, named") << false << "Bo" << "your person";
        QTest::newRow("unpaired, no name") << false << "" << "your person";
    }
    void partnerLooks()
    {
        QFETCH(bool, paired);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        PageFixture f;
        BoardImageStore images;
        QImage photo(8, 8, QImage::Format_ARGB32_Premultiplied);
        photo.fill(Qt::darkRed);
        images.setFace(photo, PartnerID::b);
        std::vector<PartnerID> pairedSlots{PartnerID::a};
        if (paired)
            pairedSlots.push_back(PartnerID::b);
        f.connected({PartnerID::a, PartnerID::b},
                    SlotNames(QStringLiteral("Ada"), name.isEmpty() ? std::nullopt : std::optional(name)), pairedSlots);
        f.open();
        f.page->setImages(&images);
        BoardPageColumn &c = f.column();
        QCOMPARE(c.partnerName()->text(), shown);
        QVERIFY(qAbs(c.partnerName()->palette().color(QPalette::WindowText).alphaF()
                     - (paired ? 1.0 : BoardPageColumn::unpairedNameOpacity)) < 0.01);
        QCOMPARE(opacityOf(c.partnerFace()), paired ? 1.0 : BoardPageColumn::unpairedFaceOpacity);
        QCOMPARE(c.partnerFace()->face().image.has_value(), paired);
        QCOMPARE(c.partnerFace()->face().showsPresence, paired);
        QCOMPARE(c.partnerFace()->face().isHere, true);
        QCOMPARE(c.partnerFace()->face().size, 58.0);
    }

    // Every keystroke reaches the model as typed; nothing is submitted.
    void nameOnEveryKeystroke()
    {
        PageFixture f;
        f.connected();
        f.m().setMyDisplayName(QString());
        f.open();
        QLineEdit *field = f.page->nameField();
        QCOMPARE(field->placeholderText(), QStringLiteral("your name"));
        field->setFocus();
        QStringList seen;
        for (const QChar c : QStringLiteral("Al ")) {
            QTest::keyClick(field, c.toLatin1());
            seen << f.m().myDisplayName();
        }
        QCOMPARE(seen, (QStringList{"A", "Al", "Al "}));
        QCOMPARE(field->text(), QStringLiteral("Al "));
        QCOMPARE(f.closes, 0);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.m().myDisplayName(), QStringLiteral("Al "));
        // A name set elsewhere shows in the field.
        f.m().setMyDisplayName(QStringLiteral("Ada"));
        QCOMPARE(field->text(), QStringLiteral("Ada"));
    }

    void notice_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("partnerName");
        QTest::addColumn<bool>("comeBack");
        QTest::addColumn<QString>("ask");
        QTest::newRow("connected: none") << false << true << "Bo" << false << "";
        QTest::newRow("refused with our link: come back") << true << true << "Bo" << true << "";
        QTest::newRow("refused without a link: ask") << true << false << "Bo" << false
                                                       << "ask Bo for our link, and tap it.";
        QTest::newRow("refused, unnamed partner") << true << false << "" << false
                                                  << "ask your person for our link, and tap it.";
    }
    void notice()
    {
        QFETCH(bool, refused);
        QFETCH(bool, link);
        QFETCH(QString, partnerName);
        QFETCH(bool, comeBack);
        QFETCH(QString, ask);
        PageFixture f;
        f.connected({PartnerID::a, PartnerID::b},
                    SlotNames(QStringLiteral("Ada"), partnerName.isEmpty() ? std::nullopt : std::optional(partnerName)));
        if (link)
            f.withLink();
        if (refused)
            f.s.reject();
        f.open();
        BoardPageColumn &c = f.column();
        QCOMPARE(c.notice()->isVisible(), refused);
        if (!refused)
            return;
        QCOMPARE(c.noticeTitle()->text(), QStringLiteral("this computer was taken off the board"));
        const QString name = partnerName.isEmpty() ? QStringLiteral("your person") : partnerName;
        QCOMPARE(c.noticeLineLabel()->text(),
                 "from " + name + "'s computer, or yours elsewhere. nothing on the board was lost.");
        QCOMPARE(c.comeBackButton()->isVisible(), comeBack);
        QCOMPARE(c.askLabel()->isVisible(), !ask.isEmpty());
        if (!ask.isEmpty())
            QCOMPARE(c.askLabel()->text(), ask);
    }

    // The refusal arriving, and then going after a join, moves the notice in and out.
    void noticeFollowsTheRefusal()
    {
        PageFixture f;
        f.connected();
        f.open();
        BoardPageColumn &c = f.column();
        QVERIFY(!c.notice()->isVisible());
        f.s.reject();
        // It moves in rather than jumping: on a slow machine the motion may already have ended
        // while the refusal was taken in, having run its course.
        QVERIFY(c.noticeReveal().isMoving() || c.noticeReveal().animation().currentTime() > 0);
        QCOMPARE(c.noticeReveal().target(), 1.0);
        finish(c.noticeReveal());
        QVERIFY(c.notice()->isVisible());
        QCOMPARE(opacityOf(c.notice()), 1.0);
    }

    // "come back" reads the remembered link when its task runs: gone by then, nothing happens.
    void comeBackReadsTheLinkWhenItRuns_data()
    {
        QTest::addColumn<bool>("linkStays");
        QTest::newRow("the link stays: a join") << true;
        QTest::newRow("the link goes first: nothing") << false;
    }
    void comeBackReadsTheLinkWhenItRuns()
    {
        QFETCH(bool, linkStays);
        PageFixture f;
        f.connected();
        f.withLink();
        f.s.reject();
        f.open();
        f.column().comeBackButton()->click();
        if (!linkStays)
            f.m().setBoardLink(std::nullopt);
        QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::idle); // not yet: the task runs next
        QCoreApplication::processEvents();
        if (!linkStays) {
            QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::idle);
            QCOMPARE(f.requestsTo("POST", "/invites/ada~abcdefabcdefabcd/claim"), 0);
            return;
        }
        QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::working);
        // The join panel shows the work even though its button was never pressed.
        QVERIFY(f.column().joinPanel());
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("POST", "/invites/ada~abcdefabcdefabcd/claim"), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.m().pairing().kind, PairingPhase::Kind::failed, 5000);
        // The failure's sentence shows in the panel; the notice stays.
        QVERIFY(f.column().joinPanel()->message()->isVisible());
        QVERIFY(f.column().notice()->isVisible());
    }

    // A computer taken off the board, in a window shorter than the card, joins again from the
    // notice ("come back") or through our link opened from outside: no spinner is left turning
    // (the share block, which a refused computer cannot fill, is gone), and the join's question or
    // its failure scrolls into view.
    void aJoinFromTheNoticeShowsHowItGoes_data()
    {
        QTest::addColumn<bool>("comeBack");
        QTest::addColumn<int>("claimStatus");
        QTest::addColumn<QByteArray>("claimBody");
        const QByteArray used = R"({"code":"invite_used"})";
        const QByteArray choose = R"({"code":"choose_person","names":{"a":"Ada","b":"Bo"},"suggested":"b"})";
        QTest::newRow("come back, refused") << true << 410 << used;
        QTest::newRow("our link tapped, refused") << false << 410 << used;
        QTest::newRow("our link tapped, whose computer?") << false << 409 << choose;
    }
    void aJoinFromTheNoticeShowsHowItGoes()
    {
        QFETCH(bool, comeBack);
        QFETCH(int, claimStatus);
        QFETCH(QByteArray, claimBody);
        const QString invite = QStringLiteral("ada~abcdefabcdefabcd");
        PageFixture f;
        f.room.setHandler([&](const HttpRequest &request) {
            const QList<std::pair<QByteArray, QByteArray>> json{{"content-type", "application/json"}};
            if (request.method == "GET" && request.target == "/invites/" + invite.toUtf8())
                return HttpResponse{200, "{\"coupleId\":\"" + ShellModel::couple.toUtf8() + "\"}", json, false};
            if (request.target == "/invites/" + invite.toUtf8() + "/claim")
                return HttpResponse{claimStatus, claimBody, json, false};
            return HttpResponse{500, "{}", json, false};
        });
        f.connected();
        if (comeBack)
            f.withLink();
        f.s.reject();
        f.open(QSize(1240, 640));
        BoardPageColumn &c = f.column();
        QScrollArea *scroll = f.page->scrollArea();
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QVERIFY(c.notice()->isVisible());
        QVERIFY(!c.share()->isVisibleTo(f.page.get()));

        if (comeBack)
            c.comeBackButton()->click();
        else
            f.m().handleUniversalLink(QStringLiteral("https://plinket.example/for/ada?i=") + invite);
        QVERIFY(!f.m().pendingLink());
        const PairingPhase::Kind ending = claimStatus == 409 ? PairingPhase::Kind::choosing : PairingPhase::Kind::failed;
        QTRY_COMPARE_WITH_TIMEOUT(f.m().pairing().kind, ending, 5000);
        QVERIFY(!f.m().pendingLink());
        QWidget *shown = ending == PairingPhase::Kind::choosing ? static_cast<QWidget *>(c.chooser())
                                                                : static_cast<QWidget *>(c.joinPanel()->message());
        QVERIFY(shown);
        if (ending == PairingPhase::Kind::failed)
            QCOMPARE(c.joinPanel()->message()->text(),
                     QStringLiteral("that invite was single-use and it's been used \u2014 ask them for our link \U0001F48C"));
        const auto inView = [&] {
            const QRect where(shown->mapTo(scroll->viewport(), QPoint(0, 0)), shown->size());
            return scroll->viewport()->rect().contains(where);
        };
        QTRY_VERIFY(inView());
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        for (Spinner *spinner : f.page->findChildren<Spinner *>())
            QVERIFY(!spinner->isVisibleTo(f.page.get()));
    }

    void shareBlock_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::newRow("paired: compact, caption") << true;
        QTest::newRow("unpaired: title, full panel") << false;
    }
    void shareBlock()
    {
        QFETCH(bool, paired);
        PageFixture f;
        f.connected({PartnerID::a}, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")),
                    paired ? std::vector{PartnerID::a, PartnerID::b} : std::vector{PartnerID::a});
        f.open();
        BoardPageColumn &c = f.column();
        QCOMPARE(c.shareTitle()->isVisible(), !paired);
        QCOMPARE(c.shareTitle()->text(), QStringLiteral("bring them over"));
        QCOMPARE(c.share()->isCompact(), paired);
        QCOMPARE(c.shareCaption()->isVisible(), paired);
        QCOMPARE(c.shareCaption()->text(),
                 QStringLiteral("for a new computer of theirs \u2014 the same link, as many times as you like"));
        // The partner's computers let go: the full panel under its title.
        f.s.roster({PartnerID::a}, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")), {PartnerID::a});
        QCoreApplication::processEvents();
        QVERIFY(!c.share()->isCompact());
        QVERIFY(c.shareTitle()->isVisible());
        QVERIFY(!c.shareCaption()->isVisible());
    }

    // Which piece the join row shows, for each phase, before and after its button was pressed.
    void joinRow_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<PairingPhase>("phase");
        QTest::addColumn<BoardPageColumn::JoinRow>("row");
        using Row = BoardPageColumn::JoinRow;
        const PairingPhase failed = PairingPhase::failed(QStringLiteral("that code timed out \u2014 ask them for a fresh one"));
        const PairingPhase choosing = PairingPhase::choosing(bothPeople, JoinDoor::code(QStringLiteral("123456")));
        QTest::newRow("idle") << false << PairingPhase::idle() << Row::button;
        QTest::newRow("working") << false << PairingPhase::working() << Row::panel;
        QTest::newRow("failed") << false << failed << Row::panel;
        QTest::newRow("choosing") << false << choosing << Row::chooser;
        QTest::newRow("pressed, idle") << true << PairingPhase::idle() << Row::panel;
        QTest::newRow("pressed, working") << true << PairingPhase::working() << Row::panel;
        QTest::newRow("pressed, failed") << true << failed << Row::panel;
        QTest::newRow("pressed, choosing") << true << choosing << Row::chooser;
    }
    void joinRow()
    {
        QFETCH(bool, pressed);
        QFETCH(PairingPhase, phase);
        QFETCH(BoardPageColumn::JoinRow, row);
        PageFixture f;
        f.connected();
        f.open();
        BoardPageColumn &c = f.column();
        QVERIFY(c.joinButton());
        QCOMPARE(c.joinButton()->text(), QStringLiteral("join with a link or code"));
        if (pressed) {
            c.joinButton()->click();
            QVERIFY(c.showsJoin());
            QVERIFY(c.joinReveal().isMoving());
            finish(c.joinReveal());
        }
        f.m().setPairing(phase);
        QCOMPARE(c.joinRow(), row);
        QCOMPARE(c.joinButton() != nullptr, row == BoardPageColumn::JoinRow::button);
        QCOMPARE(c.chooser() != nullptr, row == BoardPageColumn::JoinRow::chooser);
        QCOMPARE(c.joinPanel() != nullptr, row == BoardPageColumn::JoinRow::panel);
        if (c.joinPanel()) {
            QCOMPARE(c.joinPanel()->caption()->text(),
                     QStringLiteral("their six digits, or paste their link \u2014 this computer moves to that board"));
            if (phase.kind == PairingPhase::Kind::failed) {
                QVERIFY(c.joinPanel()->message()->isVisible());
                QCOMPARE(c.joinPanel()->message()->text(), phase.message);
            }
        }
        // Back to idle: the button only while it was never pressed.
        f.m().setPairing(PairingPhase::idle());
        QCOMPARE(c.joinRow(), pressed ? BoardPageColumn::JoinRow::panel : BoardPageColumn::JoinRow::button);
    }

    // "not now" returns to idle (only while choosing); a pick joins only if the question still
    // stands when its task runs.
    void chooser_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::addColumn<bool>("phaseChangesFirst");
        QTest::addColumn<int>("claims");
        QTest::newRow("not now") << false << false << 0;
        QTest::newRow("a pick") << true << false << 1;
        QTest::newRow("a pick after the question went") << true << true << 0;
    }
    void chooser()
    {
        QFETCH(bool, pick);
        QFETCH(bool, phaseChangesFirst);
        QFETCH(int, claims);
        PageFixture f;
        f.connected();
        f.open();
        f.m().setPairing(PairingPhase::choosing(bothPeople, JoinDoor::code(QStringLiteral("123456"))));
        ChoosePerson *chooser = f.column().chooser();
        QVERIFY(chooser);
        if (!pick) {
            chooser->notNowButton()->click();
            QCOMPARE(f.m().pairing(), PairingPhase::idle());
            QCOMPARE(f.column().joinRow(), BoardPageColumn::JoinRow::button);
            QCoreApplication::processEvents(); // the chooser goes on the next turn, safely
            return;
        }
        chooser->firstButton()->click(); // the room's suggestion: b
        if (phaseChangesFirst)
            f.m().setPairing(PairingPhase::idle());
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("POST", "/codes/123456/claim"), claims, 2000);
        if (claims) {
            QTRY_COMPARE_WITH_TIMEOUT(f.m().pairing().kind, PairingPhase::Kind::failed, 5000);
            const HttpRequest claim = [&] {
                for (const HttpRequest &r : f.room.requests())
                    if (r.target == "/codes/123456/claim")
                        return r;
                return HttpRequest{};
            }();
            QVERIFY2(claim.body.contains("\"b\""), claim.body.constData());
        } else {
            QTest::qWait(100);
            QCOMPARE(f.requestsTo("POST", "/codes/123456/claim"), 0);
        }
    }

    // The backdrop closes on a click; the card does not; the close button does.
    void clicks_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("closes");
        QTest::newRow("backdrop, top left") << "backdrop" << 1;
        QTest::newRow("card, middle") << "card" << 0;
        QTest::newRow("card, a label") << "label" << 0;
        QTest::newRow("close button") << "close" << 1;
    }
    void clicks()
    {
        QFETCH(QString, where);
        QFETCH(int, closes);
        PageFixture f;
        f.connected();
        f.open();
        const QRect card = f.page->cardRect();
        QVERIFY(card.width() > 0 && card.height() > 0);
        if (where == "backdrop")
            QTest::mouseClick(f.page.get(), Qt::LeftButton, {}, QPoint(5, 5));
        else if (where == "card")
            QTest::mouseClick(f.page->card(), Qt::LeftButton, {}, f.page->card()->rect().center());
        else if (where == "label")
            QTest::mouseClick(f.column().partnerStatusLabel(), Qt::LeftButton, {}, QPoint(2, 2));
        else
            QTest::mouseClick(f.page->closeButton(), Qt::LeftButton, {}, f.page->closeButton()->rect().center());
        QCOMPARE(f.closes, closes);
        QCOMPARE(f.page->closeButton()->accessibleName(), QStringLiteral("close"));
    }

    // Escape closes the page unless code boxes holding digits take it or a question is open.
    void escape_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("question");
        QTest::addColumn<int>("closes");
        QTest::newRow("on the page") << "page" << false << false << 1;
        QTest::newRow("in my name") << "name" << false << false << 1;
        QTest::newRow("empty code boxes") << "boxes" << false << false << 1;
        QTest::newRow("code boxes holding digits") << "boxes" << true << false << 0;
        QTest::newRow("a question open") << "page" << false << true << 0;
    }
    void escape()
    {
        QFETCH(QString, focus);
        QFETCH(bool, digits);
        QFETCH(bool, question);
        QFETCH(int, closes);
        PageFixture f;
        f.connected();
        f.open();
        QWidget *target = f.page.get();
        if (focus == "name") {
            target = f.page->nameField();
        } else if (focus == "boxes") {
            f.column().joinButton()->click();
            finish(f.column().joinReveal());
            target = f.column().joinPanel()->boxes();
        }
        target->setFocus();
        if (digits)
            QTest::keyClick(target, Qt::Key_1);
        if (question)
            f.page->ask(BoardPageConfirmation::newLink);
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(f.closes, closes);
        if (digits) {
            // The boxes took it: their digits went. A second Escape reaches the page.
            QCOMPARE(f.column().joinPanel()->boxes()->digits(), QString());
            QTest::keyClick(target, Qt::Key_Escape);
            QCOMPARE(f.closes, 1);
        }
    }

    // A window shorter than the card: the column scrolls inside it without scroll bars. A tall
    // window: the card stops at 760.
    void cardHeight_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("the editor's shortest") << 640;
        QTest::newRow("first size") << 820;
        QTest::newRow("tall") << 1400;
    }
    void cardHeight()
    {
        QFETCH(int, windowHeight);
        PageFixture f;
        f.connected();
        f.open(QSize(1240, windowHeight));
        const QRect card = f.page->cardRect();
        const int content = f.column().height();
        QCOMPARE(card.height(), std::min({content, BoardPage::cardMaxHeight, windowHeight - 2 * BoardPage::cardMargin}));
        QVERIFY(card.height() <= BoardPage::cardMaxHeight);
        QVERIFY(std::abs(card.center().y() - QRect(QPoint(), f.page->size()).center().y()) <= 1);
        QScrollArea *scroll = f.page->scrollArea();
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        if (content <= card.height()) {
            QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
            return;
        }
        QCOMPARE(scroll->verticalScrollBar()->maximum(), content - card.height());
        QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        QCOMPARE(f.closes, 0);
    }

    // The card's glass shows what lies under the page, frosted: given a picture of the window's
    // content, the card takes on its colour; without one it is the light veil alone.
    void cardFrostsWhatLiesBeneath()
    {
        PageFixture f;
        f.connected();
        f.open();
        const QRect card = f.page->cardRect();
        const QPoint probe(card.center().x(), card.top() + 10); // above the column's first line
        auto shown = [&] {
            QImage image(f.page->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            f.page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image.pixelColor(probe);
        };
        const QColor bare = shown();
        // A deep blue content, taken small as the window's blur takes it.
        QImage under(f.page->size() / 2, QImage::Format_ARGB32_Premultiplied);
        under.setDevicePixelRatio(0.5);
        under.fill(QColor(0x20, 0x30, 0xC0));
        f.page->setBackdrop(under);
        const QColor frosted = shown();
        QVERIFY2(frosted.blue() - frosted.red() > bare.blue() - bare.red() + 12,
                 qPrintable(bare.name() + QLatin1Char(' ') + frosted.name()));
        // Still the card's glass over it, not the content itself.
        QVERIFY2(frosted.red() > 0xA0, qPrintable(frosted.name()));
        f.page->setBackdrop(QImage());
        QCOMPARE(shown(), bare);
    }

    // A click that opens something on the page leaves the page where it was: the clicked control
    // that goes away hands the focus to none out of view, and nothing scrolls the column.
    void clicksLeaveThePageWhereItWas_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("the code opener") << "opener";
        QTest::newRow("the window row's turn on") << "turn on";
    }
    void clicksLeaveThePageWhereItWas()
    {
        QFETCH(QString, control);
        PageFixture f;
        f.withLink();
        f.connected();
        f.open();
        f.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        QAbstractButton *button = control == QLatin1String("opener")
                                      ? static_cast<QAbstractButton *>(f.column().share()->opener())
                                      : f.column().permissions()->windowRow()->turnOnButton();
        QScrollBar *bar = f.page->scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        const int faceAt = f.column().myFace()->mapTo(f.page.get(), QPoint(0, 0)).y();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
        QVERIFY(button->isHidden());
        QCOMPARE(bar->value(), 0);
        QCOMPARE(f.column().myFace()->mapTo(f.page.get(), QPoint(0, 0)).y(), faceAt);
        QVERIFY(!f.page->focusRing()->target());
    }

    // Tab goes round the page's own controls, and each shows where the keyboard is: a ring round
    // it, or my name field's own line. It stops on nothing unseen and never leaves the page.
    void tabGoesRoundTheControlsItShows()
    {
        PageFixture f;
        f.withLink();
        f.connected({PartnerID::a}, SlotNames(QStringLiteral("Ada"), std::nullopt), {PartnerID::a});
        f.open();
        f.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        // In reading order: the close button, my name, the share row, the permission rows top to
        // bottom, the desktop switch, joining another board, then the footer left to right.
        PermissionRows *permissions = f.column().permissions();
        const QList<QWidget *> stops{f.page->closeButton(),
                                     f.page->nameField(),
                                     f.column().share()->shareButton(),
                                     f.column().share()->copyButton(),
                                     f.column().share()->opener(),
                                     permissions->windowRow()->turnOnButton(),
                                     permissions->musicRow()->turnOnButton(),
                                     permissions->facesRow()->turnOnButton(),
                                     permissions->notificationsRow()->turnOnButton(),
                                     f.column().desktopSwitch(),
                                     f.column().joinButton(),
                                     f.column().footer()->button(BoardPageConfirmation::leave),
                                     f.column().footer()->button(BoardPageConfirmation::newLink)};
        QList<QWidget *> visited;
        for (int i = 0; i < 2 * stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            QVERIFY2(f.page->isAncestorOf(now), qPrintable(now->metaObject()->className()));
            QVERIFY2(now->isVisible() && now->width() > 0 && now->height() > 0, qPrintable(now->objectName()));
            if (now == f.page->nameField()) {
                QVERIFY(!f.page->focusRing()->target());
            } else {
                QCOMPARE(f.page->focusRing()->target(), now);
                QVERIFY2(!f.page->focusRing()->ringRect().isEmpty(), qPrintable(now->objectName()));
            }
            // Brought into view, inside the card.
            const QRect shown(now->mapTo(f.page.get(), QPoint(0, 0)), now->size());
            QVERIFY2(f.page->cardRect().contains(shown), qPrintable(now->objectName()));
            visited << now;
        }
        QCOMPARE(visited.mid(0, stops.size()), stops);
        QCOMPARE(visited.mid(stops.size()), stops);
        // Backwards too: from the first control to the last, the footer's, scrolled into view.
        f.page->closeButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), stops.last());
        QVERIFY(f.page->scrollArea()->verticalScrollBar()->value() > 0);
    }

    // The ring is drawn round the control Tab brought the focus to, in the thread colour; a click
    // gives a control no focus and no ring. Space on the desktop switch flips it.
    void theRingShowsWhereTheKeyboardIs()
    {
        PageFixture f;
        f.withLink();
        f.connected();
        f.m().setShowsBoardOnDesktop(true);
        f.open();
        f.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        GlassButton *share = f.column().share()->shareButton();
        const QRect capsule(share->mapTo(f.page.get(), QPoint(0, 0)), share->size());
        const QPoint onRing(capsule.center().x(), capsule.bottom() + 1 + int(FocusRing::gap + FocusRing::lineWidth / 2));
        const auto shown = [&] {
            QImage image(f.page->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xC8, 0xBE, 0xB2));
            f.page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image.pixelColor(onRing);
        };
        GlassButton *copy = f.column().share()->copyButton();
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        QVERIFY(!copy->hasFocus());
        QVERIFY(!f.page->focusRing()->target());
        const QColor bare = shown();
        share->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.page->focusRing()->target(), share);
        const QColor ringed = shown();
        QVERIFY2(ringed.red() - ringed.blue() > bare.red() - bare.blue() + 30,
                 qPrintable(bare.name() + QLatin1Char(' ') + ringed.name()));

        WallpaperSwitch *toggle = f.column().desktopSwitch();
        toggle->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.page->focusRing()->target(), toggle);
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(f.m().showsBoardOnDesktop(), false);
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(f.m().showsBoardOnDesktop(), true);
    }

    // The switch writes the model each time and recolours the row's icon.
    void desktopSwitch()
    {
        PageFixture f;
        f.connected();
        f.m().setShowsBoardOnDesktop(true);
        f.open();
        WallpaperSwitch *toggle = f.column().desktopSwitch();
        QVERIFY(toggle->isOn());
        QVERIFY(f.column().desktopIcon()->isOn());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        QCOMPARE(f.m().showsBoardOnDesktop(), false);
        QVERIFY(!toggle->isOn());
        QVERIFY(!f.column().desktopIcon()->isOn());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        QCOMPARE(f.m().showsBoardOnDesktop(), true);
        QVERIFY(f.column().desktopIcon()->isOn());
        QVERIFY(BoardPageDesktopIcon::symbolColour(true) != BoardPageDesktopIcon::symbolColour(false));
        QVERIFY(BoardPageDesktopIcon::discColour(true) != BoardPageDesktopIcon::discColour(false));
    }

    // A successful join leaves the page open; the page never asks to close by itself.
    void joiningLeavesThePageOpen()
    {
        PageFixture f;
        f.room.setHandler([&](const HttpRequest &request) {
            if (request.target == "/codes/654321/claim")
                return HttpResponse{200,
                                    QStringLiteral(R"({"token":"%1","coupleId":"beef","partnerName":"Cy","slot":"b","status":"joined"})")
                                        .arg(testToken(QStringLiteral("beef"), PartnerID::b))
                                        .toUtf8(),
                                    {{"content-type", "application/json"}},
                                    false};
            return HttpResponse{500, "{}", {{"content-type", "application/json"}}, false};
        });
        f.connected();
        f.open();
        f.column().joinButton()->click();
        for (const QChar c : QStringLiteral("654321"))
            QTest::keyClick(f.column().joinPanel()->boxes(), c.toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(f.m().token() && f.m().token()->coupleId() == QStringLiteral("beef"), 5000);
        QCOMPARE(f.closes, 0);
        QVERIFY(f.page->isVisible());
        QVERIFY(f.column().joinPanel());
    }
};

QTEST_MAIN(TestBoardPage)
#include "tst_board_page.moc"
