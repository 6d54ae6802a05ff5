/*
 * Asks for one picture file and hands its bytes to a callback. pick() opens a fresh dialog and
 * keeps the callback in a holder shared by two handlers, one for the dialog's finish and one for
 * its destruction. A chosen file goes to ProvidedItems as mime data with a single URL; every other
 * ending goes through answerNone.
 */
#include "app/compose/pictures/PhotoPicker.h"

#include "app/services/ProvidedItems.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>

#include <memory>

namespace plinket {

namespace {

// The answer that comes with no file: on the next turn, so the caller has returned first.
void answerNone(PhotoPicker::Picked picked)
{
    // Queued on the application object, so the answer still comes when the picker or the dialog is
    // gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [picked = std::move(picked)] { picked(std::nullopt); }, Qt::QueuedConnection);
}

} // namespace

PhotoPicker::PhotoPicker(QWidget *window, QObject *parent) : QObject(parent), m_window(window) {}

PhotoPicker::~PhotoPicker() = default;

QFileDialog *PhotoPicker::dialog() const
{
    return m_dialog.data();
}

QStringList PhotoPicker::nameFilters()
{
    const QMimeDatabase database;
    QStringList every;
    QStringList each;
    for (const QByteArray &name : QImageReader::supportedMimeTypes()) {
        const QMimeType type = database.mimeTypeForName(QString::fromLatin1(name));
        // A type with no patterns would make an empty filter.
        if (!type.isValid() || type.globPatterns().isEmpty())
            continue;
        QStringList patterns;
        for (const QString &pattern : type.globPatterns()) {
            patterns << pattern;
            // "*.jpg" gains "*.JPG"; a pattern already in capitals is not listed twice.
            if (pattern.toUpper() != pattern)
                patterns << pattern.toUpper();
        }
        every << patterns;
        each << QStringLiteral("%1 (%2)").arg(type.comment(), patterns.join(u' '));
    }
    // Types may share a pattern, which the joint filter needs only once.
    every.removeDuplicates();
    return QStringList{tr("pictures (%1)").arg(every.join(u' '))} + each;
}

void PhotoPicker::pick(Picked picked)
{
    auto *dialog = new QFileDialog(m_window, title());
    dialog->setObjectName(QStringLiteral("photoPicker"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters());
    dialog->resize(dialogSize);
    // The window may have gone since construction, which leaves the pointer null and the dialog
    // without a parent.
    dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    m_dialog = dialog;

    // Whichever comes first, the answer or the dialog's end, takes the callback: it runs once.
    auto held = std::make_shared<Picked>(std::move(picked));
    connect(dialog, &QDialog::finished, dialog, [dialog, held](int result) {
        Picked then = std::exchange(*held, nullptr);
        if (!then)
            return;
        const QList<QUrl> urls = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
        // Deferred, because the dialog is still emitting the signal handled here.
        dialog->deleteLater();
        if (urls.isEmpty()) {
            answerNone(std::move(then));
            return;
        }
        QMimeData chosen;
        chosen.setUrls({urls.front()});
        ProvidedItems::image(chosen, std::move(then));
    });
    connect(dialog, &QObject::destroyed, QCoreApplication::instance(), [held] {
        if (Picked then = std::exchange(*held, nullptr))
            answerNone(std::move(then));
    });
    dialog->open();
}

} // namespace plinket
