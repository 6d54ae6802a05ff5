// What a drop or a paste hands over: a picture's exact bytes or text, always later and once, and
// nothing from anything that is not a local regular file of a sane size.

#include "app/services/ProvidedItems.h"

#include "fakes/app/PictureFixtures.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

using namespace plinket;
using namespace plinket::test;

namespace {

// One answer of a reader: how often it came, whether during the call, and its value.
template <typename T>
struct Answer {
    // A count rather than a flag, so a second delivery shows up as 2 instead of going unnoticed.
    int calls = 0;
    bool duringCall = false;
    // Empty both before the callback has run and after it delivered nothing; only calls tells the
    // two apart.
    std::optional<T> value;

    // The callback holds a pointer to this object, so the Answer must stay alive and must not be
    // moved or copied until the reader has answered.
    std::function<void(std::optional<T>)> callback()
    {
        return [this](std::optional<T> v) {
            ++calls;
            value = std::move(v);
        };
    }
    // Turns the event loop for up to five seconds and returns true at the first call. A repeated
    // call can still come afterwards, which a caller has to check for itself.
    bool wait() { return QTest::qWaitFor([this] { return calls > 0; }, 5000); }
};

enum class Kind { png, jpeg, fileUrl, fifo, folder, overCap, httpsUrl, textOnly, nothing, symlinkToFile };

} // namespace

class TestProvidedItems : public QObject {
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void theImageFormatWinsOverAUrl();
    void text_data();
    void text();
};

void TestProvidedItems::pictures_data()
{
    QTest::addColumn<Kind>("kind");
    // False does not mean silence: the callback still has to come once, carrying an empty
    // optional.
    QTest::addColumn<bool>("delivers");
    QTest::newRow("png bytes exactly") << Kind::png << true;
    QTest::newRow("jpeg bytes exactly") << Kind::jpeg << true;
    QTest::newRow("a file url gives the file's bytes") << Kind::fileUrl << true;
    QTest::newRow("a link to a file gives the file's bytes") << Kind::symlinkToFile << true;
    QTest::newRow("a fifo gives nothing") << Kind::fifo << false;
    QTest::newRow("a folder gives nothing") << Kind::folder << false;
    QTest::newRow("a file over the cap gives nothing") << Kind::overCap << false;
    QTest::newRow("a web url is never fetched") << Kind::httpsUrl << false;
    QTest::newRow("text alone is no picture") << Kind::textOnly << false;
    QTest::newRow("nothing at all") << Kind::nothing << false;
}

void TestProvidedItems::pictures()
{
    QFETCH(Kind, kind);
    QFETCH(bool, delivers);
    // Lives until the test function returns, so the files are still there when the answer arrives
    // after the call.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The encoded bytes of this picture are compared, not its pixels, so decoding and encoding it
    // again on the way could fail the test even if it looked the same.
    const QImage image = twoHalves({40, 30}, Qt::red, Qt::blue);
    QByteArray expected;
    QMimeData data;
    switch (kind) {
    case Kind::png:
        expected = encoded(image, "png");
        data.setData(QStringLiteral("image/png"), expected);
        break;
    case Kind::jpeg:
        expected = encoded(image, "jpeg");
        data.setData(QStringLiteral("image/jpeg"), expected);
        break;
    case Kind::fileUrl:
    case Kind::symlinkToFile: {
        // Whatever the file holds: the caller decides whether it is a picture.
        expected = QByteArrayLiteral("not a picture, but a file");
        QFile file(dir.filePath(QStringLiteral("dropped.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(expected);
        // Closing writes out the buffered bytes before the URL is handed over; a reader could
        // otherwise find a file that is still empty.
        file.close();
        QString path = file.fileName();
        if (kind == Kind::symlinkToFile) {
            path = dir.filePath(QStringLiteral("link.bin"));
            // The URL then names link.bin while the bytes lie in dropped.bin, so a check that
            // refused links would fail this row.
            QVERIFY(QFile::link(file.fileName(), path));
        }
        data.setUrls({QUrl::fromLocalFile(path)});
        break;
    }
    case Kind::fifo: {
        const QString path = dir.filePath(QStringLiteral("pipe"));
        // Nobody ever opens the writing end. An ordinary blocking open for reading would hang
        // here, so this row also shows that the reader does not get stuck on such a path.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        data.setUrls({QUrl::fromLocalFile(path)});
        break;
    }
    case Kind::folder:
        data.setUrls({QUrl::fromLocalFile(dir.path())});
        break;
    case Kind::overCap: {
        QFile file(dir.filePath(QStringLiteral("huge.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte past the cap is the smallest size that must be refused, which pins the boundary
        // from above.
        QVERIFY(file.resize(ProvidedItems::maxFileBytes + 1)); // sparse: nothing is written
        file.close();
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
        break;
    }
    case Kind::httpsUrl:
        data.setUrls({QUrl(QStringLiteral("https://pictures.example/cat.png"))});
        break;
    case Kind::textOnly:
        data.setText(QStringLiteral("just words"));
        break;
    // The data carries no format at all, yet the answer is still awaited below like in the other
    // rows.
    case Kind::nothing:
        break;
    }

    Answer<QByteArray> answer;
    ProvidedItems::image(data, answer.callback());
    QCOMPARE(answer.calls, 0); // never before the call returns, even when known at once
    QVERIFY(answer.wait());
    // Keeps the event loop turning a little longer, so that a second callback already on its way
    // would raise the count to 2 before it is compared.
    QTest::qWait(20);
    QCOMPARE(answer.calls, 1);
    // Checked before the value is read, because dereferencing an empty optional is undefined.
    QCOMPARE(answer.value.has_value(), delivers);
    if (delivers)
        QCOMPARE(*answer.value, expected);
}

void TestProvidedItems::theImageFormatWinsOverAUrl()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("other.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the file");
    file.close();
    const QByteArray png = encoded(twoHalves({8, 8}, Qt::green, Qt::black), "png");
    QMimeData data;
    // The URL goes in first and leads to a readable file, so both sources could answer: "the file"
    // from the disk or the PNG bytes from the data. Only the latter is accepted.
    data.setUrls({QUrl::fromLocalFile(file.fileName())});
    data.setData(QStringLiteral("image/png"), png);
    Answer<QByteArray> answer;
    ProvidedItems::image(data, answer.callback());
    QVERIFY(answer.wait());
    // Comparing whole optionals makes an empty answer fail here without dereferencing it.
    QCOMPARE(answer.value, std::optional(png));
}

void TestProvidedItems::text_data()
{
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("text");
    // Trimming would lose the two leading spaces and the trailing space and newline, and the
    // comparison would fail.
    QTest::newRow("text unchanged, spaces and all") << true << QStringLiteral("  ABC-123 \n");
    // Tells present but empty from absent: the answer must hold a value, and that value must equal
    // the empty string.
    QTest::newRow("empty text is still text") << true << QString();
    QTest::newRow("an image is no text") << false << QString();
}

void TestProvidedItems::text()
{
    QFETCH(bool, hasText);
    QFETCH(QString, text);
    QMimeData data;
    if (hasText)
        data.setText(text);
    else
        data.setData(QStringLiteral("image/png"), encoded(twoHalves({4, 4}, Qt::red, Qt::red), "png"));
    Answer<QString> answer;
    ProvidedItems::text(data, answer.callback());
    // Text is known at once, but the answer must still wait for the event loop, as it does for
    // pictures.
    QCOMPARE(answer.calls, 0);
    QVERIFY(answer.wait());
    QCOMPARE(answer.calls, 1);
    QCOMPARE(answer.value.has_value(), hasText);
    if (hasText)
        QCOMPARE(*answer.value, text);
}

// Supplies the application object whose event loop the waits above turn; without it no delayed
// answer could arrive.
QTEST_MAIN(TestProvidedItems)
#include "tst_provideditems.moc"
