/*
 * Checks how CityPageFiles turns a page address into bytes and a content type, with one folder as
 * its root. A table of addresses drives serving(), which compares what read() gives with the same
 * file opened straight from disk, or expects nothing for an address that leaves the root or names
 * no file. The other tests cover config.json, which is made from the tiles URL instead of read
 * from the folder, and a root inside compiled-in resources.
 */
#include "widgets/cityview/CityPageFiles.h"

#include <QFile>
#include <QtTest>

using namespace plinket;

namespace {
const QString root = QStringLiteral(PLINKET_TEST_DATA_DIR "/citypage/files");
}

class TestCityPageFiles : public QObject {
    Q_OBJECT

private slots:
    void serving_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file"); // relative to the root; empty: not found
        QTest::addColumn<QByteArray>("type");

        const QByteArray html = "text/html; charset=utf-8";
        const QByteArray js = "text/javascript; charset=utf-8";
        const QByteArray octets = "application/octet-stream";
        QTest::newRow("the index address") << "plinketcity://city/index.html" << "index.html" << html;
        // The host plays no part, and repeated or trailing slashes drop out: the path
        // //sub///file.js/ ends up as sub/file.js.
        QTest::newRow("extra slashes, any host") << "plinketcity://elsewhere//sub///file.js/" << "sub/file.js" << js;
        QTest::newRow("dot-dot that stays inside") << "plinketcity://city/sub/../index.html" << "index.html" << html;
        QTest::newRow("dot-dot out of the folder") << "plinketcity://city/../secret.txt" << "" << QByteArray();
        QTest::newRow("deep dot-dot out of the folder")
            << "plinketcity://city/sub/../../../../etc/passwd" << "" << QByteArray();
        QTest::newRow("escaped dot-dot out of the folder") << "plinketcity://city/%2E%2E/secret.txt" << ""
                                                           << QByteArray();
        // The root's own path ends in "files", so a bare prefix comparison would take files-other
        // for a part of it; the match has to end at a separator.
        QTest::newRow("a look-alike sibling folder") << "plinketcity://city/../files-other/x" << "" << QByteArray();
        QTest::newRow("empty path") << "plinketcity://city" << "" << QByteArray();
        QTest::newRow("lone slash") << "plinketcity://city/" << "" << QByteArray();
        QTest::newRow("a folder") << "plinketcity://city/sub" << "" << QByteArray();
        QTest::newRow("missing file") << "plinketcity://city/nothing.js" << "" << QByteArray();
        QTest::newRow("module script") << "plinketcity://city/style.mjs" << "style.mjs" << js;
        QTest::newRow("web assembly") << "plinketcity://city/model.wasm" << "model.wasm" << QByteArray("application/wasm");
        QTest::newRow("json") << "plinketcity://city/info.json" << "info.json" << QByteArray("application/json");
        QTest::newRow("png") << "plinketcity://city/pixel.png" << "pixel.png" << QByteArray("image/png");
        QTest::newRow("unknown extension") << "plinketcity://city/data.bin" << "data.bin" << octets;
        // Extensions are matched by case: .HTML is not .html and falls back to the type for
        // unknown ones.
        QTest::newRow("upper-case extension") << "plinketcity://city/page.HTML" << "page.HTML" << octets;
    }
    void serving()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        QFETCH(QByteArray, type);
        const CityPageFiles files(root);
        const std::optional<QByteArray> bytes = files.read(QUrl(url));
        if (file.isEmpty()) {
            QVERIFY(!bytes);
            return;
        }
        QVERIFY(bytes);
        QFile expected(root + u'/' + file);
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(*bytes, expected.readAll());
        // The type is taken from the resolved path, not from the address, so the trailing slash of
        // file.js/ does not hide the extension.
        QCOMPARE(CityPageFiles::contentType(*files.resolve(QUrl(url))), type);
    }

    void generatedConfigNamesTheTileRoot()
    {
        CityPageFiles files(root);
        // With no tiles URL set, config.json still exists and is an empty object.
        QCOMPARE(*files.read(QUrl("plinketcity://city/config.json")), QByteArray("{}"));
        files.setTilesUrl(QStringLiteral("http://127.0.0.1:8123/root.json"));
        // The doubled slash shows that the path is tidied before it is compared with config.json.
        QCOMPARE(*files.read(QUrl("plinketcity://city//config.json")),
                 QByteArray("{\"tilesURL\":\"http://127.0.0.1:8123/root.json\"}"));
        // Only the root's own config.json is generated.
        QVERIFY(!files.read(QUrl("plinketcity://city/sub/config.json")));
    }

    void servesFromResources()
    {
        // The page ships in compiled-in resources; the web channel's own script stands in for it.
        const CityPageFiles files(QStringLiteral(":/qtwebchannel"));
        QFile script(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        const std::optional<QByteArray> bytes = files.read(QUrl("plinketcity://city/qwebchannel.js"));
        QVERIFY(bytes);
        QCOMPARE(*bytes, script.readAll());
        QVERIFY(!files.read(QUrl("plinketcity://city/")));
    }
};

QTEST_GUILESS_MAIN(TestCityPageFiles)
#include "tst_citypagefiles.moc"
