// The person chooser: the names its buttons show, their order and weights, that each press
// calls only its own callback, and its spacing and wrapped line at any height it is given.

#include "app/together/ChoosePerson.h"

#include "widgets/support/GlassButton.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace plinket;

using Names = std::map<PartnerID, QString>;
Q_DECLARE_METATYPE(Names)

class TestChoosePerson : public QObject {
    Q_OBJECT
private slots:
    void buttons_data()
    {
        QTest::addColumn<Names>("names");
        QTest::addColumn<bool>("bSuggested");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("a padded, b missing, b suggested")
            << Names{{PartnerID::a, QStringLiteral("  Ada \t")}} << true << "i'm the other one" << "i'm Ada";
        QTest::newRow("both named, a suggested") << Names{{PartnerID::a, "Ada"}, {PartnerID::b, "Bo"}} << false
                                                 << "i'm Ada" << "i'm Bo";
        QTest::newRow("a blank, a suggested") << Names{{PartnerID::a, " \t "}, {PartnerID::b, "Bo"}} << false
                                              << "i'm the one who made it" << "i'm Bo";
        QTest::newRow("a line break is kept") << Names{{PartnerID::a, "\n"}, {PartnerID::b, ""}} << false << "i'm \n"
                                              << "i'm the other one";
    }
    void buttons()
    {
        QFETCH(Names, names);
        QFETCH(bool, bSuggested);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const PairingClient::People people{names, bSuggested ? PartnerID::b : PartnerID::a};
        std::vector<PartnerID> chosen;
        int cancels = 0;
        ChoosePerson chooser(people, [&](PartnerID p) { chosen.push_back(p); }, [&] { ++cancels; });
        QCOMPARE(chooser.firstButton()->text(), first);
        QCOMPARE(chooser.secondButton()->text(), second);
        QCOMPARE(chooser.firstButton()->weight(), GlassButton::Weight::primary);
        QCOMPARE(chooser.secondButton()->weight(), GlassButton::Weight::quiet);
        QCOMPARE(chooser.firstButton()->controlSize(), GlassButton::ControlSize::large);
        QCOMPARE(chooser.secondButton()->controlSize(), GlassButton::ControlSize::large);
        chooser.firstButton()->click();
        chooser.secondButton()->click();
        const PartnerID suggested = people.suggested;
        QVERIFY(chosen == (std::vector<PartnerID>{suggested, other(suggested)}));
        QCOMPARE(cancels, 0);
        chooser.notNowButton()->click();
        QCOMPARE(cancels, 1);
        QCOMPARE(chosen.size(), size_t(2));
    }

    // Given more room than it needs, or just the room it asks for at a width, the chooser keeps
    // its spacing (6 under the title, 16 over the buttons and "not now") and its line whole.
    void keepsItsSpacing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height"); // 0: the height it asks for at that width
        QTest::newRow("room to spare") << 440 << 400;
        QTest::newRow("a little room to spare") << 440 << 220;
        QTest::newRow("its own height, card width") << 420 << 0;
        QTest::newRow("its own height, page width") << 456 << 0;
    }
    void keepsItsSpacing()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        ChoosePerson chooser(PairingClient::People{{{PartnerID::a, QStringLiteral("Ada")}}, PartnerID::b}, {}, {});
        QVERIFY(chooser.hasHeightForWidth());
        // The room given is never less than it asks for.
        QVERIFY(height == 0 || height >= chooser.heightForWidth(width));
        chooser.resize(width, height ? height : chooser.heightForWidth(width));
        chooser.show();
        QCoreApplication::processEvents();
        const QRect title = chooser.titleLabel()->geometry();
        const QLabel *line = chooser.lineLabel();
        QCOMPARE(line->geometry().top() - title.bottom() - 1, 6);
        // Each as tall as its words: neither cut nor stretched round them.
        QCOMPARE(title.height(), chooser.titleLabel()->sizeHint().height());
        QCOMPARE(line->height(), line->heightForWidth(line->width()));
        QCOMPARE(chooser.firstButton()->geometry().top() - line->geometry().bottom() - 1, 16);
        QCOMPARE(chooser.notNowButton()->geometry().top() - chooser.firstButton()->geometry().bottom() - 1, 16);
        QVERIFY(chooser.rect().contains(chooser.notNowButton()->geometry()));
    }

    void words()
    {
        ChoosePerson chooser(PairingClient::People{}, {}, {});
        QCOMPARE(chooser.titleLabel()->text(), QStringLiteral("which of you is this computer?"));
        QCOMPARE(chooser.lineLabel()->text(),
                 QStringLiteral("you're both on this board already \u2014 a new computer just needs to know whose it is."));
        QCOMPARE(chooser.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(chooser.notNowButton()->text(), QStringLiteral("not now"));
        // Without callbacks a press does nothing at all.
        chooser.firstButton()->click();
        chooser.notNowButton()->click();
    }
};

QTEST_MAIN(TestChoosePerson)
#include "tst_choose_person.moc"
