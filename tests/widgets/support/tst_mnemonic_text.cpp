// Text for controls that read a mnemonic: outside text escaped so that it shows as written and
// marks no shortcut, what such a text shows, and the glass button drawing what it shows.

#include "widgets/support/GlassButton.h"
#include "widgets/support/MnemonicText.h"

#include <QTest>

using namespace plinket;

class TestMnemonicText : public QObject {
    Q_OBJECT
private slots:
    void outsideTextShowsAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("no ampersand") << "Ada" << "Ada";
        QTest::newRow("between words") << "Tom & Jerry" << "Tom && Jerry";
        QTest::newRow("before a letter") << "R&D" << "R&&D";
        QTest::newRow("doubled") << "Ben && Jo" << "Ben &&&& Jo";
        QTest::newRow("alone") << "&" << "&&";
        QTest::newRow("at the end") << "Amp&" << "Amp&&";
        QTest::newRow("empty") << "" << "";
    }
    void outsideTextShowsAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(MnemonicText::escaped(text), escaped);
        QCOMPARE(MnemonicText::shown(escaped), text);
        QCOMPARE(QKeySequence::mnemonic(escaped), QKeySequence());
        // A glass button given it draws the text as written, with no Alt shortcut.
        GlassButton button(escaped);
        QCOMPARE(button.look().text, text);
        QCOMPARE(button.shortcut(), QKeySequence());
    }

    // What a mnemonic text shows: the marker left out, a doubled one shown once.
    void shown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a marked letter") << "&Open" << "Open";
        QTest::newRow("a marked letter inside") << "Sa&ve" << "Save";
        QTest::newRow("a doubled marker") << "a && b" << "a & b";
        QTest::newRow("a marker at the end") << "end&" << "end";
        QTest::newRow("a marked marker") << "&&&x" << "&x";
    }
    void shown()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(MnemonicText::shown(text), shown);
        QCOMPARE(GlassButton(text).look().text, shown);
    }
};

QTEST_MAIN(TestMnemonicText)
#include "tst_mnemonic_text.moc"
