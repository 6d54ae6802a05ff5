// The six code boxes: the key rules in their order, input-method commits, pastes (the room's own
// links, other links, codes, neither; also while a join runs), the page's Escape shortcut, the
// return from working, and how the boxes are drawn.

#include "app/together/CodeBoxes.h"

#include "app/services/InviteLink.h"
#include "design/DesignColor.h"
#include "design/DesignMotion.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// One key press as plain data, so a table row can hold a list of them. The defaults let a row name
// just what matters, as in Press{Qt::Key_A, "A"}.
struct Press {
    int key = 0;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool autoRepeat = false;
};
using Presses = QList<Press>;

// Relies on Qt numbering its digit keys in sequence: '7' gives Key_0 + 7, which is Key_7. It holds
// for ASCII digits alone, so the rows with other scripts build a Press with Key_unknown and carry
// the character in its text.
Press digit(QChar c) { return {Qt::Key_0 + (c.unicode() - '0'), QString(c)}; }
// Leaves the text empty, so the boxes have to recognise the key by its code.
Press key(int k) { return {k, {}}; }

// Boxes without a page, whose callbacks append to two lists that the tests compare. The callbacks
// capture this, so a fixture has to stay where it was built.
struct Fixture {
    CodeBoxes boxes;
    QStringList submitted;
    QStringList links;

    // Passing false leaves onLink unset, the case in which a pasted link is passed over and the
    // text is read for a code.
    explicit Fixture(bool withLink = true)
    {
        boxes.onSubmit = [this](const QString &code) { submitted << code; };
        if (withLink)
            boxes.onLink = [this](const QString &id) { links << id; };
        // The address has to match the one in the paste row for the room's own link, or that row
        // would no longer test the room's markers.
        boxes.setRoomMarkers(InviteLink::roomMarkers(QUrl(QStringLiteral("http://127.0.0.1:8787"))));
    }
    // Sends one press as the window would (shortcut override first); true when the boxes took it.
    bool press(const Press &p)
    {
        QKeyEvent override(QEvent::ShortcutOverride, p.key, p.modifiers, p.text, p.autoRepeat);
        // A new QEvent starts out accepted. Cleared first, the flag can be set afterwards only if
        // a handler accepted the event; without this, an untouched press would count as taken.
        override.ignore();
        QCoreApplication::sendEvent(&boxes, &override);
        QKeyEvent event(QEvent::KeyPress, p.key, p.modifiers, p.text, p.autoRepeat);
        event.ignore();
        QCoreApplication::sendEvent(&boxes, &event);
        // What the override says must agree with what the press did.
        if (override.isAccepted() != event.isAccepted())
            qWarning("override and press disagree for key %x", p.key);
        // Both halves count: in a real window, a key whose override is not accepted can be claimed
        // by a shortcut before the press arrives.
        return event.isAccepted() && override.isAccepted();
    }
    void type(const QString &digits)
    {
        for (const QChar c : digits)
            press(digit(c));
    }
};

} // namespace

// Lets QList<Press> travel through addColumn and QFETCH, since Qt handles a QList of a declared
// type by itself. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Press)

class TestCodeBoxes : public QObject {
    Q_OBJECT
private slots:
    // The number that opens a row's name is the rule it exercises. Order matters: Backspace is
    // taken by rule 2 when idle, yet refused while working because rule 1 comes first.
    void keys_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("working");
        QTest::addColumn<Presses>("presses");
        QTest::addColumn<QString>("after");
        // Counts submissions from the whole row, including the one made while "before" is typed: a
        // row that starts at "123456" already has one entry.
        QTest::addColumn<QStringList>("submitted");
        // Tells about the last press alone, so a row that checks a refused key has to end with it.
        QTest::addColumn<bool>("lastTaken");
        const QStringList none;
        QTest::newRow("6: 1, 2, A, 3 → 123; A passes on")
            << "" << false << Presses{digit('1'), digit('2'), Press{Qt::Key_A, "A"}} << "12" << none << false;
        QTest::newRow("6: then 3") << "12" << false << Presses{digit('3')} << "123" << none << true;
        // The event still carries the text "1", so it is the Ctrl modifier that has to stop it.
        QTest::newRow("6: Ctrl+1 types nothing")
            << "" << false << Presses{Press{Qt::Key_1, "1", Qt::ControlModifier}} << "" << none << false;
        QTest::newRow("6: the sixth digit submits") << "12345" << false << Presses{digit('6')} << "123456"
                                                    << QStringList{"123456"} << true;
        // The 7 finds no free box and is dropped, but the press is taken and submits again: the
        // first entry comes from the setup, the second from this press.
        QTest::newRow("6: a digit into full boxes submits the same six again")
            << "123456" << false << Presses{digit('7')} << "123456" << QStringList{"123456", "123456"} << true;
        // The "a" is filtered out, leaving 1234567, which is cut to 123456 and submitted once.
        QTest::newRow("6: seven characters in one press are cut at six")
            << "" << false << Presses{Press{Qt::Key_unknown, "12a34567"}} << "123456" << QStringList{"123456"} << true;
        QTest::newRow("6: other scripts' digits") << "" << false << Presses{Press{Qt::Key_unknown, "\u0661\u0662"}}
                                                 << "\u0661\u0662" << none << true;
        // Unicode classes this character as a letter with the numeric value 3, so a check such as
        // QChar::isDigit would refuse it.
        QTest::newRow("6: a Han numeral") << "" << false << Presses{Press{Qt::Key_unknown, "\u4E09"}} << "\u4E09"
                                          << none << true;
        QTest::newRow("6: an auto-repeat adds nothing")
            << "1" << false << Presses{Press{Qt::Key_1, "1", Qt::NoModifier, true}} << "1" << none << false;
        QTest::newRow("2: Backspace drops the last") << "123" << false << Presses{key(Qt::Key_Backspace)} << "12" << none
                                                     << true;
        // Taken although there is nothing to remove, so the key does not travel on to the page.
        QTest::newRow("2: Delete when empty is taken") << "" << false << Presses{key(Qt::Key_Delete)} << "" << none << true;
        // The first press turns 123 into 12; the held key's repeat is refused, so the digits do
        // not go on to 1.
        QTest::newRow("2: a repeated Backspace acts once")
            << "123" << false
            << Presses{key(Qt::Key_Backspace), Press{Qt::Key_Backspace, {}, Qt::NoModifier, true}} << "12" << none
            << false;
        QTest::newRow("3: Return with five is taken, submits nothing")
            << "12345" << false << Presses{key(Qt::Key_Return)} << "12345" << none << true;
        QTest::newRow("3: Enter with six submits") << "123456" << false << Presses{key(Qt::Key_Enter)} << "123456"
                                                   << QStringList{"123456", "123456"} << true;
        QTest::newRow("4: Escape with digits clears") << "12" << false << Presses{key(Qt::Key_Escape)} << "" << none << true;
        QTest::newRow("5: Escape when empty passes on") << "" << false << Presses{key(Qt::Key_Escape)} << "" << none << false;
        QTest::newRow("7: an arrow passes on") << "1" << false << Presses{key(Qt::Key_Left)} << "1" << none << false;
        QTest::newRow("1: working refuses digits") << "12" << true << Presses{digit('3')} << "12" << none << false;
        QTest::newRow("1: working refuses Backspace") << "12" << true << Presses{key(Qt::Key_Backspace)} << "12" << none
                                                      << false;
        // The single submission is the setup's, made before the boxes were set to work. Return
        // adds none.
        QTest::newRow("1: working refuses Return on six")
            << "123456" << true << Presses{key(Qt::Key_Return)} << "123456" << QStringList{"123456"} << false;
    }
    void keys()
    {
        QFETCH(QString, before);
        QFETCH(bool, working);
        QFETCH(Presses, presses);
        QFETCH(QString, after);
        QFETCH(QStringList, submitted);
        QFETCH(bool, lastTaken);
        Fixture f;
        // Goes through the same key path as real typing, in one press. An empty "before" sends a
        // press without text, which has to leave the boxes empty.
        f.press(Press{Qt::Key_unknown, before});
        QCOMPARE(f.boxes.digits(), before);
        // Has to follow the typing above, because working boxes refuse digits and the starting
        // state would never be reached.
        f.boxes.setWorking(working);
        bool taken = false;
        for (const Press &p : presses)
            taken = f.press(p);
        QCOMPARE(f.boxes.digits(), after);
        QCOMPARE(f.submitted, submitted);
        QCOMPARE(taken, lastTaken);
    }

    void inputMethod_data()
    {
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("after");
        QTest::newRow("a commit of two Arabic-Indic digits") << false << "\u0661\u0662";
        QTest::newRow("the same while working") << true << "";
    }
    void inputMethod()
    {
        QFETCH(bool, working);
        QFETCH(QString, after);
        Fixture f;
        // Qt sends composed text to a widget only when this attribute is set. The event below is
        // sent directly and would arrive without it, so it is checked by itself.
        QVERIFY(f.boxes.testAttribute(Qt::WA_InputMethodEnabled));
        f.boxes.setWorking(working);
        QInputMethodEvent commit;
        // The x between the digits shows that commits are filtered as key text is.
        commit.setCommitString(QStringLiteral("\u0661x\u0662"));
        QCoreApplication::sendEvent(&f.boxes, &commit);
        QCOMPARE(f.boxes.digits(), after);
    }

    // Digits of another script reach the owner as typed.
    void otherScriptsSubmitAsTyped()
    {
        Fixture f;
        const QString arabic = QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666");
        for (const QChar c : arabic)
            f.press(Press{Qt::Key_unknown, QString(c)});
        QCOMPARE(f.submitted, QStringList{arabic});
    }

    // Escape with digits clears them; the page's Escape shortcut does not fire. Empty, it does.
    void escapeAgainstThePageShortcut()
    {
        QWidget page;
        auto *boxes = new CodeBoxes(&page);
        QShortcut close(QKeySequence(Qt::Key_Escape), &page);
        QSignalSpy closed(&close, &QShortcut::activated);
        page.show();
        // Shortcuts fire only in an active window, so without this wait the last count could stay
        // at 0.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        boxes->setFocus();
        QTest::keyClicks(boxes, QStringLiteral("12"));
        QCOMPARE(boxes->digits(), QStringLiteral("12"));
        // QTest's clicks offer the key to the shortcut system first, which Fixture::press does not
        // do. With digits present the boxes accept the override and the shortcut stays quiet; at
        // the second Escape they are empty, let it pass, and the page's shortcut fires.
        QTest::keyClick(boxes, Qt::Key_Escape);
        QCOMPARE(boxes->digits(), QString());
        QCOMPARE(closed.count(), 0);
        QTest::keyClick(boxes, Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
    }

    void paste_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("working");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("submitted");
        QTest::addColumn<QString>("digits");
        const QStringList none;
        QTest::newRow("the room's own link") << "join me: http://127.0.0.1:8787/for/ada?i=ada~abcdefabcdefabcd" << true << false
                                             << QStringList{"ada~abcdefabcdefabcd"} << none << "";
        QTest::newRow("a product link") << "https://plinket.example/for/ada?i=ada~abcdefabcdefabcd" << true << false
                                        << QStringList{"ada~abcdefabcdefabcd"} << none << "";
        // The id holds no digits, so the six submitted can only come from the "123 456" after the
        // link.
        QTest::newRow("a link without onLink is read for a code only")
            << "https://plinket.example/for/ada?i=ada~abcdefabcdefabcd 123 456" << false << false << none << QStringList{"123456"}
            << "123456";
        QTest::newRow("a code fills and submits") << "my code is 123 456" << true << false << none
                                                  << QStringList{"123456"} << "123456";
        // Working boxes refuse typed digits but still fill and submit from a paste.
        QTest::newRow("a code while working") << "123456" << true << true << none << QStringList{"123456"} << "123456";
        QTest::newRow("five digits: nothing") << "12345" << true << false << none << none << "";
        QTest::newRow("neither: nothing") << "hello" << true << false << none << none << "";
        // 6 + 75 = 81 characters. The same six digits alone would submit, so it is the length that
        // rules them out.
        QTest::newRow("81 characters are never a code")
            << QStringLiteral("123456") + QString(75, u'x') << true << false << none << none << "";
    }
    void paste()
    {
        QFETCH(QString, text);
        QFETCH(bool, withLink);
        QFETCH(bool, working);
        QFETCH(QStringList, links);
        QFETCH(QStringList, submitted);
        QFETCH(QString, digits);
        Fixture f(withLink);
        f.boxes.setWorking(working);
        // The clipboard outlives a row, so each row sets its own text before pressing Ctrl+V.
        QGuiApplication::clipboard()->setText(text);
        // Ctrl+V is taken even while working.
        QVERIFY(f.press(Press{Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier}));
        QCOMPARE(f.links, links);
        QCOMPARE(f.submitted, submitted);
        QCOMPARE(f.boxes.digits(), digits);
    }

    // The end of a join clears the boxes and takes the focus; its start changes nothing but the look.
    void workingToIdle()
    {
        QWidget window;
        auto *boxes = new CodeBoxes(&window);
        auto *other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Shown: the boxes take the focus a turn later.
        QTRY_VERIFY(boxes->hasFocus());
        QCOMPARE(CodeBoxes::cursorIndex(boxes->look()), 0);
        QTest::keyClicks(boxes, QStringLiteral("123"));
        boxes->setWorking(true);
        QCOMPARE(boxes->digits(), QStringLiteral("123"));
        // The target is compared because the opacity moves there over time; its current value may
        // still be on the way.
        QCOMPARE(boxes->opacity().target(), CodeBoxes::workingOpacity);
        other->setFocus();
        QVERIFY(!boxes->hasFocus());
        // -1 means that no box shows the cursor.
        QCOMPARE(CodeBoxes::cursorIndex(boxes->look()), -1);
        boxes->setWorking(false);
        QCOMPARE(boxes->digits(), QString());
        QVERIFY(boxes->hasFocus());
        QCOMPARE(boxes->opacity().target(), 1.0);
        // A click anywhere on the row takes the focus back.
        other->setFocus();
        QTest::mouseClick(boxes, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(boxes->hasFocus());
        QCOMPARE(boxes->accessibleName(), QStringLiteral("six digit code"));
    }

    void geometry()
    {
        const QRectF row(QPointF(), CodeBoxes::rowSize());
        // Six boxes of 40, a separator of 7 and six gaps of 7 between those seven items: 240 + 7 +
        // 42 = 289 wide. QRectF's right edge is left plus width, so the sums below need no
        // correction by one.
        QCOMPARE(row.size(), QSizeF(6 * 40 + 7 + 6 * 7, 52));
        QCOMPARE(CodeBoxes::boxRect(row, 0), QRectF(0, 0, 40, 52));
        QCOMPARE(CodeBoxes::boxRect(row, 3).left(), CodeBoxes::separatorRect(row).right() + 7);
        QCOMPARE(CodeBoxes::separatorRect(row).left(), CodeBoxes::boxRect(row, 2).right() + 7);
        QCOMPARE(CodeBoxes::boxRect(row, 5).right(), row.right());
        CodeBoxes::Look full;
        full.digits = QStringList{"1", "2", "3", "4", "5", "6"};
        full.focused = true;
        // With six digits there is no next box to mark, even with the focus.
        QCOMPARE(CodeBoxes::cursorIndex(full), -1);
    }

    // Drawn: the cursor box's border in the thread colour; a filled box whiter than an empty one.
    void drawing()
    {
        CodeBoxes::Look look;
        look.digits = QStringList{"1"};
        look.focused = true;
        const QRectF row(QPointF(8, 8), CodeBoxes::rowSize());
        // The row starts at 8, 8 and the image is 16 larger each way, which leaves a margin of 8
        // all round.
        const QImage image = paintedImage((row.size() + QSizeF(16, 16)).toSize(),
                                          [&](QPainter &p) { CodeBoxes::paint(p, row, look); }, 2, QColor(0x50, 0x60, 0x70));
        const QRectF cursor = CodeBoxes::boxRect(row, 1);
        const QColor border = colorAt(image, QPointF(cursor.center().x(), cursor.top() + 0.5));
        // The ground has more blue than red (0x70 against 0x50), so a surplus of red has to come
        // from the border itself. Box 2, without the cursor, is the comparison.
        QVERIFY2(border.red() > border.blue() + 40, qPrintable(border.name()));
        const QColor other = colorAt(image, QPointF(CodeBoxes::boxRect(row, 2).center().x(), cursor.top() + 0.5));
        QVERIFY2(qAbs(other.red() - other.blue()) < 40, qPrintable(other.name()));
        // Away from the digit: filled at 0.92, empty at 0.7 over the dark ground.
        const QColor filled = colorAt(image, CodeBoxes::boxRect(row, 0).topLeft() + QPointF(6, 8));
        const QColor empty = colorAt(image, CodeBoxes::boxRect(row, 4).topLeft() + QPointF(6, 8));
        QVERIFY2(filled.red() > empty.red() + 20, qPrintable(filled.name() + empty.name()));
    }

    // A digit comes growing from 0.6 and fading in, and goes the same way back: its ink in the box
    // at fill 0.5 is smaller than at 1, and gone at 0.
    void aDigitComesAndGoes()
    {
        const QRectF row(QPointF(8, 8), CodeBoxes::rowSize());
        const QRectF box = CodeBoxes::boxRect(row, 0);
        // Paints the row with the first box at the given fill and returns the height of the ink
        // found there, in image pixels. The image is drawn at twice the size, so the box of 40 by
        // 52, less 4 on each side, becomes a crop of 64 by 88.
        auto digitHeight = [&](qreal fill, const QStringList &digits) {
            CodeBoxes::Look look;
            look.digits = digits;
            // Keeps the character to draw apart from the digits held, so the box can still paint
            // an 8 when digits is empty.
            look.shown = QStringList{"8"};
            look.fill = std::array<qreal, CodeBoxes::count>{fill, 0, 0, 0, 0, 0};
            // Zero for each box, so that no cursor adds to the ink being measured.
            look.cursor = std::array<qreal, CodeBoxes::count>{};
            const QImage image = paintedImage((row.size() + QSizeF(16, 16)).toSize(),
                                              [&](QPainter &p) { CodeBoxes::paint(p, row, look); }, 2, Qt::white);
            // Only the digit is dark inside the box, away from its border.
            const QRect inner = QRectF(box.adjusted(4, 4, -4, -4).topLeft() * 2, box.adjusted(4, 4, -4, -4).size() * 2).toRect();
            return inkBounds(image.copy(inner), Qt::white, 60).height();
        };
        const int full = digitHeight(1, {"8"}), half = digitHeight(0.5, {"8"}), leaving = digitHeight(0.5, {}),
                  gone = digitHeight(0, {});
        QVERIFY2(full > 20, qPrintable(QString::number(full)));
        QVERIFY2(half < full && half > 0, qPrintable(QString::number(half)));
        // A removed digit still shows on its way out.
        QCOMPARE(leaving, half);
        QCOMPARE(gone, 0);
    }

    // Typing moves the filling and the cursor on the tick motion, box by box.
    void boxesMoveOnTheTick()
    {
        QWidget window;
        auto *boxes = new CodeBoxes(&window);
        window.show();
        boxes->setFocus();
        QTRY_VERIFY(boxes->hasFocus());
        QTRY_COMPARE(boxes->cursor(0).target(), 1.0);
        QTest::keyClicks(boxes, QStringLiteral("4"));
        QCOMPARE(boxes->fill(0).target(), 1.0);
        // The target changes at once while the value is still travelling, which shows that the
        // digit is animated and does not jump.
        QVERIFY(boxes->fill(0).isMoving());
        QCOMPARE(boxes->cursor(0).target(), 0.0);
        QCOMPARE(boxes->cursor(1).target(), 1.0);
        QCOMPARE(boxes->fill(1).target(), 0.0);
        QCOMPARE(boxes->fill(0).animation().duration(), DS::Motion::tick.durationMs());
        QTest::keyClick(boxes, Qt::Key_Backspace);
        QCOMPARE(boxes->fill(0).target(), 0.0);
        QCOMPARE(boxes->cursor(0).target(), 1.0);
        // The removed digit stays in shown, so there is something to paint while the fill runs
        // back to 0.
        QCOMPARE(boxes->look().shown.value(0), QStringLiteral("4"));
        // Losing the focus takes the cursor away.
        boxes->clearFocus();
        QCOMPARE(boxes->cursor(0).target(), 0.0);
    }
};

QTEST_MAIN(TestCodeBoxes)
#include "tst_code_boxes.moc"
