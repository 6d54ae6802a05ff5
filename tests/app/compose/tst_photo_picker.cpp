// The photo picker: a window-modal file dialog, opened without blocking, that answers exactly once,
// never during the call that opened it: the chosen file's bytes unchanged, or nothing for a cancel,
// a closed window, or a file that is not a local regular file.

#include "app/compose/pictures/PhotoPicker.h"

#include "fakes/app/PictureFixtures.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

using namespace plinket;
using namespace plinket::test;

namespace {

// Every answer the picker gave, and whether one came inside pick() itself.
struct Answers {
    std::vector<std::optional<QByteArray>> values;
    bool picking = false;
    bool duringPick = false;

    PhotoPicker::Picked callback()
    {
        return [this](std::optional<QByteArray> bytes) {
            if (picking)
                duringPick = true;
            values.push_back(std::move(bytes));
        };
    }
};

enum class Outcome { picture, notAPicture, cancel, fifo, folder, windowClosed };

} // namespace

class TestPhotoPicker : public QObject {
    Q_OBJECT

private slots:
    void theDialog();
    void filtersCoverEveryReadableType();
    void answersOnce_data();
    void answersOnce();
};

void TestPhotoPicker::theDialog()
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    PhotoPicker picker(&window);
    Answers answers;
    picker.pick(answers.callback());
    QFileDialog *dialog = picker.dialog();
    QVERIFY(dialog);
    // Open without blocking: pick() has returned with the dialog showing.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), &window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->size(), PhotoPicker::dialogSize);
    QCOMPARE(dialog->nameFilters(), PhotoPicker::nameFilters());
    QCOMPARE(dialog->windowTitle(), PhotoPicker::title());
    dialog->reject();
    QTRY_COMPARE(answers.values.size(), std::size_t(1));
}

void TestPhotoPicker::filtersCoverEveryReadableType()
{
    const QStringList filters = PhotoPicker::nameFilters();
    QVERIFY(filters.size() > 2);
    const QString every = filters.front();
    QVERIFY2(every.startsWith(u"pictures ("), qPrintable(every));
    // A camera's capitals are shown as well as the usual lower case.
    for (const char *pattern : {"*.png", "*.PNG", "*.jpg", "*.JPG", "*.jpeg", "*.JPEG", "*.gif", "*.webp"})
        QVERIFY2(every.split(QRegularExpression(QStringLiteral("[ ()]"))).contains(QString::fromLatin1(pattern)),
                 pattern);
    // Nothing that is not a picture.
    QVERIFY(!every.contains(u"*.txt"));
    QVERIFY(!every.contains(u"*.pdf"));
}

void TestPhotoPicker::answersOnce_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("delivers");
    QTest::newRow("a picture: its bytes, unchanged") << Outcome::picture << true;
    QTest::newRow("any other file: its bytes, for the editor to judge") << Outcome::notAPicture << true;
    QTest::newRow("cancel") << Outcome::cancel << false;
    QTest::newRow("a FIFO is never read") << Outcome::fifo << false;
    QTest::newRow("a folder") << Outcome::folder << false;
    QTest::newRow("the window goes while the dialog is open") << Outcome::windowClosed << false;
}

void TestPhotoPicker::answersOnce()
{
    QFETCH(Outcome, outcome);
    QFETCH(bool, delivers);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray expected;
    QString path;
    if (outcome == Outcome::picture || outcome == Outcome::notAPicture) {
        // A JPEG with its EXIF: the bytes must not be decoded or re-encoded on the way.
        expected = outcome == Outcome::picture
            ? withExif(encoded(twoHalves({40, 30}, Qt::red, Qt::blue), "jpeg"), ExifFields{6, "2024:05:06 07:08:09", true})
            : QByteArray("a letter, not a picture");
        path = dir.filePath(outcome == Outcome::picture ? QStringLiteral("IMG_0001.JPG") : QStringLiteral("note.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(expected);
    } else if (outcome == Outcome::fifo) {
        path = dir.filePath(QStringLiteral("pipe.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (outcome == Outcome::folder) {
        path = dir.filePath(QStringLiteral("album.png"));
        QVERIFY(QDir().mkpath(path));
    }

    auto window = std::make_unique<QWidget>();
    window->show();
    PhotoPicker picker(window.get());
    Answers answers;
    answers.picking = true;
    picker.pick(answers.callback());
    answers.picking = false;
    QPointer<QFileDialog> dialog = picker.dialog();
    QVERIFY(dialog);

    switch (outcome) {
    case Outcome::picture:
    case Outcome::notAPicture:
    case Outcome::fifo:
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog.data())->accept();
        break;
    case Outcome::folder:
        // Qt's own dialog opens a folder rather than choose it; a chooser that hands one back all
        // the same must still give nothing.
        dialog->selectUrl(QUrl::fromLocalFile(path));
        static_cast<QDialog *>(dialog.data())->done(QDialog::Accepted);
        break;
    case Outcome::cancel:
        dialog->reject();
        break;
    case Outcome::windowClosed:
        window.reset();
        QVERIFY(!dialog);
        break;
    }
    // Never inside the call that ended the dialog.
    QVERIFY(answers.values.empty());
    QTRY_COMPARE(answers.values.size(), std::size_t(1));
    QVERIFY(!answers.duringPick);
    QCOMPARE(answers.values[0].has_value(), delivers);
    if (delivers)
        QCOMPARE(*answers.values[0], expected);
    // And only once, the dialog gone.
    QTRY_VERIFY(!dialog);
    QTest::qWait(50);
    QCOMPARE(answers.values.size(), std::size_t(1));
    QVERIFY(!picker.dialog());
}

QTEST_MAIN(TestPhotoPicker)
#include "tst_photo_picker.moc"
