// The texts of the scripts sent into the composer page: string literals for scripts and JSON,
// numbers, the document argument and the typography script.

#include "app/compose/note/ComposerScripts.h"
#include "design/DesignTokens.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;

// The document table keeps its values in Qt's meta-type system, and this makes the optional known
// to it. The macro belongs at global scope, which is why the type is spelled with its namespace.
Q_DECLARE_METATYPE(std::optional<plinket::PMNode>)

class TestComposerScripts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row, so a new case needs only a new row.
    void jsStringLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
        // A raw line break would end a JavaScript string early. Here nine characters become
        // fifteen: four of them gain a backslash, and two quotes go around the whole.
        QTest::newRow("line breaks, quote, backslash")
            << QStringLiteral("a\nb\rc\"d\\e") << QStringLiteral("\"a\\nb\\rc\\\"d\\\\e\"");
        // Older JavaScript engines take these two characters as line ends inside a string too. The
        // doubled backslash in the expected text means six plain characters, not the separator
        // itself.
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("x\u2028y\u2029z") << QStringLiteral("\"x\\u2028y\\u2029z\"");
        // JavaScript allows these raw between double quotes, so they pass unchanged. quoted()
        // differs here: it escapes both the slash and the controls.
        QTest::newRow("tab, other controls, single quote and slash stay")
            << QStringLiteral("\t\x01'/</style>") << QStringLiteral("\"\t\x01'/</style>\"");
        // The emoji is two UTF-16 units in a QString, and both halves have to come through side by
        // side.
        QTest::newRow("outside the basic plane") << QStringLiteral("🙂") << QStringLiteral("\"🙂\"");
    }
    void jsStringLiteral()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(ComposerScripts::jsStringLiteral(text), literal);
    }

    void quoted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("paper hex") << QStringLiteral("#f4bfcb") << QStringLiteral("\"#f4bfcb\"");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
        // An escaped slash still reads as a slash, but the closing tag no longer appears in the
        // script's text.
        QTest::newRow("solidus escaped") << QStringLiteral("</script>") << QStringLiteral("\"<\\/script>\"");
        // JSON forbids raw control characters in strings. Line break and tab have short forms;
        // U+0001 has none and takes the six-character one.
        QTest::newRow("quote, backslash, controls")
            << QStringLiteral("\"\\\n\t\x01") << QStringLiteral("\"\\\"\\\\\\n\\t\\u0001\"");
        // Both quotes in the text gain a backslash, so neither ends the string and the call
        // between them remains mere characters.
        QTest::newRow("a script's way out stays inside")
            << QStringLiteral("\");alert(1);(\"") << QStringLiteral("\"\\\");alert(1);(\\\"\"");
        QTest::newRow("non-ascii as it is") << QStringLiteral("zürich ☕") << QStringLiteral("\"zürich ☕\"");
    }
    void quoted()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(ComposerScripts::quoted(text), literal);
    }

    void callIsGuarded()
    {
        // Reading a missing property of window gives undefined, and && then stops, so a page
        // without its composer yields a falsy value instead of an exception.
        QCOMPARE(ComposerScripts::call(QStringLiteral("setPaper(") + ComposerScripts::quoted(QStringLiteral("#f4bfcb"))
                                       + QLatin1Char(')')),
                 QStringLiteral("window.noteComposer && window.noteComposer.setPaper(\"#f4bfcb\")"));
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("size at 1.6") << 21 * 1.6 << QStringLiteral("33.6");
        QTest::newRow("padding at 1.6") << 22 * 1.6 << QStringLiteral("35.2");
        // 40 * 1.6 is a whole number, and it still keeps one decimal.
        QTest::newRow("top padding at 1.6") << 40 * 1.6 << QStringLiteral("64.0");
        QTest::newRow("whole") << 21.0 << QStringLiteral("21.0");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("negative") << -2.5 << QStringLiteral("-2.5");
        // All seventeen digits are needed to read back the same double; rounding to fewer would
        // give 0.3, a different value.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
        // Adding .0 after an exponent would give 1e+300.0, which is not a number in JavaScript.
        QTest::newRow("exponent stays without .0") << 1e300 << QStringLiteral("1e+300");
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ComposerScripts::number(value), text);
    }

    void documentArgument_data()
    {
        QTest::addColumn<std::optional<PMNode>>("document");
        QTest::addColumn<QString>("argument");
        QTest::newRow("none") << std::optional<PMNode>() << QStringLiteral("null");
        // An empty document is not the same as none: it is sent as a doc holding one paragraph
        // with an empty content list.
        QTest::newRow("empty document") << std::optional<PMNode>(PMNode::emptyDoc())
                                        << QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[]}]})");
        // The comparison is of text, so key order counts: type comes first, and marks follow the
        // text. The slash stays bare here, and bold, having no attributes, gets no attrs key.
        QTest::newRow("marks and a slash")
            << std::optional<PMNode>(PMNode::doc({PMNode::paragraph(
                   {PMNode::textNode(QStringLiteral("a/b"), std::vector{PMMark::bold(), PMMark::textColor(QStringLiteral("#c94a66"))})})}))
            << QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a/b",)"
                              R"("marks":[{"type":"bold"},{"type":"textColor","attrs":{"color":"#c94a66"}}]}]}]})");
        PMNode unencodable = PMNode::doc({PMNode::paragraph({})});
        // JSON has no form for NaN. One such value, even in an attribute of the root, turns the
        // whole argument into null.
        unencodable.attrs = std::map<QString, PMValue>{{QStringLiteral("x"), PMValue(std::numeric_limits<double>::quiet_NaN())}};
        QTest::newRow("a number JSON cannot hold") << std::optional<PMNode>(unencodable) << QStringLiteral("null");
    }
    void documentArgument()
    {
        QFETCH(std::optional<PMNode>, document);
        QFETCH(QString, argument);
        QCOMPARE(ComposerScripts::documentArgument(document), argument);
    }

    void typography_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QStringList>("pieces");
        // The base values 21, 22 and 40 are multiplied by the scale: 21 * 1.6 gives 33.6px and 40
        // * 1.6 gives 64.0px.
        QTest::newRow("1.6") << 1.6
                             << QStringList{QStringLiteral("setProperty('--note-size', '33.6px')"),
                                            QStringLiteral("setProperty('--pad', '35.2px')"),
                                            QStringLiteral(".note-editor{padding-top:64.0px;margin:auto 0;min-height:0}")};
        QTest::newRow("1") << 1.0
                           << QStringList{QStringLiteral("setProperty('--note-size', '21.0px')"),
                                          QStringLiteral("setProperty('--pad', '22.0px')"),
                                          QStringLiteral(".note-editor{padding-top:40.0px;")};
    }
    void typography()
    {
        QFETCH(double, scale);
        QFETCH(QStringList, pieces);
        const QString script = ComposerScripts::typographyScript(scale);
        // The function wrapper keeps the script's own names out of the page's global scope, so
        // running it again for another note cannot clash with them.
        QVERIFY(script.startsWith(QLatin1String("(function () {")));
        QVERIFY(script.endsWith(QLatin1String("})();")));
        for (const QString &piece : pieces)
            QVERIFY2(script.contains(piece), qPrintable(piece));
        // The font stack goes in single quotes as it is; its double quotes need no escape there.
        QVERIFY(script.contains(QStringLiteral("setProperty('--note-font', '") + QLatin1String(DS::NoteFace::cssFontFamily)
                                + QStringLiteral("')")));
        // Line spacing and ink do not follow the scale: the same texts are expected in both rows.
        QVERIFY(script.contains(QLatin1String("setProperty('--note-leading', '1.35')")));
        QVERIFY(script.contains(QLatin1String("setProperty('--ink', '#2b2622')")));
        QVERIFY(script.contains(QLatin1String(".note-surface{display:flex;flex-direction:column;overflow-y:auto;"
                                              "scrollbar-width:none}.note-surface::-webkit-scrollbar{display:none}")));
        // The metrics element is made once and its text set every time; the font face, megabytes
        // of text, is not sent with each note.
        QVERIFY(script.contains(QLatin1String("if (!metrics)")));
        // The last assignment has to come after the guard. A script with no assignment fails as
        // well, since lastIndexOf then gives -1.
        QVERIFY(script.lastIndexOf(QLatin1String("metrics.textContent")) > script.indexOf(QLatin1String("if (!metrics)")));
        QVERIFY(!script.contains(QLatin1String("plinket-note-face")));
        // This bound would also catch font data that got in under another id.
        QVERIFY(script.size() < 2000);
    }

    // The face goes in as a script literal, and only when the page has none yet.
    void face()
    {
        // The double quotes and the final line break make the literal differ from the raw text, so
        // a face pasted in unescaped would not match.
        const QString face = QStringLiteral("@font-face{font-family:\"Gaegu\";src:url(data:x)}\n");
        const QString script = ComposerScripts::faceScript(face);
        QVERIFY(script.startsWith(QLatin1String("(function () {")));
        QVERIFY(script.endsWith(QLatin1String("})();")));
        QVERIFY(script.contains(QStringLiteral("face.textContent = ") + ComposerScripts::jsStringLiteral(face)));
        const qsizetype guard = script.indexOf(QLatin1String("if (!document.getElementById('plinket-note-face'))"));
        // A missing guard gives -1, and the wrapper comes before it, so a valid position is above
        // zero.
        QVERIFY(guard > 0);
        QVERIFY(guard < script.indexOf(QLatin1String("face.textContent")));
    }
};

// Only text is compared, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestComposerScripts)
#include "tst_composer_scripts.moc"
